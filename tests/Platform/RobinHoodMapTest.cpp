/*
 * Tests the Robin Hood hash map through its public calls and, where layout matters, by reading its
 * element array directly. Small hand-made cases pin down growth, replacement, deleter calls,
 * stored hashes, backward shifting and resizing. HomeKey lets those cases choose where a key
 * lands, and CountDelete records deleter calls in globals that the fixture resets. A typed random
 * test then runs the same operations on the map and on std::unordered_map for several key types,
 * with KeyPool supplying keys and ReferenceKey translating them for the reference.
 */
#include "runner/Platform/RobinHoodMap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Home place = key >> 8, so a test can lay out clusters by hand: 0x301 and 0x302 both
// start at index 3.
struct HomeKey {
    // Test keys stay at 0x100 or above: a smaller one would hash to 0, the empty mark, and be kept
    // under hash 1 instead of at its own home.
    static uint32_t Hash(int32_t key) { return uint32_t(key) >> 8; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};
using HomeMap = RobinHoodMap<int32_t, int32_t, HomeKey>;
using IntMap = RobinHoodMap<int32_t, int32_t>;

// These outlive a single test, so the fixture's SetUp zeroes them; otherwise the counts would
// depend on which tests ran earlier.
int g_deleted = 0;
int32_t g_lastDeletedValue = 0;
// Reads the value through the element pointer, so the map has to call it while the outgoing value
// is still in place.
template <class K, class E>
void CountDelete(K*, E* element)
{
    ++g_deleted;
    g_lastDeletedValue = element->value;
}

class RobinHoodMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_deleted = 0;
        g_lastDeletedValue = 0;
    }
};

// The threshold is rounded down: 16 * 0.6 = 9.6 gives 9, and 8 * 0.6 = 4.8 gives 4. A requested
// size that is not a power of two is rounded up, 12 to 16, which keeps Size() - 1 usable as a
// mask.
TEST_F(RobinHoodMapTest, GrowThresholdIsSixTenthsOfSize)
{
    const struct {
        uint32_t size, threshold;
    } cases[] = {{8, 4}, {16, 9}, {32, 19}, {64, 38}, {4, 2}, {128, 76}};
    for (const auto& c : cases) {
        IntMap map(c.size);
        EXPECT_EQ(map.Size(), c.size);
        EXPECT_EQ(map.Mask(), c.size - 1);
        EXPECT_EQ(map.GrowThreshold(), c.threshold) << c.size;
        EXPECT_EQ(map.Used(), 0u);
    }
    EXPECT_EQ(IntMap(12).Size(), 16u);
}

// The check looks at the count before the new entry is added. The fifth insert sees 4 used, not
// above 4, and stays at size 8; the sixth sees 5 and doubles to 16. Likewise the tenth insert sees
// 9 and stays, while the eleventh sees 10 and moves to 32.
TEST_F(RobinHoodMapTest, GrowsOnlyWhenUsedExceedsThresholdBeforeTheInsert)
{
    const struct {
        int inserts;
        uint32_t size, threshold;
    } cases[] = {{0, 8, 4}, {5, 8, 4}, {6, 16, 9}, {10, 16, 9}, {11, 32, 19}};
    for (const auto& c : cases) {
        IntMap map;
        for (int k = 0; k < c.inserts; ++k) map.Insert(k, k * 10);
        EXPECT_EQ(map.Size(), c.size) << c.inserts << " inserts";
        EXPECT_EQ(map.GrowThreshold(), c.threshold) << c.inserts << " inserts";
        EXPECT_EQ(map.Used(), uint32_t(c.inserts));
        for (int k = 0; k < c.inserts; ++k) {
            ASSERT_NE(map.Find(k), nullptr) << k;
            EXPECT_EQ(*map.Find(k), k * 10);
        }
    }
}

TEST_F(RobinHoodMapTest, ReplacingAValueCallsTheDeleterOnceAndKeepsUsed)
{
    IntMap map(8, CountDelete<int32_t, IntMap::Element>);
    map.Insert(7, 70);
    map.Insert(8, 80);
    map.Insert(7, 71);
    EXPECT_EQ(g_deleted, 1);
    // The deleter must see the old value, 70, and not the 71 that takes its place.
    EXPECT_EQ(g_lastDeletedValue, 70);
    EXPECT_EQ(map.Used(), 2u);
    EXPECT_EQ(*map.Find(7), 71);
    EXPECT_EQ(*map.Find(8), 80);
}

TEST_F(RobinHoodMapTest, ReplacingInAMapPastItsThresholdStillGrowsFirst)
{
    IntMap map;
    for (int k = 0; k < 5; ++k) map.Insert(k, k);
    ASSERT_EQ(map.Size(), 8u);
    // Five entries already exceed the threshold of 4, and growth is decided before the map knows
    // that key 2 exists. So even a replacement doubles the size while Used() stays at 5.
    map.Insert(2, 22);
    EXPECT_EQ(map.Size(), 16u);
    EXPECT_EQ(map.Used(), 5u);
    EXPECT_EQ(*map.Find(2), 22);
}

TEST_F(RobinHoodMapTest, RemoveAndClearCallTheDeleterButDestroyDoesNot)
{
    {
        IntMap map(8, CountDelete<int32_t, IntMap::Element>);
        for (int k = 1; k <= 4; ++k) map.Insert(k, k * 100);
        EXPECT_TRUE(map.Remove(3));
        EXPECT_EQ(g_deleted, 1);
        EXPECT_EQ(g_lastDeletedValue, 300);
        EXPECT_FALSE(map.Remove(3));
        EXPECT_EQ(g_deleted, 1);

        map.Clear();
        // One call came from Remove(3) and three from clearing keys 1, 2 and 4. The second
        // Remove(3) found nothing and added none.
        EXPECT_EQ(g_deleted, 4);
        EXPECT_EQ(map.Used(), 0u);
        EXPECT_EQ(map.Size(), 8u);
        EXPECT_EQ(map.Find(1), nullptr);

        map.Insert(9, 900);
        // Zeroed while key 9 is still in the map, so a deleter call from the destructor at the end
        // of this block would show up as 1.
        g_deleted = 0;
    }
    EXPECT_EQ(g_deleted, 0);
}

// Keys whose masked hash would be 0 (the empty mark) are kept under hash 1 and told
// apart from the key that really hashes to 1 by comparing the keys themselves.
TEST_F(RobinHoodMapTest, KeysWhoseHashIsZeroAreStoredAndFound)
{
    {
        ASSERT_EQ(Hash_Int(1903481007) & 0x7FFFFFFF, 0u);
        ASSERT_EQ(Hash_Int(0) & 0x7FFFFFFF, 1u);
        IntMap map;
        map.Insert(0, 10);
        map.Insert(1903481007, 20);
        EXPECT_EQ(map.Used(), 2u);
        ASSERT_NE(map.Find(0), nullptr);
        ASSERT_NE(map.Find(1903481007), nullptr);
        EXPECT_EQ(*map.Find(0), 10);
        EXPECT_EQ(*map.Find(1903481007), 20);
        // Both keys sit under stored hash 1, so removal has to compare keys as well; matching on
        // the hash alone could take out the wrong entry.
        EXPECT_TRUE(map.Remove(0));
        EXPECT_EQ(map.Find(0), nullptr);
        EXPECT_EQ(*map.Find(1903481007), 20);
    }
    {
        ASSERT_EQ(Hash_String(""), 0u);
        RobinHoodMap<const char*, int32_t> map;
        map.Insert("", 1);
        map.Insert("a", 2);
        ASSERT_NE(map.Find(""), nullptr);
        EXPECT_EQ(*map.Find(""), 1);
        EXPECT_EQ(*map.Find("a"), 2);
        EXPECT_EQ(map.Used(), 2u);
    }
    {
        const int64_t key = int64_t(0x83095F0300000000ull);
        ASSERT_EQ(Hash_Int64(key) & 0x7FFFFFFF, 0u);
        RobinHoodMap<int64_t, int32_t> map;
        map.Insert(key, 3);
        map.Insert(0, 4);
        EXPECT_EQ(*map.Find(key), 3);
        EXPECT_EQ(*map.Find(0), 4);
    }
    {
        const auto* object = reinterpret_cast<const std::string*>(uintptr_t(0x1249249240));
        ASSERT_EQ(Hash_Pointer(object) & 0x7FFFFFFF, 0u);
        RobinHoodMap<const std::string*, int32_t> map;
        map.Insert(object, 5);
        EXPECT_EQ(*map.Find(object), 5);
        EXPECT_EQ(map.Find(object + 1), nullptr);
    }
}

// Stored hashes drop the top bit, so keys differing only there collide completely. The third
// insert must replace the entry for a and leave b alone, and removing b must not disturb a.
TEST_F(RobinHoodMapTest, KeysSharingAStoredHashLiveSideBySide)
{
    const struct {
        int32_t a, b;
    } cases[] = {
        {0, 1903481007},          // both kept under hash 1
        {-5, 2147483643},         // a key and the same key plus 2^31
        {1, int32_t(0x80000001)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(IntMap::StoredHash(c.a), IntMap::StoredHash(c.b));
        IntMap map;
        map.Insert(c.a, 1);
        map.Insert(c.b, 2);
        map.Insert(c.a, 3);
        EXPECT_EQ(map.Used(), 2u) << c.a;
        EXPECT_EQ(*map.Find(c.a), 3) << c.a;
        EXPECT_EQ(*map.Find(c.b), 2) << c.b;
        map.Remove(c.b);
        EXPECT_EQ(map.Find(c.b), nullptr) << c.b;
        EXPECT_EQ(*map.Find(c.a), 3) << c.a;
    }
}

TEST_F(RobinHoodMapTest, TextKeysCompareByContent)
{
    RobinHoodMap<const char*, int32_t> map;
    map.Insert("alpha", 1);
    char copy[] = "alpha";
    ASSERT_NE(map.Find(copy), nullptr);
    EXPECT_EQ(*map.Find(copy), 1);
    // Inserting through a different pointer with equal text replaces the entry, so the count stays
    // at 1.
    map.Insert(copy, 2);
    EXPECT_EQ(map.Used(), 1u);
    EXPECT_EQ(*map.Find("alpha"), 2);
    EXPECT_EQ(map.Find("alph"), nullptr);
}

// Cluster at home 3 in a map of 16: 0x301 0x302 0x401 0x303 0x501 lie at 3..7, pushed
// along by Robin Hood order. Removing any of them must shift the rest back so that every
// remaining key is still found and sits as close to home as before.
TEST_F(RobinHoodMapTest, RemovingFromAClusterKeepsEveryOtherKeyFindable)
{
    const int32_t keys[] = {0x301, 0x302, 0x401, 0x303, 0x501, 0x801};
    for (int32_t removed : keys) {
        HomeMap map(16);
        // The fourth key, 0x303, reaches place 5 two steps from home and displaces 0x401, which is
        // only one step away, to 6. 0x501 then ends at 7, and 0x801 sits at its home, 8.
        for (int32_t k : keys) map.Insert(k, k);
        ASSERT_EQ(map.Size(), 16u);
        ASSERT_TRUE(map.Remove(removed));
        EXPECT_EQ(map.Used(), 5u);
        EXPECT_EQ(map.Find(removed), nullptr);
        for (int32_t k : keys) {
            if (k == removed) continue;
            ASSERT_NE(map.Find(k), nullptr) << std::hex << "key " << k << " after removing " << removed;
            EXPECT_EQ(*map.Find(k), k);
        }
        // Nothing is left behind a gap: the run of occupied places has no hole.
        int occupied = 0;
        // Places 3 to 8 hold the cluster and 0x801, so exactly one of the six must be empty after
        // a removal. Removing 0x301, for example, shifts four keys back and empties place 7, while
        // 0x801 stays at home.
        for (uint32_t i = 3; i < 9; ++i) occupied += map.Elements()[i].hash != 0;
        EXPECT_EQ(occupied, 5) << std::hex << removed;
    }
}

TEST_F(RobinHoodMapTest, BackwardShiftStopsAtAnElementAtHome)
{
    HomeMap map(16);
    map.Insert(0x301, 1);
    map.Insert(0x302, 2);  // at 4, one from home
    map.Insert(0x501, 3);  // at 5, home
    map.Remove(0x301);
    // 0x302 moves back from 4 to 3, its home. 0x501 must not follow into 4: that lies before its
    // home, and a lookup starting at 5 would miss it.
    EXPECT_EQ(map.Elements()[3].key, 0x302);
    EXPECT_EQ(map.Elements()[4].hash, 0u);
    EXPECT_EQ(map.Elements()[5].key, 0x501);
}

// With every place taken, a lookup that only stopped at an empty element would never
// end; the Robin Hood early exit stops it.
TEST_F(RobinHoodMapTest, AbsentKeyLookupEndsEarlyInAFullMap)
{
    HomeMap map;
    const int32_t keys[] = {0x401, 0x101, 0x201, 0x301};  // homes 0, 1, 2, 3 of a map of 4
    for (int32_t k : keys) map.Insert(k, k);
    // The map is filled at size 8 and then shrunk, because inserting straight into size 4 would
    // grow it: the threshold there is 2. Resize ignores the threshold and needs only enough places
    // for the entries.
    map.Resize(4);
    ASSERT_EQ(map.Size(), 4u);
    ASSERT_EQ(map.Used(), 4u);
    // The search starts at place 1, where 0x101 is at home. At place 2 the search is one step out
    // but 0x201 is zero steps out, so 0x102 can't lie further on.
    EXPECT_EQ(map.Find(0x102), nullptr);
    EXPECT_EQ(map.Find(0x302), nullptr);
    EXPECT_FALSE(map.Remove(0x202));
    for (int32_t k : keys) EXPECT_NE(map.Find(k), nullptr);
}

TEST_F(RobinHoodMapTest, ResizeKeepsEntriesAndNeverShrinksBelowThem)
{
    IntMap map(64, CountDelete<int32_t, IntMap::Element>);
    for (int k = 0; k < 6; ++k) map.Insert(k * 7, k);
    const struct {
        uint32_t request, size;
    } cases[] = {{16, 16}, {8, 8}, {2, 8}, {32, 32}};
    for (const auto& c : cases) {
        map.Resize(c.request);
        EXPECT_EQ(map.Size(), c.size) << c.request;
        EXPECT_EQ(map.GrowThreshold(), IntMap::GrowThresholdFor(c.size));
        EXPECT_EQ(map.Used(), 6u);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(*map.Find(k * 7), k);
    }
    // Moving entries to a new array is not a removal, so the deleter must stay silent.
    EXPECT_EQ(g_deleted, 0);
}

TEST_F(RobinHoodMapTest, IteratesOccupiedElementsInArrayOrder)
{
    HomeMap map(16);
    for (int32_t k : {0x701, 0x201, 0x501, 0x202}) map.Insert(k, k);
    std::vector<int32_t> seen;
    for (auto& e : map) seen.push_back(e.key);
    // 0x201 and 0x202 share home 2 and occupy 2 and 3; the others are at 5 and 7. Order follows
    // places, not insertion.
    EXPECT_EQ(seen, (std::vector<int32_t>{0x201, 0x202, 0x501, 0x701}));

    IntMap empty;
    EXPECT_FALSE(empty.begin() != empty.end());
}

TEST_F(RobinHoodMapTest, AllocElementsStartsAFreshArrayOfTheCurrentSize)
{
    IntMap map(16);
    map.Insert(1, 1);
    // AllocElements replaces the array without freeing the previous one, so the caller has to keep
    // this pointer and release it.
    IntMap::Element* old = map.Elements();
    map.AllocElements();
    EXPECT_EQ(map.Used(), 0u);
    EXPECT_EQ(map.Size(), 16u);
    EXPECT_EQ(map.Find(1), nullptr);
    MemoryManager::Free(old);
}

// Randomised insert / remove / find against std::unordered_map, for each key type. Each
// pool holds the keys to insert and, index for index, equal keys to look up with, and names the
// key type in test names.
template <class K> struct KeyPool;
template <> struct KeyPool<int32_t> {
    static constexpr const char* name = "Int32";
    std::vector<int32_t> insert, lookup;
    explicit KeyPool(std::mt19937& rng)
    {
        std::uniform_int_distribution<int32_t> d(0, 0x7FFFFFFF);
        // Starts with the pair shown above to share stored hash 1, so random runs also exercise
        // full hash collisions.
        insert = {0, 1903481007};
        for (int i = 0; i < 600; ++i) insert.push_back(d(rng));
        lookup = insert;
    }
};
template <> struct KeyPool<int64_t> {
    static constexpr const char* name = "Int64";
    std::vector<int64_t> insert, lookup;
    explicit KeyPool(std::mt19937& rng)
    {
        std::uniform_int_distribution<int64_t> d;
        insert = {0, int64_t(0x83095F0300000000ull)};
        for (int i = 0; i < 600; ++i) insert.push_back(d(rng));
        lookup = insert;
    }
};
// Looked up through second copies of the texts, so the map must compare contents.
template <> struct KeyPool<const char*> {
    static constexpr const char* name = "Text";
    std::vector<std::string> texts, copies;
    std::vector<const char*> insert, lookup;
    explicit KeyPool(std::mt19937& rng)
    {
        texts.push_back("");
        for (int i = 0; i < 600; ++i) texts.push_back("name_" + std::to_string(rng() % 100000));
        copies = texts;
        // Pointers are taken only once both string vectors are complete, since growing a vector
        // may move its strings and leave c_str() results dangling. For the same reason a pool must
        // not be copied: the copy's pointers would still refer to the source's strings.
        for (size_t i = 0; i < texts.size(); ++i) {
            insert.push_back(texts[i].c_str());
            lookup.push_back(copies[i].c_str());
        }
    }
};
// Size and alignment of 64 make the low six bits of every object address zero, a pattern that
// tests how pointer hashing spreads keys.
struct alignas(64) Obj {
    char bytes[64];
};
template <> struct KeyPool<const Obj*> {
    static constexpr const char* name = "ObjectPointer";
    // Sized in full before the constructor body runs and not resized there, so the collected
    // addresses stay valid.
    std::vector<Obj> objects = std::vector<Obj>(600);
    std::vector<const Obj*> insert, lookup;
    explicit KeyPool(std::mt19937&)
    {
        for (const Obj& o : objects) insert.push_back(&o);
        lookup = insert;
    }
};
template <> struct KeyPool<const uint32_t*> {
    static constexpr const char* name = "WordPointer";
    std::vector<uint32_t> words = std::vector<uint32_t>(4000);
    std::vector<const uint32_t*> insert, lookup;
    explicit KeyPool(std::mt19937& rng)
    {
        // The same word may be drawn twice, giving equal keys at different indices. That does no
        // harm, because map and reference both treat them as one key.
        for (int i = 0; i < 600; ++i) insert.push_back(&words[rng() % words.size()]);
        lookup = insert;
    }
};

// Gives the reference map one key type for all pools. Text is taken by content, since the insert
// and lookup pointers differ; other keys are taken as raw bytes with an explicit length, so zero
// bytes inside them are kept.
template <class K>
std::string ReferenceKey(K key)
{
    if constexpr (std::is_same_v<K, const char*>) return std::string(key);
    else return std::string(reinterpret_cast<const char*>(&key), sizeof key);
}

template <class K>
class RobinHoodMapRandomTest : public ::testing::Test {};
using KeyTypes = ::testing::Types<int32_t, int64_t, const char*, const Obj*, const uint32_t*>;
struct KeyTypeName {
    template <class K> static std::string GetName(int) { return KeyPool<K>::name; }
};
TYPED_TEST_SUITE(RobinHoodMapRandomTest, KeyTypes, KeyTypeName);

TYPED_TEST(RobinHoodMapRandomTest, AgreesWithUnorderedMap)
{
    using K = TypeParam;
    using Map = RobinHoodMap<K, int32_t>;
    // The fixed seed repeats the same sequence of operations on each run, so a step number in a
    // failure message can be reproduced.
    std::mt19937 rng(1234);
    const KeyPool<K> pool(rng);
    const size_t n = pool.insert.size();
    Map map;
    std::unordered_map<std::string, int32_t> reference;
    // ASSERT_EQ returns from this lambda only, not from the test, which is why it returns void and
    // the loop goes on after a mismatch.
    auto check = [&](size_t i, int step) {
        const int32_t* found = map.Find(pool.lookup[i]);
        auto it = reference.find(ReferenceKey(pool.lookup[i]));
        ASSERT_EQ(found != nullptr, it != reference.end()) << "step " << step << " key " << i;
        if (found) {
            EXPECT_EQ(*found, it->second) << "step " << step << " key " << i;
        }
    };
    for (int step = 0; step < 20000; ++step) {
        const size_t i = rng() % n;
        const int32_t value = int32_t(rng());
        // Half of the steps insert, a quarter remove and a quarter look up, so the map gains
        // entries while removals still hit often.
        switch (rng() % 4) {
        case 0:
        case 1:
            map.Insert(pool.insert[i], value);
            reference[ReferenceKey(pool.insert[i])] = value;
            break;
        case 2:
            // The return values are compared too: Remove must report true exactly when the
            // reference held the key.
            EXPECT_EQ(map.Remove(pool.lookup[i]), reference.erase(ReferenceKey(pool.lookup[i])) == 1) << step;
            break;
        default:
            check(i, step);
        }
        ASSERT_EQ(map.Used(), reference.size()) << step;
        if (step % 1000 == 0) {
            size_t visited = 0;
            for (auto& e : map) {
                ++visited;
                // Recomputing the hash from the key shows that displacement, backward shifts and
                // growth move key and hash together.
                EXPECT_EQ(Map::StoredHash(e.key), e.hash);
            }
            EXPECT_EQ(visited, reference.size());
            // Growth is checked before an insert, so the count may pass the threshold by one: size
            // 8 with threshold 4 can hold 5.
            EXPECT_LE(map.Used(), map.GrowThreshold() + 1);
        }
    }
    // A last sweep covers each pool index, including keys that were removed or never inserted;
    // step -1 marks it in messages.
    for (size_t i = 0; i < n; ++i) check(i, -1);
}

}  // namespace
