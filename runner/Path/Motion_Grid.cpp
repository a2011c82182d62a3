// Grids of blocked and free cells and the breadth-first search over them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Graphics/Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Path/Motion.h"
#include "runner/Path/Path.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_InstanceCollision.h"
#include "runner/Support/DS_GCProxy.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_Tables.h"

namespace {

// Holds the grids in a table whose index is the id callers use, and finds shortest routes across
// them. Callers first mark cells as blocked, one by one, by rectangle or from an instance's
// bounding box. A search then writes step counts into the free cells of the same array, walks back
// from the goal along falling counts, hands the route to a path and sets the counts back to 0. All
// grids share one search queue, so only one search may run at a time. The free functions turn an
// id into a grid, and a missing grid makes them do nothing or return a failure value.
std::vector<std::unique_ptr<CGrid>> s_grids;

// The search queue all grids share: a ring of cell indices whose capacity doubles when a push
// would fill it, so one slot always stays unused.
class SearchQueue {
public:
    // Leaves the ring allocated for the next search; only the positions and the count start again.
    void Clear() { m_head = m_tail = m_count = 0; }
    bool Empty() const { return m_count == 0; }
    void Push(int32_t value)
    {
        // The capacity starts at a power of two and only doubles, which Mask needs: with 4096
        // slots the mask is 4095, and position 4095 + 1 wraps to 0.
        if (m_ring.empty()) m_ring.resize(4096);
        // Must come before the write: were the ring filled up, the tail would meet the head.
        if (((m_tail + 1) & Mask()) == m_head) Grow();
        m_ring[m_tail] = value;
        m_tail = (m_tail + 1) & Mask();
        ++m_count;
    }
    int32_t Pop()
    {
        // Does not check for an empty queue, so callers test Empty first.
        const int32_t value = m_ring[m_head];
        m_head = (m_head + 1) & Mask();
        --m_count;
        return value;
    }

private:
    size_t Mask() const { return m_ring.size() - 1; }
    void Grow()
    {
        std::vector<int32_t> grown(m_ring.size() * 2);
        // Unrolls the ring so that the oldest entry lands at 0. With the head at 3 of 4 slots, the
        // entries from slots 3, 0 and 1 go to 0, 1 and 2.
        for (size_t i = 0; i < m_count; ++i) grown[i] = m_ring[(m_head + i) & Mask()];
        m_ring = std::move(grown);
        m_head = 0;
        m_tail = m_count;
    }

    std::vector<int32_t> m_ring;
    size_t m_head = 0, m_tail = 0, m_count = 0;
};
SearchQueue s_queue;

// Integer division truncating towards zero, as the cell arithmetic wants; in 64 bits, so that
// coordinates far from the grid do not overflow on the way.
int32_t CellOf(int64_t offset, int32_t size)
{
    // With a size of 16, offsets from -15 to 15 all give cell 0 and -16 gives -1. The size must
    // not be 0, which Grid_Create ensures.
    const int64_t cell = offset / size;
    return int32_t(std::clamp<int64_t>(cell, INT32_MIN, INT32_MAX));
}
// Where column or row n starts, which may lie beyond 32 bits for a large grid.
float Edge(int32_t origin, int32_t n, int32_t size) { return float(int64_t(origin) + int64_t(n) * size); }

}  // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
    : left(left), top(top), cellWidth(cellWidth), cellHeight(cellHeight), columns(columns), rows(rows),
      cells(size_t(columns) * size_t(rows), 0)
{
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    // The corners may come in any order, and both end cells are included: x from 0 to 32 with a
    // left of 0 and 32-wide cells covers columns 0 and 1. The clamps keep the loops inside the
    // array; with no columns h1 is -1 and nothing is written.
    const int32_t h0 = std::max(0, CellOf(int64_t(std::min(x1, x2)) - left, cellWidth));
    const int32_t h1 = std::min(CellOf(int64_t(std::max(x1, x2)) - left, cellWidth), columns - 1);
    const int32_t v0 = std::max(0, CellOf(int64_t(std::min(y1, y2)) - top, cellHeight));
    const int32_t v1 = std::min(CellOf(int64_t(std::max(y1, y2)) - top, cellHeight), rows - 1);
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v) cells[size_t(h) * size_t(rows) + size_t(v)] = value;
}

void CGrid::AddInstance(CInstance* instance, bool precise)
{
    // The box below is read straight from the instance, so a stale one has to be worked out again
    // first.
    if (instance->instanceFlags & INSTANCE_BBOX_DIRTY) instance->Compute_BoundingBox(true);
    const float cw = float(cellWidth), ch = float(cellHeight);
    const int32_t h0 = std::max(0, int32_t(std::trunc((float(instance->bboxLeft) - float(left)) / cw)));
    const int32_t h1 = std::min(int32_t(std::trunc((float(instance->bboxRight) - float(left)) / cw)), columns - 1);
    const int32_t v0 = std::max(0, int32_t(std::trunc((float(instance->bboxTop) - float(top)) / ch)));
    const int32_t v1 = std::min(int32_t(std::trunc((float(instance->bboxBottom) - float(top)) / ch)), rows - 1);
    // Only a sprite's own precise mask asks for the per-cell test; a mask index of its own never does.
    bool preciseMask = false;
    if (precise && instance->maskIndex < 0)
        if (const CSprite* sprite = Sprite_Get(instance->spriteIndex)) preciseMask = sprite->precise;
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v) {
            // Without a precise mask, every cell the bounding box touches is blocked. With one, a
            // cell that is already blocked skips the costlier collision test.
            int32_t& cell = cells[size_t(h) * size_t(rows) + size_t(v)];
            if (!preciseMask) {
                cell = -1;
            } else if (cell != -1) {
                const float x1 = Edge(left, h, cellWidth), y1 = Edge(top, v, cellHeight);
                // The far edge is one short of the next cell's start, so that neighbouring cells
                // do not share a border: a 32-wide cell at 0 is tested from 0 to 31.
                const float x2 = Edge(left, h + 1, cellWidth) - 1, y2 = Edge(top, v + 1, cellHeight) - 1;
                if (Instance_CollideRectangle(instance, x1, y1, x2, y2, true)) cell = -1;
            }
        }
}

bool CGrid::Inside(int32_t x, int32_t y) const
{
    // The right and bottom edges are outside: 10 columns of 32 from 0 take x up to 319, not 320.
    // The sums run in 64 bits because the far edge may not fit in 32.
    return x >= left && int64_t(x) < int64_t(left) + int64_t(columns) * cellWidth && y >= top &&
           int64_t(y) < int64_t(top) + int64_t(rows) * cellHeight;
}

int32_t CGrid::CellAt(int32_t x, int32_t y) const
{
    // Only meant for a point that passed Inside; the index is not checked here.
    return CellOf(int64_t(x) - left, cellWidth) * rows + CellOf(int64_t(y) - top, cellHeight);
}

// Spreads out from the start one step at a time, so a cell's label is its step count plus 1 and
// the goal is first reached by the fewest steps. A failed search leaves the path as it was.
bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal)
{
    if (!path) return false;
    // A search that found its goal stops with cells still queued, which would otherwise leak into
    // this one.
    s_queue.Clear();
    if (!Inside(xs, ys) || !Inside(xg, yg)) return false;
    const int32_t start = CellAt(xs, ys), goal = CellAt(xg, yg);
    // These refusals come before any label is written, so there is nothing to clean up yet.
    if (cells[size_t(start)] == -1 || cells[size_t(goal)] == -1) return false;
    // Labels start at 1, because 0 means free and not yet reached.
    cells[size_t(start)] = 1;
    s_queue.Push(start);
    bool found = false;
    while (!s_queue.Empty()) {
        const int32_t index = s_queue.Pop();
        if (index == goal) {
            found = true;
            break;
        }
        const int32_t h = index / rows, v = index % rows;
        // One more than this cell's own label: the start is 1, its neighbours 2, theirs 3.
        const int32_t label = cells[size_t(index)] + 1;
        const auto freeAt = [this](int32_t ch, int32_t cv) {
            return ch >= 0 && ch < columns && cv >= 0 && cv < rows && cells[size_t(ch * rows + cv)] == 0;
        };
        // Every test reads the cells as they were before this cell labels any of them.
        const bool l = freeAt(h - 1, v), r = freeAt(h + 1, v), u = freeAt(h, v - 1), d = freeAt(h, v + 1);
        // Column and row are checked separately in freeAt, since the index of a row past the end
        // would land in the next column.
        const bool ld = freeAt(h - 1, v + 1), lu = freeAt(h - 1, v - 1);
        const bool rd = freeAt(h + 1, v + 1), ru = freeAt(h + 1, v - 1);
        const auto visit = [&](bool free, int32_t ch, int32_t cv) {
            if (!free) return;
            // Labelling at the moment of queueing, not when popped, keeps a cell from being queued
            // twice.
            cells[size_t(ch * rows + cv)] = label;
            s_queue.Push(ch * rows + cv);
        };
        visit(l, h - 1, v);
        visit(r, h + 1, v);
        visit(u, h, v - 1);
        visit(d, h, v + 1);
        if (allowDiagonal) {
            // A diagonal step also needs both cells beside it to be free and not yet labelled, so
            // one blocked side cell rules it out.
            visit(ld && d && l, h - 1, v + 1);
            visit(lu && u && l, h - 1, v - 1);
            visit(rd && d && r, h + 1, v + 1);
            visit(ru && u && r, h + 1, v - 1);
        }
    }
    // Has to run before the labels are cleared, as it follows them back.
    if (found) BuildPath(path, start, goal, xs, ys, xg, yg, allowDiagonal);
    // Runs whether or not the goal was found. A label left behind would no longer read as free in
    // the next search.
    for (int32_t& cell : cells)
        if (cell > 0) cell = 0;
    return found;
}

void CGrid::BuildPath(CPath* path, int32_t start, int32_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                      bool allowDiagonal)
{
    // Walked from the goal back to the start, then reversed.
    std::vector<PathPoint> points{{float(xg), float(yg), 100.0f}};
    // When start and goal share a cell the loop does not run, and the path is just the two given
    // points.
    int32_t at = goal;
    while (at != start) {
        // The parent is a neighbour whose label is one lower. The straight steps come first in the
        // table, so they win over a diagonal with the same label.
        const int32_t h = at / rows, v = at % rows, want = cells[size_t(at)] - 1;
        static constexpr int kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        int32_t next = -1;
        for (int k = 0; k < (allowDiagonal ? 8 : 4) && next < 0; ++k) {
            const int32_t nh = h + kSteps[k][0], nv = v + kSteps[k][1];
            if (nh >= 0 && nh < columns && nv >= 0 && nv < rows && cells[size_t(nh * rows + nv)] == want)
                next = nh * rows + nv;
        }
        if (next < 0) break;  // a labelled cell always has a parent; kept from looping regardless
        at = next;
        // In between, the path goes through cell centres, with the half size rounded down: a
        // 15-wide cell adds 7. The goal's and the start's cells give the exact points asked for
        // instead.
        if (at != start)
            points.push_back({Edge(left, at / rows, cellWidth) + float(cellWidth / 2),
                              Edge(top, at % rows, cellHeight) + float(cellHeight / 2), 100.0f});
    }
    points.push_back({float(xs), float(ys), 100.0f});
    std::reverse(points.begin(), points.end());
    // Emptying the path first makes the recomputes in SetKind and SetClosed cheap; the real one
    // happens once, in SetPoints.
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->SetPoints(points);
}

int32_t Grid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
{
    // The limit on the product lets a cell index h x rows + v fit in 32 bits, which the search
    // relies on.
    if (cellWidth < 1 || cellHeight < 1 || columns < 0 || rows < 0 ||
        int64_t(columns) * int64_t(rows) > std::numeric_limits<int32_t>::max())
        return -1;
    auto grid = std::make_unique<CGrid>(left, top, columns, rows, cellWidth, cellHeight);
    // The first empty slot is used again, so the id of a destroyed grid can later name a new one.
    for (size_t i = 0; i < s_grids.size(); ++i)
        if (!s_grids[i]) {
            s_grids[i] = std::move(grid);
            return int32_t(i);
        }
    s_grids.push_back(std::move(grid));
    return int32_t(s_grids.size() - 1);
}

CGrid* Grid_Get(int32_t id)
{
    return id >= 0 && size_t(id) < s_grids.size() ? s_grids[size_t(id)].get() : nullptr;
}

void Grid_Destroy(int32_t id)
{
    // Empties the slot but keeps it in the table, so the other ids stay valid.
    if (Grid_Get(id)) s_grids[size_t(id)].reset();
}

namespace {
void SetCell(int32_t id, int32_t h, int32_t v, int32_t value)
{
    CGrid* g = Grid_Get(id);
    if (g && h >= 0 && h < g->columns && v >= 0 && v < g->rows) g->cells[size_t(h) * size_t(g->rows) + size_t(v)] = value;
}
}  // namespace

void Grid_AddCell(int32_t id, int32_t h, int32_t v) { SetCell(id, h, v, -1); }
void Grid_ClearCell(int32_t id, int32_t h, int32_t v) { SetCell(id, h, v, 0); }

void Grid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* g = Grid_Get(id)) g->SetRectangle(x1, y1, x2, y2, -1);
}

void Grid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* g = Grid_Get(id)) g->SetRectangle(x1, y1, x2, y2, 0);
}

void Grid_AddInstance(int32_t id, CInstance* instance, bool precise)
{
    if (CGrid* g = Grid_Get(id); g && instance) g->AddInstance(instance, precise);
}

void Grid_ClearAll(int32_t id)
{
    if (CGrid* g = Grid_Get(id)) std::fill(g->cells.begin(), g->cells.end(), 0);
}

int32_t Grid_GetCell(int32_t id, int32_t h, int32_t v)
{
    const CGrid* g = Grid_Get(id);
    // A missing grid or a cell outside it reads as -1, the same as a blocked cell.
    if (!g || h < 0 || h >= g->columns || v < 0 || v >= g->rows) return -1;
    return g->cells[size_t(h) * size_t(g->rows) + size_t(v)];
}

bool Grid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal)
{
    CGrid* g = Grid_Get(id);
    return g && g->FindPath(path, xs, ys, xg, yg, allowDiagonal);
}

void Grid_Draw(int32_t id)
{
    const CGrid* g = Grid_Get(id);
    if (!g) return;
    for (int32_t h = 0; h < g->columns; ++h)
        for (int32_t v = 0; v < g->rows; ++v) {
            const uint32_t colour = g->cells[size_t(h) * size_t(g->rows) + size_t(v)] == -1 ? 255u : 32768u;
            Draw_RectangleColour(Edge(g->left, h, g->cellWidth), Edge(g->top, v, g->cellHeight),
                                 Edge(g->left, h + 1, g->cellWidth), Edge(g->top, v + 1, g->cellHeight), colour,
                                 colour, colour, colour, false);
        }
}

void Grid_ToDsGrid(int32_t id, int32_t dsGrid)
{
    const CGrid* g = Grid_Get(id);
    int32_t slots = 0;
    CDS_Grid** table = DsGrid_GetTable(&slots);
    CDS_Grid* target = dsGrid >= 0 && dsGrid < slots ? table[dsGrid] : nullptr;
    if (!g || !target) return VM_Error("Invalid source or destination grid");
    if (target->width != g->columns || target->height != g->rows)
        return VM_Error("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    // Pushed only after the checks have passed, and popped under the same condition, so the two
    // stay paired around the writes.
    if (target->proxy) GC_PushWriteTarget(target->proxy);
    for (int32_t h = 0; h < g->columns; ++h)
        for (int32_t v = 0; v < g->rows; ++v) {
            RValue* cell = target->Cell(h, v);
            // Between searches the cells hold no labels, so the target receives plain 0 and -1
            // values.
            RValue_SetReal(cell, g->cells[size_t(h) * size_t(g->rows) + size_t(v)]);
        }
    if (target->proxy) GC_PopWriteTarget();
}

// Swapping with an empty vector releases the table as well as the grids, and ids start from 0
// again.
void Grid_FreeAll() { std::vector<std::unique_ptr<CGrid>>().swap(s_grids); }

int32_t Grid_Count(int32_t* slots)
{
    // The length includes the empty slots of destroyed grids, so it can exceed the result.
    if (slots) *slots = int32_t(s_grids.size());
    return int32_t(std::count_if(s_grids.begin(), s_grids.end(), [](const auto& g) { return g != nullptr; }));
}
