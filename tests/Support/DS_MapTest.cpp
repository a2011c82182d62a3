/*
 * Checks CDS_Map from outside: how keys hash and compare, the order in which entries come back,
 * when references are taken and released, and when a collector proxy is made. The tests work out
 * the expected order themselves, by sorting on hash & mask and then on order of addition, and
 * compare it with walks in both directions. Later tests set a fast path against a plain one:
 * FindNext against a linear walk, and maps with nodes reserved in advance against maps filled key
 * by key. Two things reach beyond a single map: g_DsPrecision, which decides how near two numbers
 * must be to count as equal, and the reference counts of keys made once and shared.
 */
#include "runner/Support/DS_Map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runner/Base/Crc32.h"
#include "tests/Support/DS_TestUtil.h"

namespace {
class DsMapTest : public DsFixture {};

// Hashes the eight bytes of the double, not its numeric value, so 0.0 and -0.0 compare equal but
// hash apart.
uint32_t NumberHash(double x) { return Crc32_Buffer(&x, sizeof x); }

// Steps by handing the last key back to FindNext, which answers from the first entry equal to that
// key. It therefore suits only maps whose keys do not equal one another: with two adjacent equal
// keys A and B, the answer for B would be B again and the loop would not end.
std::vector<std::string> KeysInOrder(CDS_Map& map)
{
    std::vector<std::string> keys;
    for (RValue* k = map.FindFirst(); k; k = map.FindNext(k)) keys.push_back(TextOf(k));
    return keys;
}

TEST_F(DsMapTest, KeysHashByTheEngineCrc)
{
    Value abc("abc"), one("1"), noText(nullptr);
    RValue undefined = RValue_Undefined(), unset = RValue_Unset();
    // Strings hash by their text and numeric kinds by their value as a double, so a bool, an int32
    // or an int64 of 1 lands where the number 1 does. The expected value for "abc" is the bitwise
    // complement of the common CRC-32 result 0x352441C2, so the hash goes without the final
    // inversion.
    const struct {
        const char* label;
        RValue key;
        uint32_t hash;
    } cases[] = {
        {"string", abc.v, 0xCADBBE3Du},
        {"digit string", one.v, Crc32_String("1")},
        {"string without text", noText.v, 0xFFFFFFFFu},
        {"number", Num(1), NumberHash(1.0)},
        {"int32 as number", RValue_Int32(1), NumberHash(1.0)},
        {"int64 as number", RValue_Int64(1), NumberHash(1.0)},
        {"bool as number", RValue_Bool(true), NumberHash(1.0)},
        {"negative zero", Num(-0.0), NumberHash(-0.0)},
        {"undefined", undefined, 0},
        {"unset", unset, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CDS_Map::HashKey(&c.key), c.hash) << c.label;
    // Different hashes are what keep the text "1" and the number 1 from meeting in a lookup.
    EXPECT_NE(CDS_Map::HashKey(&one.v), NumberHash(1.0));
    EXPECT_NE(NumberHash(0.0), NumberHash(-0.0));
    // Object-like keys hash the low 4 bytes of the pointer.
    RValue p = RValue_Ptr(reinterpret_cast<void*>(0x1234567890ull));
    // 0x1234567890 cut to 32 bits is 0x34567890, so pointers that differ only above bit 31 share a
    // hash and have to be told apart by comparison.
    uint32_t low = 0x34567890u;
    EXPECT_EQ(CDS_Map::HashKey(&p), Crc32_Buffer(&low, 4));
}

// With 600 keys in 256 buckets some buckets must hold several keys, so the order inside a bucket
// is tested as well as the order of the buckets.
TEST_F(DsMapTest, IterationFollowsBucketOrderThenInsertionOrder)
{
    CDS_Map map;
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (int i = 0; i < 600; ++i) {
        std::string key = "key" + std::to_string(i);
        Value k(key.c_str());
        RValue v = Num(i);
        ASSERT_TRUE(map.Add(&k.v, &v));
        // The default map has 256 buckets, so the low eight bits of the hash choose the bucket.
        expected.emplace_back(Crc32_String(key.c_str()) & 255, key);
    }
    // The sort has to be stable: only the bucket is compared, and keys of the same bucket must
    // stay in the order they were added.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys = KeysInOrder(map);
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], expected[i].second) << i;
    // Backwards through FindPrevious from the last key.
    std::vector<std::string> back;
    for (RValue* k = map.FindLast(); k; k = map.FindPrevious(k)) back.push_back(TextOf(k));
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, keys);
    EXPECT_EQ(map.Size(), 600);
}

TEST_F(DsMapTest, NumberAndDigitStringAreDistinctKeysAndIntegersFindTheNumber)
{
    CDS_Map map;
    Value text("1"), a("number"), b("string");
    RValue one = Num(1);
    EXPECT_TRUE(map.Add(&one, &a.v));
    EXPECT_TRUE(map.Add(&text.v, &b.v));
    EXPECT_EQ(map.Size(), 2);
    // All four hash as the double 1.0, so they reach the entry stored under the number and not the
    // one stored under the text "1".
    const RValue finders[] = {RValue_Int32(1), RValue_Bool(true), RValue_Int64(1), Num(1)};
    for (const RValue& k : finders) {
        CDS_MapEntry* e = map.Find(&k);
        ASSERT_NE(e, nullptr) << RValue_KindName(&k);
        EXPECT_EQ(TextOf(&e->value), "number");
    }
    EXPECT_EQ(TextOf(&map.Find(&text.v)->value), "string");
    // Zero is stored and minus zero is looked up. The two are numerically equal, but their bytes
    // hash differently, so the lookup misses.
    RValue minusZero = Num(-0.0), zero = Num(0);
    EXPECT_TRUE(map.Add(&zero, &a.v));
    EXPECT_FALSE(map.Exists(&minusZero));
    // A second add of a present key keeps the first value.
    EXPECT_FALSE(map.Add(&one, &b.v));
    EXPECT_EQ(TextOf(&map.Find(&one)->value), "number");
}

// NaN equals nothing, itself included, so an add finds no present key and appends, and a delete
// finds nothing to remove.
TEST_F(DsMapTest, NaNKeyIsAddedEveryTimeAndNeverFound)
{
    CDS_Map map;
    RValue nan = Num(std::numeric_limits<double>::quiet_NaN()), v = Num(1);
    EXPECT_TRUE(map.Add(&nan, &v));
    EXPECT_TRUE(map.Add(&nan, &v));
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(map.Find(&nan), nullptr);
    map.Delete(&nan);
    EXPECT_EQ(map.Size(), 2);
    // Replace adds the entry when it finds no key and answers false to say so, which is why the
    // size goes from 2 to 3.
    EXPECT_FALSE(map.Replace(&nan, &v));
    EXPECT_EQ(map.Size(), 3);
    // Clear removes entries without looking up their keys, so it gets rid of NaN entries that
    // Delete cannot reach.
    map.Clear();
    EXPECT_EQ(map.Size(), 0);
}

TEST_F(DsMapTest, SetKeepsThePlaceAndDeleteThenAddMovesToTheBucketEnd)
{
    // With one bucket the mask is 0 and all keys share it, so iteration order is plain insertion
    // order and any change of place shows.
    CDS_Map map(1);
    Value a("a"), b("b"), c("c");
    RValue one = Num(1), two = Num(2);
    for (Value* k : {&a, &b, &c}) map.Add(&k->v, &one);
    Value out;
    // For a key already present, the third argument receives the value that was replaced: 1 here,
    // not the new 2.
    map.Set(&a.v, &two, &out.v);
    EXPECT_EQ(NumberOf(&out.v), 1);
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(map.Replace(&b.v, &two));
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"a", "b", "c"}));
    // Deleting gives up the key's place, so adding it again puts it last: a, b, c becomes b, c, a.
    map.Delete(&a.v);
    map.Add(&a.v, &one);
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"b", "c", "a"}));
    // Set of an absent key appends and hands back the new value.
    Value d("d");
    map.Set(&d.v, &two, &out.v);
    EXPECT_EQ(NumberOf(&out.v), 2);
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"b", "c", "a", "d"}));
}

// A copy keeps the destination's own bucket count, so the same keys come out in another order than
// in the source.
TEST_F(DsMapTest, CopyRehashesIntoTheDestinationsBuckets)
{
    CDS_Map source;
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (int i = 0; i < 40; ++i) {
        std::string key = "k" + std::to_string(i);
        Value k(key.c_str());
        RValue v = Num(i);
        source.Add(&k.v, &v);
    }
    // The starting point is the source's iteration order, not the order of insertion, because Copy
    // reads the source by walking it. The stable sort on the low four bits then gives the order
    // for 16 buckets.
    for (const std::string& key : KeysInOrder(source)) expected.emplace_back(Crc32_String(key.c_str()) & 15, key);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    CDS_Map dest(16);
    Value old("old");
    dest.Add(&old.v, &old.v);
    dest.Copy(&source);
    // The destination held this string as both key and value. Being back at one reference shows
    // that Copy dropped the former contents completely.
    EXPECT_EQ(RefsOf(old), 1);
    std::vector<std::string> keys = KeysInOrder(dest);
    ASSERT_EQ(keys.size(), 40u);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], expected[i].second) << i;
    // Copying a map onto itself must leave it as it was; clearing the destination first would also
    // empty the source.
    dest.Copy(&dest);
    EXPECT_EQ(dest.Size(), 40);
}

// A power of two lets hash & mask choose a bucket without a division. A request for 17 gives 32
// buckets and mask 31, while zero and negative requests give a single bucket.
TEST_F(DsMapTest, BucketCountsRoundUpToAPowerOfTwo)
{
    const struct {
        int32_t requested;
        uint32_t buckets;
    } cases[] = {{0, 1}, {-5, 1}, {INT32_MIN, 1}, {1, 1}, {2, 2}, {3, 4}, {16, 16}, {17, 32}, {1000, 1024}};
    for (const auto& c : cases) {
        CDS_Map map(c.requested);
        EXPECT_EQ(map.mask + 1, c.buckets) << c.requested;
        Value k("x");
        RValue v = Num(1);
        // A round trip in each size shows that the mask and the storage agree, down to the map
        // with one bucket.
        map.Add(&k.v, &v);
        EXPECT_TRUE(map.Exists(&k.v));
    }
    EXPECT_EQ(CDS_Map().mask, 255u);
}

TEST_F(DsMapTest, SetRefusesKeyKindsAMapCannotHold)
{
    CDS_Map map;
    RValue v = Num(1);
    for (uint32_t kind : {uint32_t{KIND_VEC3}, uint32_t{KIND_VEC4}, uint32_t{KIND_VEC44}, uint32_t{KIND_ACCESSOR},
                          uint32_t{KIND_NULL}, uint32_t{KIND_ITERATOR}, uint32_t{KIND_UNSET}}) {
        RValue key = RValue_Undefined();
        // Only the kind is overwritten on an undefined value, so the refusal has to come from the
        // kind alone, before the payload is used.
        key.kind = kind;
        EXPECT_EQ(ErrorOf([&] { map.Set(&key, &v); }), "Illegal key type for ds_map") << kind;
    }
    // The error must come before anything is inserted, so the refused keys leave no entry behind.
    EXPECT_EQ(map.Size(), 0);
    // These kinds are accepted, and undefined, a null pointer and false remain three separate keys
    // although they all stand for nothing.
    for (RValue key : {RValue_Undefined(), RValue_Int64(5), RValue_Ptr(nullptr), RValue_Bool(false)}) map.Set(&key, &v);
    EXPECT_EQ(map.Size(), 4);
}

TEST_F(DsMapTest, NextAndPreviousWalkFromTheStart)
{
    CDS_Map map(1);
    Value a("a"), b("b"), c("c"), gone("gone");
    RValue v = Num(0);
    for (Value* k : {&a, &b, &c}) map.Add(&k->v, &v);
    EXPECT_EQ(TextOf(map.FindNext(&a.v)), "b");
    EXPECT_EQ(map.FindNext(&c.v), nullptr);
    EXPECT_EQ(map.FindPrevious(&a.v), nullptr);
    EXPECT_EQ(TextOf(map.FindPrevious(&c.v)), "b");
    // The key is looked up before a neighbour is sought, so an absent key has none. The null
    // answer is the same as at either end of the map.
    EXPECT_EQ(map.FindNext(&gone.v), nullptr);
    EXPECT_EQ(map.FindPrevious(&gone.v), nullptr);
    // After deleting the first key, asking for the key after it answers null.
    Value first(TextOf(map.FindFirst()).c_str());
    // The text was copied into a value of its own beforehand, because the key FindFirst points at
    // belongs to the entry removed here.
    map.Delete(&first.v);
    EXPECT_EQ(map.FindNext(&first.v), nullptr);
    CDS_Map empty;
    EXPECT_EQ(empty.FindFirst(), nullptr);
    EXPECT_EQ(empty.FindLast(), nullptr);
}

TEST_F(DsMapTest, CollidingHashesStayApart)
{
    Value k1("k97872"), k2("k15860000");
    // The test depends on these two texts having the same full 32-bit hash. They then share a
    // bucket in a map of any size, and only comparing the texts separates them.
    ASSERT_EQ(CDS_Map::HashKey(&k1.v), CDS_Map::HashKey(&k2.v));
    CDS_Map map;
    RValue one = Num(1), two = Num(2);
    EXPECT_TRUE(map.Add(&k1.v, &one));
    EXPECT_TRUE(map.Add(&k2.v, &two));
    // Deleting by hash alone could take the wrong entry, so the second key must survive with its
    // value 2.
    map.Delete(&k1.v);
    EXPECT_FALSE(map.Exists(&k1.v));
    ASSERT_TRUE(map.Exists(&k2.v));
    EXPECT_EQ(NumberOf(&map.Find(&k2.v)->value), 2);
}

// Each Value starts with one reference and an entry adds one for its key and one for its value, so
// the counts show directly what the map holds.
TEST_F(DsMapTest, EntriesHoldCopiesThatRemovalReleases)
{
    Value k("key"), s("value");
    {
        CDS_Map map;
        map.Add(&k.v, &s.v);
        EXPECT_EQ(RefsOf(k), 2);
        EXPECT_EQ(RefsOf(s), 2);
        // Setting the same pair again takes new references and releases the old ones, so both
        // counts stay at 2 instead of climbing.
        map.Set(&k.v, &s.v);
        EXPECT_EQ(RefsOf(k), 2);
        EXPECT_EQ(RefsOf(s), 2);
        map.Delete(&k.v);
        EXPECT_EQ(RefsOf(k), 1);
        EXPECT_EQ(RefsOf(s), 1);
        map.Add(&k.v, &s.v);
        // Each string is now held as a key in one entry and as a value in the other, which makes
        // three references; Clear must give back two of them.
        map.Add(&s.v, &k.v);
        map.Clear();
        EXPECT_EQ(RefsOf(k), 1);
        // This entry is left in the map on purpose, so that the counts after the block show the
        // destructor releasing it.
        map.Add(&k.v, &s.v);
        EXPECT_TRUE(map.AddStringKey("text", 0, "t"));
        EXPECT_TRUE(map.AddStringKey("number", 4));
        // A repeated text is refused and the first value stays, so the lookup below finds 4 and
        // not 5.
        EXPECT_FALSE(map.AddStringKey("number", 5));
        Value number("number");
        EXPECT_EQ(NumberOf(&map.Find(&number.v)->value), 4);
    }
    EXPECT_EQ(RefsOf(k), 1);
    EXPECT_EQ(RefsOf(s), 1);
}

// The engine's result maps share their key texts; every text is still its own key, whichever
// slot of the shared texts it falls in, however long, and from whatever buffer it is read.
TEST_F(DsMapTest, StringKeysAddedByTextAreEachTheirOwnKey)
{
    CDS_Map map;
    char key[64];
    for (int i = 0; i < 600; ++i) {
        // Every third key, from 0 on, takes the long form, at most 49 characters and so within the
        // buffer. The buffer is overwritten on each pass, so the map must not keep a pointer into
        // it.
        std::snprintf(key, sizeof key, i % 3 ? "k%d" : "a key longer than the shared texts go, number %d", i);
        ASSERT_TRUE(map.AddStringKey(key, i));
        // The refused value -1 would show up in the second loop if this add had overwritten the
        // entry.
        ASSERT_FALSE(map.AddStringKey(key, -1)) << key;
    }
    for (int i = 0; i < 600; ++i) {
        std::snprintf(key, sizeof key, i % 3 ? "k%d" : "a key longer than the shared texts go, number %d", i);
        Value k(key);
        CDS_MapEntry* entry = map.Find(&k.v);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(NumberOf(&entry->value), i);
    }
    EXPECT_EQ(map.Size(), 600);
}

// The proxy is made only once an array or the like enters the map, whichever way it comes in: as a
// value, as a key or through Replace.
TEST_F(DsMapTest, CollectorObjectsAsKeyOrValueMakeTheProxy)
{
    Value array = MakeArray({Num(1)});
    RValue n = Num(1);
    CDS_Map byValue, byKey, byReplace;
    byValue.Add(&n, &array.v);
    byKey.Add(&array.v, &n);
    byReplace.Add(&n, &n);
    // Numbers alone make no proxy; the Replace that brings in the array does.
    EXPECT_EQ(byReplace.proxy, nullptr);
    byReplace.Replace(&n, &array.v);
    for (CDS_Map* m : {&byValue, &byKey, &byReplace}) {
        ASSERT_NE(m->proxy, nullptr);
        EXPECT_EQ(m->proxy->dsKind, DS_KIND_MAP);
        EXPECT_EQ(m->proxy->container, m);
    }
    EXPECT_TRUE(byKey.Exists(&array.v));
    // The pointer is kept because Clear parts the map from its proxy. The proxy then reads -1 as
    // its kind, so it no longer passes for a map.
    DS_GCProxy* proxy = byValue.proxy;
    byValue.Clear();
    EXPECT_EQ(proxy->dsKind, -1);
}
TEST_F(DsMapTest, IterationOrderHoldsAfterGrowthPastTheBuckets)
{
    // 100000 keys in the default 256 buckets, even ones numbers and odd ones strings, then
    // deletions, re-additions (to the end of their bucket) and sets (in place). The order
    // expected is worked out from the CRC of each key and a count of additions.
    constexpr int kKeys = 100000;
    // Multiples of 0.75 of this size are exact in a double, so idOf gets the id back without
    // rounding. Id 2 becomes -4998.5, and (-4998.5 + 5000) / 0.75 is 2 again. String keys give
    // theirs after the three letters of "key".
    const auto numberOf = [](int id) { return id * 0.75 - 5000; };
    const auto idOf = [](const RValue* k) {
        return RValue_GetKind(k) == KIND_STRING ? std::stoi(TextOf(k).substr(3)) : static_cast<int>((k->val + 5000) / 0.75);
    };
    CDS_Map map;
    std::vector<Value> keys;
    std::vector<uint32_t> hashes;
    keys.reserve(kKeys);
    for (int id = 0; id < kKeys; ++id) {
        if (id % 2) {
            std::string text = "key" + std::to_string(id);
            keys.emplace_back(text.c_str());
            hashes.push_back(Crc32_String(text.c_str()));
        } else {
            keys.emplace_back(Num(numberOf(id)));
            hashes.push_back(NumberHash(numberOf(id)));
        }
        RValue v = Num(id);
        ASSERT_TRUE(map.Add(&keys.back().v, &v));
    }
    // Holds the number of the addition that placed each key, or -1 once it is gone; this stands in
    // for the insertion order within a bucket.
    std::vector<int64_t> added(kKeys);
    for (int id = 0; id < kKeys; ++id) added[id] = id;
    int64_t additions = kKeys;
    RValue v = Num(-1);
    // Every seventh key is deleted, and the even ones come back through Set with a fresh number:
    // id 0 gets 100000, id 7 stays out, id 14 gets 100001. Of the 100000 keys, 92857 remain.
    for (int id = 0; id < kKeys; id += 7) {
        map.Delete(&keys[id].v);
        added[id] = -1;
        if (id % 2 == 0) {
            map.Set(&keys[id].v, &v);
            added[id] = additions++;
        }
    }
    // Setting a present key must not move it, so its addition number is left alone.
    for (int id = 3; id < kKeys; id += 11)
        if (added[id] >= 0) map.Set(&keys[id].v, &v);
    std::vector<int> expected;
    for (int id = 0; id < kKeys; ++id)
        if (added[id] >= 0) expected.push_back(id);
    // Sorts by bucket first and addition number second. No two present keys share an addition
    // number, so a plain sort gives a single possible order.
    std::sort(expected.begin(), expected.end(), [&](int a, int b) {
        return std::make_pair(hashes[a] & 255, added[a]) < std::make_pair(hashes[b] & 255, added[b]);
    });
    ASSERT_EQ(map.Size(), static_cast<int32_t>(expected.size()));

    std::vector<int> forward, backward;
    // The size limit ends a walk that goes round in circles one key past the expected count, so
    // the size check below fails instead of the test hanging.
    for (RValue* k = map.FindFirst(); k && forward.size() <= expected.size(); k = map.FindNext(k)) forward.push_back(idOf(k));
    for (RValue* k = map.FindLast(); k && backward.size() <= expected.size(); k = map.FindPrevious(k)) backward.push_back(idOf(k));
    std::reverse(backward.begin(), backward.end());
    ASSERT_EQ(forward.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(forward[i], expected[i]) << i;
    EXPECT_EQ(backward, forward);

    // Into 16 buckets: by hash & 15, then in the source's order.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return (hashes[a] & 15) < (hashes[b] & 15); });
    CDS_Map small(16);
    small.Copy(&map);
    size_t at = 0;
    // If the walk yields too many keys, at() throws rather than reading past the end; if it yields
    // too few, the count after the loop shows it.
    for (RValue* k = small.FindFirst(); k; k = small.FindNext(k), ++at) ASSERT_EQ(idOf(k), expected.at(at)) << at;
    EXPECT_EQ(at, expected.size());
}

// A map of a few entries keeps them listed and computes the bucket order; the order must stay
// the buckets' through additions, deletions, and the move into a bucket array.
TEST_F(DsMapTest, ListedEntriesIterateInBucketOrderBeforeAndAfterTheBucketArrayIsMade)
{
    // One bucket makes the order pure insertion order, while 4 and 256 make entries share and
    // spread over buckets, so the computed order is tested at both extremes.
    for (int32_t bucketCount : {1, 4, 256}) {
        CDS_Map map(bucketCount);
        std::vector<double> added;
        // Works out the order afresh from the surviving keys in order of addition, using the map's
        // own mask, and compares it with node walks in both directions.
        auto check = [&](const char* when) {
            std::vector<double> expected = added;
            std::stable_sort(expected.begin(), expected.end(), [&](double a, double b) {
                const RValue ka = RValue_Real(a), kb = RValue_Real(b);
                return (CDS_Map::HashKey(&ka) & map.mask) < (CDS_Map::HashKey(&kb) & map.mask);
            });
            std::vector<double> forward, backward;
            for (CDS_MapNode* n = map.FirstNode(); n && forward.size() <= added.size(); n = map.NextNode(n))
                forward.push_back(n->entry.key.val);
            for (CDS_MapNode* n = map.LastNode(); n && backward.size() <= added.size(); n = map.PrevNode(n))
                backward.insert(backward.begin(), n->entry.key.val);
            ASSERT_EQ(expected, forward) << when << " " << bucketCount << " buckets, " << added.size() << " entries";
            ASSERT_EQ(expected, backward) << when << " " << bucketCount << " buckets, " << added.size() << " entries";
        };
        for (int i = 0; i < CDS_Map::kListedEntries + 4; ++i) {
            const RValue key = RValue_Real(i * 7.5), value = RValue_Real(i);
            ASSERT_TRUE(map.Add(&key, &value));
            added.push_back(key.val);
            // The bucket array must appear with the very addition that takes the size over
            // kListedEntries, and not before.
            EXPECT_EQ(map.buckets == nullptr, map.Size() <= CDS_Map::kListedEntries) << map.Size();
            check("adding");
            if (i % 5 == 4) {
                // Takes an entry from the middle, so that the gap has to be closed with the others
                // in order. On the first round the keys are 0, 7.5, 15, 22.5 and 30, and 15 goes.
                const RValue gone = RValue_Real(added[added.size() / 2]);
                map.Delete(&gone);
                added.erase(added.begin() + static_cast<std::ptrdiff_t>(added.size() / 2));
                check("deleting");
            }
        }
        map.Clear();
        EXPECT_EQ(nullptr, map.FirstNode());
    }
}

// FindNext and FindPrevious as a walk from the first entry answers them.
const RValue* WalkNext(CDS_Map& map, const RValue* key, bool forward)
{
    // Compares with DS_Equal and ignores hashes, stopping at the first match in iteration order.
    // Asked for a key that equals an earlier entry, it answers that earlier entry's neighbour.
    // Null means either that nothing matched or that the match was at the end.
    for (CDS_MapNode* n = map.FirstNode(); n; n = map.NextNode(n))
        if (DS_Equal(key, &n->entry.key)) {
            CDS_MapNode* other = forward ? map.NextNode(n) : map.PrevNode(n);
            return other ? &other->entry.key : nullptr;
        }
    return nullptr;
}

TEST_F(DsMapTest, NextAndPreviousAnswerAsAWalkFromTheFirstEntryWould)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    Value nullArray(RValue_Undefined());
    // Builds an array value with no array behind it, so that comparisons also meet the null
    // pointer.
    nullArray.v.kind = KIND_ARRAY;
    nullArray.v.pArray = nullptr;
    // Keys of another hash that still equal a key: near numbers, -0, strings that read as
    // numbers, and kinds that compare across kinds in other ways.
    const struct {
        const char* label;
        std::vector<Value> keys;
    } cases[] = {
        {"plain", {}},
        {"zero and minus zero", {Value(Num(0)), Value(Num(-0.0))}},
        {"numbers within the precision", {Value(Num(1)), Value(Num(1 + 5e-9)), Value(Num(1 - 4e-9))}},
        {"numbers and the strings that read as them",
         {Value(Num(2)), Value("2"), Value(" 2"), Value("2abc"), Value("inf"), Value(Num(inf)), Value("nano")}},
        {"NaN keys", {Value(Num(nan)), Value(Num(nan))}},
        {"int32 key", {Value(RValue_Int32(7)), Value(Num(7))}},
        {"bool key", {Value(RValue_Bool(true)), Value(Num(1 + 1e-9))}},
        {"null array and undefined", {nullArray, Value(RValue_Undefined())}},
        {"colliding hashes", {Value("k97872"), Value("k15860000")}},
        {"apart below a precision of 0.75", {Value(Num(3)), Value(Num(3.75)), Value(Num(1e300)), Value(Num(-inf))}},
    };
    // Most probes are near or across kinds rather than exact. 1 + 9e-9 is within 1e-8 of 1 and of
    // 1 + 5e-9 but not of 1 - 4e-9; 3.5 matches both 3 and 3.75 at precision 1.0 but neither at
    // 0.1.
    const Value probes[] = {Value(Num(0)),        Value(Num(-0.0)),       Value(Num(1 + 9e-9)), Value("1"),
                            Value("2.0"),         Value(RValue_Int32(2)), Value(Num(nan)),      Value(Num(inf)),
                            Value(nullArray),     Value("zzz"),           Value(Num(12345.5)),  Value(Num(3.5)),
                            Value(RValue_Undefined())};
    for (const auto& c : cases) {
        CDS_Map map;
        RValue v = Num(0);
        for (int i = 0; i < 30; ++i) {
            Value number(Num(100 + i)), text(("f" + std::to_string(i)).c_str());
            map.Add(&number.v, &v);
            map.Add(&text.v, &v);
        }
        for (const Value& k : c.keys) map.Add(&k.v, &v);
        const auto check = [&](const char* when) {
            // The precision changes while the map does not, so an answer worked out under one
            // precision must not be reused under another. The list ends on 1e-8 so that the edits
            // between checks run with that value.
            for (double precision : {1e-8, 0.0, 0.1, 1.0, 1e-8}) {
                g_DsPrecision = precision;
                // Collected anew for each precision, since these are pointers into the map's
                // entries and the edits between checks may remove them.
                std::vector<const RValue*> asked;
                for (CDS_MapNode* n = map.FirstNode(); n; n = map.NextNode(n)) asked.push_back(&n->entry.key);
                for (const Value& p : probes) asked.push_back(&p.v);
                for (const RValue* k : asked) {
                    // Compares addresses, so the answer must be the very same entry and not merely
                    // one with an equal key.
                    EXPECT_EQ(map.FindNext(k), WalkNext(map, k, true)) << c.label << ", " << when << ", " << precision << ", " << RValue_KindName(k);
                    EXPECT_EQ(map.FindPrevious(k), WalkNext(map, k, false)) << c.label << ", " << when << ", " << precision << ", " << RValue_KindName(k);
                }
            }
        };
        check("as added");
        // A set that finds a number key through an int32 stores the int32; deletions,
        // re-additions and new keys within the precision of others change what may equal what.
        Value five(Num(105)), third(Num(1 - 4e-9)), colliding("k15860000");
        RValue int32Five = RValue_Int32(105);
        map.Set(&int32Five, &v);
        check("after a set through an int32");
        map.Set(&five.v, &v);
        // NaN keys survive this loop, as Delete cannot find them, so the following check still
        // covers them.
        for (const Value& k : c.keys) map.Delete(&k.v);
        check("after deletions");
        map.Add(&third.v, &v);
        map.Add(&colliding.v, &v);
        // Each of these lies within 1e-8 of a whole filler number, such as 110, yet has other
        // bytes and so another hash. Both stay in the map and equal each other, and a neighbour
        // query has to settle on the earlier one.
        for (double nearFiller : {110 + 3e-9, 111 - 3e-9, 112 + 2e-9, 113 - 1e-9}) {
            RValue k = Num(nearFiller);
            map.Add(&k, &v);
        }
        check("after re-additions and keys near others");
    }
}
// Maps the engine builds from keys made once, with their nodes reserved in one block, answer
// as a map built key by key from script strings does, through additions past the block,
// deletions, sets that replace the key, clears and copies; the made keys' counts come back to
// where they were and a key copied out outlives its map.
TEST_F(DsMapTest, MadeKeysAndReservedNodesAnswerAsScriptKeysDo)
{
    static const DsMapKey made[] = {DsMapKey("id"), DsMapKey("buffer"), DsMapKey("12"), DsMapKey("ip"),
                                    DsMapKey("size"), DsMapKey("port")};
    // The made keys are static and may be shared, so the counts at the end are judged against
    // these starting values and not against fixed numbers.
    int32_t countsBefore[std::size(made)];
    for (size_t i = 0; i < std::size(made); ++i) countsBefore[i] = made[i].record->refCount.load();
    using Step = std::function<void(CDS_Map&, bool built)>;
    // Fills either map with the same pairs, the index being the value. Only the route differs:
    // shared made keys for the built map, fresh strings for the plain one.
    const auto addAll = [&](CDS_Map& m, bool built) {
        for (size_t i = 0; i < std::size(made); ++i) {
            const double number = static_cast<double>(i);
            Value text(made[i].record->text);
            RValue v = Num(number);
            EXPECT_TRUE(built ? m.AddStringKey(made[i], number) : m.Add(&text.v, &v));
        }
    };
    const auto remove = [](const char* key) {
        return [key](CDS_Map& m, bool) {
            Value k(key);
            m.Delete(&k.v);
        };
    };
    const auto setTo = [](const char* key, double number) {
        return [key, number](CDS_Map& m, bool) {
            Value k(key);
            RValue v = Num(number);
            m.Set(&k.v, &v);
        };
    };
    const auto fill = [](int n) {
        return [n](CDS_Map& m, bool) {
            for (int i = 0; i < n; ++i) {
                RValue k = Num(100 + i), v = Num(-i);
                m.Add(&k, &v);
            }
        };
    };
    const struct {
        const char* label;
        std::vector<Step> steps;
    } cases[] = {
        {"as built", {}},
        {"a made key again adds nothing and lets its value go", {[&](CDS_Map& m, bool built) {
             Value text("ip"), value("again");
             if (!built) {
                 EXPECT_FALSE(m.Add(&text.v, &value.v));
                 return;
             }
             // AddStringKey takes over one reference to the string it is given, so one is added
             // for it here. The refused add must let that one go: the count runs 1, 2, 1.
             RefCountedString_AddRef(value.v.pString);
             EXPECT_FALSE(m.AddStringKey(made[3], 0, nullptr, value.v.pString));
             EXPECT_EQ(RefsOf(value), 1);
         }}},
        {"deleted, then added past the block", {remove("buffer"), remove("id"), setTo("buffer", 7), setTo("new", 8)}},
        {"sets replace values and keys", {setTo("ip", 5), setTo("12", 6), setTo("size", 9)}},
        {"grown past the listed entries", {fill(20), remove("12"), setTo("12", 1)}},
        {"cleared and filled again", {[](CDS_Map& m, bool) { m.Clear(); }, setTo("id", 3), fill(3)}},
        {"copied into", {[&](CDS_Map& m, bool built) {
             // The source dies at the end of this step, so the copied entries need references of
             // their own for the comparisons that follow.
             CDS_Map source;
             addAll(source, built);
             Value size("size");
             source.Delete(&size.v);
             m.Copy(&source);
         }}},
    };
    Value outlives;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Reserves nodes for exactly the made keys, so that adding more has to go past the block.
        // The bucket count of 4 matches the plain map's, without which their orders could not be
        // compared.
        std::unique_ptr<CDS_Map> owner(CDS_Map::MakeWithNodes(static_cast<int32_t>(std::size(made)), 4));
        CDS_Map& built = *owner;
        CDS_Map plain(4);
        addAll(built, true);
        addAll(plain, false);
        for (const Step& step : c.steps) {
            step(built, true);
            step(plain, false);
        }
        ASSERT_EQ(KeysInOrder(plain), KeysInOrder(built));
        for (CDS_MapNode* n = plain.FirstNode(); n; n = plain.NextNode(n)) {
            CDS_MapEntry* e = built.Find(&n->entry.key);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(NumberOf(&e->value), NumberOf(&n->entry.value));
            // Whether a next key exists is compared first, so that the texts are read only when
            // both maps have one.
            EXPECT_EQ(plain.FindNext(&n->entry.key) == nullptr, built.FindNext(&n->entry.key) == nullptr);
            if (RValue* next = built.FindNext(&n->entry.key)) {
                EXPECT_EQ(TextOf(next), TextOf(plain.FindNext(&n->entry.key)));
            }
        }
        // Copies a key out of the first case's map, which is destroyed at the end of this pass of
        // the loop.
        if (&c == &cases[0]) RValue_Copy(&outlives.v, built.FindFirst());
    }
    // The maps are gone by now, so the text can be read only because the copy holds its own
    // reference.
    EXPECT_FALSE(TextOf(&outlives.v).empty());
    // All counts must be back where they began, except for the one made key that the copied-out
    // value still shares, which stands one higher.
    for (size_t i = 0; i < std::size(made); ++i)
        EXPECT_EQ(made[i].record->refCount.load(), countsBefore[i] + (TextOf(&outlives.v) == made[i].record->text ? 1 : 0))
            << made[i].record->text;
}
}  // namespace
