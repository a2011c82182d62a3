/*
 * Implements the array built-ins: access one or two levels deep, comparison, resizing, copying and
 * sorting, plus two direct entry points for callers without an argument list. Indexed reads and
 * writes go through RValue_ReadElement and Array_WriteElement, which note a bad index in the
 * shared g_IndexError record; where it is to be reported, the record is cleared before the access
 * and raised from after it. Routines that drop several elements bring the array into its final
 * shape first and release the dropped values last. Some writers also make the array's owner the
 * current one while they run.
 */
#include "runner/Function/Function_Array.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/JSObject.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"

namespace {
// Arrays nested deeper than this compare unequal rather than exhaust the stack.
constexpr int kMaxEqualsDepth = 1000;

// A value can have the array kind and still carry a null pointer. Such a value counts as no array
// here, so pArray may be used without a further test after a true answer.
bool HoldsArray(const RValue* v) { return RValue_GetKind(v) == KIND_ARRAY && v->pArray; }

// A pointer value stands for the value it points at (a reference that array_get handed out).
RValue* Follow(RValue* v)
{
    // Only one step is taken, so a pointer to another pointer value still comes back as a pointer.
    // A null pointer gives back v itself, whose kind the callers then refuse.
    if (RValue_GetKind(v) == KIND_PTR && v->ptr) return static_cast<RValue*>(v->ptr);
    return v;
}

// Makes an owner current for a scope and restores the previous one on every way out, early returns
// included. Nested scopes therefore unwind in reverse order.
class OwnerScope {
public:
    explicit OwnerScope(int64_t owner) : m_saved(g_CurrentArrayOwner) { g_CurrentArrayOwner = owner; }
    ~OwnerScope() { g_CurrentArrayOwner = m_saved; }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    int64_t m_saved;
};

// Starts as undefined, so freeing it is valid even when nothing was stored. Copying is barred
// because two bitwise copies would release one reference twice.
struct TempValue {
    RValue v = RValue_Undefined();
    TempValue() = default;
    ~TempValue() { RValue_Free(&v); }
    TempValue(const TempValue&) = delete;
    TempValue& operator=(const TempValue&) = delete;
};

// The record outlives a single access, so without this an index failure left by an earlier one
// would be reported again.
void ClearIndexError() { g_IndexError.set = 0; }
void RaiseIndexError(const char* format)
{
    // The format must take two integers, the index first and the length second.
    if (g_IndexError.set) VM_Error(format, g_IndexError.index, g_IndexError.length);
}

// Storage for n elements (not cleared), freed however the scope is left.
template <class T>
struct Scratch {
    T* p;
    // n must not be negative, since the conversion to size_t would turn it into a huge request.
    // The destructor returns only the memory: values placed here have to be released or moved on
    // by the user of the buffer.
    explicit Scratch(int32_t n) : p(static_cast<T*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(n) * sizeof(T)))) {}
    ~Scratch() { MEM_FREE(p); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Values leave the array before they are released, so nothing a release sets off can meet
// them still inside it.
void ReleaseValues(RValue* values, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) RValue_Free(&values[i]);
}

// Storage follows the length down once it is less than half used.
void ShrinkStorage(RefDynamicArrayOfRValue* a)
{
    // Length 3 in a capacity of 8 is below 4, so the block shrinks to 3; length 4 in 8 stays as it
    // is. Length 0 frees the block outright, so no reallocation to zero bytes is asked for.
    if (a->length == 0) {
        MEM_FREE(a->items);
        a->items = nullptr;
        a->capacity = 0;
    } else if (a->length < a->capacity / 2) {
        void* shrunk = MEM_REALLOC(a->items, static_cast<size_t>(a->length) * sizeof(RValue));
        // Pointer and capacity change together or not at all: when no block comes back, the array
        // keeps the old pair.
        if (shrunk) {
            a->items = static_cast<RValue*>(shrunk);
            a->capacity = a->length;
        }
    }
}

// Cuts the array to n elements, where n must not be negative. With length 5 and n = 2, items 2 to
// 4 are copied aside bit by bit, which hands over their references without counting them again.
// The length and storage are already final when those three are released.
void Truncate(RefDynamicArrayOfRValue* a, int32_t n)
{
    const int32_t old = a->length;
    if (n >= old) return;
    const int32_t gone = old - n;
    Scratch<RValue> dropped(gone);
    std::memcpy(dropped.p, a->items + n, static_cast<size_t>(gone) * sizeof(RValue));
    a->length = n;
    ShrinkStorage(a);
    ReleaseValues(dropped.p, gone);
}

// One link in the list of array pairs being compared, innermost first. Each link lives in the
// stack frame of an ArraysEqual call and so outlasts the deeper calls that read it.
struct EqualsPair {
    RefDynamicArrayOfRValue* a;
    RefDynamicArrayOfRValue* b;
    const EqualsPair* outer;
};

// A pair already being compared further out counts as equal, so arrays that contain
// themselves compare in finite time.
bool ArraysEqual(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b, int depth, const EqualsPair* chain)
{
    if (a == b) return true;
    // A null array counts as length 0 and so equals an empty one. Once the zero-length return is
    // passed, both pointers are known to be non-null.
    const int32_t la = a ? a->length : 0, lb = b ? b->length : 0;
    if (la != lb) return false;
    if (la == 0) return true;
    // The outermost pair has depth 0, so a pair at depth 1000 is still compared and one at 1001 is
    // unequal. Identical, empty and differently sized arrays have been answered before this limit
    // applies.
    if (depth > kMaxEqualsDepth) return false;
    for (const EqualsPair* p = chain; p; p = p->outer)
        if (p->a == a && p->b == b) return true;
    const EqualsPair here{a, b, chain};
    for (int32_t i = 0; i < la; ++i) {
        const RValue* ea = &a->items[i];
        const RValue* eb = &b->items[i];
        // Two arrays are compared by their contents. Any other pair, an array against a number
        // included, is left to RValue_Compare.
        if (ea->kind == KIND_ARRAY && eb->kind == KIND_ARRAY) {
            if (!ArraysEqual(ea->pArray, eb->pArray, depth + 1, &here)) return false;
        } else if (RValue_Compare(eb, ea, Math_Epsilon, false) != 0) {
            return false;
        }
    }
    return true;
}

// Bottom-up merge sort of positions 0 .. n - 1. Positions are sorted, never the values, and
// every index stays inside its run whatever the comparison answers, so an inconsistent order
// (mixed kinds, NaN) or a comparison that raises cannot take the sort out of bounds.
template <class Compare>
void SortPositions(int32_t* order, int32_t n, Compare compare)
{
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    if (n < 2) return;
    Scratch<int32_t> scratch(n);
    int32_t* from = order;
    int32_t* to = scratch.p;
    // After a pass, each run of 2 * width positions is in order. For n = 5 the widths are 1, 2 and
    // 4, and the last pass has lo 0, mid 4 and hi 5, merging in the lone fifth position. The
    // 64-bit counters keep lo + 2 * width from overflowing when n is near the 32-bit limit.
    for (int64_t width = 1; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            const int64_t mid = std::min<int64_t>(lo + width, n), hi = std::min<int64_t>(lo + 2 * width, n);
            // Only an answer above 0 takes from the right run, so ties keep their original order.
            // Once one run is used up, the rest of the other is copied over unchanged.
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) to[k++] = compare(from[i], from[j]) > 0 ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    // An odd number of passes ends with the result in the scratch buffer: n = 2 takes one pass and
    // is copied back, n = 3 takes two and is already in place.
    if (from != order) std::memcpy(order, from, static_cast<size_t>(n) * sizeof(int32_t));
}

// The value comparison of two numbers, without the call.
int CompareNumbers(double a, double b, double epsilon)
{
    double d = a - b;
    // Two infinities of the same sign subtract to NaN and are made equal here. Any other NaN
    // becomes a difference of twice epsilon, so with a positive epsilon the answer is 1 whichever
    // side the NaN is on.
    if (std::isnan(d)) d = std::isinf(a) && std::isinf(b) ? 0.0 : 2.0 * epsilon;
    // Differences up to and including epsilon count as equal: with epsilon 0.5, 1 and 1.25 give 0,
    // while 1 and 2 give -1.
    return epsilon >= std::fabs(d) ? 0 : d < 0 ? -1 : 1;
}

// Copies of the elements that a comparator sorts: the comparator runs script code, which may
// change the array under the sort.
struct SortCopies {
    RValue* values = nullptr;
    int32_t count = 0;
    ~SortCopies()
    {
        ReleaseValues(values, count);
        MEM_FREE(values);
    }
};

void SortWithComparator(RefDynamicArrayOfRValue* a, RValue* comparator, CInstance* self, CInstance* other)
{
    const int32_t n = a->length;
    if (n < 2) return;
    SortCopies copies;
    copies.values = static_cast<RValue*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(n) * sizeof(RValue)));
    for (int32_t i = 0; i < n; ++i) RValue_CopyConstruct(&copies.values[i], &a->items[i]);
    // Set only after the loop, so that until every slot is constructed the destructor frees the
    // memory without releasing any value.
    copies.count = n;
    Scratch<int32_t> order(n);
    // A positive answer puts the second value of the pair first; zero or a negative one keeps the
    // left value ahead. Each answer sits in its own temporary, which is released after the
    // conversion.
    SortPositions(order.p, n, [&](int32_t i, int32_t j) {
        TempValue answer;
        RValue* pair[2] = {&copies.values[i], &copies.values[j]};
        VM_CallMethod(self, other, &answer.v, 2, comparator, pair);
        return RValue_ToInt32(&answer.v);
    });
    // The comparator may have shortened the array; only what is still there is written.
    const int32_t m = std::min(n, a->length);
    // The array is the collector's write target while values are stored into it, and this one push
    // is matched by the one pop. If the comparator cut 5 elements to 3, the first three sorted
    // values are written; if it added elements, those beyond the first n stay.
    GC_PushWriteTarget(a);
    // The item pointer is read from the array again here, because the comparator's calls may have
    // moved the storage.
    for (int32_t j = 0; j < m; ++j) RValue_Assign(&a->items[j], &copies.values[order.p[j]]);
    GC_PopWriteTargets(1);
}

void SortByValue(RefDynamicArrayOfRValue* a, bool ascending)
{
    const int32_t n = a->length;
    if (n < 2) return;
    RValue* items = a->items;
    Scratch<int32_t> order(n);
    const double epsilon = Math_Epsilon;
    // Descending order flips the sign of each comparison instead of reversing the finished order,
    // so ties keep their original order both ways.
    const int direction = ascending ? 1 : -1;
    bool allNumbers = true;
    // The inline comparison reads val directly, so a single element of another kind sends the
    // whole sort through RValue_Compare.
    for (int32_t i = 0; i < n && allNumbers; ++i) allNumbers = RValue_GetKind(&items[i]) == KIND_NUMBER;
    if (allNumbers)
        SortPositions(order.p, n, [&](int32_t i, int32_t j) {
            return direction * CompareNumbers(items[i].val, items[j].val, epsilon);
        });
    else
        SortPositions(order.p, n, [&](int32_t i, int32_t j) {
            return direction * RValue_Compare(&items[i], &items[j], epsilon, false);
        });
    // The values move as they are: the sort neither adds nor drops a reference.
    Scratch<RValue> moved(n);
    // The side buffer keeps a value from being overwritten before it is moved: the order 2, 0, 1
    // over a, b, c gives c, a, b.
    for (int32_t j = 0; j < n; ++j) moved.p[j] = items[order.p[j]];
    std::memcpy(items, moved.p, static_cast<size_t>(n) * sizeof(RValue));
}

// What the built-in answers: Plain leaves the result alone, Pre gives the new value, and Post
// gives the value held before the write.
enum class SetForm { Plain, Pre, Post };

// The message texts that differ between the built-ins sharing ArraySet2D. The index text is a
// format for RaiseIndexError; the others are used as they stand.
struct Set2DNames {
    const char* takes;
    const char* notArray;
    const char* notNested;
    const char* index;
};

// Writes args[3] at row i, column j. The row is fetched as a reference, so the write lands in the
// nested array itself, and argument 0 may be a reference to an array as well as an array.
void ArraySet2D(RValue* result, CInstance* self, int argc, RValue* args, SetForm form, const Set2DNames& names)
{
    if (argc != 4) {
        VM_ErrorMessage(names.takes);
        return;
    }
    RValue* a = Follow(&args[0]);
    if (a->kind != KIND_ARRAY) {
        VM_ErrorMessage(names.notArray);
        return;
    }
    if (!a->pArray) {
        // Of the three forms only Pre reports an array value with a null pointer; the others
        // return without a message.
        if (form == SetForm::Pre) VM_ErrorMessage(names.takes);
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    const int32_t j = Arg_GetInt32(args, 2);
    OwnerScope owner(a->pArray->owner);
    ClearIndexError();
    // A reference for writing makes element i an array of its own when it is none.
    TempValue reference;
    RValue_ReadElement(&reference.v, a, self, i, true, true);
    RValue* nested = Follow(&reference.v);
    if (nested->kind == KIND_ARRAY && nested->pArray) {
        if (form == SetForm::Post) {
            RValue_ReadElement(result, nested, self, j, false, false);
            // The old value must exist: a write past the end is refused before it happens.
            RaiseIndexError(names.index);
            // The message has just been raised, so returning here also keeps the raise at the end
            // from repeating it.
            if (g_IndexError.set) return;
        }
        Array_WriteElement(nested, &args[3], self, j);
    } else {
        VM_ErrorMessage(names.notNested);
    }
    RaiseIndexError(names.index);
    if (form == SetForm::Pre) RValue_Copy(result, &args[3]);
}
}  // namespace

BUILTIN(F_ArrayLength)
{
    // Anything other than a non-null array leaves the result as the caller set it.
    if (args[0].kind == KIND_ARRAY && args[0].pArray) *result = RValue_Real(args[0].pArray->length);
}

BUILTIN(F_ArrayLength2D)
{
    // Measures row i of the outer array. For [[1, 2, 3], 7], row 0 gives 3, row 1 gives 0 because
    // it is no array, and row 2 gives 0 because it does not exist.
    const int32_t i = Arg_GetInt32(args, 1);
    double n = 0.0;
    const RValue* a = &args[0];
    if (i >= 0 && a->kind == KIND_ARRAY && a->pArray && i < a->pArray->length) {
        const RValue* e = &a->pArray->items[i];
        if (e->kind == KIND_ARRAY && e->pArray) n = e->pArray->length;
    }
    *result = RValue_Real(n);
}

BUILTIN(F_ArrayHeight2D)
{
    // Counts the outer elements without asking whether they are arrays themselves.
    const bool counted = argc == 1 && args[0].kind == KIND_ARRAY && args[0].pArray;
    *result = RValue_Real(counted ? args[0].pArray->length : 0);
}

BUILTIN(F_ArrayGet)
{
    RValue* a = Follow(&args[0]);
    if (a->kind != KIND_ARRAY) {
        VM_Error("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(a->kind), a->kind);
        return;
    }
    if (!a->pArray || argc < 2) {
        VM_ErrorMessage("array_get :: takes 2 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    // Only a call with a third argument can ask for a reference; Follow is what later unwraps one
    // passed back in.
    const bool asReference = argc > 2 && Arg_GetBool(args, 2);
    ClearIndexError();
    RValue_ReadElement(result, a, self, i, asReference, false);
    RaiseIndexError("array_get :: Index [%d] out of range [%d]");
}

namespace {
// The shared body of array_set and array_set_pre, which differ in their texts and in whether the
// written value is also the answer.
void ArraySet1D(RValue* result, CInstance* self, int argc, RValue* args, const char* takes, const char* notArray,
                const char* index, bool pre)
{
    RValue* a = argc >= 1 ? Follow(&args[0]) : nullptr;
    // The count is tested first because a is null when no argument came; any count but 3 ends the
    // test before a is read.
    if (argc != 3 || a->kind != KIND_ARRAY || !a->pArray) {
        VM_ErrorMessage(argc >= 1 && args[0].kind == KIND_ARRAY ? takes : notArray);
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    ClearIndexError();
    Array_WriteElement(a, &args[2], self, i);
    RaiseIndexError(index);
    if (pre) RValue_Copy(result, &args[2]);
}
}  // namespace

BUILTIN(F_ArraySet)
{
    ArraySet1D(result, self, argc, args, "array_set :: takes 3 arguments", "array_set :: argument 0 is not an array",
               "array_set :: variable Index [%d] out of range [%d]", false);
}

BUILTIN(F_ArraySetPre)
{
    ArraySet1D(result, self, argc, args, "array_set_pre :: takes 3 arguments",
               "array_set_pre :: argument 0 is not an array", "array_set_pre :: variable Index [%d] out of range [%d]",
               true);
}

BUILTIN(F_ArraySetPost)
{
    RValue* a = Follow(&args[0]);
    const int32_t i = Arg_GetInt32(args, 1);
    ClearIndexError();
    // The old value is read into the result before the write. An index past the end fails this
    // read, so array_set_post does not lengthen the array: at length 2, index 2 raises the error
    // and nothing is written.
    RValue_ReadElement(result, a, self, i, false, false);
    RaiseIndexError("array_set_post :: variable Index [%d] out of range [%d]");
    if (g_IndexError.set || argc < 3 || !HoldsArray(a)) return;
    Array_WriteElement(a, &args[2], self, i);
}

BUILTIN(F_ArrayGet2D)
{
    RValue* a = argc >= 1 ? Follow(&args[0]) : nullptr;
    if (argc != 3 || a->kind != KIND_ARRAY || !a->pArray) {
        VM_ErrorMessage(a && a->kind == KIND_ARRAY ? "array_get_2D :: takes 3 arguments"
                                                   : "array_get_2D :: argument 0 is not an array");
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    const int32_t j = Arg_GetInt32(args, 2);
    OwnerScope owner(a->pArray->owner);
    ClearIndexError();
    // The temporary keeps the row referenced until its element has been read. The row is read with
    // both flags off, unlike in ArraySet2D, which asks for a reference for writing.
    TempValue row;
    RValue_ReadElement(&row.v, a, self, i, false, false);
    RValue* nested = Follow(&row.v);
    if (nested->kind == KIND_ARRAY && nested->pArray)
        RValue_ReadElement(result, nested, self, j, false, false);
    else
        VM_ErrorMessage("array_get_2D :: first referenced entry is not an array");
    RaiseIndexError("array_get_2d :: variable Index [%d] out of range [%d]");
}

BUILTIN(F_ArraySet2D)
{
    static const Set2DNames names = {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                     "array_set_2D :: first referenced entry is not an array",
                                     "array_set_2d :: variable Index [%d] out of range [%d]"};
    ArraySet2D(result, self, argc, args, SetForm::Plain, names);
}

BUILTIN(F_ArraySet2DPre)
{
    static const Set2DNames names = {"array_set_2d_pre :: takes 4 arguments",
                                     "array_set_2d_pre :: argument 0 is not an array",
                                     "array_set_2D_pre :: first referenced entry is not an array",
                                     "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
    ArraySet2D(result, self, argc, args, SetForm::Pre, names);
}

BUILTIN(F_ArraySet2DPost)
{
    static const Set2DNames names = {"array_set_2d_post :: takes 4 arguments",
                                     "array_set_2d_post :: argument 0 is not an array",
                                     "array_set_2D_post :: first referenced entry is not an array",
                                     "array_set_2d_post :: variable Index [%d] out of range [%d]"};
    ArraySet2D(result, self, argc, args, SetForm::Post, names);
}

BUILTIN(F_ArrayEquals)
{
    if (argc != 2) {
        VM_ErrorMessage("array_equals :: takes 2 arguments");
        return;
    }
    // Only the kind is tested, so an array value with a null pointer passes and counts as empty in
    // ArraysEqual.
    if (RValue_GetKind(&args[0]) != KIND_ARRAY) {
        VM_ErrorMessage("array_equals :: argument 0 is not an array");
        return;
    }
    if (RValue_GetKind(&args[1]) != KIND_ARRAY) {
        VM_ErrorMessage("array_equals :: argument 1 is not an array");
        return;
    }
    *result = RValue_Bool(ArraysEqual(args[0].pArray, args[1].pArray, 0, nullptr));
}

BUILTIN(F_ArrayCreate)
{
    const int32_t n = argc >= 1 ? Arg_GetInt32(args, 0) : 0;
    RefDynamicArrayOfRValue* a = Array_Create();
    a->owner = g_CurrentArrayOwner;
    RValue_Free(result);
    *result = RValue_Undefined();
    // The new array is placed in the result before it is grown and filled, so it is already held
    // there during both steps.
    result->pArray = a;
    result->kind = KIND_ARRAY;
    // A size of 0 or less answers an empty array, as does a failed growth. Without a second
    // argument the elements stay as Array_Grow leaves them.
    if (n <= 0 || !Array_Grow(a, n) || argc < 2) return;
    GC_PushWriteTarget(a);
    for (int32_t i = 0; i < n; ++i) RValue_CopyConstruct(&a->items[i], &args[1]);
    GC_PopWriteTargets(1);
}

BUILTIN(F_ArrayCopy)
{
    if (argc != 5) {
        VM_ErrorMessage("array_copy :: takes 5 arguments");
        return;
    }
    if (RValue_GetKind(&args[0]) != KIND_ARRAY) {
        VM_ErrorMessage("array_copy :: argument 0 is not an array");
        return;
    }
    if (RValue_GetKind(&args[2]) != KIND_ARRAY) {
        VM_ErrorMessage("array_copy :: argument 2 is not an array");
        return;
    }
    // Held in 64 bits because the arithmetic below can leave the 32-bit range: the negation of a
    // srcIndex of INT32_MIN would not fit.
    const int64_t destIndex = Arg_GetInt32(args, 1);
    const int64_t srcIndex = Arg_GetInt32(args, 3);
    const int64_t length = Arg_GetInt32(args, 4);
    RefDynamicArrayOfRValue* src = args[2].pArray;
    if (!args[0].pArray || !src) return;
    // Only positions that exist in the source take part; they are visited from the last down,
    // also when source and destination are one array. The source only ever grows meanwhile.
    const int64_t first = std::max<int64_t>(0, -srcIndex);
    // With a source of 5 elements, srcIndex 3 and length 4, end is 2 and only items 3 and 4 are
    // copied. With srcIndex -1, first is 1, so source item 0 lands at destIndex + 1. An end at or
    // below first copies nothing.
    const int64_t end = std::min<int64_t>(length, src->length - srcIndex);
    for (int64_t k = end - 1; k >= first; --k) {
        const int64_t to = destIndex + k;
        // Skips this position instead of stopping, because the loop runs downwards and lower
        // positions may still fit.
        if (to > INT32_MAX) continue;
        Array_WriteElement(&args[0], &src->items[srcIndex + k], self, static_cast<int32_t>(to));
    }
}

BUILTIN(F_ArrayResize)
{
    int32_t n = Arg_GetInt32(args, 1);
    if (!HoldsArray(&args[0])) {
        VM_ErrorMessage("array_resize :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* a = args[0].pArray;
    if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
        VM_ErrorMessage("Unable to resize an immutable array");
        return;
    }
    // A negative size empties the array.
    if (n < 0) n = 0;
    // Only a smaller size drops values; an equal one takes the growing path.
    if (n < a->length)
        Truncate(a, n);
    else
        Array_Grow(a, n);
}

BUILTIN(F_ArrayPush)
{
    if (argc < 1 || !HoldsArray(&args[0])) {
        VM_ErrorMessage("array_push :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* a = args[0].pArray;
    OwnerScope owner(a->owner);
    // Read once before the loop, since the first write already changes the array's length.
    const int64_t length = a->length;
    // The last value goes first, so the array grows once.
    for (int m = argc - 1; m >= 1; --m) {
        // With length 2 and three pushed values, argc is 4: the third value goes to index 4, then
        // the second to 3 and the first to 2.
        const int64_t at = length + m - 1;
        if (at > INT32_MAX) continue;
        Array_WriteElement(&args[0], &args[m], self, static_cast<int32_t>(at));
    }
}

BUILTIN(F_ArrayPop)
{
    if (argc < 1 || !HoldsArray(&args[0])) {
        VM_ErrorMessage("array_pop :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* a = args[0].pArray;
    // An empty array is no error and leaves the result untouched.
    if (a->length == 0) return;
    // The element's references move to the result.
    RValue_Free(result);
    *result = a->items[a->length - 1];
    // The value was moved out bit by bit, so the slot is overwritten without a release; freeing it
    // would take away the reference the result now holds.
    a->items[a->length - 1] = RValue_Undefined();
    a->length -= 1;
    ShrinkStorage(a);
}

BUILTIN(F_ArrayInsert)
{
    if (argc < 2) {
        VM_ErrorMessage("array_insert :: argument 0 is not an array");
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    if (index < 0) {
        VM_ErrorMessage("array_insert :: base index cannot be negative");
        return;
    }
    if (!HoldsArray(&args[0])) {
        VM_ErrorMessage("array_insert :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* a = args[0].pArray;
    if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
        VM_ErrorMessage("Unable to resize an immutable array");
        return;
    }
    // The number of values to insert, which start at args[2]. A call without any leaves the array
    // alone.
    const int32_t k = argc - 2;
    if (k == 0) return;
    const int32_t length = a->length;
    // Inserting 2 values at index 1 of 3 elements gives base 3 and a new length of 5, and items 1
    // and 2 move to 3 and 4. At index 5 the base is 5 and the length becomes 7; nothing moves, and
    // items 3 and 4 stay as Array_Grow leaves them.
    const int64_t base = std::max(length, index);
    if (base + k > INT32_MAX || !Array_Grow(a, static_cast<int32_t>(base + k))) return;
    if (index < length) {
        // Growth has to come first, as this writes up to the new end. The two ranges can overlap,
        // which memmove allows.
        std::memmove(a->items + index + k, a->items + index, static_cast<size_t>(length - index) * sizeof(RValue));
        // The gap still holds the bits of the values that moved up. Clearing it keeps the writes
        // below from taking those for old values to release.
        std::memset(static_cast<void*>(a->items + index), 0, static_cast<size_t>(k) * sizeof(RValue));
    }
    OwnerScope owner(a->owner);
    // args[1 + m] goes to index + m - 1, so for two values args[3] is written at index + 1 and
    // then args[2] at index.
    for (int32_t m = k; m >= 1; --m) Array_WriteElement(&args[0], &args[1 + m], self, index + m - 1);
}

BUILTIN(F_ArrayDelete)
{
    const int32_t index = Arg_GetInt32(args, 1);
    int32_t count = Arg_GetInt32(args, 2);
    if (index < 0) {
        VM_ErrorMessage("array_delete :: base index cannot be negative");
        return;
    }
    if (count < 0) {
        VM_ErrorMessage("array_delete :: count delete cannot be negative");
        return;
    }
    if (!HoldsArray(&args[0])) {
        VM_ErrorMessage("array_delete :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* a = args[0].pArray;
    if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
        VM_ErrorMessage("Unable to resize an immutable array");
        return;
    }
    const int32_t length = a->length;
    if (index > length) {
        VM_ErrorMessage("array_delete :: index is not within the array bounds");
        return;
    }
    // Deleting 10 elements from index 3 of 5 is cut to 2. An index equal to the length is allowed
    // and leaves a count of 0, so nothing happens.
    count = std::min(count, length - index);
    if (count == 0) return;
    // Deleting 2 at index 1 of a, b, c, d, e sets b and c aside, slides d and e down to 1 and 2,
    // clears slots 3 and 4 and sets the length to 3. Only then are b and c released.
    Scratch<RValue> dropped(count);
    std::memcpy(dropped.p, a->items + index, static_cast<size_t>(count) * sizeof(RValue));
    std::memmove(a->items + index, a->items + index + count,
                 static_cast<size_t>(length - index - count) * sizeof(RValue));
    // The vacated tail still has the bits of the values that slid down; clearing it leaves each
    // reference in one slot only.
    std::memset(static_cast<void*>(a->items + length - count), 0, static_cast<size_t>(count) * sizeof(RValue));
    a->length = length - count;
    ShrinkStorage(a);
    ReleaseValues(dropped.p, count);
}

BUILTIN(F_ArraySort)
{
    if (argc < 1 || !HoldsArray(&args[0])) {
        VM_ErrorMessage("array_sort :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* a = args[0].pArray;
    if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
        VM_ErrorMessage("Unable to resize an immutable array");
        return;
    }
    // A call without a second argument is handled as if undefined had been passed, so it ends up
    // in the sort by value.
    RValue undefined = RValue_Undefined();
    RValue* order = argc >= 2 ? &args[1] : &undefined;
    const uint32_t k = RValue_GetKind(order);
    // A numeric order names a function and is not read as a flag: 1 selects function index 1 as
    // the comparator. A value of another kind that cannot be called is what decides between
    // ascending and descending.
    if (k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64) {
        // A function index becomes one method value for the whole sort. One that names nothing
        // is left to the call, which reports it.
        const int32_t index = RValue_ToInt32(order);
        // Two ranges of index are turned into a method: those below Function_Count, and script ids
        // from FUNCTION_SCRIPT_BASE up that exist. The temporary keeps the method alive until the
        // sort has finished.
        TempValue made;
        if (index >= 0 && (index < Function_Count() || (index >= FUNCTION_SCRIPT_BASE && Script_Exists(index))))
            Method_FromFunctionId(&made.v, self, other, index);
        SortWithComparator(a, JS_IsCallable(&made.v) ? &made.v : order, self, other);
    } else if (JS_IsCallable(order)) {
        SortWithComparator(a, order, self, other);
    } else {
        SortByValue(a, RValue_ToBool(order));
    }
}

BUILTIN(F_ArraySetOwner)
{
    // Unlike an OwnerScope, this change lasts beyond the call. Arrays made later by array_create
    // take this value as their owner until it changes again.
    g_CurrentArrayOwner = Arg_GetInt64(args, 0);
}

// Reads an element without an instance, following a reference first. Where array_get raises an
// error for a value that is no array, this answers undefined; result is returned so the call can
// be used as an expression.
RValue* Direct_ArrayGet(RValue* result, RValue* array, int index, bool asReference)
{
    RValue* a = Follow(array);
    if (a->kind == KIND_ARRAY && a->pArray) {
        ClearIndexError();
        RValue_ReadElement(result, a, nullptr, index, asReference, false);
        RaiseIndexError("array_get :: Index [%d] out of range [%d]");
    } else {
        // The old value of the result is released before it is overwritten, as the assignment
        // alone would drop its reference uncounted.
        RValue_Free(result);
        *result = RValue_Undefined();
    }
    return result;
}

// Writes an element without an instance and with the texts of array_set. Both refusals return
// before the index record is touched.
void Direct_ArraySet(RValue* array, int index, RValue* value)
{
    RValue* a = Follow(array);
    if (a->kind != KIND_ARRAY) {
        VM_ErrorMessage("array_set :: argument 0 is not an array");
        return;
    }
    if (!a->pArray) {
        VM_ErrorMessage("array_set :: takes 3 arguments");
        return;
    }
    ClearIndexError();
    Array_WriteElement(a, value, nullptr, index);
    RaiseIndexError("array_set :: variable Index [%d] out of range [%d]");
}

namespace {
// The rows with -1 belong to functions that take their values by argc. Two names share
// F_ArrayLength, so a change there affects both.
const BuiltinFunctionRow kArrayRows[] = {
    {"array_length", 1, F_ArrayLength},
    {"array_length_1d", 1, F_ArrayLength},
    {"array_length_2d", 2, F_ArrayLength2D},
    {"array_height_2d", 1, F_ArrayHeight2D},
    {"array_get", 2, F_ArrayGet},
    {"array_set", 3, F_ArraySet},
    {"array_set_pre", 3, F_ArraySetPre},
    {"array_set_post", 3, F_ArraySetPost},
    {"array_get_2D", 2, F_ArrayGet2D},
    {"array_set_2D", 3, F_ArraySet2D},
    {"array_set_2D_pre", 3, F_ArraySet2DPre},
    {"array_set_2D_post", 3, F_ArraySet2DPost},
    {"array_equals", 2, F_ArrayEquals},
    {"array_create", -1, F_ArrayCreate},
    {"array_copy", 5, F_ArrayCopy},
    {"array_resize", 2, F_ArrayResize},
    {"array_push", -1, F_ArrayPush},
    {"array_pop", 1, F_ArrayPop},
    {"array_insert", -1, F_ArrayInsert},
    {"array_delete", 3, F_ArrayDelete},
    {"array_sort", 2, F_ArraySort},
    {"@@array_set_owner@@", 1, F_ArraySetOwner},
};
}  // namespace

void Array_AddRows() { Function_AddTable(kArrayRows); }
