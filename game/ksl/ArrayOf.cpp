#include "game/ksl/ArrayOf.h"

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"

namespace ksl {

namespace {

// A new array of the length owned by the running array owner, and its elements (none when
// the storage cannot be had).
Value NewArray(int32_t length, RValue*& items)
{
    RefDynamicArrayOfRValue* a = Array_CreateOfLength(length);
    a->owner = g_CurrentArrayOwner;
    items = a->length == length ? a->items : nullptr;
    RValue made = RValue_Undefined();
    made.kind = KIND_ARRAY;
    made.pArray = a;
    return Value::Adopt(made);
}

}  // namespace

Value ArrayOf(Value* values, int32_t count)
{
    RValue* items = nullptr;
    Value out = NewArray(count, items);
    if (count <= 0) return out;
    if (!items) {
        for (int32_t k = 0; k < count; ++k) values[k] = Value();
        return out;
    }
    RefDynamicArrayOfRValue* a = out.v.pArray;
    for (int32_t k = 0; k < count; ++k) {
        RValue& item = items[k];
        item = values[k].Release();
        // The collector learns of the new parent as a copy would tell it.
        if (RValue_GetKind(&item) == KIND_ARRAY && item.pArray) {
            Array_SetOwnerIfNone(item.pArray);
            GC_WriteBarrier(a, item.pArray);
        } else if (RValue_GetKind(&item) == KIND_OBJECT) {
            GC_WriteBarrier(a, item.pObj);
        }
    }
    return out;
}

Value ArrayOfInt64(const int64_t* numbers, int32_t count)
{
    RValue* items = nullptr;
    Value out = NewArray(count, items);
    if (items)
        for (int32_t k = 0; k < count; ++k) items[k] = RValue_Int64(numbers[k]);
    return out;
}

Value StringOf(std::string_view text)
{
    RValue made = RValue_Undefined();
    made.pString = RefCountedString_CreateN(text.data(), text.size());
    made.kind = KIND_STRING;
    return Value::Adopt(made);
}

}  // namespace ksl
