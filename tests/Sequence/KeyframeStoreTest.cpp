/*
 * Checks the sorted list of keyframes and the two searches on it: which keyframe lies under a
 * position, and which ones the head crossed between two positions. Stores are built from plain key
 * lists, and the ranges that a search returns are turned back into keys before comparing. Tables
 * of worked cases come first. After them, random stores are checked against slow but simple
 * versions of the rules. The last test keeps one store through many lookups and edits and compares
 * it with new stores, since a search may start from the previous answer.
 */
#include "runner/Sequence/KeyframeStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/Sequence/SequencePropertyTestUtil.h"
#include "tests/Sequence/SequenceTestUtil.h"

namespace {
using KeyframeStoreTest = SequenceFixture;

// A keyframe covers its key up to, but not including, key + length. A stretched one ignores its
// length and runs on to the next key. A zero length marks a single moment, which a moving head can
// still cross.
struct Key {
    float key, length;
    bool stretch;
};

// The keys may come in any order but must differ, since the store refuses a second keyframe at the
// same key and the expectation here would fail.
CKeyFrameStore* StoreOf(const std::vector<Key>& keys)
{
    CKeyFrameStore* store = new CKeyFrameStore();
    for (const Key& k : keys) EXPECT_TRUE(Keyframe_Add(store, k.key, k.length, k.stretch, false, nullptr));
    return store;
}

// Lists the keys in the store's own order, so that a comparison also checks the sorting.
std::vector<float> KeysOf(const CKeyFrameStore* store)
{
    std::vector<float> out;
    for (int32_t i = 0; i < store->count; ++i) out.push_back(store->keyframes[i]->key);
    return out;
}

// The keys the head met, in the order the pairs report them.
std::vector<float> Met(const CKeyFrameStore* store, const int32_t first[2], const int32_t last[2])
{
    std::vector<float> out;
    for (int p = 0; p < 2; ++p) {
        // A negative start marks a pair that is not used.
        if (first[p] < 0) continue;
        // A pair whose start is above its end was crossed backwards. Both ends belong to the pair,
        // so {2, 0} reads as 2, 1, 0 and {2, 2} as a single key.
        const int32_t step = first[p] > last[p] ? -1 : 1;
        for (int32_t i = first[p];; i += step) {
            out.push_back(store->keyframes[i]->key);
            if (i == last[p]) break;
        }
    }
    return out;
}

TEST_F(KeyframeStoreTest, AddKeepsKeysSortedAndRefusesDuplicates)
{
    CKeyFrameStore* store = StoreOf({{10, 1, false}, {5, 1, false}, {7, 1, false}});
    EXPECT_EQ(KeysOf(store), (std::vector<float>{5, 7, 10}));
    // Three adds leave room for a fourth, so the space grows ahead of the count.
    EXPECT_EQ(store->capacity, 4);
    KeyframeChannelMap* channels = new KeyframeChannelMap(1);
    // Taken before the refused add, to show that the refusal does not even count as a
    // modification.
    const int32_t stamp = store->modifiedStamp;
    EXPECT_FALSE(Keyframe_Add(store, 7, 3, true, false, channels));
    EXPECT_EQ(KeysOf(store), (std::vector<float>{5, 7, 10}));
    EXPECT_EQ(store->keyframes[1]->length, 1);
    EXPECT_EQ(store->modifiedStamp, stamp);
    // A refused keyframe does not take over the channel map, so it is still the caller's to
    // delete.
    delete channels;
    EXPECT_EQ(store->keyframes[0]->kind, OBJECT_KIND_KEYFRAME);
    EXPECT_STREQ(store->keyframes[0]->className, "SequenceKeyframe");
}

// One step of the head from previous to head, with the keys it must report in the order crossed.
// The modes used are 0 for playing once, 1 for looping and 2 for ping-pong; 3 stands for an
// unknown mode and finds nothing.
struct RangeCase {
    const char* name;
    std::vector<Key> keys;
    int32_t mode;
    float stepReciprocal, length, previous, head, direction;
    bool boundary;
    std::vector<float> met;
};

TEST_F(KeyframeStoreTest, RangesReportWhatTheHeadCrossedOnce)
{
    // A forward span counts its low end but not its high one, and a backward span the reverse. A
    // head going 0, 1, 2 therefore meets the key at 1 in the second step only, and a head going
    // back meets it in its own second step.
    const std::vector<Key> zeroAt1 = {{1, 0, false}};
    // Looping from 8 to 2 splits into 8..10 and 0..2. The first part gives 8 and 9, the second 0
    // and 1, and the key at 10 is added only with the boundary flag. Going backward from 2 to 8
    // gives 1, then 10 and 9, without the 0 or the 8.
    const std::vector<Key> loopKeys = {{0, 0, false}, {1, 0, false}, {5, 0, false}, {8, 0, false},
                                       {9, 0, false}, {10, 0, false}};
    // The bounce runs from 9.5 up to 10 and back to 9.5, so 9.7 is met once each way, but 10,
    // where the head turns, only once.
    const std::vector<Key> pingKeys = {{9, 0, false}, {9.7f, 0, false}, {10, 0, false}};
    const RangeCase cases[] = {
        {"forward 0-1 leaves the zero-length key", zeroAt1, 0, 1, 10, 0, 1, 1, false, {}},
        {"forward 1-2 meets it", zeroAt1, 0, 1, 10, 1, 2, 1, false, {1}},
        {"backward 2-1 leaves it", zeroAt1, 0, 1, 10, 2, 1, -1, false, {}},
        {"backward 1-0 meets it", zeroAt1, 0, 1, 10, 1, 0, -1, false, {1}},
        {"stopping at the end without the boundary flag", {{10, 0, false}}, 0, 1, 10, 9, 10, 1, false, {}},
        {"stopping at the end with it", {{10, 0, false}}, 0, 1, 10, 9, 10, 1, true, {10}},
        {"backward to the start with it", {{0, 0, false}}, 0, 1, 10, 1, 0, -1, true, {0}},
        {"a long key under the whole span", {{0, 20, false}}, 0, 1, 30, 4, 5, 1, false, {0}},
        {"a stretch key before the span", {{0, 1, true}, {20, 1, false}}, 0, 1, 30, 4, 5, 1, false, {}},
        {"after the last key", {{0, 1, false}}, 0, 1, 10, 4, 5, 1, false, {}},
        {"loop 8 to 2", loopKeys, 1, 1, 10, 8, 2, 1, false, {8, 9, 0, 1}},
        {"loop 8 to 2 with the boundary", loopKeys, 1, 1, 10, 8, 2, 1, true, {8, 9, 10, 0, 1}},
        {"loop backward 2 to 8", loopKeys, 1, 1, 10, 2, 8, -1, false, {1, 10, 9}},
        {"ping-pong bounce at the end", pingKeys, 2, 1, 10, 9.5f, 9.5f, -1, false, {9.7f, 10, 9.7f}},
        {"ping-pong plain step", pingKeys, 2, 1, 10, 8, 9.5f, 1, false, {9}},
        {"unknown mode", zeroAt1, 3, 1, 10, 0, 2, 1, false, {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyFrameStore* store = StoreOf(c.keys);
        // Filled with an index that does not mean unused, so the search itself has to write the
        // negative mark into pairs it does not need.
        int32_t first[2] = {7, 7}, last[2] = {7, 7};
        const bool found = KeyframeStore_FindInRange(store, c.mode, c.stepReciprocal, c.length, c.previous, c.head,
                                                     c.direction, first, last, c.boundary, false);
        EXPECT_EQ(found, !c.met.empty());
        EXPECT_EQ(Met(store, first, last), c.met);
    }
}

TEST_F(KeyframeStoreTest, FindAtAndSpansFollowStretch)
{
    CKeyFrameStore* plain = StoreOf({{0, 5, false}, {10, 5, false}});
    CKeyFrameStore* stretched = StoreOf({{0, 5, true}, {10, 5, false}});
    struct Case {
        CKeyFrameStore* store;
        float position;
        int32_t index;
    };
    // The plain keyframes cover 0..5 and 10..15 without their ends, so 7 falls in the gap and 15
    // is past the last. In the stretched store the first runs on to 10, so 7 still belongs to it.
    const Case cases[] = {{plain, 0, 0},      {plain, 4.9f, 0},      {plain, 7, -1},   {plain, 10, 1},
                          {plain, -1, -1},    {plain, 15, -1},       {stretched, 7, 0}, {stretched, 10, 1},
                          {stretched, 4.9f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(KeyframeStore_FindAt(c.store, c.position, 100), c.index);
    }
    // A head resting on the end of the sequence keeps the last key that ends there.
    EXPECT_EQ(KeyframeStore_FindAt(plain, 15, 15), 1);
    EXPECT_EQ(KeyframeStore_FindAt(new CKeyFrameStore(), 0, 10), -1);

    CKeyFrameStore* spans = StoreOf({{2, 1, true}, {6, 2, false}, {9, 4, true}});
    // A stretched span stops one frame short of the next key: 6 - 2 - 1 = 3. The last one stops
    // short of the sequence's end in the same way: 20 - 9 - 1 = 10. A plain keyframe gives its own
    // length, and an index outside the store gives 0.
    EXPECT_EQ(Keyframe_GetSpan(spans, 0, 20), 3);
    EXPECT_EQ(Keyframe_GetSpan(spans, 1, 20), 2);
    EXPECT_EQ(Keyframe_GetSpan(spans, 2, 20), 10);
    EXPECT_EQ(Keyframe_GetSpan(spans, -1, 20), 0);
    EXPECT_EQ(Keyframe_GetSpan(spans, 3, 20), 0);
}

// The boundary rules stated plainly: a keyframe belongs to the span from..to walked in the
// given direction when it starts inside it, or when it is the last to start at or before the
// span's low end and has not ended there.
void Reference(const std::vector<Key>& keys, float from, float to, float direction, bool boundary, float length,
               std::vector<float>* out)
{
    // The span may be given in either order, while the keys must already be sorted, since the test
    // below looks only at the next key.
    const float lo = std::min(from, to), hi = std::max(from, to);
    // Matters for a keyframe that ends exactly on the low end: a forward walk still meets it
    // there, a backward one does not, unless the flag is set and the low end is the start of the
    // sequence.
    const bool loCounts = direction > 0 || (boundary && lo == 0);
    const bool hiCounts = direction <= 0 || (boundary && hi == length);
    std::vector<float> run;
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& k = keys[i];
        const float end = k.key + k.length;
        const bool startsBeforeHi = k.key < hi || (k.key == hi && hiCounts);
        // Only the nearest keyframe at or before the low end can still be running into the span.
        // Earlier ones are passed over, however long they are.
        const bool lastAtOrBeforeLo = k.key <= lo && (i + 1 == keys.size() || keys[i + 1].key > lo);
        const bool reachesLo = end > lo || (end == lo && loCounts);
        // For a zero-length key at 1, the span 0..1 forward fails the first condition, while 1..2
        // meets it as the nearest key that ends on the low end.
        if (startsBeforeHi && (k.key > lo || (lastAtOrBeforeLo && reachesLo))) run.push_back(k.key);
    }
    if (from > to) std::reverse(run.begin(), run.end());
    // Appended, not assigned, so that the two parts of a wrap or bounce join in the order they
    // were walked.
    out->insert(out->end(), run.begin(), run.end());
}

TEST_F(KeyframeStoreTest, RandomRangesMatchTheBoundaryRules)
{
    std::mt19937 random(70);
    const float length = 20;
    // Half steps are exact in a float and often put keys, ends and heads on the same spot, which
    // is where the boundary rules matter.
    auto frame = [&](int steps) { return float(std::uniform_int_distribution<int>(0, steps)(random)) * 0.5f; };
    for (int round = 0; round < 400; ++round) {
        std::vector<Key> keys;
        for (int i = 0, n = std::uniform_int_distribution<int>(0, 8)(random); i < n; ++i) {
            const Key k{frame(40), frame(6), false};
            bool taken = false;
            for (const Key& other : keys) taken = taken || other.key == k.key;
            // Duplicates are dropped here because StoreOf expects each add to succeed. The store
            // may also end up empty.
            if (!taken) keys.push_back(k);
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
        CKeyFrameStore* store = StoreOf(keys);
        // Mode changes every round, direction every 3 and boundary every 6, so 12 rounds cover
        // their combinations. The wrapped flag is set for one block of 12 in five.
        const int32_t mode = round % 3;
        const float previous = frame(40), head = frame(40);
        const float direction = (round / 3) % 2 ? 1.0f : -1.0f;
        const bool boundary = (round / 6) % 2 != 0;
        const bool wrapped = (round / 12) % 5 == 0;
        SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode << " " << previous << " -> " << head
                                        << " d " << direction << " b " << boundary << " w " << wrapped);
        std::vector<float> expected;
        const float t = 0.99f;
        if (mode == 0) {
            Reference(keys, previous, head, direction, boundary, length, &expected);
        } else if (mode == 1) {
            // A head that has not moved the way it is playing must have gone round the end.
            const bool straight = direction > 0 ? previous <= head : head <= previous;
            const float end = direction > 0 ? length : 0;
            if (!wrapped && straight) {
                Reference(keys, previous, head, direction, boundary, length, &expected);
            } else {
                // With the flag set, a head already standing at the end has met the keys there, so
                // the first part is left out to avoid reporting them again.
                if (!(boundary && previous == end)) Reference(keys, previous, end, direction, boundary, length, &expected);
                // length - end is the opposite end: 0 when playing forward and 20 when playing
                // backward.
                Reference(keys, length - end, head, direction, boundary, length, &expected);
            }
        } else {
            // The direction is the one after a turn, so a head that moved against it has bounced.
            // A move shorter than 0.99 counts as a bounce as well, which for half steps means 0 or
            // 0.5.
            const float moved = direction > 0 ? head - previous : previous - head;
            const float end = direction > 0 ? 0 : length;
            if (!wrapped && moved >= 0 && moved >= t) {
                Reference(keys, previous, head, direction, false, -1, &expected);
            } else {
                const bool skip = direction > 0 ? boundary && previous <= 0 : boundary && length <= previous;
                // The leg before the turn is walked against the current direction, hence the
                // minus. The flag is held back here, leaving the key at the turn to the second
                // leg.
                if (!skip) Reference(keys, previous, end, -direction, false, -1, &expected);
                Reference(keys, end, head, direction, boundary, length, &expected);
            }
        }
        int32_t first[2], last[2];
        const bool found = KeyframeStore_FindInRange(store, mode, 1, length, previous, head, direction, first, last,
                                                     boundary, wrapped);
        EXPECT_EQ(Met(store, first, last), expected);
        EXPECT_EQ(found, !expected.empty());
    }
}
// Where no keyframe outlasts the next key, the one keyframe covering a position is the answer;
// where they overlap, any answer must at least cover the position.
TEST_F(KeyframeStoreTest, RandomFindAtAnswersTheKeyframeUnderTheHead)
{
    std::mt19937 random(71);
    auto frame = [&](int steps) { return float(std::uniform_int_distribution<int>(0, steps)(random)) * 0.5f; };
    for (int round = 0; round < 300; ++round) {
        std::vector<Key> keys;
        for (int i = 0, n = std::uniform_int_distribution<int>(1, 12)(random); i < n; ++i) {
            // Odd rounds use lengths up to 2 and even ones up to 12, so both mostly separate and
            // heavily overlapping stores appear. About a quarter of the keyframes are stretched.
            const Key k{frame(60), frame(round % 2 ? 4 : 24), std::uniform_int_distribution<int>(0, 3)(random) == 0};
            bool taken = false;
            for (const Key& other : keys) taken = taken || other.key == k.key;
            if (!taken) keys.push_back(k);
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
        CKeyFrameStore* store = StoreOf(keys);
        auto covers = [&](size_t i, float at) {
            // The last stretched keyframe has no next key to stop it, so it gets an end beyond
            // every position asked.
            const float end = !keys[i].stretch ? keys[i].key + keys[i].length
                              : i + 1 < keys.size() ? keys[i + 1].key
                                                    : 1e30f;
            return keys[i].key <= at && at < end;
        };
        bool disjoint = true;
        // A stretched keyframe ends at the next key by definition and cannot overlap it.
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            disjoint = disjoint && (keys[i].stretch || keys[i].key + keys[i].length <= keys[i + 1].key);
        for (float at = -1; at <= 45; at += 0.25f) {
            SCOPED_TRACE(testing::Message() << "round " << round << " at " << at);
            int32_t only = -1;
            // In a store without overlaps at most one keyframe covers the position, so the last
            // match is the only one; -1 stays for a gap.
            for (size_t i = 0; i < keys.size(); ++i)
                if (covers(i, at)) only = int32_t(i);
            // The length of 1000 is far beyond the positions asked, so the special rule for a head
            // resting on the end does not come into play.
            const int32_t found = KeyframeStore_FindAt(store, at, 1000);
            if (found >= 0) {
                EXPECT_TRUE(covers(size_t(found), at));
            }
            if (disjoint) {
                EXPECT_EQ(found, only);
            }
        }
    }
}

// Searches start from the previous answer: whatever was asked before (playback either way,
// jumps, a wrap, keys retimed or dropped in between), a store answers as a new one does.
TEST_F(KeyframeStoreTest, AnswersDoNotDependOnEarlierLookups)
{
    // The mix holds a zero-length key at 4, gaps, a stretched keyframe in the middle and another
    // at the end.
    std::vector<Key> keys = {{1, 2, false}, {3, 1, false}, {4, 0, false}, {6, 2, true},
                             {9, 1, false}, {10, 3, false}, {15, 2, true}};
    const float length = 17;
    std::vector<float> forward, backward, wrapping;
    for (float at = -1; at <= 18; at += 0.5f) forward.push_back(at);
    backward.assign(forward.rbegin(), forward.rend());
    // Steps of 1.5 that fall back past the end: 16.5 is followed by 18 - 17 = 1.
    for (int i = 0; i < 40; ++i) wrapping.push_back(std::fmod(float(i) * 1.5f, length));
    const struct {
        const char* name;
        std::vector<float> heads;
    } walks[] = {
        {"forward", forward},
        {"backward", backward},
        {"jumps", {12, 1, 16.5f, 3.5f, 3.5f, 0, 15, 9.25f, -2, 30, 4, 3}},
        {"wrapping", wrapping},
    };
    // This store is kept through every walk and edit below, while each head also gets a new one
    // that has never been searched.
    CKeyFrameStore* store = StoreOf(keys);
    auto walk = [&](const char* name, const std::vector<float>& heads) {
        // The first step of each walk goes from a position to itself, so spans without any length
        // are asked for too.
        float previous = heads[0];
        for (float head : heads) {
            SCOPED_TRACE(testing::Message() << name << " " << previous << " -> " << head);
            CKeyFrameStore* fresh = StoreOf(keys);
            EXPECT_EQ(KeyframeStore_FindAt(store, head, length), KeyframeStore_FindAt(fresh, head, length));
            int32_t first[2], last[2], freshFirst[2], freshLast[2];
            const float direction = head >= previous ? 1.0f : -1.0f;
            KeyframeStore_FindInRange(store, 1, 1, length, previous, head, direction, first, last, false, false);
            KeyframeStore_FindInRange(fresh, 1, 1, length, previous, head, direction, freshFirst, freshLast, false,
                                      false);
            // The keys are compared rather than the raw indices, since unused entries need not
            // agree.
            EXPECT_EQ(Met(store, first, last), Met(fresh, freshFirst, freshLast));
            previous = head;
        }
    };
    for (const auto& w : walks) walk(w.name, w.heads);

    // Retimed: the key at 10 moves to 2.5 and the store sorts again before the next lookup.
    store->keyframes[5]->key = 2.5f;
    // The key was written directly, which leaves the store out of order. The mark is what tells
    // the next lookup to sort again.
    store->keyframes[5]->MarkModified();
    // The plain list gets the same edit, so that the new stores are built from what the old one
    // should now hold.
    keys[5].key = 2.5f;
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
    walk("retimed", backward);

    // Fewer keys than the last answer's index.
    walk("to the end", {16, 16.5f});
    // The store was sorted again during the last walks, so indices 0 and 2 are the keys 1 and 3,
    // the same two kept in the plain list below.
    const Value two = seqprop_test::Objects({store->keyframes[0], store->keyframes[2]});
    KeyframeStore_Replace(store, two.v.pArray);
    keys = {keys[0], keys[2]};
    walk("shrunk", backward);
}
}  // namespace
