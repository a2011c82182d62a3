#pragma once
// Helpers of the object tests: a fixture that deletes every object a test made (no collector
// runs to reclaim them) and the text of a value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ValueText.h"
#include "runner/Object/Instance.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Code/ValueTestUtil.h"

inline int32_t Id(const char* name) { return Variable_GetSlotForName(name); }

inline std::string TextOf(RValue value)
{
    char* text = nullptr;
    int capacity = 0;
    RValue_AppendText(&text, &capacity, &value);
    std::string s = text ? text : "";
    MEM_FREE(text);
    return s;
}

class ObjectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_before.assign(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
        m_container = g_ObjectContainer;
        m_started = g_GameStarted;
    }
    // Objects other than arrays go first: releasing their members touches arrays, never the
    // other way round.
    void TearDown() override
    {
        std::vector<QBObjectBase*> made;
        for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s) {
            QBObjectBase* o = g_ObjectTable.slots[s];
            if (o && (s >= m_before.size() || m_before[s] != o)) made.push_back(o);
        }
        std::vector<QBObjectBase*> arrays, others;
        for (QBObjectBase* o : made) {
            ObjectTable_FreeSlot(o);
            (o->kind == OBJECT_KIND_ARRAY ? arrays : others).push_back(o);
        }
        for (QBObjectBase* o : others) delete o;
        for (QBObjectBase* o : arrays) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
            for (int32_t i = 0; i < a->length; ++i)
                if (RValue_GetKind(&a->items[i]) == KIND_ARRAY) a->items[i] = RValue_Undefined();
        }
        for (QBObjectBase* o : arrays) delete o;
        // Cached prototypes may be among the deleted: a later game would mark a freed one.
        Runner_ForgetCachedPrototypes();
        g_ObjectContainer = m_container;
        g_GameStarted = m_started;
    }

private:
    std::vector<QBObjectBase*> m_before;
    GCObjectContainer* m_container = nullptr;
    bool m_started = false;
};
