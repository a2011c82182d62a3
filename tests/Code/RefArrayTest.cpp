/*
 * Covers script arrays that are shared by reference count and copied when a writer who is not
 * their owner changes them. Reads and writes go through a value cell and an index, where
 * ARRAY_NO_INDEX means the cell as a whole; a write grows the array or turns another kind into
 * one. g_CurrentArrayOwner is the shared state behind the copying, so tests set it before the
 * calls that depend on it. A bad index is left in g_IndexError, other failures raise an error, and
 * cells holding an accessor object pass the request to its getter or setter.
 */
#include "runner/Code/RefArray.h"

#include <gtest/gtest.h>

#include "runner/Code/RefString.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Code/ValueTestUtil.h"

namespace {
class RefArrayTest : public ValueFixture {};

// Reads the payload without looking at kind or length, so it suits elements known to be numbers.
double At(const Value& a, int i) { return a.v.pArray->items[i].val; }

TEST_F(RefArrayTest, WritingPastTheEndGrowsWithZeros)
{
    Value a = MakeArray({});
    RValue seven = RValue_Real(7);
    // Writing index 5 makes the length 6, and elements 0 to 4 must be real number zeros, not
    // undefined cells.
    RValue_WriteElement(&a.v, &seven, nullptr, 5);
    ASSERT_EQ(Array_Length(a.v.pArray), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RValue_GetKind(&a.v.pArray->items[i]), KIND_NUMBER);
        EXPECT_EQ(At(a, i), 0.0);
    }
    EXPECT_EQ(At(a, 5), 7.0);
}

// The storage a shorter length left behind still holds old numbers; growing over it, within the
// storage or past it (small and large blocks), gives zeros everywhere past the old length.
TEST_F(RefArrayTest, GrowingAfterTheLengthWentDownGivesZeros)
{
    const struct {
        int32_t filled, keptLength, grownTo;
    } cases[] = {{8, 3, 6}, {8, 3, 40}, {100, 10, 5000}, {5000, 4000, 200000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grownTo);
        Value a = MakeArray({});
        RefDynamicArrayOfRValue* array = a.v.pArray;
        ASSERT_TRUE(Array_Grow(array, c.filled));
        // Filled with i + 1 so that no old element is 0; otherwise leftovers would pass for
        // cleared cells.
        for (int32_t i = 0; i < c.filled; ++i) array->items[i] = RValue_Real(i + 1);
        // Lowers the length alone and leaves the old numbers in the storage behind it.
        array->length = c.keptLength;
        ASSERT_TRUE(Array_Grow(array, c.grownTo));
        ASSERT_EQ(Array_Length(array), c.grownTo);
        int32_t nonZero = 0;
        for (int32_t i = c.keptLength; i < c.grownTo; ++i)
            if (RValue_GetKind(&array->items[i]) != KIND_NUMBER || array->items[i].val != 0.0) ++nonZero;
        EXPECT_EQ(nonZero, 0);
        // The last kept element must survive: with keptLength 3, element 2 still holds 3.
        EXPECT_EQ(At(a, c.keptLength - 1), c.keptLength);
    }
}

TEST_F(RefArrayTest, CopyOnWriteDependsOnOwnerAndSharing)
{
    // A copy needs both conditions: the array is shared and its owner is not the writer. Owner 0
    // counts as a different owner.
    const struct {
        const char* label;
        int64_t arrayOwner, writer;
        bool shared, expectCopy;
    } cases[] = {
        {"shared, other owner", 1, 2, true, true},
        {"shared, own owner", 1, 1, true, false},
        {"sole holder, other owner", 1, 2, false, false},
        {"shared, no owner yet", 0, 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        g_CurrentArrayOwner = c.arrayOwner;
        Value a = MakeArray({RValue_Real(1), RValue_Real(2)});
        a.v.pArray->owner = c.arrayOwner;
        Value b;
        if (c.shared) b = a;
        RefDynamicArrayOfRValue* before = a.v.pArray;
        // Switched after b = a, because an array without an owner takes the current one when it is
        // copied, and the last case would then be a write by the owner itself.
        g_CurrentArrayOwner = c.writer;
        RValue nine = RValue_Real(9);
        RValue_WriteElement(&a.v, &nine, nullptr, 0);
        EXPECT_EQ(a.v.pArray != before, c.expectCopy);
        EXPECT_EQ(At(a, 0), 9.0);
        if (c.shared) {
            // Without a copy both values still share one array, so b sees the 9 as well.
            EXPECT_EQ(At(b, 0), c.expectCopy ? 1.0 : 9.0);
        }
        if (c.expectCopy) {
            EXPECT_EQ(a.v.pArray->owner, c.writer);
            EXPECT_EQ(a.v.pArray->refCount, 1);
            // The split leaves one holder on either side: b keeps the old array and a has the new
            // one.
            EXPECT_EQ(before->refCount, 1);
            EXPECT_EQ(At(a, 1), 2.0);
        }
    }
}

TEST_F(RefArrayTest, WritableElementCopiesSharedArraysAndMakesMissingOnes)
{
    g_CurrentArrayOwner = 3;
    Value a = MakeArray({RValue_Real(1)});
    a.v.pArray->owner = 1;
    // The array keeps owner 1 although 3 is current, so it is now both shared and foreign, and the
    // request below has to copy it.
    Value b(a);
    // Index 2 is past the end, so the copy grows to length 3 while b's array stays at 1.
    RValue* e = RValue_WritableElement(&a.v, 2);
    ASSERT_NE(e, nullptr);
    *e = RValue_Real(5);
    EXPECT_EQ(Array_Length(a.v.pArray), 3);
    EXPECT_EQ(Array_Length(b.v.pArray), 1);
    EXPECT_EQ(a.v.pArray->owner, 3);

    Value text("not an array");
    EXPECT_NE(RValue_WritableElement(&text.v, 0), nullptr);
    EXPECT_EQ(RValue_GetKind(&text.v), KIND_ARRAY);
    EXPECT_EQ(text.v.pArray->owner, 3);
    EXPECT_EQ(RValue_WritableElement(&a.v, -1), nullptr);
}

TEST_F(RefArrayTest, NegativeIndexFillsTheIndexErrorRecordAndStoresNothing)
{
    Value a = MakeArray({RValue_Real(1), RValue_Real(2)});
    RValue v = RValue_Real(3);
    // Nothing is raised at this point; the details are left in g_IndexError, together with the
    // length at that moment.
    RValue_WriteElement(&a.v, &v, nullptr, -1);
    EXPECT_EQ(g_IndexError.set, 1);
    EXPECT_EQ(g_IndexError.index, -1);
    EXPECT_EQ(g_IndexError.zero, 0);
    EXPECT_EQ(g_IndexError.length, 2);
    EXPECT_EQ(g_IndexError.minusOne, -1);
    EXPECT_EQ(Array_Length(a.v.pArray), 2);
}

TEST_F(RefArrayTest, ImmutableArraysRefuseWrites)
{
    Value a = MakeArray({RValue_Real(1)});
    a.v.pArray->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    RValue v = RValue_Real(3);
    EXPECT_EQ(ErrorOf([&] { RValue_WriteElement(&a.v, &v, nullptr, 0); }), "Unable to write to immutable array");
    // Index 4 would need growth, and the refusal has to come before it, as the length of 1 checked
    // below shows.
    EXPECT_EQ(ErrorOf([&] { RValue_WriteElement(&a.v, &v, nullptr, 4); }), "Unable to write to immutable array");
    EXPECT_EQ(ErrorOf([&] { RValue_WritableElement(&a.v, 0); }), "Unable to write to immutable array");
    EXPECT_EQ(Array_Length(a.v.pArray), 1);
    EXPECT_EQ(At(a, 0), 1.0);
}

TEST_F(RefArrayTest, AssigningAnElementOfTheSameArrayAcrossAGrowth)
{
    Value s("right");
    Value a = MakeArray({RValue_Real(0), s.v});
    // The value to store is an element of the array that has to grow. Growing may move the
    // storage, so the source must not be read through its old address afterwards.
    RValue_WriteElement(&a.v, &a.v.pArray->items[1], nullptr, 1000);
    ASSERT_EQ(Array_Length(a.v.pArray), 1001);
    EXPECT_STREQ(RValue_StringText(&a.v.pArray->items[1000]), "right");
    // Counted for s, element 1 and element 1000.
    EXPECT_EQ(s.v.pString->refCount.load(), 3);
}

TEST_F(RefArrayTest, WholeVariableWritesAndWritesThroughNonArrays)
{
    g_CurrentArrayOwner = 8;
    Value target = MakeArray({RValue_Real(1)});
    g_CurrentArrayOwner = 0;
    Value source = MakeArray({RValue_Real(2)});
    g_CurrentArrayOwner = 8;
    // With no index the variable itself is replaced, so target now shares source's array, which
    // takes owner 8 because it had none.
    RValue_WriteElement(&target.v, &source.v, nullptr, ARRAY_NO_INDEX);
    EXPECT_EQ(target.v.pArray, source.v.pArray);
    EXPECT_EQ(source.v.pArray->owner, 8);

    Value number(RValue_Real(4));
    RValue v = RValue_Real(6);
    RValue_WriteElement(&number.v, &v, nullptr, ARRAY_NO_INDEX);
    EXPECT_EQ(number.v.val, 6.0);
    // Indexing a number on a write drops the number and makes an array just long enough, here 2.
    RValue_WriteElement(&number.v, &v, nullptr, 1);
    ASSERT_EQ(RValue_GetKind(&number.v), KIND_ARRAY);
    EXPECT_EQ(Array_Length(number.v.pArray), 2);

    // Has the array kind but a null array pointer; a write must create the array instead of
    // following the pointer.
    RValue nullArray = RValue_Undefined();
    nullArray.kind = KIND_ARRAY;
    Value holder(nullArray);
    RValue_WriteElement(&holder.v, &v, nullptr, 0);
    ASSERT_NE(holder.v.pArray, nullptr);
    EXPECT_EQ(At(holder, 0), 6.0);
}

TEST_F(RefArrayTest, ReadElementOutcomes)
{
    Value a = MakeArray({RValue_Real(1), RValue_Real(2), RValue_Real(3)});
    Value out("old");
    EXPECT_TRUE(RValue_ReadElement(&out.v, &a.v, nullptr, 2, false, false));
    EXPECT_EQ(out.v.val, 3.0);
    // Out of range gives false, a plain 0 in the result and an entry in g_IndexError, but no
    // raised error.
    EXPECT_FALSE(RValue_ReadElement(&out.v, &a.v, nullptr, 7, false, false));
    EXPECT_EQ(RValue_GetKind(&out.v), KIND_NUMBER);
    EXPECT_EQ(out.v.val, 0.0);
    EXPECT_EQ(g_IndexError.index, 7);
    EXPECT_EQ(g_IndexError.length, 3);

    RValue nullArray = RValue_Undefined();
    nullArray.kind = KIND_ARRAY;
    EXPECT_FALSE(RValue_ReadElement(&out.v, &nullArray, nullptr, 0, false, false));
    EXPECT_EQ(g_IndexError.length, 0);

    EXPECT_TRUE(RValue_ReadElement(&out.v, &a.v, nullptr, ARRAY_NO_INDEX, false, false));
    EXPECT_EQ(out.v.pArray, a.v.pArray);

    Value number(RValue_Real(1));
    EXPECT_EQ(ErrorOf([&] { RValue_ReadElement(&out.v, &number.v, nullptr, 0, false, false); }),
              "trying to index a variable which is not an array");
    // The same number that cannot be indexed can be read as a whole.
    EXPECT_TRUE(RValue_ReadElement(&out.v, &number.v, nullptr, ARRAY_NO_INDEX, false, false));
    EXPECT_EQ(out.v.val, 1.0);
}

TEST_F(RefArrayTest, ReadElementByReferenceMakesArraysOnTheWay)
{
    g_CurrentArrayOwner = 5;
    Value cell(RValue_Real(0));
    Value out;
    // The two flags ask for a reference to write through. The number in cell becomes an array of
    // length 3, and out points at element 2, which is itself made an array so that a further index
    // can follow. Such a pointer holds only as long as the storage does not move.
    ASSERT_TRUE(RValue_ReadElement(&out.v, &cell.v, nullptr, 2, true, true));
    ASSERT_EQ(RValue_GetKind(&cell.v), KIND_ARRAY);
    RefDynamicArrayOfRValue* a = cell.v.pArray;
    EXPECT_EQ(Array_Length(a), 3);
    EXPECT_EQ(RValue_GetKind(&out.v), KIND_PTR);
    EXPECT_EQ(out.v.ptr, &a->items[2]);
    EXPECT_EQ(RValue_GetKind(&a->items[2]), KIND_ARRAY);
    EXPECT_EQ(g_SavedArray, a);

    // A reference for writing into an array of another owner copies it, whatever its count.
    a->owner = 1;
    ASSERT_TRUE(RValue_ReadElement(&out.v, &cell.v, nullptr, 0, true, true));
    // From here a serves as an address to compare with; cell has moved on to its own copy.
    EXPECT_NE(cell.v.pArray, a);
    EXPECT_EQ(cell.v.pArray->owner, 5);
}

TEST_F(RefArrayTest, CheckedAndPlainElementAccess)
{
    Value a = MakeArray({RValue_Real(1)});
    // The address of the stored element comes back, not a copy of it.
    EXPECT_EQ(RValue_CheckedElement(&a.v, 0), &a.v.pArray->items[0]);
    EXPECT_EQ(ErrorOf([&] { RValue_CheckedElement(&a.v, 3); }), "index out of bounds request 3 maximum size is 1");
    Value s("x");
    EXPECT_EQ(ErrorOf([&] { RValue_CheckedElement(&s.v, 0); }), "trying to index variable that is not an array");
    EXPECT_EQ(RValue_ElementOrNull(&a.v, 0), &a.v.pArray->items[0]);
    EXPECT_EQ(RValue_ElementOrNull(&a.v, 1), nullptr);
    EXPECT_EQ(RValue_ElementOrNull(&s.v, 0), nullptr);
    RValue unset = RValue_Unset();
    // Null covers a bad index and ordinary kinds that are not arrays, but an unset value still
    // raises an error.
    EXPECT_EQ(ErrorOf([&] { RValue_ElementOrNull(&unset, 0); }), "ARRAY argument is unset");
}

// Storage made once at the length, in a pool or as a big block, holds zeros and grows on from
// there like any other.
TEST_F(RefArrayTest, AnArrayMadeAtItsLengthHoldsZerosAndGrowsOn)
{
    for (const int32_t length : {0, 1, 6, 40, 5000}) {
        SCOPED_TRACE(length);
        RefDynamicArrayOfRValue* array = Array_CreateOfLength(length);
        Value a;
        // The new array comes with a count of 1, and setting the fields by hand lets the value
        // take over that reference without adding another.
        a.v.kind = KIND_ARRAY;
        a.v.pArray = array;
        ASSERT_EQ(Array_Length(array), length);
        EXPECT_EQ(array->refCount, 1);
        int32_t nonZero = 0;
        for (int32_t i = 0; i < length; ++i)
            if (RValue_GetKind(&array->items[i]) != KIND_NUMBER || array->items[i].val != 0.0) ++nonZero;
        EXPECT_EQ(nonZero, 0);
        RValue seven = RValue_Real(7);
        // The first index past the end, so the storage made for exactly this length has to grow by
        // one.
        RValue_WriteElement(&a.v, &seven, nullptr, length);
        ASSERT_EQ(Array_Length(a.v.pArray), length + 1);
        EXPECT_EQ(At(a, length), 7.0);
    }
}

TEST_F(RefArrayTest, CopyForOwnerTakesReferencesAndDropsTheSources)
{
    Value s("shared");
    Value a = MakeArray({s.v});
    // The elements are shared, not duplicated: s, the source's element and the copy's element make
    // 3. The call also gives up one reference to the source, which goes from 1 to 0.
    RefDynamicArrayOfRValue* copy = Array_CopyForOwner(a.v.pArray, 9);
    EXPECT_EQ(copy->refCount, 1);
    EXPECT_EQ(copy->owner, 9);
    EXPECT_EQ(a.v.pArray->refCount, 0);
    EXPECT_EQ(s.v.pString->refCount.load(), 3);
    EXPECT_EQ(Array_CopyForOwner(nullptr, 9), nullptr);
}

// A hand-made accessor object: cells 0 (bound object), 1 (getter), 2 (setter).
struct Accessor {
    QBObjectBase object{3, KIND_UNSET};
    // Passing null for bound makes a property that runs on the caller's self, and a null routine
    // makes one that cannot be read or cannot be written.
    Accessor(void* bound, PropertyRoutine getter, PropertyRoutine setter)
    {
        object.kind = OBJECT_KIND_ACCESSOR;
        object.slots = static_cast<RValue*>(MEM_ALLOC(3 * sizeof(RValue)));
        object.slots[0] = RValue_Ptr(bound);
        object.slots[1] = RValue_Ptr(reinterpret_cast<void*>(getter));
        object.slots[2] = RValue_Ptr(reinterpret_cast<void*>(setter));
    }
};

// Keeps what the last routine call received; tests clear it first so that old values cannot pass a
// check.
struct Seen {
    CInstance* self = nullptr;
    int64_t index = 0;
    double stored = 0;
    int argc = 0;
};
Seen s_seen;

void Getter(CInstance* self, CInstance*, RValue* result, int argc, RValue** args)
{
    s_seen.self = self;
    s_seen.argc = argc;
    // The index is read as a raw integer payload. A getter gets it as its first argument, a setter
    // as its second, after the value.
    s_seen.index = args[0]->v64;
    *result = RValue_Real(42);
}

void Setter(CInstance* self, CInstance*, RValue*, int argc, RValue** args)
{
    s_seen.self = self;
    s_seen.argc = argc;
    s_seen.stored = args[0]->val;
    s_seen.index = args[1]->v64;
}

TEST_F(RefArrayTest, PropertiesAreReadAndWrittenThroughTheirRoutines)
{
    // Just two distinct addresses that tell which self arrived; the routines do not read through
    // them.
    int bound = 0, self = 0;
    Accessor property(&bound, Getter, Setter);
    Value cell(RValue_Object(&property.object));
    Value out;
    s_seen = {};
    EXPECT_TRUE(RValue_ReadElement(&out.v, &cell.v, reinterpret_cast<CInstance*>(&self), ARRAY_NO_INDEX, false, false));
    EXPECT_EQ(out.v.val, 42.0);
    // A read without an index still passes one argument to the getter, and it arrives as this
    // number.
    EXPECT_EQ(s_seen.index, -2147483648ll);
    EXPECT_EQ(s_seen.argc, 1);
    // The object bound to the property wins over the self given by the caller.
    EXPECT_EQ(s_seen.self, reinterpret_cast<CInstance*>(&bound));

    RValue v = RValue_Real(8);
    s_seen = {};
    RValue_WriteElement(&cell.v, &v, reinterpret_cast<CInstance*>(&self), 3);
    EXPECT_EQ(s_seen.stored, 8.0);
    EXPECT_EQ(s_seen.index, 3);
    // Although an index was given, the write went to the setter and did not turn the cell into an
    // array.
    EXPECT_EQ(RValue_GetKind(&cell.v), KIND_OBJECT);

    // An element holding a property is read through it too.
    Value a = MakeArray({cell.v});
    EXPECT_TRUE(RValue_ReadElement(&out.v, &a.v, reinterpret_cast<CInstance*>(&self), 0, false, false));
    EXPECT_EQ(out.v.val, 42.0);
    EXPECT_EQ(s_seen.index, 0);

    Accessor unbound(nullptr, Getter, nullptr);
    Value u(RValue_Object(&unbound.object));
    EXPECT_TRUE(RValue_ReadElement(&out.v, &u.v, reinterpret_cast<CInstance*>(&self), ARRAY_NO_INDEX, false, false));
    EXPECT_EQ(s_seen.self, reinterpret_cast<CInstance*>(&self));
    // With neither a bound object nor a self from the caller there is nothing to run the getter
    // on.
    EXPECT_EQ(ErrorOf([&] { RValue_ReadElement(&out.v, &u.v, nullptr, ARRAY_NO_INDEX, false, false); }),
              "Dynamically bound property called with NULL self");
    EXPECT_EQ(ErrorOf([&] { RValue_StoreWithAccessor(&u.v, &v, reinterpret_cast<CInstance*>(&self), 0); }),
              "Unable to set property");
    Accessor writeOnly(&bound, nullptr, Setter);
    Value w(RValue_Object(&writeOnly.object));
    EXPECT_EQ(ErrorOf([&] { RValue_ReadElement(&out.v, &w.v, nullptr, ARRAY_NO_INDEX, false, false); }),
              "Unable to get property");
}

TEST_F(RefArrayTest, StoreWithAccessorReplacesPlainCells)
{
    Value cell("old");
    Value s("new");
    RValue_StoreWithAccessor(&cell.v, &s.v, nullptr, 0);
    EXPECT_STREQ(RValue_StringText(&cell.v), "new");
    EXPECT_EQ(s.v.pString->refCount.load(), 2);
    // Storing a cell into itself must leave the count at 2, one for s and one for cell.
    RValue_StoreWithAccessor(&cell.v, &cell.v, nullptr, 0);
    EXPECT_EQ(s.v.pString->refCount.load(), 2);
}
}  // namespace
