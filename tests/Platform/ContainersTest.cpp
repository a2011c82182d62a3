/*
 * Checks the order, ownership and address rules of the hash, the arrays and the lists. Apart from
 * the structure array these containers hold pointers, so a test either keeps the values itself or
 * hands them over, and then looks at who released them. The hash tests use small tables so that
 * several keys share a bucket and the chain links are really exercised.
 */
#include "runner/Platform/Arrays.h"
#include "runner/Platform/Hash.h"
#include "runner/Platform/List.h"
#include "runner/Platform/SLinkedList.h"
#include "runner/Platform/TStringList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Counts destructor runs, which shows whether a container deleted a value. Copies count too, for
// instance when a growing vector drops its old elements, so a test that reads the counter sets it
// to zero first.
struct Counted {
    static inline int destroyed = 0;
    int id = 0;
    explicit Counted(int i) : id(i) {}
    ~Counted() { ++destroyed; }
};

std::vector<std::pair<int32_t, int>> Walk(const Hash<Counted>& hash)
{
    std::vector<std::pair<int32_t, int>> seen;
    HashIterator<Counted> it(hash);
    while (auto* node = it.Next()) seen.emplace_back(node->key, node->value->id);
    return seen;
}

// A key lands in bucket key & (count - 1), negative keys included: -8 & 7 is 0, while 9, 1 and 17
// all give 1. New entries go to the end of their chain, so the walk follows neither key order nor
// insertion order.
TEST(HashTest, BucketIsKeyAndMaskAndWalkFollowsBucketsThenChains)
{
    Counted a(1), b(2), c(3), d(4), e(5);
    Hash<Counted> hash(8);
    EXPECT_EQ(hash.BucketCount(), 8u);
    hash.Insert(9, &a);   // bucket 1
    hash.Insert(2, &b);   // bucket 2
    hash.Insert(1, &c);   // bucket 1, after 9
    hash.Insert(-8, &d);  // bucket 0
    hash.Insert(17, &e);  // bucket 1, last
    EXPECT_EQ(hash.Count(), 5);
    EXPECT_EQ(Walk(hash), (std::vector<std::pair<int32_t, int>>{{-8, 4}, {9, 1}, {1, 3}, {17, 5}, {2, 2}}));
    EXPECT_EQ(hash.BucketAt(1).head->key, 9);
    EXPECT_EQ(hash.BucketAt(1).tail->key, 17);
    EXPECT_EQ(hash.Find(17), &e);
    EXPECT_EQ(hash.Find(25), nullptr);
    // The count is rounded up to a power of two, as the mask needs all its low bits set.
    EXPECT_EQ(Hash<Counted>(100).BucketCount(), 128u);
}

// Insert does not replace: both entries stay in the chain, and Find and Remove act on the first
// match. A Remove takes one entry, so the third finds none.
TEST(HashTest, RepeatedKeyFindsTheEarlierEntryUntilItIsRemoved)
{
    Counted a(1), b(2);
    Hash<Counted> hash(4);
    hash.Insert(6, &a);
    hash.Insert(6, &b);
    EXPECT_EQ(hash.Find(6), &a);
    EXPECT_TRUE(hash.Remove(6));
    EXPECT_EQ(hash.Find(6), &b);
    EXPECT_TRUE(hash.Remove(6));
    EXPECT_FALSE(hash.Remove(6));
    EXPECT_EQ(hash.Count(), 0);
}

// A remembered Find answer is checked against this stamp: it must move whenever a value
// leaves, and two maps must never show the same one.
TEST(HashTest, RemovalStampMovesOnlyWhenAValueLeaves)
{
    Counted pair[2] = {Counted(1), Counted(2)};
    Hash<Counted> hash(4), other(4);
    EXPECT_NE(hash.RemovalStamp(), other.RemovalStamp());
    // The steps share one map and depend on their order: two entries go in under key 6, "remove"
    // takes one, and "clear" still has the other to drop.
    const struct {
        const char* name;
        void (*edit)(Hash<Counted>&, Counted*);
        bool moves;
    } steps[] = {
        {"insert", [](Hash<Counted>& h, Counted* v) { h.Insert(6, v); }, false},
        {"insert under the same key", [](Hash<Counted>& h, Counted* v) { h.Insert(6, v + 1); }, false},
        {"find", [](Hash<Counted>& h, Counted*) { EXPECT_NE(h.Find(6), nullptr); }, false},
        {"remove a missing key", [](Hash<Counted>& h, Counted*) { EXPECT_FALSE(h.Remove(7)); }, false},
        {"remove", [](Hash<Counted>& h, Counted*) { EXPECT_TRUE(h.Remove(6)); }, true},
        {"clear", [](Hash<Counted>& h, Counted*) { h.Clear(HashDeletion::Keep); }, true},
    };
    for (const auto& step : steps) {
        const uint64_t before = hash.RemovalStamp();
        step.edit(hash, pair);
        EXPECT_EQ(hash.RemovalStamp() != before, step.moves) << step.name;
        EXPECT_NE(hash.RemovalStamp(), other.RemovalStamp()) << step.name;
    }
}

// Removing the head, a middle node and the tail must keep head, tail and the later
// appends of the same bucket right.
TEST(HashTest, RemoveKeepsHeadAndTailOfTheChain)
{
    const struct {
        int32_t removed;
        std::vector<std::pair<int32_t, int>> after;
    } cases[] = {
        {1, {{5, 2}, {9, 3}, {13, 4}}},
        {5, {{1, 1}, {9, 3}, {13, 4}}},
        {9, {{1, 1}, {5, 2}, {13, 4}}},
    };
    for (const auto& c : cases) {
        Counted a(1), b(2), d(3), e(4);
        Hash<Counted> hash(4);
        hash.Insert(1, &a);
        hash.Insert(5, &b);
        hash.Insert(9, &d);
        ASSERT_TRUE(hash.Remove(c.removed));
        // The keys here all share bucket 1, as 13 & 3 is 1. After 9 was removed the tail has to be
        // 5 again, or 13 would be linked to a node that has left the chain.
        hash.Insert(13, &e);
        EXPECT_EQ(Walk(hash), c.after) << c.removed;
        EXPECT_EQ(hash.BucketAt(1).tail->key, 13);
    }
}

TEST(HashTest, DeletionModesReleaseTheValueAsAsked)
{
    Counted::destroyed = 0;
    Hash<Counted> hash(16);
    Counted kept(1);
    hash.Insert(1, &kept);
    hash.Insert(2, new Counted(2));
    hash.Insert(3, new Counted(3));
    // Raw memory on which no constructor ran; the Free mode hands it back without calling the
    // destructor, so the counter stays at 1.
    auto* block = static_cast<Counted*>(MEM_ALLOC(sizeof(Counted)));
    hash.Insert(4, block);

    // This value lives on the stack, so it must leave the map before the deleting Clear.
    EXPECT_TRUE(hash.Remove(1, HashDeletion::Keep));
    EXPECT_TRUE(hash.Remove(2, HashDeletion::Delete));
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_TRUE(hash.Remove(4, HashDeletion::Free));
    EXPECT_EQ(Counted::destroyed, 1);

    hash.Clear(HashDeletion::Delete);
    EXPECT_EQ(Counted::destroyed, 2);
    EXPECT_EQ(hash.Count(), 0);
    EXPECT_EQ(hash.Find(3), nullptr);
    HashIterator<Counted> it(hash);
    EXPECT_EQ(it.Next(), nullptr);
}

TEST(HashTest, IteratorSurvivesRemovalOfTheNodeItAnswered)
{
    std::vector<Counted> values;
    for (int i = 0; i < 12; ++i) values.emplace_back(i);
    Hash<Counted> hash(4);
    // The addresses are taken once the vector is full, since growing it would move the values.
    for (int i = 0; i < 12; ++i) hash.Insert(i, &values[i]);
    HashIterator<Counted> it(hash);
    int walked = 0;
    // The loop body removes the node just returned, so the iterator must know its next position
    // before it hands a node out. With 12 keys in 4 buckets this covers the middle and the end of
    // chains.
    while (auto* node = it.Next()) {
        hash.Remove(node->key);
        ++walked;
    }
    EXPECT_EQ(walked, 12);
    EXPECT_EQ(hash.Count(), 0);
}

TEST(ArraysTest, ClassArrayGrowsWithNullSlotsAndFreesElementsAtZero)
{
    cARRAY_CLASS<int> array;
    array.SetLength(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(array[i], nullptr);
    // The array frees its elements, so they have to come from MEM_ALLOC; slot 1 stays null and has
    // to be tolerated.
    array[0] = static_cast<int*>(MEM_ALLOC(sizeof(int)));
    array[2] = static_cast<int*>(MEM_ALLOC(sizeof(int)));
    int* kept = array[0];
    array.SetLength(5);
    EXPECT_EQ(array.Length(), 5);
    EXPECT_EQ(array[0], kept);
    EXPECT_EQ(array[3], nullptr);
    EXPECT_EQ(array[4], nullptr);
    array.SetLength(0);  // frees both blocks; LeakSanitizer would report a miss
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(array.items, nullptr);
    array.SetLength(0);
    EXPECT_EQ(array.Length(), 0);
}

TEST(ArraysTest, NoDeleteArrayLeavesElementsToTheirOwner)
{
    int owned = 7;
    {
        cARRAY_CLASS_NO_DELETE<int> array;
        array.SetLength(2);
        array[1] = &owned;
    }
    EXPECT_EQ(owned, 7);
}

TEST(ArraysTest, StructureArrayKeepsValuesAndZeroesNewOnes)
{
    cARRAY_STRUCTURE<int32_t> times;
    times.SetLength(2);
    times[0] = 10;
    times[1] = 20;
    times.SetLength(4);
    EXPECT_EQ(times[0], 10);
    EXPECT_EQ(times[1], 20);
    EXPECT_EQ(times[2], 0);
    EXPECT_EQ(times[3], 0);
    times.SetLength(1);
    EXPECT_EQ(times.Length(), 1);
    EXPECT_EQ(times[0], 10);
    times.SetLength(0);
    EXPECT_EQ(times.items, nullptr);
}

// Names either copied into their own blocks or pointing into a loaded image: only the
// copies are freed, the image's texts stay readable.
TEST(ArraysTest, MemoryArrayFreesOnlyItsOwnBlocks)
{
    // One block holds both texts at an offset, so neither address is the start of an allocation
    // that could be freed. The test frees the block itself at the end.
    char* image = static_cast<char*>(MEM_ALLOC(256));
    std::strcpy(image + 64, "room_start");
    std::strcpy(image + 96, "room_end");
    // The rounds empty the array by SetLength(0), by Clear and by the destructor alone. In the
    // first two the destructor then meets an empty array and must not free the copy again.
    for (int emptiedBy = 0; emptiedBy < 3; ++emptiedBy) {
        auto* names = new cARRAY_MEMORY<const char*>;
        names->SetLength(3);
        char* copy = static_cast<char*>(MEM_ALLOC(8));
        std::strcpy(copy, "copy");
        (*names)[0] = image + 64;
        (*names)[1] = copy;
        (*names)[2] = image + 96;
        EXPECT_FALSE(MemoryManager::IsLargeBlock(image + 64));
        if (emptiedBy == 0) names->SetLength(0);
        if (emptiedBy == 1) names->Clear();
        if (emptiedBy < 2) {
            EXPECT_EQ(names->Length(), 0);
            EXPECT_EQ(names->items, nullptr);
        }
        delete names;
        EXPECT_STREQ(image + 64, "room_start");
        EXPECT_STREQ(image + 96, "room_end");
    }
    MemoryManager::Free(image);
}

TEST(ListTest, AddGrowsPastTheStartingRoom)
{
    List<int> list(32);
    EXPECT_EQ(list.Capacity(), 32);
    std::vector<int> values(40);
    for (int& v : values) list.Add(&v);
    EXPECT_EQ(list.Count(), 40);
    EXPECT_GE(list.Capacity(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(list[i], &values[i]);

    List<int> empty;
    empty.Add(&values[0]);
    EXPECT_EQ(empty.Count(), 1);
}

// Remove compares addresses, not values: a, b and c are all 0, yet just the three entries for &a
// go.
TEST(ListTest, RemoveTakesEveryOccurrenceAndKeepsOrder)
{
    int a = 0, b = 0, c = 0;
    List<int> list(4);
    for (int* p : {&a, &b, &a, &c, &a}) list.Add(p);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_EQ(std::vector<int*>(list.begin(), list.end()), (std::vector<int*>{&b, &c}));
    EXPECT_FALSE(list.Remove(&a));
    EXPECT_TRUE(list.Contains(&c));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 8);
    EXPECT_FALSE(list.Contains(&c));
}

TEST(SLinkedListTest, AppendsAndRemovesFromAnyPosition)
{
    // The rows remove the head, a middle item and the tail. After the tail is gone the next Add
    // must link behind item 2, giving 0, 1, 2, 4.
    const struct {
        int removed;
        std::vector<int> after;
    } cases[] = {{0, {1, 2, 3}}, {1, {0, 2, 3}}, {3, {0, 1, 2}}};
    for (const auto& c : cases) {
        int items[5] = {0, 1, 2, 3, 4};
        SLinkedList<int> list;
        for (int i = 0; i < 4; ++i) list.Add(&items[i]);
        EXPECT_TRUE(list.Remove(&items[c.removed]));
        EXPECT_FALSE(list.Remove(&items[c.removed]));
        list.Add(&items[4]);  // lands after the last one, even when that was removed
        std::vector<int> seen;
        for (auto* n = list.First(); n; n = n->next) seen.push_back(*n->item);
        std::vector<int> expected = c.after;
        expected.push_back(4);
        EXPECT_EQ(seen, expected) << c.removed;
        EXPECT_EQ(list.Count(), 4);
    }
    SLinkedList<int> list;
    int x = 0;
    list.Add(&x);
    list.Clear();
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

// Lines are zero-terminated runs of 32-bit characters inside one buffer: "ab" starts at element 0
// and "c" at element 3. The list takes the buffer over, so the test does not free it.
TEST(TStringListTest, LinesPointIntoTheBufferItOwns)
{
    TStringList lines;
    for (int round = 0; round < 2; ++round) {
        auto* buffer = static_cast<int32_t*>(MEM_ALLOC(6 * sizeof(int32_t)));
        const int32_t text[] = {'a', 'b', 0, 'c', 0, 0};
        std::memcpy(buffer, text, sizeof text);
        lines.TakeBuffer(buffer);
        // Taking a buffer drops the old lines, which in the second round would still point into
        // the one being replaced.
        EXPECT_EQ(lines.Count(), 0);
        lines.Add(buffer);
        lines.Add(buffer + 3);
        EXPECT_EQ(lines.Count(), 2);
        EXPECT_EQ(lines.First()->line[1], 'b');
        EXPECT_EQ(lines.First()->next->line[0], 'c');
        EXPECT_EQ(lines.First()->next->next, nullptr);
    }
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(lines.Buffer(), nullptr);
    EXPECT_EQ(lines.First(), nullptr);
}

}  // namespace
