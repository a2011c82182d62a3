#pragma once
// The base of every sequence and animation-curve object: modification stamps by which caches
// notice edits below them, and release that deletes the object (these kinds are not pooled).
#include <atomic>
#include <cstdint>

#include "runner/Object/ObjectBase.h"
#include "runner/Sequence/SlotTable.h"

// Advanced by every construction and every edit. Main-thread state, like the stamps.
extern int32_t g_ModificationCounter;

// While set (the default), engine objects join the object container and objects taken out of
// a table or replaced by a setter are left to the collector; while clear they die at once.
bool GC_ManagesEngineObjects();
void GC_SetManagesEngineObjects(bool on);

// The newest stamp of a group of objects, raised by each of them as it is marked modified, so
// that whoever owns the group learns of an edit in it without walking it. Shared by its
// objects; the last to go frees it (on the collector's thread too, hence the atomic count).
struct ModificationMark {
    explicit ModificationMark(int32_t newest) : stamp(newest) {}
    int32_t stamp;
    std::atomic<int32_t> holders{1};
};

class CSequenceBaseClass : public QBObjectBase {
public:
    // Enters the object table and takes the next stamp.
    CSequenceBaseClass();
    ~CSequenceBaseClass() override;

    // Raises the modified stamp to that of every child modified since it.
    virtual void RefreshModified() {}
    // Refreshes at most once per counter value, then answers whether stamp < modified stamp.
    virtual bool IsModifiedSince(int32_t stamp);
    virtual void MarkModified();
    // Refresh step for one child: raises the stamp to the child's when it changed since.
    void TakeChildStamp(CSequenceBaseClass* child, int32_t since)
    {
        if (child && child->IsModifiedSince(since) && child->modifiedStamp > modifiedStamp)
            modifiedStamp = child->modifiedStamp;
    }

    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;

    // Joins the group: from now on MarkModified raises its stamp too (the object's present
    // stamp counts at once). An object belongs to one group at most.
    void JoinMark(ModificationMark* group);

    int32_t modifiedStamp;
    int32_t refreshedStamp;
    ModificationMark* mark = nullptr;
};

// The script classes of this family, each with its shared prototype (made on first use) and
// its property table. The collector's reset frees the prototypes, so shutdown forgets them with it.
enum SequencePrototype : int32_t {
    SEQUENCE_PROTOTYPE_SEQUENCE,
    SEQUENCE_PROTOTYPE_TRACK,
    SEQUENCE_PROTOTYPE_REAL_TRACK,
    SEQUENCE_PROTOTYPE_COLOUR_TRACK,
    SEQUENCE_PROTOTYPE_CLIPMASK_TRACK,
    SEQUENCE_PROTOTYPE_KEYFRAME,
    SEQUENCE_PROTOTYPE_KEY_DATA,
    SEQUENCE_PROTOTYPE_AUDIO_KEY,
    SEQUENCE_PROTOTYPE_BOOL_KEY,
    SEQUENCE_PROTOTYPE_COLOUR_KEY,
    SEQUENCE_PROTOTYPE_GRAPHIC_KEY,
    SEQUENCE_PROTOTYPE_INSTANCE_KEY,
    SEQUENCE_PROTOTYPE_MESSAGE_KEY,
    SEQUENCE_PROTOTYPE_REAL_KEY,
    SEQUENCE_PROTOTYPE_SEQUENCE_KEY,
    SEQUENCE_PROTOTYPE_SPRITE_FRAMES_KEY,
    SEQUENCE_PROTOTYPE_STRING_KEY,
    SEQUENCE_PROTOTYPE_INSTANCE,
    SEQUENCE_PROTOTYPE_EVAL_NODE,
    SEQUENCE_PROTOTYPE_CURVE,
    SEQUENCE_PROTOTYPE_CHANNEL,
    SEQUENCE_PROTOTYPE_POINT,
    // "[[Object]]", the plain structs' prototype, which keyframe stores are given before they
    // are renamed.
    SEQUENCE_PROTOTYPE_OBJECT,
    SEQUENCE_PROTOTYPE_COUNT
};
QBObjectBase** SequencePrototype_Holder(SequencePrototype which);
void SequencePrototypes_Forget();
// Gives the object its class name, prototype and property table (SequenceProperties.cpp).
void SequenceClass_Init(QBObjectBase* object, SequencePrototype which);

// Whether an array element holds the object (null arrays hold nothing).
struct RefDynamicArrayOfRValue;
bool SequenceArray_Holds(const RefDynamicArrayOfRValue* array, const QBObjectBase* object);

// Enters a new engine-held object into the object container while the collector manages them.
void SequenceObject_Hold(QBObjectBase* object);
// An object leaving an engine table: dropped from the container, or deleted at once.
void SequenceObject_Release(QBObjectBase* object);
// Deletes a child at once unless the collector manages engine objects (it frees them itself).
void SequenceObject_DestroyChild(QBObjectBase* object);

// Makes an object into the table's first free slot, its slot stored in slotField; null (and
// the object deleted) when the table has no room.
template <class T>
T* SequenceObject_CreateIn(EngineSlotTable<T>& table, int32_t T::*slotField)
{
    T* object = new T();
    object->*slotField = table.Add(object);
    if (object->*slotField < 0) {
        delete object;
        return nullptr;
    }
    SequenceObject_Hold(object);
    return object;
}
