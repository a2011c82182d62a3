#pragma once
// Helpers of the value-layer tests: catching runtime errors, suppressing them, owning values and
// deleting the arrays a test made (the collector that would reclaim them is not running).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefArray.h"
#include "runner/Run/StartUp.h"
#include "runner/Code/ScriptError.h"

// The message of the runtime error that f raises, or "" when it raises none.
template <class F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const QBKSLException& e) {
        return QBKSLException_Message(e);
    }
    return "";
}

class SuppressErrors {
public:
    SuppressErrors() : m_saved(g_SuppressErrors), m_savedFlag(g_ErrorOccurred)
    {
        g_SuppressErrors = 1;
        g_ErrorOccurred = false;
    }
    ~SuppressErrors()
    {
        g_SuppressErrors = m_saved;
        g_ErrorOccurred = m_savedFlag;
    }

private:
    uint8_t m_saved;
    bool m_savedFlag;
};

// One value owned by the test; an array of them reads as an array of values.
struct Value {
    RValue v;
    Value() : v(RValue_Undefined()) {}
    explicit Value(const RValue& plain) : v(plain) {}
    explicit Value(const char* text) { RValue_InitString(&v, text); }
    Value(const Value& other) { RValue_CopyConstruct(&v, &other.v); }
    Value& operator=(const Value& other)
    {
        RValue_Assign(&v, &other.v);
        return *this;
    }
    ~Value() { RValue_Free(&v); }
};
static_assert(sizeof(Value) == sizeof(RValue));

// A new array value holding copies of the given values.
inline Value MakeArray(std::initializer_list<RValue> items)
{
    Value out;
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_Grow(a, static_cast<int32_t>(items.size()));
    int i = 0;
    for (const RValue& item : items) RValue_CopyConstruct(&a->items[i++], &item);
    out.v.pArray = a;
    out.v.kind = KIND_ARRAY;
    return out;
}

// Fixture: on tear-down deletes every object entered in the table since set-up.
// Deletes every object the table holds now that it did not hold in `before`. Array elements
// that refer to other arrays are dropped first, and objects other than arrays (runtime errors
// make structs that hold arrays) are deleted before the arrays, so no deletion touches an
// array already deleted.
inline void DeleteObjectsMadeSince(const std::vector<QBObjectBase*>& before)
{
    std::vector<QBObjectBase*> made;
    for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s) {
        QBObjectBase* o = g_ObjectTable.slots[s];
        if (o && (s >= before.size() || before[s] != o)) made.push_back(o);
    }
    for (QBObjectBase* o : made)
        if (o->kind == OBJECT_KIND_ARRAY) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
            for (int32_t i = 0; i < a->length; ++i)
                if (RValue_GetKind(&a->items[i]) == KIND_ARRAY) a->items[i] = RValue_Undefined();
        }
    std::vector<QBObjectBase*> arrays, others;
    for (QBObjectBase* o : made) {
        // An old object a barrier entered in a remembered set would be marked after its death.
        GC_ForgetObject(o);
        ObjectTable_FreeSlot(o);
        (o->kind == OBJECT_KIND_ARRAY ? arrays : others).push_back(o);
    }
    for (QBObjectBase* o : others) delete o;
    for (QBObjectBase* o : arrays) delete o;
    // Cached prototypes may be among the deleted.
    Runner_ForgetCachedPrototypes();
}

class ValueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_before.assign(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
        m_owner = g_CurrentArrayOwner;
        g_IndexError = {0, 0, 0, 0, -1};
    }
    void TearDown() override
    {
        DeleteObjectsMadeSince(m_before);
        g_CurrentArrayOwner = m_owner;
        g_SavedArray = nullptr;
    }

private:
    std::vector<QBObjectBase*> m_before;
    int64_t m_owner = 0;
};
