// The instance R-tree against a brute-force list: random insertions, removals and searches,
// removal of entries whose stored box went stale, and edge-touching overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "runner/Platform/RTree.h"

namespace {

using Tree = RTree<intptr_t>;

// Runs the instance R-tree through insertions, removals and searches and compares it with a plain
// list of these entries, where each id is stored with the box it was inserted with. Searches hand
// their hits to a callback, and the ids are then compared as sorted lists because the tree gives
// no useful order. A recursive walk from the root checks the node rules and counts the stored
// entries. Further tests use fixed layouts for stale boxes, touching edges, early stopping and the
// reuse of freed nodes.
struct Entry {
    intptr_t id;
    float min[2], max[2];
};

bool Overlaps(const Entry& e, const float min[2], const float max[2])
{
    // Both axes must overlap, and <= counts shared edges as overlap, which the tree has to match:
    // [0, 10] and [10, 20] meet at 10.
    return e.min[0] <= max[0] && min[0] <= e.max[0] && e.min[1] <= max[1] && min[1] <= e.max[1];
}

bool Collect(intptr_t data, void* context)
{
    static_cast<std::vector<intptr_t>*>(context)->push_back(data);
    // True lets the search go on; false would end it at this entry.
    return true;
}

// Every node except the root holds 2 to 6 entries, every leaf sits at level 0, and each branch
// rectangle covers its child.
int32_t CheckNode(const Tree::Node* node, bool root)
{
    EXPECT_LE(node->count, Tree::kMaxNodes);
    // The root may hold fewer entries than the minimum, since a small or emptied tree has nothing
    // to fill it with.
    if (!root) {
        EXPECT_GE(node->count, Tree::kMinNodes);
    }
    if (node->IsLeaf()) return node->count;
    int32_t entries = 0;
    for (int i = 0; i < node->count; ++i) {
        const Tree::Node* child = node->branch[i].child;
        // Levels fall by exactly one per step down, which puts all leaves at the same depth.
        EXPECT_EQ(child->level, node->level - 1);
        // Comparing with the child's own rectangles one level down is enough, because the
        // recursion repeats the check below.
        for (int k = 0; k < child->count; ++k)
            for (int d = 0; d < 2; ++d) {
                EXPECT_LE(node->branch[i].rect.min[d], child->branch[k].rect.min[d]);
                EXPECT_GE(node->branch[i].rect.max[d], child->branch[k].rect.max[d]);
            }
        entries += CheckNode(child, false);
    }
    return entries;
}

// Of the ten equally likely kinds, 0 to 3 insert, 4 to 6 remove and 7 to 9 search. An empty list
// forces an insertion, so a removal always has something to pick.
TEST(RTreeTest, RandomOperationsAgreeWithBruteForce)
{
    // A fixed seed makes a failing step number repeatable.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(0.0f, 1000.0f);
    std::uniform_real_distribution<float> extent(0.0f, 40.0f);
    std::uniform_int_distribution<int> op(0, 9);
    Tree tree(64);
    std::vector<Entry> oracle;
    intptr_t nextId = 1;
    int searches = 0, removals = 0;
    for (int step = 0; step < 10000; ++step) {
        const int kind = op(rng);
        if (kind < 4 || oracle.empty()) {
            Entry e{nextId++, {coord(rng), coord(rng)}, {0, 0}};
            e.max[0] = e.min[0] + extent(rng);
            e.max[1] = e.min[1] + extent(rng);
            // Whole-pixel boxes make shared edges common.
            if (kind == 0)
                for (float* v : {&e.min[0], &e.min[1], &e.max[0], &e.max[1]}) *v = std::floor(*v);
            tree.Insert(e.min, e.max, e.id);
            oracle.push_back(e);
        } else if (kind < 7) {
            const size_t at = size_t(rng() % oracle.size());
            const Entry e = oracle[at];
            // The box is the one inserted, so the entry must be found without the fallback through
            // the root cover.
            ASSERT_TRUE(tree.Remove(e.min, e.max, e.id, false)) << "step " << step;
            oracle.erase(oracle.begin() + ptrdiff_t(at));
            ++removals;
        } else {
            float min[2] = {coord(rng), coord(rng)};
            // Search boxes are up to 120 wide and high, three times the largest entry, so that
            // many of them hit several entries.
            float max[2] = {min[0] + extent(rng) * 3, min[1] + extent(rng) * 3};
            std::vector<intptr_t> found;
            const int32_t count = tree.Search(min, max, Collect, &found);
            std::vector<intptr_t> expected;
            for (const Entry& e : oracle)
                if (Overlaps(e, min, max)) expected.push_back(e.id);
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(found, expected) << "step " << step;
            ASSERT_EQ(count, int32_t(expected.size()));
            ++searches;
        }
        if (step % 500 == 0) {
            // The walk visits the whole tree and is therefore done every 500 steps. Its count also
            // reveals entries that were lost or stored twice.
            ASSERT_EQ(CheckNode(tree.Root(), true), int32_t(oracle.size())) << "step " << step;
        }
    }
    EXPECT_EQ(CheckNode(tree.Root(), true), int32_t(oracle.size()));
    // About 3000 of each are expected from 10000 steps; the bounds guard against a run that hardly
    // tested anything.
    EXPECT_GT(searches, 2000);
    EXPECT_GT(removals, 2000);
    // A removed entry is gone for good.
    const float all[2][2] = {{-1, -1}, {2000, 2000}};
    std::vector<intptr_t> found;
    tree.Search(all[0], all[1], Collect, &found);
    EXPECT_EQ(found.size(), oracle.size());
}

TEST(RTreeTest, StaleBoxIsRemovedThroughTheRootCover)
{
    Tree tree(16);
    std::vector<Entry> entries;
    for (int i = 0; i < 200; ++i) {
        // A grid of 20 columns and 10 rows, 50 apart, with boxes of 10. Id 57 is entry 56, at
        // column 16 and row 2, so its box starts at (800, 100).
        const float x = float(i % 20) * 50, y = float(i / 20) * 50;
        Entry e{i + 1, {x, y}, {x + 10, y + 10}};
        tree.Insert(e.min, e.max, e.id);
        entries.push_back(e);
    }
    // With several levels a removal has to choose branches on its way down, so a wrong box can
    // really miss the leaf.
    ASSERT_GT(tree.Level(), 1);
    // Entry 57 moved without telling the tree: its stored box is elsewhere.
    const float nowMin[2] = {900, 900}, nowMax[2] = {910, 910};
    // The lowest row ends at y 460, so the box at 900 touches no stored entry. The strict removal
    // fails, and the same call with the last argument true finds the id anyway.
    EXPECT_FALSE(tree.Remove(nowMin, nowMax, 57, false));
    EXPECT_TRUE(tree.Remove(nowMin, nowMax, 57, true));
    // Even the box it was stored with, and the wider search, find nothing once the entry is gone.
    EXPECT_FALSE(tree.Remove(entries[56].min, entries[56].max, 57, true));

    std::vector<intptr_t> found;
    const float allMin[2] = {-1, -1}, allMax[2] = {2000, 2000};
    tree.Search(allMin, allMax, Collect, &found);
    EXPECT_EQ(found.size(), 199u);
    EXPECT_EQ(std::count(found.begin(), found.end(), 57), 0);
    EXPECT_EQ(CheckNode(tree.Root(), true), 199);
}

TEST(RTreeTest, EdgeTouchingRectanglesOverlap)
{
    Tree tree;
    const float min[2] = {10, 10}, max[2] = {20, 20};
    tree.Insert(min, max, 1);
    struct Case {
        const char* name;
        float min[2], max[2];
        int32_t found;
    };
    const Case cases[] = {
        {"left edge", {0, 12}, {10, 15}, 1},
        {"right edge", {20, 12}, {30, 15}, 1},
        {"top edge", {12, 0}, {15, 10}, 1},
        {"bottom edge", {12, 20}, {15, 30}, 1},
        {"corner point", {20, 20}, {20, 20}, 1},
        {"just beside", {20.001f, 12}, {30, 15}, 0},
        {"just above", {12, 0}, {15, 9.999f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a callback the search simply counts its hits.
        EXPECT_EQ(tree.Search(c.min, c.max, nullptr, nullptr), c.found);
    }
}

// All 50 strips lie inside the search box. The callback returns true for the first and second and
// false for the third, which is still counted, so both numbers are 3.
TEST(RTreeTest, SearchStopsWhenTheCallbackSaysSo)
{
    Tree tree;
    for (int i = 0; i < 50; ++i) {
        const float min[2] = {float(i), 0}, max[2] = {float(i) + 1, 1};
        tree.Insert(min, max, i + 1);
    }
    int visits = 0;
    const float min[2] = {0, 0}, max[2] = {100, 1};
    const int32_t found = tree.Search(
        min, max,
        [](intptr_t, void* context) {
            int& n = *static_cast<int*>(context);
            return ++n < 3;
        },
        &visits);
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(found, 3);
}

TEST(RTreeTest, RemovedNodesAreReused)
{
    // Emptying and refilling the tree takes no new pool blocks.
    Tree tree(8);
    size_t blocks = 0;
    // Gives box i the same place in each round, 17 to a row, 7 apart and 5 wide, so a removal can
    // rebuild the box it needs from the index.
    auto box = [](int i, float* min, float* max) {
        min[0] = float(i % 17) * 7;
        min[1] = float(i / 17) * 7;
        max[0] = min[0] + 5;
        max[1] = min[1] + 5;
    };
    const float allMin[2] = {-1, -1}, allMax[2] = {1000, 1000};
    for (int round = 0; round < 20; ++round) {
        float min[2], max[2];
        for (int i = 0; i < 300; ++i) {
            box(i, min, max);
            tree.Insert(min, max, i + 1);
        }
        ASSERT_EQ(tree.Search(allMin, allMax, nullptr, nullptr), 300);
        // Alternate the removal order so that different nodes empty first.
        for (int k = 0; k < 300; ++k) {
            // Even rounds remove from the last entry to the first, odd rounds from the first to
            // the last.
            const int i = round % 2 ? k : 299 - k;
            box(i, min, max);
            ASSERT_TRUE(tree.Remove(min, max, i + 1, true));
        }
        ASSERT_EQ(tree.Search(allMin, allMax, nullptr, nullptr), 0);
        // Taken after two rounds, when both removal orders have run once. The 18 rounds that
        // follow must manage with the blocks present by then.
        if (round == 1) blocks = tree.PoolBlockCount();
    }
    EXPECT_EQ(tree.PoolBlockCount(), blocks);
}

}  // namespace
