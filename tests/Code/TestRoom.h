#pragma once
// A test stand-in for the room and instance layers: a room list of instances (objects of kind
// "instance") with ids, object indices and destroyed/deactivated marks, installed as the
// instance source while it lives.
#include <cstdint>
#include <string>
#include <vector>

#include "runner/Code/GCAlloc.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Object/ObjectBase.h"

class TestRoom {
public:
    struct Entry {
        QBObjectBase* object;
        int32_t id;
        int32_t objectIndex;
        bool destroyed = false;
        bool deactivated = false;
    };

    TestRoom() : m_saved(InstanceSource_Get())
    {
        s_room = this;
        InstanceSource_Set(&kSource);
    }
    ~TestRoom()
    {
        InstanceSource_Set(m_saved);
        s_room = nullptr;
    }
    TestRoom(const TestRoom&) = delete;
    TestRoom& operator=(const TestRoom&) = delete;

    // Appends an instance to the room list; ids count from 100000.
    CInstance* Add(int32_t objectIndex)
    {
        QBObjectBase* object = GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_INSTANCE, false);
        m_entries.push_back(Entry{object, 100000 + int32_t(m_entries.size()), objectIndex});
        return reinterpret_cast<CInstance*>(object);
    }
    Entry& At(CInstance* instance)
    {
        for (Entry& e : m_entries)
            if (reinterpret_cast<CInstance*>(e.object) == instance) return e;
        return m_entries.front();
    }
    // Extra candidates an object index gathers after its own instances (objects changed to it or
    // activated in the current phase), possibly repeating instances of the list.
    std::vector<CInstance*> pending;
    // Object indices that exist; an index not listed is unknown.
    std::vector<int32_t> objects = {0, 1, 2, 3};
    std::vector<std::string> objectNames = {"obj_a", "obj_b", "obj_c", "obj_d"};

private:
    static inline TestRoom* s_room = nullptr;

    static bool Known(int32_t objectIndex)
    {
        for (int32_t o : s_room->objects)
            if (o == objectIndex) return true;
        return false;
    }
    static void RoomInstances(InstanceList* out)
    {
        for (const Entry& e : s_room->m_entries) out->Append(reinterpret_cast<CInstance*>(e.object));
    }
    static bool ObjectInstances(int32_t objectIndex, InstanceList* out)
    {
        if (!Known(objectIndex)) return false;
        for (const Entry& e : s_room->m_entries)
            if (e.objectIndex == objectIndex) out->Append(reinterpret_cast<CInstance*>(e.object));
        for (CInstance* p : s_room->pending)
            if (s_room->At(p).objectIndex == objectIndex) out->Append(p);
        return true;
    }
    static CInstance* FindById(int32_t id)
    {
        for (const Entry& e : s_room->m_entries)
            if (e.id == id) return reinterpret_cast<CInstance*>(e.object);
        return nullptr;
    }
    static bool IsLive(CInstance* instance)
    {
        const Entry& e = s_room->At(instance);
        return !e.destroyed && !e.deactivated;
    }
    static int32_t InstanceId(CInstance* instance) { return s_room->At(instance).id; }
    static const char* ObjectName(int32_t objectIndex)
    {
        for (size_t i = 0; i < s_room->objects.size(); ++i)
            if (s_room->objects[i] == objectIndex && i < s_room->objectNames.size())
                return s_room->objectNames[i].c_str();
        return nullptr;
    }
    static constexpr InstanceSource kSource = {RoomInstances, ObjectInstances, FindById,
                                               IsLive,        InstanceId,      ObjectName};

    const InstanceSource* m_saved;
    std::vector<Entry> m_entries;
};
