// The ds_grid built-ins. Regions, disks, statistics and searches clip to the grid and never
// report coordinates; single cells are checked (see DS_Direct.h for the accessors).
#include "runner/Function/Function_DsInternal.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Grid.h"

namespace {
CDS_Grid* GridArg(RValue* args, int i) { return Ds_Arg(g_DsGrids, args, i); }

void ApplyAt(RValue* args, int32_t op)
{
    const int32_t index = Arg_GetInt32(args, 0);
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->ApplyAt(index, op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

void ApplyToRegion(RValue* args, int32_t op)
{
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->ApplyToRegion(op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                            Arg_GetInt32(args, 4), &args[5]);
}

void ApplyToDisk(RValue* args, int32_t op)
{
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->ApplyToDisk(op, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

void ApplyGridRegion(RValue* args, int32_t op)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    CDS_Grid* source = GridArg(args, 1);
    if (!source) return;
    grid->ApplyGridRegion(op, source, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                          Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

// The region x1, y1, x2, y2 of arguments 1 to 4.
struct Region {
    int32_t x1, y1, x2, y2;
    explicit Region(RValue* args)
        : x1(Arg_GetInt32(args, 1)), y1(Arg_GetInt32(args, 2)), x2(Arg_GetInt32(args, 3)), y2(Arg_GetInt32(args, 4))
    {
    }
};

// The disk xm, ym, r of arguments 1 to 3.
struct Disk {
    double xm, ym, r;
    explicit Disk(RValue* args) : xm(Arg_GetReal(args, 1)), ym(Arg_GetReal(args, 2)), r(Arg_GetReal(args, 3)) {}
};
}  // namespace

DS_BUILTIN(F_DsGridCreate)
{
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    Ds_SetReal(result, DsGrid_Create(width, height));
}

DS_BUILTIN(F_DsGridDestroy)
{
    const int32_t index = Arg_GetInt32(args, 0);
    CDS_Grid* grid = g_DsGrids.Get(index);
    if (!grid) {
        Ds_RaiseBadIndex();
        return;
    }
    g_DsGrids.slots[index] = nullptr;
    delete grid;
}

DS_BUILTIN(F_DsGridCopy)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    if (CDS_Grid* source = GridArg(args, 1)) grid->Copy(source);
}

DS_BUILTIN(F_DsGridResize)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Resize(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

DS_BUILTIN(F_DsGridWidth)
{
    Ds_SetReal(result, 0);
    if (CDS_Grid* grid = GridArg(args, 0)) Ds_SetReal(result, grid->width);
}

DS_BUILTIN(F_DsGridHeight)
{
    Ds_SetReal(result, 0);
    if (CDS_Grid* grid = GridArg(args, 0)) Ds_SetReal(result, grid->height);
}

DS_BUILTIN(F_DsGridClear)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Fill(&args[1]);
}

DS_BUILTIN(F_DsGridSet)
{
    DsGrid_SetChecked(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

DS_BUILTIN(F_DsGridSetUnchecked)
{
    DsGrid_SetUnchecked(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

DS_BUILTIN(F_DsGridSetPre)
{
    if (DsGrid_SetChecked(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]))
        Ds_SetCopy(result, &args[3]);
}

DS_BUILTIN(F_DsGridSetPost)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    // The old value is read first: the cell may be the last holder of what it keeps.
    RValue old = RValue_Undefined();
    DsGrid_GetUnchecked(&old, index, x, y);
    if (DsGrid_SetChecked(index, x, y, &args[3])) {
        RValue_Free(result);
        *result = old;
    } else {
        RValue_Free(&old);
    }
}

DS_BUILTIN(F_DsGridAdd)
{
    ApplyAt(args, DS_GRID_ADD);
}

DS_BUILTIN(F_DsGridMultiply)
{
    ApplyAt(args, DS_GRID_MULTIPLY);
}

DS_BUILTIN(F_DsGridSetRegion)
{
    ApplyToRegion(args, DS_GRID_SET);
}

DS_BUILTIN(F_DsGridAddRegion)
{
    ApplyToRegion(args, DS_GRID_ADD);
}

DS_BUILTIN(F_DsGridMultiplyRegion)
{
    ApplyToRegion(args, DS_GRID_MULTIPLY);
}

DS_BUILTIN(F_DsGridSetDisk)
{
    ApplyToDisk(args, DS_GRID_SET);
}

DS_BUILTIN(F_DsGridAddDisk)
{
    ApplyToDisk(args, DS_GRID_ADD);
}

DS_BUILTIN(F_DsGridMultiplyDisk)
{
    ApplyToDisk(args, DS_GRID_MULTIPLY);
}

DS_BUILTIN(F_DsGridSetGridRegion)
{
    ApplyGridRegion(args, DS_GRID_SET);
}

DS_BUILTIN(F_DsGridAddGridRegion)
{
    ApplyGridRegion(args, DS_GRID_ADD);
}

DS_BUILTIN(F_DsGridMultiplyGridRegion)
{
    ApplyGridRegion(args, DS_GRID_MULTIPLY);
}

DS_BUILTIN(F_DsGridGet)
{
    DsGrid_GetChecked(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

DS_BUILTIN(F_DsGridGetUnchecked)
{
    DsGrid_GetUnchecked(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

DS_BUILTIN(F_DsGridGetSum)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    Ds_SetReal(result, grid->GetSum(r.x1, r.y1, r.x2, r.y2));
}

DS_BUILTIN(F_DsGridGetMax)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    grid->GetMax(result, r.x1, r.y1, r.x2, r.y2);
}

DS_BUILTIN(F_DsGridGetMin)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    grid->GetMin(result, r.x1, r.y1, r.x2, r.y2);
}

DS_BUILTIN(F_DsGridGetMean)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    Ds_SetReal(result, grid->GetMean(r.x1, r.y1, r.x2, r.y2));
}

DS_BUILTIN(F_DsGridGetDiskSum)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    Ds_SetReal(result, grid->GetDiskSum(d.xm, d.ym, d.r));
}

DS_BUILTIN(F_DsGridGetDiskMax)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    grid->GetDiskMax(result, d.xm, d.ym, d.r);
}

DS_BUILTIN(F_DsGridGetDiskMin)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    grid->GetDiskMin(result, d.xm, d.ym, d.r);
}

DS_BUILTIN(F_DsGridGetDiskMean)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    Ds_SetReal(result, grid->GetDiskMean(d.xm, d.ym, d.r));
}

DS_BUILTIN(F_DsGridValueExists)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    Ds_SetReal(result, grid->ValueExists(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

DS_BUILTIN(F_DsGridValueX)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    Ds_SetReal(result, grid->ValueX(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

DS_BUILTIN(F_DsGridValueY)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    Ds_SetReal(result, grid->ValueY(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

DS_BUILTIN(F_DsGridValueDiskExists)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    Ds_SetReal(result, grid->DiskValueExists(d.xm, d.ym, d.r, &args[4]));
}

DS_BUILTIN(F_DsGridValueDiskX)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    Ds_SetReal(result, grid->DiskValueX(d.xm, d.ym, d.r, &args[4]));
}

DS_BUILTIN(F_DsGridValueDiskY)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    Ds_SetReal(result, grid->DiskValueY(d.xm, d.ym, d.r, &args[4]));
}

DS_BUILTIN(F_DsGridShuffle)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Shuffle();
}

DS_BUILTIN(F_DsGridSort)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->SortByColumn(Arg_GetInt32(args, 1), Arg_GetBool(args, 2) ? 1 : -1);
}
