/*
 * Finds stored data by rectangle. Insert walks down to a leaf, and a full node there splits in
 * two, which can carry on upwards until the root is replaced by a taller one. Remove works the
 * other way: nodes left too thin are taken out and their branches go back through the same
 * insertion at their own level, so all leaves stay at one depth. Nodes come from and return to one
 * free list, while their memory stays with the tree until it is destroyed.
 */
#pragma once
// A two-dimensional R-tree (quadratic split, 6 to 2 entries per node, area as the measure)
// over float rectangles. Nodes come from pooled blocks and are recycled through a free list,
// so steady-state insertions allocate nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

template <class DATA>
class RTree {
public:
    static constexpr int kMaxNodes = 6;
    // Between calls every node but the root holds at least this many: SplitNode gives it to both
    // halves, and removal dissolves a node that drops below.
    static constexpr int kMinNodes = 2;

    struct Rect {
        float min[2];
        float max[2];
    };
    struct Node;
    // A branch of an internal node leads to a child, one of a leaf holds the data.
    struct Branch {
        Rect rect;
        // Nothing here tells which member is live; the level of the node holding the branch does,
        // so check IsLeaf before reading either.
        union {
            Node* child;
            DATA data;
        };
    };
    static_assert(std::is_trivially_copyable_v<DATA>, "tree data is copied bitwise");
    struct Node {
        int32_t count;
        int32_t level;  // 0 for a leaf, -1 while just taken from the pool
        Branch branch[kMaxNodes];
        bool IsLeaf() const { return level == 0; }
    };

    // Answers false to stop the search.
    using Callback = bool (*)(DATA data, void* context);

    // A count of zero or less becomes 1024, because AllocNode needs at least one node in a new
    // block. The tree starts as a single empty leaf, so m_root is never null.
    explicit RTree(int32_t poolBlockNodes = 1024) : m_blockNodes(poolBlockNodes > 0 ? poolBlockNodes : 1024)
    {
        m_root = AllocNode();
        m_root->level = 0;
    }
    ~RTree()
    {
        for (Node* block : m_blocks) delete[] block;
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const float min[2], const float max[2], DATA data)
    {
        Branch branch;
        branch.rect = MakeRect(min, max);
        branch.data = data;
        InsertRect(branch, &m_root, 0);
    }

    // True when the entry was found and removed. With retry, an entry missed under the given
    // rectangle (its stored box is stale) is looked for again under the root's cover.
    bool Remove(const float min[2], const float max[2], DATA data, bool retry)
    {
        // An exact box lies inside every rectangle on its entry's path, which prunes far more
        // than overlap does; any other entry it could miss is found by the wider walks below.
        const Rect rect = MakeRect(min, max);
        if (!RemoveRect(rect, data, true)) return true;
        if (!retry) return !RemoveRect(rect, data, false);
        if (m_root->count == 0) return false;
        // No branch lies outside the root's cover, so this pass walks the whole tree until the
        // data turns up.
        return !RemoveRect(NodeCover(m_root), data, false);
    }

    // Visits every entry whose rectangle overlaps (edges touching count); answers the number
    // of entries visited.
    int32_t Search(const float min[2], const float max[2], Callback callback, void* context) const
    {
        int32_t found = 0;
        const Rect rect = MakeRect(min, max);
        SearchNode(m_root, rect, found, callback, context);
        return found;
    }

    const Node* Root() const { return m_root; }
    int32_t Level() const { return m_root->level; }
    size_t PoolBlockCount() const { return m_blocks.size(); }

private:
    static Rect MakeRect(const float min[2], const float max[2])
    {
        Rect r;
        for (int d = 0; d < 2; ++d) {
            r.min[d] = min[d];
            r.max[d] = max[d];
        }
        return r;
    }
    // Branch-free: search paths are unpredictable, so mispredictions would dominate.
    static bool Overlap(const Rect& a, const Rect& b)
    {
        return (int(a.min[0] <= b.max[0]) & int(b.min[0] <= a.max[0]) & int(a.min[1] <= b.max[1]) &
                int(b.min[1] <= a.max[1])) != 0;
    }
    static bool Contains(const Rect& outer, const Rect& inner)
    {
        return (int(outer.min[0] <= inner.min[0]) & int(inner.max[0] <= outer.max[0]) &
                int(outer.min[1] <= inner.min[1]) & int(inner.max[1] <= outer.max[1])) != 0;
    }
    static Rect Combine(const Rect& a, const Rect& b)
    {
        Rect r;
        for (int d = 0; d < 2; ++d) {
            r.min[d] = std::min(a.min[d], b.min[d]);
            r.max[d] = std::max(a.max[d], b.max[d]);
        }
        return r;
    }
    static double Area(const Rect& r)
    {
        return (double(r.max[0]) - r.min[0]) * (double(r.max[1]) - r.min[1]);
    }
    static Rect NodeCover(const Node* node)
    {
        // Needs a node that is not empty: the first rectangle is read before the count is looked
        // at.
        Rect r = node->branch[0].rect;
        for (int i = 1; i < node->count; ++i) r = Combine(r, node->branch[i].rect);
        return r;
    }

    Node* AllocNode()
    {
        if (!m_free) {
            Node* block = new Node[size_t(m_blockNodes)];
            m_blocks.push_back(block);
            // Chained from the last node to the first, so a block is handed out in address order:
            // with 4 nodes, block[0] goes first and block[3] last.
            for (int32_t i = m_blockNodes - 1; i >= 0; --i) {
                block[i].branch[0].child = m_free;
                m_free = &block[i];
            }
        }
        Node* node = m_free;
        m_free = node->branch[0].child;
        node->count = 0;
        node->level = -1;
        return node;
    }
    void FreeNode(Node* node)
    {
        node->branch[0].child = m_free;
        m_free = node;
    }

    // True when the node was split; *newNode then holds the second half.
    bool AddBranch(const Branch& branch, Node* node, Node** newNode)
    {
        if (node->count < kMaxNodes) {
            node->branch[node->count++] = branch;
            return false;
        }
        SplitNode(node, branch, newNode);
        return true;
    }

    // Takes the branch whose area grows least, and the smaller one on a tie. A box inside both a
    // 10 by 10 and a 2 by 2 rectangle grows neither, so the areas 100 and 4 decide and the 2 by 2
    // wins.
    int PickBranch(const Rect& rect, const Node* node) const
    {
        int best = 0;
        double bestIncrease = 0, bestArea = 0;
        for (int i = 0; i < node->count; ++i) {
            const double area = Area(node->branch[i].rect);
            const double increase = Area(Combine(rect, node->branch[i].rect)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    bool InsertRectRec(const Branch& branch, Node* node, Node** newNode, int level)
    {
        // Levels count up from 0 at the leaves, so the descent stops at the level asked for: 0 for
        // data, higher when RemoveRect puts back branches that lead to children.
        if (node->level > level) {
            const int index = PickBranch(branch.rect, node);
            Node* otherNode = nullptr;
            if (!InsertRectRec(branch, node->branch[index].child, &otherNode, level)) {
                node->branch[index].rect = Combine(branch.rect, node->branch[index].rect);
                return false;
            }
            // The split moved entries out of the child, so its rectangle may have shrunk and is
            // worked out anew.
            node->branch[index].rect = NodeCover(node->branch[index].child);
            Branch added;
            added.child = otherNode;
            added.rect = NodeCover(otherNode);
            return AddBranch(added, node, newNode);
        }
        return AddBranch(branch, node, newNode);
    }

    void InsertRect(const Branch& branch, Node** root, int level)
    {
        Node* newNode = nullptr;
        if (!InsertRectRec(branch, *root, &newNode, level)) return;
        // The old root was split, so both halves go under a new root one level up. This is the one
        // place where the tree grows taller.
        Node* newRoot = AllocNode();
        newRoot->level = (*root)->level + 1;
        Branch b;
        b.rect = NodeCover(*root);
        b.child = *root;
        AddBranch(b, newRoot, nullptr);
        b.rect = NodeCover(newNode);
        b.child = newNode;
        AddBranch(b, newRoot, nullptr);
        *root = newRoot;
    }

    // Deals the six branches and the extra one into two groups. The pair that would waste most
    // area together seeds them, then the rest join one at a time.
    void SplitNode(Node* node, const Branch& extra, Node** newNode)
    {
        constexpr int kTotal = kMaxNodes + 1;
        Branch buffer[kTotal];
        for (int i = 0; i < kMaxNodes; ++i) buffer[i] = node->branch[i];
        buffer[kMaxNodes] = extra;
        Rect cover = buffer[0].rect;
        for (int i = 1; i < kTotal; ++i) cover = Combine(cover, buffer[i].rect);

        int group[kTotal];
        for (int& g : group) g = -1;
        int counts[2] = {0, 0};
        Rect covers[2];
        double areas[2] = {0, 0};
        auto classify = [&](int i, int g) {
            group[i] = g;
            covers[g] = counts[g] == 0 ? buffer[i].rect : Combine(buffer[i].rect, covers[g]);
            areas[g] = Area(covers[g]);
            counts[g] += 1;
        };

        double areaOf[kTotal];
        for (int i = 0; i < kTotal; ++i) areaOf[i] = Area(buffer[i].rect);
        // Waste can be negative: two equal boxes of area 4 give 4 - 4 - 4 = -4. No pair goes below
        // minus the cover's area, so the start is set under that.
        double worst = -Area(cover) - 1;
        int seed0 = 0, seed1 = 1;
        for (int a = 0; a < kTotal - 1; ++a)
            for (int b = a + 1; b < kTotal; ++b) {
                const double waste = Area(Combine(buffer[a].rect, buffer[b].rect)) - areaOf[a] - areaOf[b];
                if (waste > worst) {
                    worst = waste;
                    seed0 = a;
                    seed1 = b;
                }
            }
        classify(seed0, 0);
        classify(seed1, 1);

        // Stops once a group has 5 of the 7, since the other then needs all that is left to reach
        // kMinNodes.
        while (counts[0] + counts[1] < kTotal && counts[0] < kTotal - kMinNodes && counts[1] < kTotal - kMinNodes) {
            double biggestDiff = -1;
            int chosen = -1, chosenGroup = 0;
            for (int i = 0; i < kTotal; ++i) {
                if (group[i] != -1) continue;
                const double growth0 = Area(Combine(buffer[i].rect, covers[0])) - areas[0];
                const double growth1 = Area(Combine(buffer[i].rect, covers[1])) - areas[1];
                const int g = growth0 < growth1 ? 0 : growth1 < growth0 ? 1 : counts[1] < counts[0] ? 1 : 0;
                const double diff = growth0 > growth1 ? growth0 - growth1 : growth1 - growth0;
                // The entry with the strongest preference goes first: growths of 2 and 9 differ by
                // 7 and beat 3 and 4, which differ by 1.
                if (diff > biggestDiff) {
                    biggestDiff = diff;
                    chosen = i;
                    chosenGroup = g;
                }
            }
            classify(chosen, chosenGroup);
        }
        if (counts[0] + counts[1] < kTotal) {
            // With 5 against 1, the one entry left goes to the smaller group and makes it 2.
            const int rest = counts[0] >= kTotal - kMinNodes ? 1 : 0;
            for (int i = 0; i < kTotal; ++i)
                if (group[i] == -1) classify(i, rest);
        }

        const int level = node->level;
        node->count = 0;
        *newNode = AllocNode();
        (*newNode)->level = level;
        for (int i = 0; i < kTotal; ++i) {
            Node* target = group[i] == 0 ? node : *newNode;
            target->branch[target->count++] = buffer[i];
        }
    }

    // The leaf's last entry takes the removed one's place.
    static void DisconnectBranch(Node* node, int index)
    {
        node->branch[index] = node->branch[node->count - 1];
        node->count -= 1;
    }

    // False when found and removed; emptied children go onto the reinsert list.
    bool RemoveRectRec(const Rect& rect, DATA data, Node* node, bool containing, std::vector<Node*>& reinsert)
    {
        if (!node->IsLeaf()) {
            for (int i = 0; i < node->count; ++i) {
                const Rect& branch = node->branch[i].rect;
                if (!(containing ? Contains(branch, rect) : Overlap(rect, branch))) continue;
                Node* child = node->branch[i].child;
                if (RemoveRectRec(rect, data, child, containing, reinsert)) continue;
                if (child->count >= kMinNodes) {
                    node->branch[i].rect = NodeCover(child);
                } else {
                    // The child leaves the tree with its remaining entries, which RemoveRect puts
                    // back once the walk is over.
                    reinsert.push_back(child);
                    DisconnectBranch(node, i);
                }
                // Returning at once matters, because DisconnectBranch may have put another branch
                // at i.
                return false;
            }
            return true;
        }
        // Only the data is compared, not the rectangle, so when the same data was inserted twice,
        // one call removes just the first one met.
        for (int i = 0; i < node->count; ++i)
            if (node->branch[i].data == data) {
                DisconnectBranch(node, i);
                return false;
            }
        return true;
    }

    // False when found and removed.
    bool RemoveRect(const Rect& rect, DATA data, bool containing)
    {
        m_reinsert.clear();
        if (RemoveRectRec(rect, data, m_root, containing, m_reinsert)) return true;
        for (size_t n = 0; n < m_reinsert.size(); ++n) {
            Node* node = m_reinsert[n];
            // Each branch goes back at the level it came from, so data returns to a leaf and a
            // subtree keeps its depth. The node is freed only afterwards, or an insertion could be
            // handed the node still being read.
            for (int i = 0; i < node->count; ++i) InsertRect(node->branch[i], &m_root, node->level);
            FreeNode(node);
        }
        m_reinsert.clear();
        // An inner root with a single branch only adds a step to each walk, so its child becomes
        // the root.
        if (m_root->count == 1 && !m_root->IsLeaf()) {
            Node* child = m_root->branch[0].child;
            FreeNode(m_root);
            m_root = child;
        }
        return false;
    }

    // Answers false once a callback has stopped the search, which ends the loops of all callers
    // above. The walk reads nodes in place, so a callback must not insert into or remove from this
    // tree.
    static bool SearchNode(const Node* node, const Rect& rect, int32_t& found, Callback callback, void* context)
    {
        if (!node->IsLeaf()) {
            for (int i = 0; i < node->count; ++i)
                if (Overlap(rect, node->branch[i].rect) &&
                    !SearchNode(node->branch[i].child, rect, found, callback, context))
                    return false;
            return true;
        }
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect)) continue;
            found += 1;
            if (callback && !callback(node->branch[i].data, context)) return false;
        }
        return true;
    }

    Node* m_root = nullptr;
    Node* m_free = nullptr;
    std::vector<Node*> m_blocks;
    // Scratch list for RemoveRect, a member so that its capacity is kept between removals.
    std::vector<Node*> m_reinsert;
    int32_t m_blockNodes;
};
