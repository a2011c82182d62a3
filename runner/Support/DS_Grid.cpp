/*
 * Stores a grid as one row-major block of values and runs the grid operations over it. Writes make
 * the collector proxy first where a value needs one, then go cell by cell through ApplyToCell or
 * DS_Store, which are handed that proxy. Searches and statistics are small function objects passed
 * to VisitRegion or VisitDisk, which clip to the grid and stop when the visitor answers false.
 * Cells and size must change together, because releasing, indexing and clipping all trust width
 * and height to describe the block.
 */
#include "runner/Support/DS_Grid.h"

#include <cmath>
#include <cstring>

#include "runner/Base/Common.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Common.h"

namespace {
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// Reads a plain number directly and leaves the conversion call to the other kinds.
double AsNumber(const RValue* v) { return v->kind == KIND_NUMBER ? v->val : RValue_ToReal(v); }

// Storage for w x h cells of the number 0; null with a runtime error when the count does not
// fit the cell index.
RValue* NewCells(int32_t w, int32_t h)
{
    // Multiplied in 64 bits so that the test sees the true count: 65536 x 32768 is 2147483648, one
    // more than INT32_MAX, and is refused. Callers pass positive sizes only.
    int64_t n = static_cast<int64_t>(w) * h;
    if (n > INT32_MAX) {
        VM_Error("Grid size %d x %d is too large", w, h);
        return nullptr;
    }
    return static_cast<RValue*>(MEM_ALLOC(static_cast<size_t>(n) * sizeof(RValue)));
}

// The disk's bounding box clipped to 0 .. limit - 1; false when empty (or not a number).
bool DiskRange(double centre, double r, int32_t limit, int32_t* lo, int32_t* hi)
{
    // Rounds outwards, so the box may hold cells beyond the radius, which VisitDisk then tests
    // exactly. With centre 2.5, r 1 and limit 10 the range is 1 to 4, of which only 2 and 3 can be
    // within the radius.
    double a = std::floor(centre - r), b = std::ceil(centre + r);
    if (a < 0) a = 0;
    if (b > limit - 1.0) b = limit - 1.0;
    // Written as a negated comparison so that a NaN bound also ends here. The casts below then see
    // only values from 0 to limit - 1.
    if (!(a <= b)) return false;
    *lo = static_cast<int32_t>(a);
    *hi = static_cast<int32_t>(b);
    return true;
}
}  // namespace

CDS_Grid::CDS_Grid(int32_t w, int32_t h) { SetSize(w, h); }

CDS_Grid::~CDS_Grid()
{
    // The cells are released while the proxy still exists, and the proxy goes last.
    SetSize(0, 0);
    DS_ReleaseProxy(&proxy);
}

// Needs the width and height the block was made with, so it must run before either changes. It
// leaves the size as it was, and callers set the new one.
void CDS_Grid::ReleaseCells()
{
    if (cells) {
        int64_t n = static_cast<int64_t>(width) * height;
        for (int64_t i = 0; i < n; ++i) RValue_Free(&cells[i]);
        MEM_FREE(cells);
        cells = nullptr;
    }
}

void CDS_Grid::SetSize(int32_t w, int32_t h)
{
    ReleaseCells();
    if (w <= 0 || h <= 0) {
        // The size is kept as given, even when negative, so code must test cells rather than the
        // size to know whether there is storage.
        width = w;
        height = h;
        return;
    }
    // No cells and no size while the error is raised.
    width = height = 0;
    cells = NewCells(w, h);
    if (!cells) return;
    width = w;
    height = h;
}

// Unlike SetSize, a size that is too large leaves the old cells and size in place, since nothing
// is released before the new storage is known to be there.
void CDS_Grid::Resize(int32_t w, int32_t h)
{
    if (!cells || w <= 0 || h <= 0) {
        RValue* fresh = nullptr;
        if (w > 0 && h > 0) {
            // Allocated before the old cells are released, so a failure can return with the grid
            // unchanged.
            fresh = NewCells(w, h);
            if (!fresh) return;
        }
        ReleaseCells();
        cells = fresh;
        width = w;
        height = h;
        return;
    }
    // In place: a large block grows by the C heap's remapping, and the kept cells move row by
    // row within it, rather than each step of a growing grid clearing and copying a new block.
    const int64_t n = static_cast<int64_t>(w) * h, old = static_cast<int64_t>(width) * height;
    if (n > INT32_MAX) {
        VM_Error("Grid size %d x %d is too large", w, h);
        return;
    }
    // The block must grow before rows spread out in it, and may shrink only after they have moved
    // together at the end.
    if (n > old) {
        auto* grown = static_cast<RValue*>(MEM_REALLOC_NOCLEAR(cells, static_cast<size_t>(n) * sizeof(RValue)));
        if (!grown) return;
        cells = grown;
    }
    // Cells outside the overlap are released at their old positions, before the moves overwrite
    // them. Going from 3 x 2 to 2 x 2 releases indices 2 and 5, then moves row 1 from 3..4 to
    // 2..3.
    const int32_t ow = Min(width, w), oh = Min(height, h);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = y < oh ? ow : 0; x < width; ++x) RValue_Free(&cells[x + static_cast<int64_t>(y) * width]);
    // Wider rows move from the last, narrower ones from the first, so none overwrites one not yet moved.
    const auto move = [&](int32_t y) {
        // A row's old and new places can overlap, hence memmove. The values move as raw bytes,
        // without a change of ownership; row 0 starts at index 0 in both layouts and needs no
        // move.
        std::memmove(&cells[static_cast<int64_t>(y) * w], &cells[static_cast<int64_t>(y) * width],
                     static_cast<size_t>(ow) * sizeof(RValue));
    };
    if (w > width)
        for (int32_t y = oh - 1; y > 0; --y) move(y);
    else if (w < width)
        for (int32_t y = 1; y < oh; ++y) move(y);
    // Clears the new cells and with them the stale bytes of moved rows, which would otherwise be
    // second owners of the same values. Going from 2 x 2 to 3 x 2 moves row 1 from 2..3 to 3..4,
    // then clears indices 2 and 5.
    for (int32_t y = 0; y < h; ++y) {
        const int32_t from = y < oh ? ow : 0;
        std::memset(static_cast<void*>(&cells[from + static_cast<int64_t>(y) * w]), 0,
                    static_cast<size_t>(w - from) * sizeof(RValue));
    }
    // If shrinking fails, the larger block stays in use; only its first n cells count from then
    // on.
    if (n < old)
        if (auto* shrunk = static_cast<RValue*>(MEM_REALLOC_NOCLEAR(cells, static_cast<size_t>(n) * sizeof(RValue))))
            cells = shrunk;
    width = w;
    height = h;
}

RValue* CDS_Grid::Cell(int32_t x, int32_t y)
{
    if (!cells || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &cells[x + static_cast<int64_t>(y) * width];
}

// Must run before the value is stored, because DS_Store is handed the proxy as it stands at that
// moment.
void CDS_Grid::MakeProxyFor(const RValue* value)
{
    if (DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_GRID, this);
}

// Expects the caller to have made the proxy for the value already. Both operands are read before
// the cell is released, so value may point to the cell itself.
void CDS_Grid::ApplyToCell(int32_t op, RValue* cell, const RValue* value)
{
    uint32_t ck = RValue_GetKind(cell), vk = RValue_GetKind(value);
    switch (op) {
    case DS_GRID_SET: DS_Store(proxy, cell, value); break;
    case DS_GRID_ADD:
        if (cell->kind == KIND_STRING && value->kind == KIND_STRING) {
            // Built at its full length: the cell and the value may be the same string.
            const char* a = RValue_GetStringOrEmpty(cell);
            const char* b = RValue_GetStringOrEmpty(value);
            size_t la = std::strlen(a), lb = std::strlen(b);
            // A joined text whose length would not fit leaves the cell unchanged.
            if (la + lb > static_cast<size_t>(INT32_MAX) - 1) break;
            char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(la + lb + 1));
            std::memcpy(text, a, la);
            // The extra byte is the terminator of b: joining "ab" and "cde" copies 2 and then 4
            // bytes into a block of 6.
            std::memcpy(text + la, b, lb + 1);
            RefCountedString* joined = RefCountedString_Adopt(text, static_cast<int32_t>(la + lb));
            RValue_Free(cell);
            // Clears the whole 64-bit payload first, so no old bits stay beside a narrower
            // pointer.
            cell->v64 = 0;
            cell->pString = joined;
            cell->flags = 0;
            cell->kind = KIND_STRING;
        } else if (ck != KIND_OBJECT && vk != KIND_OBJECT && ck != KIND_STRING && vk != KIND_STRING) {
            double sum = AsNumber(cell) + AsNumber(value);
            RValue_Free(cell);
            *cell = RValue_Real(sum);
        } else {
            // Reached for a string with a non-string, or when a struct is involved: adding "a" to
            // a cell of 5 leaves "a".
            DS_Store(proxy, cell, value);
        }
        break;
    case DS_GRID_MULTIPLY:
        if (ck != KIND_STRING && vk != KIND_STRING) {
            double product = AsNumber(cell) * AsNumber(value);
            RValue_Free(cell);
            *cell = RValue_Real(product);
        }
        break;
    default: break;
    }
}

void CDS_Grid::ApplyAt(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value)
{
    RValue* cell = Cell(x, y);
    if (!cell) {
        g_ReleaseLog->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                             width, height);
        return;
    }
    // Comes after the bounds test, so a write outside the grid makes no proxy.
    MakeProxyFor(value);
    ApplyToCell(op, cell, value);
}

template <class Visit>
void CDS_Grid::VisitRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit&& visit)
{
    if (!cells) return;
    // The corners may come in either order: x1 = 7 and x2 = 3 in a grid of width 5 give columns 3
    // to 4. A region wholly outside gives a start beyond its end, and the loops do not run.
    int32_t xa = Max(0, Min(x1, x2)), xb = Min(width - 1, Max(x1, x2));
    int32_t ya = Max(0, Min(y1, y2)), yb = Min(height - 1, Max(y1, y2));
    for (int32_t x = xa; x <= xb; ++x)
        for (int32_t y = ya; y <= yb; ++y)
            if (!visit(x, y, &cells[x + static_cast<int64_t>(y) * width])) return;
}

template <class Visit>
void CDS_Grid::VisitDisk(double xm, double ym, double r, Visit&& visit)
{
    int32_t xa, xb, ya, yb;
    if (!cells || !DiskRange(xm, r, width, &xa, &xb) || !DiskRange(ym, r, height, &ya, &yb)) return;
    double rr = r * r;
    for (int32_t x = xa; x <= xb; ++x)
        for (int32_t y = ya; y <= yb; ++y) {
            double dx = x - xm, dy = y - ym;
            // Compares squares, which needs no root and keeps cells exactly on the rim. Centre (1,
            // 1) with r 1 visits the centre and its four direct neighbours; a diagonal one has 2 >
            // 1 and is left out.
            if (dx * dx + dy * dy <= rr && !visit(x, y, &cells[x + static_cast<int64_t>(y) * width])) return;
        }
}

void CDS_Grid::ApplyToRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    MakeProxyFor(value);
    VisitRegion(x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
        ApplyToCell(op, cell, value);
        return true;
    });
}

void CDS_Grid::ApplyToDisk(int32_t op, double xm, double ym, double r, const RValue* value)
{
    MakeProxyFor(value);
    VisitDisk(xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        ApplyToCell(op, cell, value);
        return true;
    });
}

void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t x, int32_t y)
{
    // The source's proxy stands for whatever its cells may hold, so this grid gets one as well
    // without each copied value being examined.
    if (source->proxy) DS_MakeProxy(&proxy, DS_KIND_GRID, this);
    if (!cells || !source->cells) return;
    int64_t left = Max(0, Min(x1, x2)), right = Min(source->width - 1, Max(x1, x2));
    int64_t top = Max(0, Min(y1, y2)), bottom = Min(source->height - 1, Max(y1, y2));
    if (left > right || top > bottom) return;
    // Source cell (sx, sy) lands on (sx + ox, sy + oy); only the part landing inside this grid
    // is visited.
    int64_t ox = x - left, oy = y - top;
    // Cuts the source range to what lands inside this grid. Columns 1 to 4 placed at x = -2 give
    // ox = -3, so only columns 3 and 4 remain, landing on 0 and 1.
    int64_t sxa = -ox > left ? -ox : left, sxb = width - 1 - ox < right ? width - 1 - ox : right;
    int64_t sya = -oy > top ? -oy : top, syb = height - 1 - oy < bottom ? height - 1 - oy : bottom;
    if (sxa > sxb || sya > syb) return;
    // Within one grid, cells are read before the moved region overwrites them.
    bool xBack = ox > 0, yBack = oy > 0;
    // Down a column the cells lie a grid width apart: the indices step by it.
    const int64_t sy0 = yBack ? syb : sya, yStep = yBack ? -1 : 1;
    const int64_t fromStep = yStep * source->width, cellStep = yStep * width;
    for (int64_t i = 0; i <= sxb - sxa; ++i) {
        // A move to the right starts with the last column: columns 0 to 4 moved by 2 write 6, 5,
        // 4, 3, 2, each target having been read already if it was a source. When ox is 0, the row
        // direction does the same job within a column.
        int64_t sx = xBack ? sxb - i : sxa + i;
        int64_t fromIndex = sx + sy0 * source->width, cellIndex = (sx + ox) + (sy0 + oy) * width;
        for (int64_t j = 0; j <= syb - sya; ++j, fromIndex += fromStep, cellIndex += cellStep) {
            const RValue* from = &source->cells[fromIndex];
            RValue* cell = &cells[cellIndex];
            // Number over number, the text generator's every glyph row: no release, no barrier.
            if (op == DS_GRID_SET && DS_IsPlain(from) && !RValue_NeedsRelease(cell)) *cell = *from;
            else ApplyToCell(op, cell, from);
        }
    }
}

void CDS_Grid::Fill(const RValue* value)
{
    if (!cells) return;
    MakeProxyFor(value);
    int64_t n = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < n; ++i) DS_Store(proxy, &cells[i], value);
}

void CDS_Grid::Copy(const CDS_Grid* source)
{
    if (source == this) return;
    // This drops the present cells, which is why a copy from the grid itself has to return before
    // it.
    SetSize(source->width, source->height);
    // The proxy has to exist before the loop, which passes it to DS_CopyInto for each cell.
    if (source->proxy) DS_MakeProxy(&proxy, DS_KIND_GRID, this);
    if (!cells) return;
    int64_t n = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < n; ++i) DS_CopyInto(proxy, &cells[i], &source->cells[i]);
}

// The candidate still points into the grid, so it is copied out before anything can change the
// cells. A null warning keeps a mix of kinds silent.
bool CDS_Grid::Extreme(RValue* out, const RValue* candidate, bool mixed, const char* warning)
{
    if (mixed && warning) g_ReleaseLog->Output("%s", warning);
    if (!candidate) return false;
    RValue_Copy(out, candidate);
    return true;
}

namespace {
// Keeps the first visited cell until a later one orders strictly beyond it.
struct ExtremeSearch {
    // Positive searches for the maximum, negative for the minimum. Callers pass the search as a
    // named object, which the visitors take by reference, so best and mixed can be read
    // afterwards.
    int sign;
    const RValue* best = nullptr;
    bool mixed = false;
    bool operator()(int32_t, int32_t, RValue* cell)
    {
        if (!best) {
            best = cell;
            return true;
        }
        // Each cell is compared with the best so far, not with its neighbour, and only while
        // g_DsChecks is on.
        if (g_DsChecks && ((best->kind == KIND_STRING) != (cell->kind == KIND_STRING))) mixed = true;
        int c = RValue_Compare(best, cell, g_DsPrecision, false);
        // A negative c means best orders before the cell, so a maximum search moves on. Equal
        // cells give 0 and leave the earlier one in place.
        if (sign > 0 ? c < 0 : c > 0) best = cell;
        return true;
    }
};

struct EqualSearch {
    const RValue* value;
    int32_t x = -1, y = -1;
    bool operator()(int32_t cx, int32_t cy, RValue* cell)
    {
        if (!DS_Equal(cell, value)) return true;
        x = cx;
        y = cy;
        // Answering false stops the visit at the first match; x and y stay -1 when there is none.
        return false;
    }
};

// Cells of other kinds count neither in the sum nor in n, so the values 2, "a" and 4 give a mean
// of 3.
struct NumberMean {
    double sum = 0;
    int64_t n = 0;
    bool operator()(int32_t, int32_t, RValue* cell)
    {
        if (cell->kind == KIND_NUMBER) {
            sum += cell->val;
            ++n;
        }
        return true;
    }
    double Mean() const { return n ? sum / static_cast<double>(n) : 0.0; }
};
}  // namespace

bool CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ExtremeSearch s{1};
    VisitRegion(x1, y1, x2, y2, s);
    return Extreme(out, s.best, s.mixed,
                   "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

bool CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ExtremeSearch s{-1};
    VisitRegion(x1, y1, x2, y2, s);
    return Extreme(out, s.best, s.mixed,
                   "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n");
}

bool CDS_Grid::GetDiskMax(RValue* out, double xm, double ym, double r)
{
    ExtremeSearch s{1};
    VisitDisk(xm, ym, r, s);
    return Extreme(out, s.best, s.mixed, nullptr);
}

bool CDS_Grid::GetDiskMin(RValue* out, double xm, double ym, double r)
{
    ExtremeSearch s{-1};
    VisitDisk(xm, ym, r, s);
    return Extreme(out, s.best, s.mixed,
                   "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
}

double CDS_Grid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    NumberMean m;
    VisitRegion(x1, y1, x2, y2, m);
    return m.Mean();
}

double CDS_Grid::GetDiskMean(double xm, double ym, double r)
{
    NumberMean m;
    VisitDisk(xm, ym, r, m);
    return m.Mean();
}

double CDS_Grid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    double sum = 0;
    VisitRegion(x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
        // Converts through the argument getter, so cells that are not plain numbers take part too,
        // unlike in NumberMean.
        sum += Arg_GetReal(cell, 0);
        return true;
    });
    return sum;
}

// Uses the sum that NumberMean gathers, so only cells of kind KIND_NUMBER are added.
double CDS_Grid::GetDiskSum(double xm, double ym, double r)
{
    NumberMean m;
    VisitDisk(xm, ym, r, m);
    return m.sum;
}

double CDS_Grid::ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    EqualSearch s{value};
    VisitRegion(x1, y1, x2, y2, s);
    // A found column is never negative, so x alone tells whether there was a match.
    return s.x >= 0 ? 1.0 : 0.0;
}

double CDS_Grid::ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    EqualSearch s{value};
    VisitRegion(x1, y1, x2, y2, s);
    return s.x;
}

double CDS_Grid::ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    EqualSearch s{value};
    VisitRegion(x1, y1, x2, y2, s);
    return s.y;
}

double CDS_Grid::DiskValueExists(double xm, double ym, double r, const RValue* value)
{
    EqualSearch s{value};
    VisitDisk(xm, ym, r, s);
    return s.x >= 0 ? 1.0 : 0.0;
}

double CDS_Grid::DiskValueX(double xm, double ym, double r, const RValue* value)
{
    EqualSearch s{value};
    VisitDisk(xm, ym, r, s);
    return s.x;
}

double CDS_Grid::DiskValueY(double xm, double ym, double r, const RValue* value)
{
    EqualSearch s{value};
    VisitDisk(xm, ym, r, s);
    return s.y;
}

void CDS_Grid::SortByColumn(int32_t column, int direction)
{
    if (!cells || column < 0 || column >= width || height < 2) return;
    DsScratch<int32_t> order(height);
    // Sorts row numbers instead of rows, stepping a whole width from one key to the next. Keys 30,
    // 10, 20 in ascending order give 1, 2, 0, so the new row 0 is the old row 1.
    DS_SortPositions(order.p, height, &cells[column], width, direction);
    int64_t n = static_cast<int64_t>(width) * height;
    DsScratch<RValue> moved(n);
    // Rows are taken from a full copy, since writing them in place would overwrite rows still to
    // be read. Each old row is used once, so the raw bytes move without any change to references.
    std::memcpy(moved.p, cells, static_cast<size_t>(n) * sizeof(RValue));
    size_t rowBytes = static_cast<size_t>(width) * sizeof(RValue);
    for (int32_t j = 0; j < height; ++j)
        std::memcpy(&cells[static_cast<int64_t>(j) * width], &moved.p[static_cast<int64_t>(order.p[j]) * width],
                    rowBytes);
}

void CDS_Grid::Shuffle()
{
    if (!cells) return;
    // Makes eight random swaps per cell, 128 for a 4 x 4 grid, counted in 64 bits because eight
    // times a large cell count exceeds 32. The indices rely on Random_Int staying below its
    // argument.
    for (int64_t step = 0, steps = int64_t{8} * width * height; step < steps; ++step) {
        int32_t xa = Random_Int(width), xb = Random_Int(width);
        int32_t ya = Random_Int(height), yb = Random_Int(height);
        if (xa == xb && ya == yb) continue;
        RValue& a = cells[xa + static_cast<int64_t>(ya) * width];
        RValue& b = cells[xb + static_cast<int64_t>(yb) * width];
        // The values trade places whole, so no string or object gains or loses an owner.
        RValue t = a;
        a = b;
        b = t;
    }
}
