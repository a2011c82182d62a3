// The ds_grid built-ins. Regions, disks, statistics and searches clip to the grid and never
// report coordinates; single cells are checked (see DS_Direct.h for the accessors).
#include "runner/Support/DS_Builtins.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_TextForm.h"

namespace {
// Raises the bad-index error itself and returns null, so callers only need to stop.
CDS_Grid* GridArg(RValue* args, int i) { return Ds_Arg(g_DsGrids, args, i); }

// Shared by the single-cell add and multiply; the operation code is the only difference between
// them.
void ApplyAt(RValue* args, int32_t op)
{
    const int32_t index = Arg_GetInt32(args, 0);
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->ApplyAt(index, op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

void ApplyToRegion(RValue* args, int32_t op)
{
    // Four integers describe the region, so the value is argument 5. The lookup comes first, and
    // with a bad index the remaining arguments are never converted.
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->ApplyToRegion(op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                            Arg_GetInt32(args, 4), &args[5]);
}

void ApplyToDisk(RValue* args, int32_t op)
{
    // Centre and radius are read as reals, so a disk centred at 2.5 keeps its fraction on the way
    // to the grid. With three shape arguments the value is argument 4.
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->ApplyToDisk(op, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

void ApplyGridRegion(RValue* args, int32_t op)
{
    // The destination is looked up before the source, and each failure returns at once, so a call
    // with two bad indices raises one error rather than two.
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    CDS_Grid* source = GridArg(args, 1);
    if (!source) return;
    // Arguments 2 to 7 are passed on in script order, and the source grid takes the place of the
    // single value used by the other region operations.
    grid->ApplyGridRegion(op, source, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                          Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

// The region x1, y1, x2, y2 of arguments 1 to 4.
struct Region {
    // The corners are stored exactly as given; nothing is swapped or clipped at this level.
    int32_t x1, y1, x2, y2;
    explicit Region(RValue* args)
        : x1(Arg_GetInt32(args, 1)), y1(Arg_GetInt32(args, 2)), x2(Arg_GetInt32(args, 3)), y2(Arg_GetInt32(args, 4))
    {
    }
};

// The disk xm, ym, r of arguments 1 to 3.
struct Disk {
    // Callers build this only after the grid lookup has succeeded, as they do with Region.
    double xm, ym, r;
    explicit Disk(RValue* args) : xm(Arg_GetReal(args, 1)), ym(Arg_GetReal(args, 2)), r(Arg_GetReal(args, 3)) {}
};
}  // namespace

BUILTIN(F_DsGridCreate)
{
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    // The script receives the new grid's table index as a number, and every other function here
    // takes that index as argument 0.
    RValue_SetReal(result, DsGrid_Create(width, height));
}

BUILTIN(F_DsGridDestroy)
{
    const int32_t index = Arg_GetInt32(args, 0);
    // The lookup is done by hand instead of through GridArg because the index itself is needed
    // again to clear the table slot.
    CDS_Grid* grid = g_DsGrids.Get(index);
    if (!grid) {
        Ds_RaiseBadIndex();
        return;
    }
    // The slot is emptied before the grid is deleted, so the table never points at freed memory.
    g_DsGrids.Empty(index);
    delete grid;
}

BUILTIN(F_DsGridCopy)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    // Argument 0 is the grid written to and argument 1 the one read. If either is missing, nothing
    // is copied.
    if (CDS_Grid* source = GridArg(args, 1)) grid->Copy(source);
}

BUILTIN(F_DsGridResize)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Resize(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

BUILTIN(F_DsGridWidth)
{
    // Zero is stored first so that a bad index still gives a number when errors are suppressed;
    // the statistics functions below leave the result as it was instead.
    RValue_SetReal(result, 0);
    if (CDS_Grid* grid = GridArg(args, 0)) RValue_SetReal(result, grid->width);
}

BUILTIN(F_DsGridHeight)
{
    RValue_SetReal(result, 0);
    if (CDS_Grid* grid = GridArg(args, 0)) RValue_SetReal(result, grid->height);
}

BUILTIN(F_DsGridClear)
{
    // The value is passed by pointer to its argument slot, so a grid can be filled with any kind
    // of value, not just numbers.
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Fill(&args[1]);
}

BUILTIN(F_DsGridSet)
{
    DsGrid_SetChecked(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

BUILTIN(F_DsGridSetUnchecked)
{
    // Same arguments as the checked form; DsGrid_SelectAccessors decides which of the two the
    // script name ds_grid_set reaches.
    DsGrid_SetUnchecked(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

BUILTIN(F_DsGridSetPre)
{
    // The result is the newly stored value, and it is set only if the write succeeded; a refused
    // write leaves the result alone.
    if (DsGrid_SetChecked(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]))
        Ds_SetCopy(result, &args[3]);
}

BUILTIN(F_DsGridSetPost)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t x = Arg_GetInt32(args, 1);
    const int32_t y = Arg_GetInt32(args, 2);
    // The old value is read first: the cell may be the last holder of what it keeps.
    RValue old = RValue_Undefined();
    DsGrid_GetUnchecked(&old, index, x, y);
    // If a cell holding 5 is set to 9, the cell ends up with 9 and the result is 5. The old value
    // is handed to the result by plain assignment, so it must not be freed on this path.
    if (DsGrid_SetChecked(index, x, y, &args[3])) {
        RValue_Free(result);
        *result = old;
    } else {
        // The write was refused, so nobody takes over the value read above and it is released
        // here.
        RValue_Free(&old);
    }
}

BUILTIN(F_DsGridAdd)
{
    // The twelve-odd functions from here to the grid-region ones only pick an operation code;
    // their argument layouts live in the helpers at the top.
    ApplyAt(args, DS_GRID_ADD);
}

BUILTIN(F_DsGridMultiply)
{
    ApplyAt(args, DS_GRID_MULTIPLY);
}

BUILTIN(F_DsGridSetRegion)
{
    ApplyToRegion(args, DS_GRID_SET);
}

BUILTIN(F_DsGridAddRegion)
{
    ApplyToRegion(args, DS_GRID_ADD);
}

BUILTIN(F_DsGridMultiplyRegion)
{
    ApplyToRegion(args, DS_GRID_MULTIPLY);
}

BUILTIN(F_DsGridSetDisk)
{
    ApplyToDisk(args, DS_GRID_SET);
}

BUILTIN(F_DsGridAddDisk)
{
    ApplyToDisk(args, DS_GRID_ADD);
}

BUILTIN(F_DsGridMultiplyDisk)
{
    ApplyToDisk(args, DS_GRID_MULTIPLY);
}

BUILTIN(F_DsGridSetGridRegion)
{
    ApplyGridRegion(args, DS_GRID_SET);
}

BUILTIN(F_DsGridAddGridRegion)
{
    ApplyGridRegion(args, DS_GRID_ADD);
}

BUILTIN(F_DsGridMultiplyGridRegion)
{
    ApplyGridRegion(args, DS_GRID_MULTIPLY);
}

BUILTIN(F_DsGridGet)
{
    // The accessor writes straight into the result, so this function has no copying or error
    // handling of its own.
    DsGrid_GetChecked(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

BUILTIN(F_DsGridGetUnchecked)
{
    DsGrid_GetUnchecked(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

BUILTIN(F_DsGridGetSum)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    // Sum and mean come back as plain numbers and are wrapped as reals here.
    RValue_SetReal(result, grid->GetSum(r.x1, r.y1, r.x2, r.y2));
}

BUILTIN(F_DsGridGetMax)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    // Maximum and minimum are written by the grid directly into the result as a value, so they
    // need not be numbers as far as this function is concerned.
    grid->GetMax(result, r.x1, r.y1, r.x2, r.y2);
}

BUILTIN(F_DsGridGetMin)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    grid->GetMin(result, r.x1, r.y1, r.x2, r.y2);
}

BUILTIN(F_DsGridGetMean)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    RValue_SetReal(result, grid->GetMean(r.x1, r.y1, r.x2, r.y2));
}

BUILTIN(F_DsGridGetDiskSum)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    // The disk statistics mirror the region ones, with centre and radius in place of two corners.
    RValue_SetReal(result, grid->GetDiskSum(d.xm, d.ym, d.r));
}

BUILTIN(F_DsGridGetDiskMax)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    grid->GetDiskMax(result, d.xm, d.ym, d.r);
}

BUILTIN(F_DsGridGetDiskMin)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    grid->GetDiskMin(result, d.xm, d.ym, d.r);
}

BUILTIN(F_DsGridGetDiskMean)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    RValue_SetReal(result, grid->GetDiskMean(d.xm, d.ym, d.r));
}

BUILTIN(F_DsGridValueExists)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    // The value searched for follows the region, at argument 5. Existence, x and y are three
    // separate calls, so a script that wants the full position makes two searches.
    RValue_SetReal(result, grid->ValueExists(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

BUILTIN(F_DsGridValueX)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    RValue_SetReal(result, grid->ValueX(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

BUILTIN(F_DsGridValueY)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Region r(args);
    RValue_SetReal(result, grid->ValueY(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

BUILTIN(F_DsGridValueDiskExists)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    // A disk takes one argument fewer than a region, so the searched value is argument 4 here.
    RValue_SetReal(result, grid->DiskValueExists(d.xm, d.ym, d.r, &args[4]));
}

BUILTIN(F_DsGridValueDiskX)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    RValue_SetReal(result, grid->DiskValueX(d.xm, d.ym, d.r, &args[4]));
}

BUILTIN(F_DsGridValueDiskY)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (!grid) return;
    Disk d(args);
    RValue_SetReal(result, grid->DiskValueY(d.xm, d.ym, d.r, &args[4]));
}

BUILTIN(F_DsGridShuffle)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Shuffle();
}

BUILTIN(F_DsGridSort)
{
    // The sort direction is passed as a sign: true becomes 1 and false becomes -1. Argument 1 is
    // the column to sort by.
    if (CDS_Grid* grid = GridArg(args, 0)) grid->SortByColumn(Arg_GetInt32(args, 1), Arg_GetBool(args, 2) ? 1 : -1);
}

BUILTIN(F_DsGridWrite)
{
    // With a bad index no text is produced and the result is not touched.
    if (CDS_Grid* c = Ds_Arg(g_DsGrids, args, 0)) Ds_SetWrittenText(result, DS_GridWrite(c));
}

// The shared reader gets the grid table and the grid parser, so index lookup and text handling are
// the same as for the other containers that use it.
BUILTIN(F_DsGridRead) { Ds_ReadText(g_DsGrids, argc, args, DS_GridRead); }

// Get and set are listed with their checked routines, which makes checking the state scripts start
// with. The unchecked routines have no rows and are reachable only through DsGrid_SelectAccessors.
static const BuiltinFunctionRow kGridRows[] = {
    {"ds_grid_create", 2, F_DsGridCreate},
    {"ds_grid_destroy", 1, F_DsGridDestroy},
    {"ds_grid_copy", 2, F_DsGridCopy},
    {"ds_grid_resize", 3, F_DsGridResize},
    {"ds_grid_width", 1, F_DsGridWidth},
    {"ds_grid_height", 1, F_DsGridHeight},
    {"ds_grid_clear", 2, F_DsGridClear},
    {"ds_grid_set", 4, F_DsGridSet},
    {"ds_grid_set_pre", 4, F_DsGridSetPre},
    {"ds_grid_set_post", 4, F_DsGridSetPost},
    {"ds_grid_add", 4, F_DsGridAdd},
    {"ds_grid_multiply", 4, F_DsGridMultiply},
    {"ds_grid_set_region", 6, F_DsGridSetRegion},
    {"ds_grid_add_region", 6, F_DsGridAddRegion},
    {"ds_grid_multiply_region", 6, F_DsGridMultiplyRegion},
    {"ds_grid_set_disk", 5, F_DsGridSetDisk},
    {"ds_grid_add_disk", 5, F_DsGridAddDisk},
    {"ds_grid_multiply_disk", 5, F_DsGridMultiplyDisk},
    {"ds_grid_set_grid_region", 8, F_DsGridSetGridRegion},
    {"ds_grid_add_grid_region", 8, F_DsGridAddGridRegion},
    {"ds_grid_multiply_grid_region", 8, F_DsGridMultiplyGridRegion},
    {"ds_grid_get", 3, F_DsGridGet},
    {"ds_grid_get_sum", 5, F_DsGridGetSum},
    {"ds_grid_get_max", 5, F_DsGridGetMax},
    {"ds_grid_get_min", 5, F_DsGridGetMin},
    {"ds_grid_get_mean", 5, F_DsGridGetMean},
    {"ds_grid_get_disk_sum", 4, F_DsGridGetDiskSum},
    {"ds_grid_get_disk_max", 4, F_DsGridGetDiskMax},
    {"ds_grid_get_disk_min", 4, F_DsGridGetDiskMin},
    {"ds_grid_get_disk_mean", 4, F_DsGridGetDiskMean},
    {"ds_grid_value_exists", 6, F_DsGridValueExists},
    {"ds_grid_value_x", 6, F_DsGridValueX},
    {"ds_grid_value_y", 6, F_DsGridValueY},
    {"ds_grid_value_disk_exists", 5, F_DsGridValueDiskExists},
    {"ds_grid_value_disk_x", 5, F_DsGridValueDiskX},
    {"ds_grid_value_disk_y", 5, F_DsGridValueDiskY},
    {"ds_grid_shuffle", 1, F_DsGridShuffle},
    {"ds_grid_write", 1, F_DsGridWrite},
    {"ds_grid_read", 2, F_DsGridRead},
    {"ds_grid_sort", 3, F_DsGridSort},
};

void DsGrid_AddRows() { Function_AddTable(kGridRows); }

void DsGrid_SelectAccessors(bool checks)
{
    // The flag and the two table entries are changed together so that they agree. The set_pre and
    // set_post functions are not replaced and go on using the checked write in both modes.
    g_DsChecks = checks ? 1 : 0;
    Function_Replace("ds_grid_get", checks ? F_DsGridGet : F_DsGridGetUnchecked);
    Function_Replace("ds_grid_set", checks ? F_DsGridSet : F_DsGridSetUnchecked);
}
