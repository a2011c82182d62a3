#pragma once
// The instances that `with` blocks, target reads and conversions can reach. The room and
// instance layers answer through these hooks; until they install theirs, no instance exists.
#include <cstdint>

class CInstance;

// A growable list of instance pointers in memory-manager storage.
struct InstanceList {
    CInstance** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    InstanceList() = default;
    InstanceList(const InstanceList&) = delete;
    InstanceList& operator=(const InstanceList&) = delete;
    ~InstanceList();
    // Room for that many items in all.
    void Reserve(int32_t room);
    void Append(CInstance* instance);
};

struct InstanceSource {
    // The current room's instance list in list order (live or not).
    void (*roomInstances)(InstanceList* out);
    // The candidates of an object index in gathering order: its instances including those of
    // child objects, then those whose object changed to it in the current phase, then those
    // whose activation changes at the end of the phase. False for an unknown object index.
    bool (*objectInstances)(int32_t objectIndex, InstanceList* out);
    // The instance with that id, live or not; null when there is none.
    CInstance* (*findById)(int32_t id);
    // Neither destroyed nor deactivated.
    bool (*isLive)(CInstance* instance);
    int32_t (*instanceId)(CInstance* instance);
    // The object's name, for messages; null when unknown.
    const char* (*objectName)(int32_t objectIndex);
};

// Null uninstalls; the source must outlive its installation.
void InstanceSource_Set(const InstanceSource* source);
const InstanceSource* InstanceSource_Get();

// Through the installed source; null, false or -1 when there is none.
CInstance* Instance_FindById(int32_t id);
bool Instance_IsLive(CInstance* instance);
int32_t Instance_GetId(CInstance* instance);
// The first live instance that a target names: -3 the room's first, 0..99999 the object's
// first, 100000 up the instance with that id. Null when none.
CInstance* Instance_FirstForTarget(int32_t target);
