#pragma once
// Script arrays: collector objects with value semantics. Every compiled function runs under an
// owner id; an array written under another owner while someone else also holds it is copied
// first.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Object/ObjectBase.h"

class CInstance;

constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;
// The index that stands for the whole variable.
constexpr int32_t ARRAY_NO_INDEX = INT32_MIN;

class RefDynamicArrayOfRValue : public QBObjectBase {
public:
    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    // Marks the elements too.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    // On the collector's thread: String and Array elements wait on the deferred list for the
    // main thread, and so does the array itself, which the main thread deletes.
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;

    // Counts the values that hold the array; the collector reclaims it, never the count.
    int32_t refCount = 0;
    uint32_t arrayFlags = 0;
    RValue* items = nullptr;
    int64_t owner = 0;
    int32_t length = 0;
    // Elements allocated; storage grows ahead of the length so that appends stay linear.
    int32_t capacity = 0;
};

extern int64_t g_CurrentArrayOwner;
// The array whose element was last handed out by reference.
extern RefDynamicArrayOfRValue* g_SavedArray;

// Filled by failed element reads and negative-index writes.
struct IndexErrorRecord {
    int32_t set;
    int32_t index;
    int32_t zero;
    int32_t length;
    int32_t minusOne;
};
extern IndexErrorRecord g_IndexError;
void IndexError_Set(int32_t index, int32_t length);

// Signature of an accessor object's getter and setter.
using PropertyRoutine = void (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);

RefDynamicArrayOfRValue* Array_Create();
// A new array of the length, its elements the number 0, its storage made once at that size
// (none for a length of 0). Empty when the storage cannot be had.
RefDynamicArrayOfRValue* Array_CreateOfLength(int32_t length);
RefDynamicArrayOfRValue* Array_CopyForOwner(RefDynamicArrayOfRValue* array, int64_t owner);
inline void Array_AddRef(RefDynamicArrayOfRValue* a) { a->refCount += 1; }
inline void Array_DecRef(RefDynamicArrayOfRValue* a) { a->refCount -= 1; }
inline int32_t Array_Length(const RefDynamicArrayOfRValue* a) { return a->length; }
inline RValue* Array_ElementAt(RefDynamicArrayOfRValue* a, int32_t i) { return &a->items[i]; }
inline int64_t Array_SetOwnerIfNone(RefDynamicArrayOfRValue* a)
{
    if (a->owner == 0) a->owner = g_CurrentArrayOwner;
    return a->owner;
}
// Grows the array to at least newLength elements; new elements read as the number 0. False
// when the storage cannot be had.
bool Array_Grow(RefDynamicArrayOfRValue* a, int32_t newLength);
// The result becomes a new array of the numbers, owned by the current array owner (empty when
// its storage cannot be had).
void RValue_SetNumberArray(RValue* result, const int32_t* numbers, int32_t count);

RValue* RValue_ElementOrNull(RValue* value, int32_t index);
RValue* RValue_CheckedElement(RValue* value, int32_t index);
bool RValue_ReadElement(RValue* out, RValue* cell, CInstance* self, int32_t index, bool asReference, bool forWrite);
RValue* RValue_WritableElement(RValue* value, int32_t index);
void RValue_WriteElement(RValue* target, const RValue* value, CInstance* self, int32_t index);
void Array_WriteElement(RValue* arrayValue, const RValue* value, CInstance* self, int32_t index);
void RValue_StoreWithAccessor(RValue* cell, const RValue* value, CInstance* self, int32_t index);
// The accessor's getter result for the index (ARRAY_NO_INDEX: the whole value) into out.
void Property_Get(RValue* out, QBObjectBase* property, CInstance* self, int32_t index);

inline bool RValue_IsProperty(const RValue* v)
{
    return RValue_GetKind(v) == KIND_OBJECT && v->pObj && v->pObj->kind == OBJECT_KIND_ACCESSOR;
}

// Array values that engine code builds for scripts: arrays of numbers, and appending.

// The result's old contents are released; it becomes a new array of exactly count numbers,
// values[0] first.
void RValue_MakeRealArrayFrom(RValue* result, int count, const double* values);
// RValue_MakeRealArray(result, 4, 0, 0, 1, 1) gives [0, 0, 1, 1]; each value is taken as a
// double whatever its type, so integer literals are safe here.
template <class... Numbers>
void RValue_MakeRealArray(RValue* result, int count, Numbers... values)
{
    const double list[sizeof...(Numbers) + 1] = {static_cast<double>(values)..., 0.0};
    const int given = static_cast<int>(sizeof...(Numbers));
    RValue_MakeRealArrayFrom(result, count < given ? count : given, list);
}

// As RValue_MakeRealArrayFrom, but an item with a text becomes a new string of it (its number
// is then ignored).
struct MixedArrayItem {
    double number;
    const char* text;
};
void RValue_MakeMixedArray(RValue* result, int count, const MixedArrayItem* items);

// Appends a copy of the item when the target holds an array; otherwise nothing.
void RValue_ArrayPush(RValue* target, const RValue* item);
void Array_Push(RefDynamicArrayOfRValue* array, const RValue* item);
