/*
 * Stores, grows, copies and releases the script's arrays and carries reads and writes of values
 * through array elements and property accessors. A write through RValue_WriteElement first copies
 * a shared array of another owner, or replaces a non-array by a new one, then goes through
 * Array_WriteElement to RValue_StoreWithAccessor, which assigns or calls a setter.
 * RValue_ReadElement is the matching read path and can also hand out a pointer to an element. The
 * paths share g_CurrentArrayOwner, which decides when a copy is made, and g_IndexError, which
 * records misses. Array_Grow may move the storage, so element pointers do not outlive a growth.
 */
#include "runner/Code/RefArray.h"

#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"

// Compared with an array's owner on writes: a shared array with a different owner is copied before
// it is changed.
int64_t g_CurrentArrayOwner = 0;
// The array that the last element reference from RValue_ReadElement points into; no reference is
// counted for it.
RefDynamicArrayOfRValue* g_SavedArray = nullptr;
IndexErrorRecord g_IndexError = {0, 0, 0, 0, -1};

// Only records the miss and raises nothing. There is a single record, so a later miss overwrites
// an earlier one.
void IndexError_Set(int32_t index, int32_t length)
{
    g_IndexError.set = 1;
    g_IndexError.index = index;
    g_IndexError.zero = 0;
    g_IndexError.length = length;
    g_IndexError.minusOne = -1;
}

// Sets no reference count of its own; Array_Create gives the count of 1.
RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : QBObjectBase(0, KIND_UNSET)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_ARRAY;
}

// Elements are walked only when the base Mark answers true.
bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    // Pushing an element reads its object: those a few elements on are asked for meanwhile.
    constexpr int32_t kAhead = 8;
    for (int32_t i = 0; i < length; ++i) {
        // Keeps the look-ahead inside the live elements: with length 10, only i = 0 and i = 1 look
        // ahead, at elements 8 and 9.
        if (i + kAhead < length) {
            const RValue* next = &items[i + kAhead];
            const uint32_t k = RValue_GetKind(next);
            if ((k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR) && next->pObj)
                __builtin_prefetch(&next->pObj->flags, 1);
        }
        GC_MarkValue(&items[i]);
    }
    return true;
}

// The elements are released by the destructor that the delete runs, so the array must not be
// touched after this call.
void RefDynamicArrayOfRValue::Free(bool keepMap)
{
    FreeVariables(keepMap, nullptr);
    delete this;
}

// The collector's variant: it empties the array but leaves the object and its storage to the
// deferred lists instead of deleting them here.
void RefDynamicArrayOfRValue::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    for (int32_t i = 0; i < length; ++i) {
        RValue* element = &items[i];
        if (RValue_GetKind(element) == KIND_ARRAY) {
            // A nested array is handed over with its reference still held, so that no chain of
            // array releases starts from here.
            GCDeferredLists_AddRelease(deferred, element, false);
            continue;
        }
        RValue_Free(element);
        *element = RValue_Undefined();
    }
    // With length 0 the later destructor skips elements already released or handed over, and frees
    // only the storage block.
    length = 0;
    GCDeferredLists_AddArray(deferred, this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    if (items) {
        for (int32_t i = 0; i < length; ++i) {
            RValue_Free(&items[i]);
            items[i] = RValue_Undefined();
        }
        MEM_FREE(items);
        items = nullptr;
    }
    length = 0;
    capacity = 0;
}

// The count of 1 belongs to the caller, who passes it on by storing the pointer in a value without
// adding a reference.
RefDynamicArrayOfRValue* Array_Create()
{
    RefDynamicArrayOfRValue* a = new RefDynamicArrayOfRValue();
    a->refCount = 1;
    return a;
}

// A zero or negative length, or a failed allocation, gives an empty array rather than null.
// Callers that fill it must go by its own length, not the one they asked for.
RefDynamicArrayOfRValue* Array_CreateOfLength(int32_t length)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    if (length <= 0) return a;
    // Cleared storage: all-zero elements are the number 0.
    void* items = MEM_ALLOC(static_cast<size_t>(length) * sizeof(RValue));
    if (!items) return a;
    a->items = static_cast<RValue*>(items);
    a->capacity = a->length = length;
    return a;
}

// Only ever lengthens; a smaller or equal length succeeds without change. On failure the array
// keeps its old storage and length.
bool Array_Grow(RefDynamicArrayOfRValue* a, int32_t newLength)
{
    if (newLength <= a->length) return true;
    if (newLength > a->capacity) {
        // Grows by half to keep repeated pushes cheap: capacity 10 asked for 11 becomes 15, while
        // capacity 0 asked for 1 gets just 1. The sum is 64-bit so that it cannot wrap before the
        // clamp.
        int64_t want = static_cast<int64_t>(a->capacity) + a->capacity / 2;
        if (want < newLength) want = newLength;
        if (want > INT32_MAX) want = INT32_MAX;
        // Storage past the length is never read, so the grown part is not cleared twice: only
        // what the new length takes in is, below.
        void* grown = MEM_REALLOC_NOCLEAR(a->items, static_cast<size_t>(want) * sizeof(RValue));
        if (!grown) return false;
        a->items = static_cast<RValue*>(grown);
        a->capacity = static_cast<int32_t>(want);
    }
    // All-zero bytes are a Number value of 0, so skipped elements read as 0.
    std::memset(a->items + a->length, 0, static_cast<size_t>(newLength - a->length) * sizeof(RValue));
    a->length = newLength;
    return true;
}

void RValue_SetNumberArray(RValue* result, const int32_t* numbers, int32_t count)
{
    RefDynamicArrayOfRValue* a = Array_CreateOfLength(count);
    a->owner = g_CurrentArrayOwner;
    for (int32_t k = 0; k < a->length; ++k) a->items[k] = RValue_Real(numbers[k]);
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = a;
    result->kind = KIND_ARRAY;
}

// Moves one reference: the caller's hold on the source becomes its hold on the copy. A source
// counted 3 is left at 2 and the copy starts at 1, so the caller must replace its pointer with the
// result.
RefDynamicArrayOfRValue* Array_CopyForOwner(RefDynamicArrayOfRValue* source, int64_t owner)
{
    if (!source) return nullptr;
    RefDynamicArrayOfRValue* copy = Array_CreateOfLength(source->length);
    copy->owner = owner;
    if (copy->length != source->length) return copy;
    // The copy is the write target while it is filled, since it is the object that will refer to
    // the elements.
    GC_PushWriteTarget(copy);
    for (int32_t i = 0; i < source->length; ++i) RValue_CopyConstruct(&copy->items[i], &source->items[i]);
    GC_PopWriteTargets(1);
    source->refCount -= 1;
    return copy;
}

namespace {
// An accessor keeps its parts in fixed slots: 0 the bound object, 1 the getter, 2 the setter. A
// missing table, a short table or a slot that is not a Ptr all read as null.
void* PropertyCell(QBObjectBase* property, int i)
{
    if (!property->slots || property->slotCount <= static_cast<uint32_t>(i)) return nullptr;
    const RValue& cell = property->slots[i];
    return RValue_GetKind(&cell) == KIND_PTR ? cell.ptr : nullptr;
}

// The object an accessor runs on: its bound object, else the caller's self.
CInstance* PropertySelf(QBObjectBase* property, CInstance* self)
{
    CInstance* bound = static_cast<CInstance*>(PropertyCell(property, 0));
    CInstance* target = bound ? bound : self;
    // Null still goes back after the error, so both callers test the result.
    if (!target) VM_Error("Dynamically bound property called with NULL self");
    return target;
}
}  // namespace

// The getter writes straight into out. Out is released only once getter and target are known, so a
// failed lookup leaves it untouched.
void Property_Get(RValue* out, QBObjectBase* property, CInstance* self, int32_t index)
{
    PropertyRoutine getter = reinterpret_cast<PropertyRoutine>(PropertyCell(property, 1));
    if (!getter) {
        VM_Error("Unable to get property");
        return;
    }
    CInstance* target = PropertySelf(property, self);
    if (!target) return;
    RValue indexValue = RValue_Int64(index);
    RValue* args[1] = {&indexValue};
    RValue_Free(out);
    *out = RValue_Undefined();
    getter(target, target, out, 1, args);
    // The kinds tested keep their pointer in the same union storage, so pObj serves for arrays
    // too.
    uint32_t k = RValue_GetKind(out);
    if ((k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR) && out->pObj)
        GC_WriteBarrier(GC_GetWriteTarget(), out->pObj);
}

namespace {
// A copy of the array for the current owner when it is shared and owned by someone else.
void CopyOnWrite(RValue* value)
{
    RefDynamicArrayOfRValue* a = value->pArray;
    // Both conditions are needed: the owner writes in place even when others share the array, and
    // a sole holder writes in place whoever the owner is. Only a foreign array with, say, 2
    // references is copied.
    if (a->owner != g_CurrentArrayOwner && a->refCount != 1) {
        value->pArray = Array_CopyForOwner(a, g_CurrentArrayOwner);
        GC_WriteBarrier(GC_GetWriteTarget(), value->pArray);
    }
}

// Drops whatever the value held; the new array's single reference becomes the value's.
void MakeArray(RValue* value, int64_t owner)
{
    RValue_Free(value);
    RefDynamicArrayOfRValue* a = Array_Create();
    a->owner = owner;
    value->v64 = 0;
    value->pArray = a;
    value->flags = 0;
    value->kind = KIND_ARRAY;
    GC_WriteBarrier(GC_GetWriteTarget(), a);
}

// An Array value with a null pointer counts as no array, so the write paths replace it instead of
// following the pointer.
bool HoldsArray(const RValue* v) { return RValue_GetKind(v) == KIND_ARRAY && v->pArray; }
}  // namespace

// The quiet lookup: a bad index or a non-array gives null without an error, and only an unset
// value raises one.
RValue* RValue_ElementOrNull(RValue* value, int32_t index)
{
    uint32_t k = RValue_GetKind(value);
    if (k == KIND_ARRAY && value->pArray) {
        RefDynamicArrayOfRValue* a = value->pArray;
        return index >= 0 && index < a->length ? &a->items[index] : nullptr;
    }
    if (k == KIND_UNSET) VM_Error("ARRAY argument is unset");
    return nullptr;
}

// Unlike RValue_ElementOrNull, this raises an error for a non-array and for a bad index, and
// settles the array's owner on the way.
RValue* RValue_CheckedElement(RValue* value, int32_t index)
{
    if (!HoldsArray(value)) {
        VM_Error("trying to index variable that is not an array");
        return nullptr;
    }
    RefDynamicArrayOfRValue* a = value->pArray;
    Array_SetOwnerIfNone(a);
    if (index >= 0 && index < a->length) return &a->items[index];
    VM_Error("index out of bounds request %d maximum size is %d", index, a->length);
    return nullptr;
}

// Makes the value ready for a direct write, so even a call that ends in null may already have
// copied the array or replaced a non-array.
RValue* RValue_WritableElement(RValue* value, int32_t index)
{
    if (HoldsArray(value))
        CopyOnWrite(value);
    else
        MakeArray(value, g_CurrentArrayOwner);
    RefDynamicArrayOfRValue* a = value->pArray;
    // Tested after the copy, which does not take over the source's arrayFlags, so it judges the
    // array that will really be written.
    if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
        VM_Error("Unable to write to immutable array");
        return nullptr;
    }
    // Index 5 on length 3 grows to 6, with elements 3 and 4 left at 0. A negative index never
    // reaches the growth and ends in null below.
    if (index >= a->length && !Array_Grow(a, index + 1)) return nullptr;
    if (index < 0) return nullptr;
    return &a->items[index];
}

// The value must already hold a non-null array, and no copy is made here: RValue_WriteElement
// settles both beforehand.
void Array_WriteElement(RValue* arrayValue, const RValue* value, CInstance* self, int32_t index)
{
    RefDynamicArrayOfRValue* a = arrayValue->pArray;
    Array_SetOwnerIfNone(a);
    MemoryManager::PushTag("Array Set Value");
    if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
        // The tag is popped before the error is raised, so the tag stack stays balanced even if
        // the error does not return.
        MemoryManager::PopTag();
        VM_Error("Unable to write to immutable array");
        return;
    }
    if (index >= a->length) {
        // The value may be an element of this very array; find it again after the move.
        const RValue* oldItems = a->items;
        // For element 1 of a 3-element array written to index 5, the offset 1 is kept and applied
        // to the new storage.
        bool inside = value >= oldItems && value < oldItems + a->length;
        ptrdiff_t at = inside ? value - oldItems : 0;
        bool grown = Array_Grow(a, index + 1);
        if (inside) value = a->items + at;
        if (!grown) {
            MemoryManager::PopTag();
            return;
        }
    }
    MemoryManager::PopTag();
    // A negative index is below any length, so it skips the growth and is only recorded, not
    // raised.
    if (index < 0) {
        IndexError_Set(index, a->length);
        return;
    }
    GC_PushWriteTarget(a);
    RValue_StoreWithAccessor(&a->items[index], value, self, index);
    GC_PopWriteTargets(1);
}

void RValue_WriteElement(RValue* target, const RValue* value, CInstance* self, int32_t index)
{
    uint32_t k = RValue_GetKind(target);
    // A property comes first whatever the index, since its setter receives the index itself.
    if ((k != KIND_ARRAY && index == ARRAY_NO_INDEX) || RValue_IsProperty(target)) {
        RValue_StoreWithAccessor(target, value, self, index);
        return;
    }
    // Without an index the whole variable is replaced, not an element; the incoming array gets its
    // owner settled before it is shared.
    if (k == KIND_ARRAY && index == ARRAY_NO_INDEX) {
        if (HoldsArray(value)) Array_SetOwnerIfNone(value->pArray);
        RValue_Assign(target, value);
        return;
    }
    // Writing index 2 of a variable that held a number discards the number and leaves an array of
    // three elements, the first two 0.
    if (HoldsArray(target))
        CopyOnWrite(target);
    else
        MakeArray(target, 0);
    Array_WriteElement(target, value, self, index);
}

void RValue_StoreWithAccessor(RValue* cell, const RValue* value, CInstance* self, int32_t index)
{
    if (RValue_IsProperty(cell)) {
        QBObjectBase* property = cell->pObj;
        PropertyRoutine setter = reinterpret_cast<PropertyRoutine>(PropertyCell(property, 2));
        if (!setter) {
            VM_Error("Unable to set property");
            return;
        }
        CInstance* target = PropertySelf(property, self);
        if (!target) return;
        RValue indexValue = RValue_Int64(index);
        // A bitwise copy that takes no reference, so it is not released afterwards; the contents
        // still belong to the caller.
        RValue stored = *value;
        RValue* args[2] = {&stored, &indexValue};
        RValue scratch = RValue_Undefined();
        // The setter's result is unwanted but may hold something to release, also when the setter
        // throws.
        try {
            setter(target, target, &scratch, 1, args);
        } catch (...) {
            RValue_Free(&scratch);
            throw;
        }
        RValue_Free(&scratch);
        return;
    }
    if (cell == value) return;
    RValue_Assign(cell, value);
}

// Answers true when out was set from the cell. With asReference, out becomes a pointer to an
// element for a further index step; forWrite also lets the array grow to reach it.
bool RValue_ReadElement(RValue* out, RValue* cell, CInstance* self, int32_t index, bool asReference, bool forWrite)
{
    uint32_t k = RValue_GetKind(cell);
    if (index != ARRAY_NO_INDEX && asReference && !HoldsArray(cell)) {
        // A reference into a missing array makes the array on the way.
        MakeArray(cell, 0);
        k = KIND_ARRAY;
    }
    if (k == KIND_ARRAY) {
        RefDynamicArrayOfRValue* a = cell->pArray;
        if (index == ARRAY_NO_INDEX) {
            if (a) Array_SetOwnerIfNone(a);
            RValue_Copy(out, cell);
            return true;
        }
        if (a) {
            Array_SetOwnerIfNone(a);
            if (index >= 0) {
                if (asReference && forWrite) {
                    if (index >= a->length) Array_Grow(a, index + 1);
                    if (a->owner != g_CurrentArrayOwner) {
                        cell->pArray = Array_CopyForOwner(a, g_CurrentArrayOwner);
                        a = cell->pArray;
                        GC_WriteBarrier(GC_GetWriteTarget(), a);
                    }
                }
                if (index < a->length) {
                    RValue* element = &a->items[index];
                    if (asReference) {
                        // A reference is meant to be indexed again, so an element that is not an
                        // array is replaced by a new empty one and its old contents are lost.
                        if (RValue_GetKind(element) != KIND_ARRAY) {
                            RValue_Free(element);
                            RefDynamicArrayOfRValue* inner = Array_Create();
                            *element = RValue_Undefined();
                            element->pArray = inner;
                            element->kind = KIND_ARRAY;
                            // The barrier names this array rather than the current write target,
                            // because the inner array is stored in it.
                            GC_WriteBarrier(a, inner);
                        }
                        // The Ptr carries no owned flag, so releasing out never deletes the
                        // element. It points into the array's storage and is stale once that
                        // moves.
                        RValue_Free(out);
                        *out = RValue_Ptr(element);
                        g_SavedArray = a;
                        return true;
                    }
                    if (RValue_IsProperty(element)) {
                        Property_Get(out, element->pObj, self, index);
                        return true;
                    }
                    RValue_Copy(out, element);
                    return true;
                }
            }
        }
        // Reached for a null array, a negative index or one past the end: index 4 on length 3
        // records 4 and 3, and out becomes 0.
        IndexError_Set(index, a ? a->length : 0);
        RValue_Free(out);
        *out = RValue_Real(0.0);
        return false;
    }
    if (RValue_IsProperty(cell)) {
        Property_Get(out, cell->pObj, self, index);
        return true;
    }
    // Here out keeps its old contents, unlike the out-of-range case above.
    if (index != ARRAY_NO_INDEX) {
        VM_Error("trying to index a variable which is not an array");
        return false;
    }
    RValue_Copy(out, cell);
    return true;
}

// If the storage cannot be had, the result is an empty array, not a failure.
void RValue_MakeRealArrayFrom(RValue* result, int count, const double* values)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    if (count > 0 && Array_Grow(a, count))
        for (int i = 0; i < count; ++i) a->items[i] = RValue_Real(values[i]);
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = a;
    result->kind = KIND_ARRAY;
    GC_WriteBarrier(GC_GetWriteTarget(), a);
}

void RValue_MakeMixedArray(RValue* result, int count, const MixedArrayItem* items)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    if (count > 0 && Array_Grow(a, count))
        for (int i = 0; i < count; ++i) {
            // The number goes in first so that RValue_SetString finds a valid value to release. An
            // item with both ends up as its text.
            a->items[i] = RValue_Real(items[i].number);
            if (items[i].text) RValue_SetString(&a->items[i], items[i].text);
        }
    // Released only after the items are read, so their texts may come from the old result.
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = a;
    result->kind = KIND_ARRAY;
    GC_WriteBarrier(GC_GetWriteTarget(), a);
}

// Appends in place whatever the owner or reference count, so every value sharing the array sees
// the new element.
void Array_Push(RefDynamicArrayOfRValue* a, const RValue* item)
{
    // The item may be an element of this very array, which the growth moves.
    const RValue snapshot = *item;
    const int32_t at = a->length;
    // At the largest length, at + 1 would overflow. In that case and on failed growth the item is
    // silently dropped.
    if (at == INT32_MAX || !Array_Grow(a, at + 1)) return;
    a->items[at] = RValue_Undefined();
    GC_PushWriteTarget(a);
    // The snapshot holds no reference of its own; this copy takes the one the new element keeps.
    RValue_CopyConstruct(&a->items[at], &snapshot);
    GC_PopWriteTargets(1);
}

// Does nothing when the target holds no array; unlike the element writes, it does not create one.
void RValue_ArrayPush(RValue* target, const RValue* item)
{
    if (RValue_GetKind(target) == KIND_ARRAY && target->pArray) Array_Push(target->pArray, item);
}
