#pragma once
// The direct paths of member and element access. Each one takes a case only where the ordinary
// routine would do exactly what it does here: a cell the object's own member map already
// holds, an array the running owner may change in place, a value with nothing to count, own
// or mark behind it. Anything else (no cell yet, prototypes, properties, copy-on-write, growth
// past the storage, errors) is declined and left to the ordinary routine.
#include <cstdint>
#include <type_traits>

#include "runner/Code/RefArray.h"

namespace ksl {

// A number as game code writes it (1, 0.5, i): a store takes it straight from the register it is
// in, where a Value made for it first would be written out and read back.
template <class T>
concept NumberArgument = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// A value holding no string, array, object or pointer: copies and stores are bitwise.
inline bool HoldsPlain(const RValue& value)
{
    constexpr uint32_t kPlain = 1u << KIND_NUMBER | 1u << KIND_UNDEFINED | 1u << KIND_INT32 | 1u << KIND_INT64 |
                                1u << KIND_NULL | 1u << KIND_BOOL;
    const uint32_t k = RValue_GetKind(&value);
    return k < 32 && ((kPlain >> k) & 1) != 0;
}

// The cell the object's own member map holds for the id (the one GetVarRefForRead and
// GetVarRefForWrite answer first), else null; makes nothing. A member mostly sits at its home
// element, which is tried before the map's probe. Always inline, so that a member write calls
// nothing on its way to the cell.
[[gnu::always_inline]] inline RValue* OwnMemberCell(QBObjectBase* object, int32_t id)
{
    MemberMap* map = object ? object->members : nullptr;
    if (!map) return nullptr;
    const uint32_t hash = MemberMap::StoredHash(id);
    const MemberMap::Element& home = map->Elements()[hash & map->Mask()];
    if (home.hash == hash && home.key == id) return home.value;
    RValue** cell = map->Find(id);
    return cell ? *cell : nullptr;
}

// A member cell a read copies as it stands: set, and no property with a getter to run.
inline bool ReadsAsItStands(const RValue* cell)
{
    return RValue_GetKind(cell) != KIND_UNSET && !RValue_IsProperty(cell);
}

// The element a checked read answers when the cell holds an array and the index lies inside;
// like that read, it gives an array without an owner the running one.
inline RValue* InBoundsElement(const RValue* cell, int32_t index)
{
    if (RValue_GetKind(cell) != KIND_ARRAY || !cell->pArray) return nullptr;
    RefDynamicArrayOfRValue* a = cell->pArray;
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(a->length)) return nullptr;
    Array_SetOwnerIfNone(a);
    return &a->items[index];
}

// The array in the cell when a write changes it in place: no copy is due (the running owner
// owns it, or no one else holds it) and it is not immutable.
inline RefDynamicArrayOfRValue* ArrayWrittenInPlace(const RValue* cell)
{
    if (RValue_GetKind(cell) != KIND_ARRAY || !cell->pArray) return nullptr;
    RefDynamicArrayOfRValue* a = cell->pArray;
    if (a->owner != g_CurrentArrayOwner && a->refCount != 1) return nullptr;
    return (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) ? nullptr : a;
}

// Stores a plain value at the index of the array in the cell: into an element inside that is
// no property, or as the next element while the storage has room for it. False, with nothing
// changed, for every other case.
inline bool StorePlainElement(const RValue* cell, int32_t index, const RValue& value)
{
    RefDynamicArrayOfRValue* a = HoldsPlain(value) ? ArrayWrittenInPlace(cell) : nullptr;
    if (!a) return false;
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(a->length)) {
        RValue* element = &a->items[index];
        if (RValue_IsProperty(element)) return false;
        Array_SetOwnerIfNone(a);
        RValue_Free(element);
        *element = value;
        return true;
    }
    if (index != a->length || index >= a->capacity) return false;
    Array_SetOwnerIfNone(a);
    a->items[index] = value;
    a->length = index + 1;
    return true;
}

// number += number on an element written in place; false, with nothing changed, otherwise.
inline bool AddToNumberElement(const RValue* cell, int32_t index, const RValue& value)
{
    if (RValue_GetKind(&value) != KIND_NUMBER) return false;
    RefDynamicArrayOfRValue* a = ArrayWrittenInPlace(cell);
    if (!a || static_cast<uint32_t>(index) >= static_cast<uint32_t>(a->length)) return false;
    RValue* element = &a->items[index];
    if (RValue_GetKind(element) != KIND_NUMBER) return false;
    element->val += value.val;
    return true;
}

}  // namespace ksl
