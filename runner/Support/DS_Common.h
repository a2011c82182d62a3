#pragma once
// What the data-structure containers share: kind numbers, nested-structure marks, the
// comparison precision and the rules for storing copies of values.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"

class DS_GCProxy;

// Also the type numbers that ds_exists takes.
enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// Marks in the kind word of a value held by a list or map: the number names a nested list or
// map. Bit 31 is tested first when a value carries both.
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARKS = DS_MARK_LIST | DS_MARK_MAP;

// "DsMutex": guards the six tables, every clear of a list or map, the map built-ins and the
// locked map adders, so that other threads can build the maps of asynchronous events while
// scripts run. Recursive; made on first use.
// Lock order: DsMutex is taken after "HttpMutex" and "SocketMutex", never before them (a
// thread holding DsMutex asks for neither).
Mutex& DsMutex();

// The epsilon of every data-structure comparison; always stored as an absolute value.
extern double g_DsPrecision;
// The runtime checks switch (on until release mode turns it off).
extern uint8_t g_DsChecks;

// Equality as every search of the containers means it.
bool DS_Equal(const RValue* a, const RValue* b);
// The sort order: RValue_Compare times the direction (+1 ascending, -1 descending).
int DS_Order(const RValue* a, const RValue* b, int direction);

// Arrays, structs and accessors are collector objects: a container holding one needs its proxy.
inline bool DS_NeedsProxy(const RValue* v)
{
    uint32_t k = RValue_GetKind(v);
    return k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR;
}

// Makes the container's proxy when it has none.
void DS_MakeProxy(DS_GCProxy** proxy, int32_t kind, void* container);
// Detaches the proxy from its container; the collector frees it later.
void DS_ReleaseProxy(DS_GCProxy** proxy);

// out (which holds nothing) becomes a copy of source, made with the proxy as the collector's
// write target so that the barrier sees the container as the parent.
void DS_CopyIntoSlow(DS_GCProxy* proxy, RValue* out, const RValue* source);
// Kinds that hold no reference: they copy as plain bytes.
inline bool DS_IsPlain(const RValue* v)
{
    uint32_t k = RValue_GetKind(v);
    return k != KIND_STRING && k != KIND_ARRAY && k != KIND_OBJECT && k != KIND_PTR;
}
inline void DS_CopyInto(DS_GCProxy* proxy, RValue* out, const RValue* source)
{
    if (DS_IsPlain(source)) *out = *source;
    else DS_CopyIntoSlow(proxy, out, source);
}
// slot's old value is released and slot becomes a copy of source; safe when source lies in
// slot or in storage that the release frees.
void DS_Store(DS_GCProxy* proxy, RValue* slot, const RValue* source);

// The storage resized to n values (n >= 0), new slots zero-filled (the number 0); the values
// are moved, not copied, and values past n are dropped without release.
RValue* DS_ResizeValues(RValue* items, int32_t n);
void DS_FreeValues(RValue* items);

// A stable merge sort by DS_Order of the n values base[0], base[stride], base[2 * stride], ...:
// order receives their positions 0 .. n - 1 in sorted order. Positions are sorted, not the
// values, so a comparison that raises an error leaves every value where it was, and a
// comparison that is not consistent (mixed kinds, NaN) still cannot take the sort out of
// bounds.
void DS_SortPositions(int32_t* order, int32_t n, const RValue* base, int32_t stride, int direction);

// Scratch storage of n elements (not cleared) that is freed however the scope is left.
template <class T>
struct DsScratch {
    T* p;
    explicit DsScratch(int64_t n) : p(static_cast<T*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(n) * sizeof(T)))) {}
    ~DsScratch() { MEM_FREE(p); }
    DsScratch(const DsScratch&) = delete;
    DsScratch& operator=(const DsScratch&) = delete;
};

// Gathers the n values base[order[j] * stride] into base[j * stride] (raw moves, no reference
// changes).
void DS_ApplyOrder(RValue* base, int32_t stride, const int32_t* order, int32_t n);
