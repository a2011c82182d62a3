/*
 * Tests the growable list of values: how its capacity grows, what positions at and past the ends
 * do, and who holds references to stored values. The list keeps its own reference to a stored
 * string, so RefsOf gives one for the test's own Value plus one per slot holding it. Adding a
 * collector object such as an array gives the list a proxy, and Clear detaches it.
 */
#include "runner/Support/DS_List.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "runner/Base/Common.h"
#include "tests/Support/DS_TestUtil.h"

namespace {
class DsListTest : public DsFixture {};

// A list whose count equals its capacity: Set past the end makes room for count + 16, which
// Adds then fill.
void FillToCapacity(CDS_List& list, int32_t capacity)
{
    RValue one = Num(1);
    // For capacity 200, index 183 makes the count 184 and the capacity 200, and 16 Adds fill the
    // rest. The capacity asked for must be at least 17, or the index turns negative and Set raises
    // an error.
    list.Set(capacity - 17, &one);
    while (list.count < list.capacity) list.Add(&one);
    // A failed ASSERT returns from this helper, not from the calling test.
    ASSERT_EQ(list.capacity, capacity);
}

TEST_F(DsListTest, AddGrowsByAnEighthOfTheCapacityAndAtLeastSixteen)
{
    // The step is the larger of 16 and capacity / 8: 200 + 25 = 225 and 136 + 17 = 153, but 64 / 8
    // is just 8, so 64 grows to 80.
    const struct {
        int32_t full;
        int32_t grown;
    } cases[] = {{200, 225}, {64, 80}, {128, 144}, {136, 153}, {17, 33}};
    for (const auto& c : cases) {
        CDS_List list;
        FillToCapacity(list, c.full);
        RValue two = Num(2);
        list.Add(&two);
        EXPECT_EQ(list.capacity, c.grown) << c.full;
        EXPECT_EQ(list.count, c.full + 1);
        EXPECT_EQ(NumberOf(list.GetAt(c.full)), 2);
    }
    CDS_List empty;
    RValue one = Num(1);
    empty.Add(&one);
    EXPECT_EQ(empty.capacity, 16);
}

TEST_F(DsListTest, SetPastTheEndGrowsAndSkippedSlotsReadAsZero)
{
    CDS_List list;
    RValue seven = Num(7);
    Value old;
    list.Set(5, &seven, &old.v);
    EXPECT_EQ(list.count, 6);
    EXPECT_EQ(list.capacity, 22);
    EXPECT_EQ(RValue_GetKind(&old.v), KIND_NUMBER);
    EXPECT_EQ(old.v.val, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.GetAt(i)->kind, KIND_NUMBER);
        EXPECT_EQ(list.GetAt(i)->val, 0);
    }
    // After a clear the slots hold undefined; skipped ones still read as 0.
    list.Clear();
    list.Set(3, &seven, &old.v);
    EXPECT_EQ(old.v.kind, KIND_NUMBER);
    EXPECT_EQ(list.GetAt(1)->kind, KIND_NUMBER);
    // Set within the count replaces and hands back the old value.
    RValue eight = Num(8);
    list.Set(3, &eight, &old.v);
    EXPECT_EQ(old.v.val, 7);
    EXPECT_EQ(list.GetAt(3)->val, 8);
}

TEST_F(DsListTest, SetRejectsNegativeAndOverflowingIndices)
{
    CDS_List list;
    RValue one = Num(1);
    EXPECT_EQ(ErrorOf([&] { list.Set(-1, &one); }), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(ErrorOf([&] { list.Set(INT32_MAX, &one); }), "DS_LIST index is too large (2147483647)\n");
    // Growth wants count + 16 slots: this index needs 2147483632 + 16, one more than INT32_MAX, so
    // it is rejected before the list changes.
    EXPECT_EQ(ErrorOf([&] { list.Set(INT32_MAX - 16, &one); }), "DS_LIST index is too large (2147483631)\n");
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST_F(DsListTest, PositionsOutsideTheListChangeNothing)
{
    CDS_List list;
    Value a("a");
    for (double x : {1.0, 2.0, 3.0}) {
        RValue v = Num(x);
        list.Add(&v);
    }
    for (int32_t index : {-1, 3, 4, INT32_MIN, INT32_MAX}) {
        list.Replace(index, &a.v);
        list.Delete(index);
        EXPECT_EQ(list.GetAt(index), nullptr) << index;
    }
    // Index 3 is left out here because Insert accepts the count itself as the place after the last
    // item.
    for (int32_t index : {-1, 4, INT32_MAX}) list.Insert(index, &a.v);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(RefsOf(a), 1);
    // Inserting at the count appends.
    list.Insert(3, &a.v);
    EXPECT_EQ(TextOf(list.GetAt(3)), "a");
    list.Insert(0, &a.v);
    EXPECT_EQ(TextOf(list.GetAt(0)), "a");
    EXPECT_EQ(NumberOf(list.GetAt(1)), 1);
    EXPECT_EQ(list.count, 5);
}

TEST_F(DsListTest, StoredValuesAreCopiesAndRemovalReleasesThem)
{
    Value s("shared");
    {
        CDS_List list;
        list.Add(&s.v);
        list.Add(&s.v);
        list.Insert(1, &s.v);
        EXPECT_EQ(RefsOf(s), 4);
        list.Delete(0);
        EXPECT_EQ(RefsOf(s), 3);
        // The vacated last slot reads as the number 0 and holds no reference.
        EXPECT_EQ(list.items[2].kind, KIND_NUMBER);
        RValue n = Num(5);
        list.Replace(0, &n);
        EXPECT_EQ(RefsOf(s), 2);
        list.Set(0, &s.v);
        EXPECT_EQ(RefsOf(s), 3);
        list.Clear();
        EXPECT_EQ(RefsOf(s), 1);
        EXPECT_EQ(list.items[0].kind, KIND_UNDEFINED);
        // A string is left in the list so that the end of the block also exercises the
        // destructor's release.
        list.Add(&s.v);
    }
    EXPECT_EQ(RefsOf(s), 1);
}

TEST_F(DsListTest, AddingAnItemOfTheListItselfSurvivesTheStorageMove)
{
    CDS_List list;
    Value s("self");
    list.Add(&s.v);
    // GetAt points into the list's own storage, which Add may move while growing, so the value
    // must be secured before that. Insert, Set and Replace face the same hazard when slots shift,
    // move or are overwritten.
    for (int i = 0; i < 40; ++i) list.Add(list.GetAt(0));
    list.Insert(0, list.GetAt(list.count - 1));
    list.Set(100, list.GetAt(0));
    list.Replace(1, list.GetAt(1));
    EXPECT_EQ(TextOf(list.GetAt(100)), "self");
    EXPECT_EQ(TextOf(list.GetAt(1)), "self");
    // The first Add, 40 in the loop, one Insert and one Set make 43; replacing an item with itself
    // adds none.
    EXPECT_EQ(RefsOf(s), 1 + 43);
}

TEST_F(DsListTest, FindIndexUsesThePrecision)
{
    CDS_List list;
    Value text("10");
    RValue values[] = {Num(1), Num(2.5), text.v, Num(2.5)};
    for (const RValue& v : values) list.Add(&v);
    RValue near = Num(2.5 + 1e-9), far = Num(2.6), ten = Num(10), i32 = RValue_Int32(1);
    // The first match wins, so the answer is 1 and not 3. The precision in force absorbs a
    // difference of 1e-9 but not 0.1; once it is set to 0 below, even 1e-9 separates the values.
    EXPECT_EQ(list.FindIndex(&near), 1);
    EXPECT_EQ(list.FindIndex(&far), -1);
    EXPECT_EQ(list.FindIndex(&ten), 2);
    EXPECT_EQ(list.FindIndex(&i32), 0);
    g_DsPrecision = 0;
    EXPECT_EQ(list.FindIndex(&near), -1);
}

TEST_F(DsListTest, SortIsStableAndMarksTravelWithTheirValues)
{
    CDS_List list;
    RValue values[] = {Num(3), Marked(1, DS_MARK_MAP), Num(2), Marked(1, DS_MARK_LIST), Num(1)};
    for (const RValue& v : values) list.Add(&v);
    list.Sort(true);
    // The mark sits in the kind field beside the kind itself, so the three equal 1s can be told
    // apart. They must come out in the order they went in, in both sort directions.
    const uint32_t ascending[] = {KIND_NUMBER | DS_MARK_MAP, KIND_NUMBER | DS_MARK_LIST, KIND_NUMBER, KIND_NUMBER,
                                  KIND_NUMBER};
    const double ascendingValues[] = {1, 1, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.items[i].kind, ascending[i]) << i;
        EXPECT_EQ(list.items[i].val, ascendingValues[i]) << i;
    }
    list.Sort(false);
    const double descending[] = {3, 2, 1, 1, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.items[i].val, descending[i]) << i;
    EXPECT_EQ(list.items[2].kind, KIND_NUMBER | DS_MARK_MAP);
    EXPECT_EQ(list.items[3].kind, KIND_NUMBER | DS_MARK_LIST);
}

TEST_F(DsListTest, SortOfMixedKindsKeepsEveryValueExactlyOnce)
{
    // Mixed kinds and NaN make the comparison inconsistent (a < b and b < a both hold for some
    // pairs); the sort must stay inside the list and lose nothing.
    const int n = 100000;
    CDS_List list;
    std::vector<Value> texts;
    // Reserves room for all 20000 strings, so the vector never reallocates while it fills.
    texts.reserve(n / 5 + 1);
    for (int i = 0; i < n; ++i) {
        switch (i % 5) {
        case 0: {
            RValue v = Num((i * 7919) % 1000);
            list.Add(&v);
            break;
        }
        case 1: {
            RValue v = Num(std::numeric_limits<double>::quiet_NaN());
            list.Add(&v);
            break;
        }
        case 2:
            texts.emplace_back(std::to_string(i % 97).c_str());
            list.Add(&texts.back().v);
            break;
        case 3: {
            RValue v = i % 2 ? RValue_Undefined() : RValue_Int32(i % 13);
            list.Add(&v);
            break;
        }
        default: {
            RValue v = RValue_Bool(i % 3 == 0);
            list.Add(&v);
            break;
        }
        }
    }
    // With no consistent order to expect, the test compares how often each kind occurs before and
    // after each sort.
    std::map<uint32_t, int> kindsBefore;
    for (int i = 0; i < n; ++i) kindsBefore[list.items[i].kind]++;
    for (bool ascending : {true, false}) {
        list.Sort(ascending);
        ASSERT_EQ(list.count, n);
        std::map<uint32_t, int> kinds;
        for (int i = 0; i < n; ++i) kinds[list.items[i].kind]++;
        EXPECT_EQ(kinds, kindsBefore);
    }
    // Every string is still held exactly once by the list.
    for (const Value& t : texts) EXPECT_EQ(RefsOf(t), 2);
}

TEST_F(DsListTest, SortThatRaisesLeavesTheListAsItWas)
{
    CDS_List list;
    RValue values[] = {Num(3), RValue_Unset(), Num(1), RValue_Unset()};
    for (const RValue& v : values) list.Add(&v);
    // Comparing an unset value raises during the sort. The list must still be intact then, so a
    // partly sorted order must not reach it.
    EXPECT_EQ(ErrorOf([&] { list.Sort(true); }), "Cannot compare unset variables");
    EXPECT_EQ(list.items[0].val, 3);
    EXPECT_EQ(list.items[1].kind, KIND_UNSET);
    EXPECT_EQ(list.items[2].val, 1);
}

TEST_F(DsListTest, ShuffleIsAPermutationAndAnEmptyListDrawsNothing)
{
    CDS_List list;
    for (int i = 0; i < 50; ++i) {
        RValue v = Num(i);
        list.Add(&v);
    }
    Random_SetSeed(1234);
    list.Shuffle();
    std::vector<int> seen(50, 0);
    int moved = 0;
    for (int i = 0; i < 50; ++i) {
        seen[static_cast<int>(list.items[i].val)]++;
        if (list.items[i].val != i) ++moved;
    }
    EXPECT_EQ(std::vector<int>(50, 1), seen);
    EXPECT_GT(moved, 0);

    CDS_List empty;
    Random_SetSeed(99);
    uint32_t expected = Random_Next();
    Random_SetSeed(99);
    // A single draw here would shift the generator's sequence, and the number that follows would
    // no longer match the one drawn straight after seeding.
    empty.Shuffle();
    EXPECT_EQ(Random_Next(), expected);
}

TEST_F(DsListTest, CopyIsShallowAndReleasesWhatTheDestinationHeld)
{
    Value s("s"), d("d");
    CDS_List source, dest;
    RValue mark = Marked(4, DS_MARK_MAP);
    source.Add(&s.v);
    source.Add(&mark);
    for (int i = 0; i < 40; ++i) dest.Add(&d.v);
    dest.Copy(&source);
    EXPECT_EQ(RefsOf(d), 1);
    EXPECT_EQ(RefsOf(s), 3);
    EXPECT_EQ(dest.count, 2);
    // The larger storage left from the 40 Adds is not kept; the copy takes over the source's
    // capacity.
    EXPECT_EQ(dest.capacity, source.capacity);
    EXPECT_EQ(dest.items[1].kind, KIND_NUMBER | DS_MARK_MAP);
    // Into itself: nothing changes.
    dest.Copy(&dest);
    EXPECT_EQ(dest.count, 2);
    EXPECT_EQ(TextOf(dest.GetAt(0)), "s");
    // A null source clears.
    dest.Copy(nullptr);
    EXPECT_EQ(dest.count, 0);
    EXPECT_EQ(RefsOf(s), 2);
}

TEST_F(DsListTest, CollectorObjectsGetAProxyThatClearReleases)
{
    CDS_List list;
    RValue n = Num(1);
    Value text("t");
    list.Add(&n);
    list.Add(&text.v);
    // Numbers and strings need no proxy, so none exists until the array goes in.
    EXPECT_EQ(list.proxy, nullptr);
    Value array = MakeArray({Num(1)});
    list.Add(&array.v);
    ASSERT_NE(list.proxy, nullptr);
    DS_GCProxy* proxy = list.proxy;
    EXPECT_EQ(proxy->dsKind, DS_KIND_LIST);
    EXPECT_EQ(proxy->container, &list);
    EXPECT_EQ(array.v.pArray->refCount, 2);
    list.Add(&array.v);
    EXPECT_EQ(list.proxy, proxy);
    list.Clear();
    // Clear cuts the link in both directions, but the proxy object still exists and can be read;
    // deleting it is the collector's work.
    EXPECT_EQ(list.proxy, nullptr);
    EXPECT_EQ(proxy->dsKind, -1);
    EXPECT_EQ(proxy->container, nullptr);
    EXPECT_EQ(array.v.pArray->refCount, 1);
}
}  // namespace
