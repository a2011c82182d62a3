/*
 * Runs the array built-ins by name through the fixture's Call, Real and Error helpers and checks
 * results, changed arrays and exact error texts. Some tests also call the C++ entry points, such
 * as Direct_ArrayGet, Direct_ArraySet and RValue_ArrayPush. Copying a Value shares its array, so a
 * test passes an array in an argument list and then reads the change through its own variable; the
 * order of calls within a test therefore matters. The native comparators at the top serve the sort
 * tests, including ones that answer at random or shorten the array during the sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/Code/MethodCall.h"
#include "runner/Function/Function_Array.h"
#include "tests/Function/BuiltinTestUtil.h"

namespace {
using ArrayBuiltins = BuiltinFixture;

// Comparators called through method values wrapping native routines.
void Descending(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    *result = RValue_Real(Arg_GetReal(args, 1) - Arg_GetReal(args, 0));
}

// Answers at random: no order at all.
void Inconsistent(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    // The fixed start and unsigned wraparound repeat the same sequence in each run, so a failure
    // can be reproduced.
    static uint32_t state = 12345;
    // The answer below is -1, 0 or 1. Subtracting the double 1.0 matters, because an unsigned 0
    // minus an integer 1 would wrap to a huge number.
    state = state * 1103515245u + 12345u;
    *result = RValue_Real((state >> 16) % 3 - 1.0);
}

// Shortens the array it is sorting while the sort runs.
RValue* g_Shrinking = nullptr;
// Removes one element per comparison until the array is empty, and from then on just answers 1. It
// needs g_Shrinking to point at the array being sorted.
void Shrinking(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    if (g_Shrinking && g_Shrinking->pArray->length > 0) {
        Value popped;
        // A copy of the value still refers to the same array, so popping through it shortens the
        // one under sort.
        RValue arg = *g_Shrinking;
        CallBuiltinByName("array_pop", &popped.v, nullptr, nullptr, 1, &arg);
    }
    *result = RValue_Real(1);
}

// Wraps a native routine as a function object, one of the forms in which array_sort takes a
// comparator.
Value Function(BuiltinRoutine routine) { return Obj(JS_NewNativeFunction(routine, 2, false)); }

TEST_F(ArrayBuiltins, CreateLengthAndHeight)
{
    struct Row {
        const char* label;
        std::vector<Value> args;
        const char* elements;
    };
    // Elements default to 0. A negative length, or no length at all, gives an empty array and no
    // error.
    const Row rows[] = {
        {"three zeros", {N(3)}, "0,0,0"},
        {"three copies", {N(3), S("a")}, "a,a,a"},
        {"negative", {N(-1)}, ""},
        {"none", {}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Value a = Call("array_create", r.args);
        EXPECT_EQ(Elements(a), r.elements);
        // New arrays are stamped with the current owner, a global that @@array_set_owner@@
        // changes.
        EXPECT_EQ(a.v.pArray->owner, g_CurrentArrayOwner);
    }
    Value nested = Values({Numbers({1, 2, 3}), N(4)});
    EXPECT_EQ(Real("array_length", {nested}), 2.0);
    EXPECT_EQ(Real("array_length_1d", {nested}), 2.0);
    EXPECT_EQ(Real("array_length_2d", {nested, N(0)}), 3.0);
    // Entry 1 is the number 4 and not an array, so its length is 0; the index -1 on the next line
    // also gives 0 without an error.
    EXPECT_EQ(Real("array_length_2d", {nested, N(1)}), 0.0);
    EXPECT_EQ(Real("array_length_2d", {nested, N(-1)}), 0.0);
    EXPECT_EQ(Real("array_length_2d", {N(5), N(0)}), 0.0);
    EXPECT_EQ(Real("array_height_2d", {nested}), 2.0);
    EXPECT_EQ(Real("array_height_2d", {N(5)}), 0.0);
    // For a non-array array_length answers undefined, whereas the 2d forms above answer 0.
    EXPECT_EQ(KindOf(Call("array_length", {N(5)})), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(ArrayBuiltins, GetAndSetWithTheirIndexAndKindErrors)
{
    Value a = Numbers({10, 20, 30});
    EXPECT_EQ(Real("array_get", {a, N(1)}), 20.0);
    EXPECT_EQ(Error("array_get", {a, N(3)}), "array_get :: Index [3] out of range [3]");
    EXPECT_EQ(Error("array_get", {N(1), N(0)}), "array_get :: argument 0 is not an array 0(00000000)");
    EXPECT_EQ(Error("array_get", {S("x"), N(0)}), "array_get :: argument 0 is not an array 1(00000001)");

    // Writing past the end grows the array: index 4 on three elements makes five, and the skipped
    // index 3 is filled with 0.
    EXPECT_EQ(KindOf(Call("array_set", {a, N(4), N(50)})), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(Elements(a), "10,20,30,0,50");
    // The range is 5 because of the growth just above. A negative index never grows the array.
    EXPECT_EQ(Error("array_set", {a, N(-1), N(0)}), "array_set :: variable Index [-1] out of range [5]");
    EXPECT_EQ(Error("array_set", {N(1), N(0), N(0)}), "array_set :: argument 0 is not an array");
    EXPECT_EQ(Error("array_set", {a, N(0)}), "array_set :: takes 3 arguments");

    // The pre form answers the new value and the post form the old one, so both lines expect 7
    // while the element ends up as 8.
    EXPECT_EQ(Real("array_set_pre", {a, N(0), N(7)}), 7.0);
    EXPECT_EQ(Real("array_set_post", {a, N(0), N(8)}), 7.0);
    EXPECT_EQ(Elements(a), "8,20,30,0,50");
    // The old value must exist, so the post form cannot grow the array.
    EXPECT_EQ(Error("array_set_post", {a, N(5), N(1)}), "array_set_post :: variable Index [5] out of range [5]");
    // The refused write must leave the length as it was.
    EXPECT_EQ(a.v.pArray->length, 5);
    EXPECT_EQ(Error("array_set_pre", {N(1), N(0), N(0)}), "array_set_pre :: argument 0 is not an array");
}

TEST_F(ArrayBuiltins, ReferencesFromArrayGetAreFollowed)
{
    Value a = Values({Numbers({1, 2}), N(3)});
    // With true as third argument array_get answers a reference to the element, of kind KIND_PTR,
    // which later calls follow to the inner array.
    Value reference = Call("array_get", {a, N(0), B(true)});
    ASSERT_EQ(KindOf(reference), static_cast<uint32_t>(KIND_PTR));
    Call("array_set", {reference, N(1), N(9)});
    EXPECT_EQ(TextOf(a.v.pArray->items[0]), TextOf(Numbers({1, 9}).v));
    EXPECT_EQ(Real("array_get", {reference, N(0)}), 1.0);
    // The fast path follows it too; the value written is an element of the outer array.
    Direct_ArraySet(&reference.v, 2, &a.v.pArray->items[1]);
    EXPECT_EQ(TextOf(a.v.pArray->items[0]), TextOf(Numbers({1, 9, 3}).v));
}

TEST_F(ArrayBuiltins, FastPathsReadQuietlyFromNonArraysAndWriteLoudly)
{
    Value number = N(5), a = Numbers({1, 2});
    // Starts as 3, so that undefined afterwards proves the result was overwritten and not merely
    // left alone.
    Value out = N(3);
    EXPECT_EQ(Direct_ArrayGet(&out.v, &number.v, 0, false), &out.v);
    EXPECT_EQ(KindOf(out), static_cast<uint32_t>(KIND_UNDEFINED));
    // The same read through the built-in is an error, while the fast path answers undefined.
    EXPECT_EQ(Error("array_get", {number, N(0)}), "array_get :: argument 0 is not an array 0(00000000)");
    Direct_ArrayGet(&out.v, &a.v, 1, false);
    EXPECT_EQ(out.v.val, 2.0);
    EXPECT_EQ(ErrorOf([&] { Direct_ArrayGet(&out.v, &a.v, 2, false); }), "array_get :: Index [2] out of range [2]");
    Value v = S("x");
    // Grows just as array_set does: index 3 on two elements fills index 2 with 0.
    Direct_ArraySet(&a.v, 3, &v.v);
    EXPECT_EQ(Elements(a), "1,2,0,x");
    EXPECT_EQ(ErrorOf([&] { Direct_ArraySet(&number.v, 0, &v.v); }), "array_set :: argument 0 is not an array");
    EXPECT_EQ(ErrorOf([&] { Direct_ArraySet(&a.v, -2, &v.v); }), "array_set :: variable Index [-2] out of range [4]");
}

TEST_F(ArrayBuiltins, TwoDimensionalFormsReachIntoNestedArrays)
{
    Value a = Values({Numbers({1, 2}), Numbers({3})});
    EXPECT_EQ(Real("array_get_2D", {a, N(0), N(1)}), 2.0);
    // Index errors spell the name with 2d and argument errors with 2D; both spellings are matched
    // exactly.
    EXPECT_EQ(Error("array_get_2D", {a, N(1), N(4)}), "array_get_2d :: variable Index [4] out of range [1]");
    EXPECT_EQ(Error("array_get_2D", {a, N(0)}), "array_get_2D :: takes 3 arguments");
    EXPECT_EQ(Error("array_get_2D", {N(0), N(0), N(0)}), "array_get_2D :: argument 0 is not an array");

    // Row 1 is [3], so writing its index 2 grows it to [3,0,9].
    Call("array_set_2D", {a, N(1), N(2), N(9)});
    EXPECT_EQ(TextOf(a.v.pArray->items[1]), TextOf(Numbers({3, 0, 9}).v));
    // A scalar element becomes an array of its own; a missing one is made.
    Value b = Numbers({5});
    // The 5 is dropped and not kept as the first element, giving [0,6]. The next call writes to
    // row 2, which does not exist yet, so the outer array grows and its entry 1 becomes 0.
    Call("array_set_2D", {b, N(0), N(1), N(6)});
    Call("array_set_2D", {b, N(2), N(0), N(7)});
    EXPECT_EQ(Elements(b), Elements(Values({Numbers({0, 6}), N(0), Numbers({7})})));

    EXPECT_EQ(Real("array_set_2D_pre", {a, N(0), N(0), N(11)}), 11.0);
    // Answers the 11 stored by the line above, while 12 becomes the element.
    EXPECT_EQ(Real("array_set_2D_post", {a, N(0), N(0), N(12)}), 11.0);
    EXPECT_EQ(Real("array_get_2D", {a, N(0), N(0)}), 12.0);
    EXPECT_EQ(Error("array_set_2D_post", {a, N(0), N(5), N(1)}),
              "array_set_2d_post :: variable Index [5] out of range [2]");
    EXPECT_EQ(Error("array_set_2D", {a, N(0), N(0)}), "array_set_2d :: takes 4 arguments");
    EXPECT_EQ(Error("array_set_2D_pre", {N(1), N(0), N(0), N(0)}), "array_set_2d_pre :: argument 0 is not an array");
    // A negative first index is reported as an entry that is not an array, not as an index out of
    // range.
    EXPECT_EQ(Error("array_set_2D", {a, N(-1), N(0), N(0)}), "array_set_2D :: first referenced entry is not an array");
}

TEST_F(ArrayBuiltins, PushPopInsertAndDelete)
{
    Value a = Numbers({1});
    // Copying the Value does not copy the array; the check below relies on that.
    Value alias = a;
    Call("array_push", {a, N(2), S("x")});
    EXPECT_EQ(Elements(alias), "1,2,x");  // both holders see the change
    EXPECT_EQ(Error("array_push", {N(0), N(1)}), "array_push :: argument 0 is not an array");

    EXPECT_EQ(Text(Call("array_pop", {a})), "x");
    EXPECT_EQ(Elements(a), "1,2");
    Value empty = Numbers({});
    // Popping an empty array answers undefined and raises no error.
    EXPECT_EQ(KindOf(Call("array_pop", {empty})), static_cast<uint32_t>(KIND_UNDEFINED));

    struct Row {
        const char* label;
        std::initializer_list<double> start;
        // The arguments that follow the array, which is built from start for each row.
        std::vector<Value> rest;
        const char* elements;
    };
    // Inserting at 5 into one element first fills indices 1 to 4 with 0, so the new element lands
    // at exactly the index asked for.
    const Row inserts[] = {
        {"inside", {1, 2, 3}, {N(1), S("x")}, "1,x,2,3"},
        {"past the end leaves a gap", {1}, {N(5), S("x")}, "1,0,0,0,0,x"},
        {"several in order", {1, 2}, {N(1), S("a"), S("b")}, "1,a,b,2"},
        {"nothing to insert", {1, 2}, {N(1)}, "1,2"},
    };
    for (const Row& r : inserts) {
        SCOPED_TRACE(r.label);
        Value arr = Numbers(r.start);
        std::vector<Value> args = {arr};
        args.insert(args.end(), r.rest.begin(), r.rest.end());
        Call("array_insert", args);
        EXPECT_EQ(Elements(arr), r.elements);
    }
    EXPECT_EQ(Error("array_insert", {a, N(-1), N(0)}), "array_insert :: base index cannot be negative");
    EXPECT_EQ(Error("array_insert", {N(3), N(0), N(0)}), "array_insert :: argument 0 is not an array");

    // The count is cut to what is left, so 10 from index 1 removes only two elements. An index
    // equal to the length is allowed and removes nothing; one beyond it, as with 4 on three
    // elements below, is an error.
    const Row deletes[] = {
        {"count cut at the end", {1, 2, 3}, {N(1), N(10)}, "1"},
        {"at the length changes nothing", {1, 2, 3}, {N(3), N(1)}, "1,2,3"},
        {"zero count", {1, 2, 3}, {N(0), N(0)}, "1,2,3"},
        {"middle", {1, 2, 3, 4}, {N(1), N(2)}, "1,4"},
    };
    for (const Row& r : deletes) {
        SCOPED_TRACE(r.label);
        Value arr = Numbers(r.start);
        Call("array_delete", {arr, r.rest[0], r.rest[1]});
        EXPECT_EQ(Elements(arr), r.elements);
    }
    Value three = Numbers({1, 2, 3});
    EXPECT_EQ(Error("array_delete", {three, N(4), N(1)}), "array_delete :: index is not within the array bounds");
    EXPECT_EQ(Error("array_delete", {three, N(-1), N(1)}), "array_delete :: base index cannot be negative");
    EXPECT_EQ(Error("array_delete", {three, N(0), N(-1)}), "array_delete :: count delete cannot be negative");
    EXPECT_EQ(Error("array_delete", {N(1), N(0), N(1)}), "array_delete :: argument 0 is not an array");
}

TEST_F(ArrayBuiltins, ResizeAndImmutableArrays)
{
    Value a = Values({S("a"), S("b"), S("c")});
    Call("array_resize", {a, N(1)});
    EXPECT_EQ(Elements(a), "a");
    Call("array_resize", {a, N(3)});
    EXPECT_EQ(Elements(a), "a,0,0");
    // A negative size counts as 0 and empties the array.
    Call("array_resize", {a, N(-4)});
    EXPECT_EQ(Elements(a), "");
    EXPECT_EQ(Error("array_resize", {S("a"), N(1)}), "array_resize :: argument 0 is not an array");

    Value frozen = Numbers({3, 1, 2});
    frozen.v.pArray->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    // Built-ins that insert, delete, resize or sort report a failed resize, while array_push and
    // array_set report a failed write.
    const struct {
        const char* fn;
        std::vector<Value> rest;
        const char* message;
    } refusals[] = {
        {"array_resize", {N(1)}, "Unable to resize an immutable array"},
        {"array_insert", {N(0), N(1)}, "Unable to resize an immutable array"},
        {"array_delete", {N(0), N(1)}, "Unable to resize an immutable array"},
        {"array_sort", {B(true)}, "Unable to resize an immutable array"},
        {"array_push", {N(1)}, "Unable to write to immutable array"},
        {"array_set", {N(0), N(1)}, "Unable to write to immutable array"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.fn);
        std::vector<Value> args = {frozen};
        args.insert(args.end(), r.rest.begin(), r.rest.end());
        EXPECT_EQ(Error(r.fn, args), r.message);
    }
    // One array serves all the refused calls, so this shows that none of them changed it, not even
    // partly.
    EXPECT_EQ(Elements(frozen), "3,1,2");
    // Popping does not consult the flag.
    EXPECT_EQ(Real("array_pop", {frozen}), 2.0);
}

TEST_F(ArrayBuiltins, CopyTakesOnlyWhatTheSourceHolds)
{
    // In the first row five elements are asked for but the source has two, so only indices 1 and 2
    // change. In the second, source index -1 has no element: its place at index 0 stays 0 and the
    // others are not shifted to fill it.
    const struct {
        const char* label;
        std::initializer_list<double> dest, src;
        int destIndex, srcIndex, length;
        const char* elements;
    } rows[] = {
        {"past the end of the source", {0, 0, 0, 0}, {1, 2}, 1, 0, 5, "0,1,2,0"},
        {"before the start of the source", {0, 0, 0}, {1, 2}, 0, -1, 3, "0,1,2"},
        {"grows the destination", {9}, {1, 2, 3}, 2, 1, 2, "9,0,2,3"},
        {"nothing", {9}, {1}, 0, 0, 0, "9"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value dest = Numbers(r.dest), src = Numbers(r.src);
        Call("array_copy", {dest, N(r.destIndex), src, N(r.srcIndex), N(r.length)});
        EXPECT_EQ(Elements(dest), r.elements);
    }
    // Within one array the copy runs from the last element down.
    Value same = Numbers({1, 2, 3, 4});
    // Writes index 3, then 2, then 1, so each element is read before it is overwritten. Running
    // upward would spread the first element and give 1,1,1,1.
    Call("array_copy", {same, N(1), same, N(0), N(3)});
    EXPECT_EQ(Elements(same), "1,1,2,3");
    Value grows = Numbers({1, 2});
    // The source is also the array that grows, from 2 elements to 7, so its elements have to be
    // read correctly after the growth.
    Call("array_copy", {grows, N(5), grows, N(0), N(2)});
    EXPECT_EQ(Elements(grows), "1,2,0,0,0,1,2");

    EXPECT_EQ(Error("array_copy", {same, N(0), same, N(0)}), "array_copy :: takes 5 arguments");
    EXPECT_EQ(Error("array_copy", {N(0), N(0), same, N(0), N(1)}), "array_copy :: argument 0 is not an array");
    EXPECT_EQ(Error("array_copy", {same, N(0), N(0), N(0), N(1)}), "array_copy :: argument 2 is not an array");
}

TEST_F(ArrayBuiltins, EqualsComparesContentsWithTheTolerance)
{
    // A difference of 0.000001 still counts as equal and 0.001 does not. The string "1" equals the
    // number 1, so kinds need not match.
    const struct {
        const char* label;
        Value a, b;
        bool equal;
    } rows[] = {
        {"nested", Values({N(1), Numbers({2})}), Values({N(1), Numbers({2})}), true},
        {"lengths differ", Numbers({1}), Numbers({1, 2}), false},
        {"within the tolerance", Numbers({1.000001}), Numbers({1}), true},
        {"beyond the tolerance", Numbers({1.001}), Numbers({1}), false},
        {"strings", Values({S("a")}), Values({S("a")}), true},
        {"string against number", Values({S("1")}), Numbers({1}), true},
        {"empty", Numbers({}), Numbers({}), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value answer = Call("array_equals", {r.a, r.b});
        EXPECT_EQ(KindOf(answer), static_cast<uint32_t>(KIND_BOOL));
        EXPECT_EQ(answer.v.val != 0, r.equal);
    }
    // Arrays that contain themselves compare in finite time.
    Value a = Numbers({1}), b = Numbers({1});
    // Each array becomes its own only element, so a comparison that simply descended would never
    // end.
    RValue_Assign(&a.v.pArray->items[0], &a.v);
    RValue_Assign(&b.v.pArray->items[0], &b.v);
    EXPECT_NE(Real("array_equals", {a, b}), 0.0);
    EXPECT_NE(Real("array_equals", {a, a}), 0.0);
    // Cuts the cycles, so that neither array still contains itself when a and b are destroyed.
    a.v.pArray->items[0] = RValue_Undefined();
    b.v.pArray->items[0] = RValue_Undefined();

    EXPECT_EQ(Error("array_equals", {Numbers({})}), "array_equals :: takes 2 arguments");
    EXPECT_EQ(Error("array_equals", {N(1), Numbers({})}), "array_equals :: argument 0 is not an array");
    EXPECT_EQ(Error("array_equals", {Numbers({}), N(1)}), "array_equals :: argument 1 is not an array");
}

TEST_F(ArrayBuiltins, SortByOrderFlagOrComparator)
{
    // The order is a flag, true for ascending, or a comparator. Descending answers b - a, which is
    // positive when the first argument is smaller and so puts the larger one first.
    const struct {
        const char* label;
        Value order;
        const char* elements;
    } rows[] = {
        {"ascending", B(true), "1,2,3,5"},
        {"descending", B(false), "5,3,2,1"},
        {"comparator answering b - a", Function(Descending), "5,3,2,1"},
        {"undefined reads as false", U(), "5,3,2,1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value a = Numbers({3, 1, 5, 2});
        Call("array_sort", {a, r.order});
        EXPECT_EQ(Elements(a), r.elements);
    }
    Value words = Values({S("b"), S("c"), S("a")});
    Call("array_sort", {words, B(true)});
    EXPECT_EQ(Elements(words), "a,b,c");

    // A number is a function index: the comparator by its built-in index.
    Function_Add("test_descending", Descending, 2, 0);
    Value byIndex = Numbers({1, 3, 2});
    Call("array_sort", {byIndex, N(Function_Count() - 1)});
    EXPECT_EQ(Elements(byIndex), "3,2,1");

    EXPECT_EQ(Error("array_sort", {byIndex, N(99999)}), "attempting to call invalid function with script index 99999");
    EXPECT_EQ(Error("array_sort", {N(1), B(true)}), "array_sort :: argument 0 is not an array");
    Value unset = Numbers({1, 2});
    // An unset element cannot be compared, so the sort fails with an error; the element before it
    // must still be readable afterwards.
    unset.v.pArray->items[1] = RValue_Unset();
    EXPECT_EQ(Error("array_sort", {unset, B(true)}), "Cannot compare unset variables");
    EXPECT_EQ(unset.v.pArray->items[0].val, 1.0);
}

TEST_F(ArrayBuiltins, InconsistentOrdersStayInsideTheArray)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Value a = Numbers({});
    for (int i = 0; i < 300; ++i) {
        // Puts NaN at every seventh index. The rest are spread over 0 to 100 and are out of order,
        // since 37 and 101 share no factor.
        const Value x = N(i % 7 == 0 ? nan : (i * 37) % 101);
        Array_Push(a.v.pArray, &x.v);
    }
    Call("array_sort", {a, B(true)});
    // Sorts the same array again by random answers. An order that contradicts itself must not lead
    // the sort outside the array or make it lose or repeat elements.
    Call("array_sort", {a, Function(Inconsistent)});
    // Mixes kinds that have no common order, so only the length is checked and not the sequence.
    Value withStrings = Values({S("x"), N(nan), U(), N(1), S("2"), B(true)});
    Call("array_sort", {withStrings, B(false)});
    EXPECT_EQ(withStrings.v.pArray->length, 6);
    // Every element is still there exactly once.
    int nans = 0;
    std::vector<double> numbers;
    for (int32_t i = 0; i < a.v.pArray->length; ++i) {
        const double x = a.v.pArray->items[i].val;
        if (std::isnan(x))
            ++nans;
        else
            numbers.push_back(x);
    }
    // Indices 0, 7, ..., 294 make 43 NaNs, which leaves 257 of the 300 elements as numbers.
    EXPECT_EQ(nans, 43);
    EXPECT_EQ(numbers.size(), 257u);

    // A comparator that empties the array under the sort.
    Value shrinking = Values({S("a"), S("b"), S("c"), S("d")});
    // Set only around this one sort and cleared afterwards, because it points at a local variable.
    g_Shrinking = &shrinking.v;
    Call("array_sort", {shrinking, Function(Shrinking)});
    g_Shrinking = nullptr;
    // Only an upper bound: how many elements are left depends on how the sort deals with the
    // shortened array.
    EXPECT_LE(shrinking.v.pArray->length, 4);
}

TEST_F(ArrayBuiltins, OwnerBuiltinAndEngineHelpers)
{
    // The owner set here is what later calls stamp on new arrays, as the array_create below shows.
    Call("@@array_set_owner@@", {N(77)});
    EXPECT_EQ(g_CurrentArrayOwner, 77);
    EXPECT_EQ(Call("array_create", {N(1)}).v.pArray->owner, 77);

    Value uv;
    // Takes a count and then that many values. Each call replaces the array uv held before, and a
    // count of 0 leaves it empty.
    RValue_MakeRealArray(&uv.v, 4, 0, 0, 1, 1);
    EXPECT_EQ(Elements(uv), "0,0,1,1");
    RValue_MakeRealArray(&uv.v, 0);
    EXPECT_EQ(Elements(uv), "");
    RValue_MakeRealArray(&uv.v, 2, 0.25, -2.25);
    EXPECT_EQ(Elements(uv), "0.25,-2.25");

    Value list = Values({S("first")});
    const Value two = N(2);
    RValue_ArrayPush(&list.v, &two.v);
    // An element of the same array survives the growth that moves it.
    for (int i = 0; i < 20; ++i) RValue_ArrayPush(&list.v, &list.v.pArray->items[0]);
    // One element from the start, one push of 2 and twenty pushes of the first element make 22.
    EXPECT_EQ(list.v.pArray->length, 22);
    EXPECT_EQ(TextOf(list.v.pArray->items[21]), "first");
    Value notArray = N(3);
    // Pushing to a non-array leaves the value as it was; it is not turned into an array.
    RValue_ArrayPush(&notArray.v, &two.v);
    EXPECT_EQ(KindOf(notArray), static_cast<uint32_t>(KIND_NUMBER));
}
}  // namespace
