/*
 * Lets game scripts read and edit paths, naming a path by the index in the first argument. The
 * getters look the path up and write one value to the result, while the setters and point edits
 * call one method on it and leave the result untouched. A missing path is passed over quietly
 * there, but duplicating, appending to or deleting one raises a script error. No state is kept
 * here: the paths belong to the path module, and the table at the bottom ties the routines to
 * their script names.
 */
#include "runner/Function/Function_Path.h"

#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Path/Path.h"
#include "runner/Code/ScriptError.h"

namespace {

// The lookup may come back null when the index names no path, so callers test the pointer before
// using it.
CPath* PathArg(RValue* args) { return Path_Get(Arg_GetInt32(args, 0)); }
// Narrows to single precision, which the path methods are fed with: a coordinate of 16777217
// arrives as 16777216.
float F(RValue* args, int i) { return float(Arg_GetFloat(args, i)); }
int32_t I(RValue* args, int i) { return Arg_GetInt32(args, i); }

// A query answering -1 for a missing path.
template <typename Read>
void Query(RValue* result, RValue* args, Read read)
{
    const CPath* path = PathArg(args);
    // The reader runs only on a path that was found. Its answer, whether integer or float, is
    // widened to the double that the result stores.
    RValue_SetReal(result, path ? double(read(*path)) : -1.0);
}

}  // namespace

BUILTIN(F_PathExists) { RValue_SetReal(result, Path_Exists(I(args, 0)) ? 1 : 0); }
BUILTIN(F_PathGetName) { RValue_SetString(result, Path_GetName(I(args, 0))); }
BUILTIN(F_PathGetLength)
{
    Query(result, args, [](const CPath& p) { return p.GetLength(); });
}
BUILTIN(F_PathGetKind)
{
    Query(result, args, [](const CPath& p) { return p.GetKind(); });
}
// Does not go through Query, since a missing path has to answer 0 here: -1 would count as a set
// flag in a script that tests for nonzero.
BUILTIN(F_PathGetClosed)
{
    const CPath* path = PathArg(args);
    RValue_SetReal(result, path && path->GetClosed() ? 1 : 0);
}
BUILTIN(F_PathGetPrecision)
{
    Query(result, args, [](const CPath& p) { return p.GetPrecision(); });
}
BUILTIN(F_PathGetNumber)
{
    Query(result, args, [](const CPath& p) { return p.GetCount(); });
}
BUILTIN(F_PathGetPointX)
{
    // The point number is captured by value and handed to GetPoint as given; no range check
    // happens at this level.
    const int32_t n = I(args, 1);
    Query(result, args, [n](const CPath& p) { return p.GetPoint(n).x; });
}
BUILTIN(F_PathGetPointY)
{
    const int32_t n = I(args, 1);
    Query(result, args, [n](const CPath& p) { return p.GetPoint(n).y; });
}
BUILTIN(F_PathGetPointSpeed)
{
    const int32_t n = I(args, 1);
    Query(result, args, [n](const CPath& p) { return p.GetPoint(n).speed; });
}
BUILTIN(F_PathGetX)
{
    // Unlike the point getters, this takes a fractional position along the path and not a point
    // number.
    const float t = F(args, 1);
    Query(result, args, [t](const CPath& p) { return p.GetX(t); });
}
BUILTIN(F_PathGetY)
{
    const float t = F(args, 1);
    Query(result, args, [t](const CPath& p) { return p.GetY(t); });
}
BUILTIN(F_PathGetSpeed)
{
    const float t = F(args, 1);
    Query(result, args, [t](const CPath& p) { return p.GetSpeed(t); });
}

BUILTIN(F_PathSetKind)
{
    // The setters convert their value first and look the path up last, so the conversion happens
    // even when there is no path to change.
    const int32_t kind = I(args, 1);
    if (CPath* path = PathArg(args)) path->SetKind(kind);
}
BUILTIN(F_PathSetClosed)
{
    const bool closed = Arg_GetBool(args, 1);
    if (CPath* path = PathArg(args)) path->SetClosed(closed);
}
BUILTIN(F_PathSetPrecision)
{
    const int32_t precision = I(args, 1);
    if (CPath* path = PathArg(args)) path->SetPrecision(precision);
}

BUILTIN(F_PathAdd) { RValue_SetReal(result, Path_Add()); }
BUILTIN(F_PathDuplicate)
{
    const int32_t index = I(args, 0);
    // Leaving early keeps the result as it was, and Path_Duplicate only ever sees an index that
    // exists.
    if (!Path_Exists(index)) return VM_Error("Trying to duplicate non-existing path.");
    RValue_SetReal(result, Path_Duplicate(index));
}
// Argument 0 is the first index given to Path_Assign and argument 1 the second. Success writes no
// result; only a false answer is reported.
BUILTIN(F_PathAssign)
{
    if (!Path_Assign(I(args, 0), I(args, 1))) VM_Error("Error assigning a path.");
}
BUILTIN(F_PathAppend)
{
    CPath* target = PathArg(args);
    const CPath* source = Path_Get(I(args, 1));
    // Checked before the call because Append is a method of the target and needs a real object.
    if (!target) return VM_Error("Appending to non-existing path.");
    target->Append(source);
}
BUILTIN(F_PathDelete)
{
    const int32_t index = I(args, 0);
    if (!Path_Exists(index)) return VM_Error("Trying to delete non-existing path.");
    // An index that exists can still answer 0, when Path_Delete itself reports failure.
    RValue_SetReal(result, Path_Delete(index) ? 1 : 0);
}

BUILTIN(F_PathAddPoint)
{
    const float x = F(args, 1), y = F(args, 2), speed = F(args, 3);
    if (CPath* path = PathArg(args)) path->AddPoint(x, y, speed);
}
BUILTIN(F_PathInsertPoint)
{
    // The point number sits between the path and the coordinates, which moves x, y and speed one
    // place on from where path_add_point has them.
    const int32_t n = I(args, 1);
    const float x = F(args, 2), y = F(args, 3), speed = F(args, 4);
    if (CPath* path = PathArg(args)) path->InsertPoint(n, x, y, speed);
}
BUILTIN(F_PathChangePoint)
{
    const int32_t n = I(args, 1);
    const float x = F(args, 2), y = F(args, 3), speed = F(args, 4);
    if (CPath* path = PathArg(args)) path->ChangePoint(n, x, y, speed);
}
BUILTIN(F_PathDeletePoint)
{
    const int32_t n = I(args, 1);
    if (CPath* path = PathArg(args)) path->DeletePoint(n);
}
BUILTIN(F_PathClearPoints)
{
    if (CPath* path = PathArg(args)) path->Clear();
}
BUILTIN(F_PathReverse)
{
    if (CPath* path = PathArg(args)) path->Reverse();
}
BUILTIN(F_PathMirror)
{
    if (CPath* path = PathArg(args)) path->Mirror();
}
BUILTIN(F_PathFlip)
{
    if (CPath* path = PathArg(args)) path->Flip();
}
BUILTIN(F_PathRotate)
{
    const float degrees = F(args, 1);
    if (CPath* path = PathArg(args)) path->Rotate(degrees);
}
BUILTIN(F_PathRescale)
{
    const float sx = F(args, 1), sy = F(args, 2);
    if (CPath* path = PathArg(args)) path->Rescale(sx, sy);
}
BUILTIN(F_PathShift)
{
    const float dx = F(args, 1), dy = F(args, 2);
    if (CPath* path = PathArg(args)) path->Shift(dx, dy);
}

// The counts include the path argument, so path_add_point has 4: path, x, y and speed. Row order
// fixes the built-in indices that compiled code is bound to, so inserting, removing or swapping
// rows here also shifts the groups registered later.
static const BuiltinFunctionRow kPathRows[] = {
    {"path_exists", 1, F_PathExists},
    {"path_get_name", 1, F_PathGetName},
    {"path_get_length", 1, F_PathGetLength},
    {"path_get_kind", 1, F_PathGetKind},
    {"path_get_closed", 1, F_PathGetClosed},
    {"path_get_precision", 1, F_PathGetPrecision},
    {"path_get_number", 1, F_PathGetNumber},
    {"path_get_point_x", 2, F_PathGetPointX},
    {"path_get_point_y", 2, F_PathGetPointY},
    {"path_get_point_speed", 2, F_PathGetPointSpeed},
    {"path_get_x", 2, F_PathGetX},
    {"path_get_y", 2, F_PathGetY},
    {"path_get_speed", 2, F_PathGetSpeed},
    {"path_set_kind", 2, F_PathSetKind},
    {"path_set_closed", 2, F_PathSetClosed},
    {"path_set_precision", 2, F_PathSetPrecision},
    {"path_add", 0, F_PathAdd},
    {"path_duplicate", 1, F_PathDuplicate},
    {"path_assign", 2, F_PathAssign},
    {"path_append", 2, F_PathAppend},
    {"path_delete", 1, F_PathDelete},
    {"path_add_point", 4, F_PathAddPoint},
    {"path_insert_point", 5, F_PathInsertPoint},
    {"path_change_point", 5, F_PathChangePoint},
    {"path_delete_point", 2, F_PathDeletePoint},
    {"path_clear_points", 1, F_PathClearPoints},
    {"path_reverse", 1, F_PathReverse},
    {"path_mirror", 1, F_PathMirror},
    {"path_flip", 1, F_PathFlip},
    {"path_rotate", 2, F_PathRotate},
    {"path_rescale", 3, F_PathRescale},
    {"path_shift", 3, F_PathShift},
};

void Path_AddRows() { Function_AddTable(kPathRows); }
