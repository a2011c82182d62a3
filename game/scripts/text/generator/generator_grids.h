#pragma once
// The generator's shared grids as the build steps reach them: straight through the grid table,
// since a layout step reads and writes thousands of cells and regions per build and each would
// otherwise be a built-in call. Cells outside a grid read as 0 and are not written (the grid
// layer logs the write), as the built-ins leave them.
#include <algorithm>
#include <cstdint>

#include "game/ksl/Grids.h"
#include "game/ksl/ksl.h"
#include "game/scripts/text/lettering.h"

namespace lettering {

// No generator grid grows past this many rows, whatever the text asks for.
inline constexpr int32_t kMaxRows = 1048576;
inline constexpr char kRowsDropped[] = "Warning! Text too long, rows past 1048576 dropped";

// The grid behind an index; null for a free slot.
inline CDS_Grid* GridOf(int32_t index)
{
    int32_t slots = 0;
    CDS_Grid** table = DsGrid_GetTable(&slots);
    return index >= 0 && index < slots ? table[index] : nullptr;
}

// Numbers compared as the runtime compares them, within its epsilon.
inline int Compare(double a, double b) { return RValue_CompareReals(a, b, Math_Epsilon); }
inline bool Above(double a, double b) { return Compare(a, b) > 0; }
inline bool Below(double a, double b) { return Compare(a, b) < 0; }
inline bool Same(double a, double b) { return Compare(a, b) == 0; }

// One of the library's global grids, looked up once per step. Rows are the grid's x, columns
// its y; region bounds are inclusive.
class GeneratorGrid {
public:
    GeneratorGrid(ksl::Frame& c, const ksl::Var& name)
        : m_index(ksl::Value(c.global()[name]).i32()), m_grid(GridOf(m_index))
    {
    }

    int32_t Rows() const { return m_grid ? m_grid->width : 0; }

    double Get(int32_t row, int32_t column) const
    {
        const RValue* cell = CellAt(row, column);
        if (!cell) return 0;
        return RValue_GetKind(cell) == KIND_NUMBER ? cell->val : RValue_ToReal(cell);
    }
    // The cell as it stands (a texture, a struct), undefined outside the grid.
    ksl::Value Cell(int32_t row, int32_t column) const
    {
        const RValue* cell = CellAt(row, column);
        return cell ? ksl::Value::Copy(*cell) : ksl::Value();
    }
    void Set(int32_t row, int32_t column, const RValue& value)
    {
        if (!m_grid) return;
        if (RValue* cell = CellAt(row, column)) {
            RValue_Free(cell);
            *cell = value;
        } else {
            m_grid->ApplyAt(m_index, DS_GRID_SET, row, column, &value);
        }
    }
    void Set(int32_t row, int32_t column, double value) { Set(row, column, RValue_Real(value)); }

    void Add(int32_t row1, int32_t column1, int32_t row2, int32_t column2, double value)
    {
        Apply(DS_GRID_ADD, row1, column1, row2, column2, value);
    }
    void Multiply(int32_t row1, int32_t column1, int32_t row2, int32_t column2, double value)
    {
        Apply(DS_GRID_MULTIPLY, row1, column1, row2, column2, value);
    }
    void SetRegion(int32_t row1, int32_t column1, int32_t row2, int32_t column2, double value)
    {
        const RValue number = RValue_Real(value);
        ForCells(row1, column1, row2, column2, [&](RValue& cell) {
            if (RValue_NeedsRelease(&cell))
                m_grid->ApplyToCell(DS_GRID_SET, &cell, &number);
            else
                cell = number;
        });
    }
    void Fill(double value)
    {
        if (m_grid) SetRegion(0, 0, m_grid->width - 1, m_grid->height - 1, value);
    }
    // The largest cell of the region, the first of equals as the data structures compare them;
    // otherwise when the region holds no cell.
    double Max(int32_t row1, int32_t column1, int32_t row2, int32_t column2, double otherwise)
    {
        bool any = false, plain = true;
        double max = otherwise;
        ForCells(row1, column1, row2, column2, [&](RValue& cell) {
            if (RValue_GetKind(&cell) != KIND_NUMBER) {
                plain = false;
            } else if (!any || RValue_CompareReals(max, cell.val, g_DsPrecision) < 0) {
                max = cell.val;
            }
            any = true;
        });
        if (plain) return max;
        RValue out = RValue_Real(otherwise);
        m_grid->GetMax(&out, row1, column1, row2, column2);
        max = RValue_ToReal(&out);
        RValue_Free(&out);
        return max;
    }
    // The source region set onto (or added onto) this grid with its first cell at (row, column).
    void CopyFrom(const GeneratorGrid& from, int32_t row1, int32_t column1, int32_t row2, int32_t column2,
                  int32_t row, int32_t column)
    {
        ApplyGrid(DS_GRID_SET, from, row1, column1, row2, column2, row, column);
    }
    void AddFrom(const GeneratorGrid& from, int32_t row1, int32_t column1, int32_t row2, int32_t column2,
                 int32_t row, int32_t column)
    {
        ApplyGrid(DS_GRID_ADD, from, row1, column1, row2, column2, row, column);
    }

    // Doubles the grid, keeping its columns, until it has the rows; false (traced once per
    // capped flag) when that would pass the cap.
    bool Reserve(ksl::Frame& c, int64_t rows, bool& capped)
    {
        if (!m_grid || rows <= m_grid->width) return true;
        if (rows > kMaxRows) {
            if (!capped) __lettering_trace(c, kRowsDropped);
            capped = true;
            return false;
        }
        int64_t grown = m_grid->width > 0 ? m_grid->width : 1;
        while (grown < rows) grown *= 2;
        ksl::ds_grid_resize(c, m_index, grown < kMaxRows ? grown : kMaxRows, m_grid->height);
        return true;
    }

private:
    // The grid's own cell lookup, inline: null outside the grid.
    RValue* CellAt(int32_t row, int32_t column) const
    {
        if (!m_grid || !m_grid->cells || row < 0 || column < 0 || row >= m_grid->width || column >= m_grid->height)
            return nullptr;
        return &m_grid->cells[row + int64_t(column) * m_grid->width];
    }
    // The grid layer's answers, with plain numbers worked on in place: a layout step touches
    // tens of thousands of cells per build, and the general cell routine costs several times more.
    void Apply(int32_t op, int32_t row1, int32_t column1, int32_t row2, int32_t column2, double value)
    {
        const RValue number = RValue_Real(value);
        ForCells(row1, column1, row2, column2, [&](RValue& cell) {
            if (RValue_GetKind(&cell) != KIND_NUMBER)
                m_grid->ApplyToCell(op, &cell, &number);
            else if (op == DS_GRID_ADD)
                cell.val += value;
            else
                cell.val *= value;
        });
    }
    void ApplyGrid(int32_t op, const GeneratorGrid& from, int32_t row1, int32_t column1, int32_t row2, int32_t column2,
                   int32_t row, int32_t column)
    {
        if (!m_grid || !from.m_grid) return;
        const CDS_Grid& source = *from.m_grid;
        if (&source == m_grid || source.proxy || !source.cells || !m_grid->cells) {
            m_grid->ApplyGridRegion(op, &source, row1, column1, row2, column2, row, column);
            return;
        }
        // The source region clipped to both grids; source cell (r, k) lands on (r + dr, k + dk).
        const int64_t top = std::max<int64_t>(0, std::min(row1, row2));
        const int64_t left = std::max<int64_t>(0, std::min(column1, column2));
        const int64_t dr = row - top, dk = column - left;
        const int64_t ra = std::max(top, -dr);
        const int64_t rb = std::min<int64_t>({std::max(row1, row2), source.width - 1, m_grid->width - 1 - dr});
        const int64_t ka = std::max(left, -dk);
        const int64_t kb = std::min<int64_t>({std::max(column1, column2), source.height - 1, m_grid->height - 1 - dk});
        for (int64_t k = ka; k <= kb; ++k) {
            const RValue* in = source.cells + k * source.width;
            RValue* out = m_grid->cells + (k + dk) * m_grid->width + dr;
            for (int64_t r = ra; r <= rb; ++r) {
                const RValue& value = in[r];
                RValue& cell = out[r];
                if (op == DS_GRID_SET && !RValue_NeedsRelease(&value) && !RValue_NeedsRelease(&cell))
                    cell = value;
                else if (op == DS_GRID_ADD && RValue_GetKind(&value) == KIND_NUMBER && RValue_GetKind(&cell) == KIND_NUMBER)
                    cell.val += value.val;
                else
                    m_grid->ApplyToCell(op, &cell, &value);
            }
        }
    }
    template <class Visit>
    void ForCells(int32_t row1, int32_t column1, int32_t row2, int32_t column2, Visit&& visit)
    {
        if (!m_grid || !m_grid->cells) return;
        const int32_t ra = std::max(0, std::min(row1, row2)), rb = std::min(m_grid->width - 1, std::max(row1, row2));
        const int32_t ka = std::max(0, std::min(column1, column2));
        const int32_t kb = std::min(m_grid->height - 1, std::max(column1, column2));
        for (int64_t k = ka; k <= kb; ++k) {
            RValue* line = m_grid->cells + k * m_grid->width;
            for (int32_t r = ra; r <= rb; ++r) visit(line[r]);
        }
    }

    int32_t m_index = -1;
    CDS_Grid* m_grid = nullptr;
};

}  // namespace lettering
