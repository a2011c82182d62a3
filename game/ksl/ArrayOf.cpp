#include "game/ksl/ArrayOf.h"

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"

namespace ksl {

namespace {

// A new empty array owned by the running array owner, and its storage.
Value NewArray(RefDynamicArrayOfRValue*& a)
{
    a = Array_Create();
    a->owner = g_CurrentArrayOwner;
    RValue made = RValue_Undefined();
    made.kind = KIND_ARRAY;
    made.pArray = a;
    return Value::Adopt(made);
}

}  // namespace

Value ArrayOf(Value* values, int32_t count)
{
    RefDynamicArrayOfRValue* a = nullptr;
    Value out = NewArray(a);
    if (count <= 0) return out;
    if (!Array_Grow(a, count)) {
        for (int32_t k = 0; k < count; ++k) values[k] = Value();
        return out;
    }
    for (int32_t k = 0; k < count; ++k) {
        RValue& item = a->items[k];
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
    RefDynamicArrayOfRValue* a = nullptr;
    Value out = NewArray(a);
    if (count > 0 && Array_Grow(a, count))
        for (int32_t k = 0; k < count; ++k) a->items[k] = RValue_Int64(numbers[k]);
    return out;
}

}  // namespace ksl
