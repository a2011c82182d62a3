#pragma once
// Reading and writing the properties of sequence objects as scripts do: through the property
// cell the object's class prototype holds, with the object as self.
#include <string>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Platform/Console.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Sequence/SequenceRoomTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/RaisedMessage.h"

namespace seqprop_test {

// The object's own member cell, else its prototype's; null when neither has the name.
inline RValue* PropertyCell(QBObjectBase* object, const char* name)
{
    const int32_t id = Variable_GetSlotForName(name);
    if (RValue* own = object->FindOwnCell(id)) return own;
    return object->prototype ? object->prototype->FindOwnCell(id) : nullptr;
}

inline CInstance* AsSelf(QBObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

inline Value Read(QBObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX)
{
    Value out;
    RValue_ReadElement(&out.v, PropertyCell(object, name), AsSelf(object), index, false, false);
    return out;
}

inline double ReadNumber(QBObjectBase* object, const char* name, int32_t index = ARRAY_NO_INDEX)
{
    Value v = Read(object, name, index);
    return RValue_ToReal(&v.v);
}

inline uint32_t ReadKind(QBObjectBase* object, const char* name)
{
    Value v = Read(object, name);
    return RValue_GetKind(&v.v);
}

inline void Write(QBObjectBase* object, const char* name, const RValue& value, int32_t index = ARRAY_NO_INDEX)
{
    RValue_StoreWithAccessor(PropertyCell(object, name), &value, AsSelf(object), index);
}

inline Value Number(double x) { return Value(RValue_Real(x)); }
inline Value Object(QBObjectBase* o) { return Value(RValue_Object(o)); }

inline Value Numbers(const std::vector<double>& items)
{
    Value v;
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_AddRef(a);
    Array_Grow(a, int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) a->items[i] = RValue_Real(items[i]);
    v.v.pArray = a;
    v.v.kind = KIND_ARRAY;
    return v;
}

inline Value Objects(const std::vector<QBObjectBase*>& items)
{
    Value v;
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_AddRef(a);
    Array_Grow(a, int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) a->items[i] = RValue_Object(items[i]);
    v.v.pArray = a;
    v.v.kind = KIND_ARRAY;
    return v;
}

// The numbers of an array value (or the one number of a number).
inline std::vector<double> NumbersOf(const Value& v)
{
    std::vector<double> out;
    if (RValue_GetKind(&v.v) != KIND_ARRAY) {
        out.push_back(RValue_ToReal(&v.v));
        return out;
    }
    for (int32_t i = 0; i < v.v.pArray->length; ++i) out.push_back(RValue_ToReal(&v.v.pArray->items[i]));
    return out;
}

inline std::vector<QBObjectBase*> ObjectsOf(const Value& v)
{
    std::vector<QBObjectBase*> out;
    if (RValue_GetKind(&v.v) != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.v.pArray->length; ++i)
        out.push_back(RValue_GetKind(&v.v.pArray->items[i]) == KIND_OBJECT ? v.v.pArray->items[i].pObj : nullptr);
    return out;
}

// What a value holds, objects by address, so that "unchanged" can be told without printing
// objects whose members lead back to each other.
inline std::string Snapshot(const RValue& v)
{
    switch (RValue_GetKind(&v)) {
    case KIND_ARRAY: {
        std::string out = "[";
        for (int32_t i = 0; v.pArray && i < v.pArray->length; ++i) out += Snapshot(v.pArray->items[i]) + ",";
        return out + "]";
    }
    case KIND_OBJECT: return "@" + std::to_string(reinterpret_cast<uintptr_t>(v.pObj));
    case KIND_STRING: return std::string("'") + RValue_GetStringOrEmpty(&v) + "'";
    default: return std::to_string(RValue_ToReal(&v));
    }
}

class SequencePropertyFixture : public seqroom::SequenceRoomFixture {
protected:
    void SetUp() override
    {
        seqroom::SequenceRoomFixture::SetUp();
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override
    {
        g_ReleaseLog = m_release;
        seqroom::SequenceRoomFixture::TearDown();
    }

    CaptureConsole log;

private:
    tagIConsole* m_release = nullptr;
};

}  // namespace seqprop_test
