#pragma once
// The two-dimensional array behind the ds_grid built-ins and the grid accessors of compiled
// scripts. Regions visit x in the outer loop and y in the inner loop, both ascending, clipped
// to the grid; that order decides every tie.
#include <cstdint>

#include "runner/Code/RValue.h"

class DS_GCProxy;

enum DsGridOp : int32_t {
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Drops every cell; then w x h cells of the number 0, or none when either is 0 or less. A
    // size of more than 2^31 - 1 cells raises "Grid size %d x %d is too large" and leaves no
    // cells.
    void SetSize(int32_t w, int32_t h);
    // Keeps the overlap of the old and new sizes; new cells are 0.
    void Resize(int32_t w, int32_t h);
    // Set stores a copy. Add joins two strings, sums two values that are neither strings nor
    // structs (as numbers) and otherwise replaces the cell by the value. Multiply leaves the
    // cell alone when either side is a string, else stores the product.
    void ApplyToCell(int32_t op, RValue* cell, const RValue* value);
    // Outside the grid: "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n" on
    // the console (gridIndex names the grid) and nothing else.
    void ApplyAt(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    void ApplyToRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    // Cells whose distance from the centre is at most r.
    void ApplyToDisk(int32_t op, double xm, double ym, double r, const RValue* value);
    // Applies the clipped source rectangle with its top-left corner at (x, y); a region of a
    // grid moved within itself reads every source cell before it is overwritten.
    void ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t x, int32_t y);
    void Fill(const RValue* value);
    // Copying a grid into itself changes nothing.
    void Copy(const CDS_Grid* source);

    // Max and min write a copy of the first visited extreme into out and answer true; false,
    // with out untouched, when no cell is visited.
    bool GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Of the number cells only; 0 when there is none.
    double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Every cell read as a numeric built-in argument (its type error passes through).
    double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool GetDiskMax(RValue* out, double xm, double ym, double r);
    bool GetDiskMin(RValue* out, double xm, double ym, double r);
    double GetDiskMean(double xm, double ym, double r);
    double GetDiskSum(double xm, double ym, double r);
    // The first visited equal cell decides: 1 or 0; its x or -1; its y or -1.
    double ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    double ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    double ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    double DiskValueExists(double xm, double ym, double r, const RValue* value);
    double DiskValueX(double xm, double ym, double r, const RValue* value);
    double DiskValueY(double xm, double ym, double r, const RValue* value);
    // Whole rows move; stable. direction +1 ascending, -1 descending.
    void SortByColumn(int32_t column, int direction);
    void Shuffle();

    // Null when the cell is outside the grid.
    RValue* Cell(int32_t x, int32_t y);

    // Row-major: cell (x, y) is cells[x + y * width]. Null when width or height is 0 or less.
    RValue* cells = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    DS_GCProxy* proxy = nullptr;

private:
    template <class Visit>
    void VisitRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit&& visit);
    template <class Visit>
    void VisitDisk(double xm, double ym, double r, Visit&& visit);
    // Logs the mixed-kind warning when asked, then copies the candidate out.
    static bool Extreme(RValue* out, const RValue* candidate, bool mixed, const char* warning);
    void MakeProxyFor(const RValue* value);
    void ReleaseCells();
};
