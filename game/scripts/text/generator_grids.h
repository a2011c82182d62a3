#pragma once
// The generator's shared grids as the build steps reach them: straight through the grid table,
// since a layout step reads and writes thousands of cells and regions per build and each would
// otherwise be a built-in call. Cells outside a grid read as 0 and are not written (the grid
// layer logs the write), as the built-ins leave them.
#include <cstdint>

#include "game/ksl/ksl.h"
#include "game/scripts/text/lettering.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_Tables.h"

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
        const RValue* cell = m_grid ? m_grid->Cell(row, column) : nullptr;
        if (!cell) return 0;
        return RValue_GetKind(cell) == KIND_NUMBER ? cell->val : RValue_ToReal(cell);
    }
    void Set(int32_t row, int32_t column, const RValue& value)
    {
        if (!m_grid) return;
        if (RValue* cell = m_grid->Cell(row, column)) {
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
    void Fill(double value)
    {
        const RValue cell = RValue_Real(value);
        if (m_grid) m_grid->Fill(&cell);
    }
    // The largest cell of the region; otherwise when the region holds no cell.
    double Max(int32_t row1, int32_t column1, int32_t row2, int32_t column2, double otherwise) const
    {
        RValue out = RValue_Real(otherwise);
        if (m_grid) m_grid->GetMax(&out, row1, column1, row2, column2);
        const double max = RValue_ToReal(&out);
        RValue_Free(&out);
        return max;
    }
    // The source region set onto (or added onto) this grid with its first cell at (row, column).
    void CopyFrom(const GeneratorGrid& from, int32_t row1, int32_t column1, int32_t row2, int32_t column2,
                  int32_t row, int32_t column)
    {
        if (m_grid && from.m_grid) m_grid->ApplyGridRegion(DS_GRID_SET, from.m_grid, row1, column1, row2, column2, row, column);
    }
    void AddFrom(const GeneratorGrid& from, int32_t row1, int32_t column1, int32_t row2, int32_t column2,
                 int32_t row, int32_t column)
    {
        if (m_grid && from.m_grid) m_grid->ApplyGridRegion(DS_GRID_ADD, from.m_grid, row1, column1, row2, column2, row, column);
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
    void Apply(int32_t op, int32_t row1, int32_t column1, int32_t row2, int32_t column2, double value)
    {
        const RValue cell = RValue_Real(value);
        if (m_grid) m_grid->ApplyToRegion(op, row1, column1, row2, column2, &cell);
    }

    int32_t m_index = -1;
    CDS_Grid* m_grid = nullptr;
};

}  // namespace lettering
