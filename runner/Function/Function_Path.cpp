#include "runner/Function/Function_Path.h"

#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Path/Path.h"
#include "runner/Script/ScriptError.h"

// Every routine here has the one built-in signature; most leave the result alone for a
// missing path.
#define PATH_BUILTIN(name)                                                                          \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                     \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {

CPath* PathArg(RValue* args) { return Path_Get(Arg_GetInt32(args, 0)); }
float F(RValue* args, int i) { return float(Arg_GetFloat(args, i)); }
int32_t I(RValue* args, int i) { return Arg_GetInt32(args, i); }

// A query answering -1 for a missing path.
template <typename Read>
void Query(RValue* result, RValue* args, Read read)
{
    const CPath* path = PathArg(args);
    RValue_SetReal(result, path ? double(read(*path)) : -1.0);
}

}  // namespace

PATH_BUILTIN(F_PathExists) { RValue_SetReal(result, Path_Exists(I(args, 0)) ? 1 : 0); }
PATH_BUILTIN(F_PathGetName) { RValue_SetString(result, Path_GetName(I(args, 0))); }
PATH_BUILTIN(F_PathGetLength)
{
    Query(result, args, [](const CPath& p) { return p.GetLength(); });
}
PATH_BUILTIN(F_PathGetKind)
{
    Query(result, args, [](const CPath& p) { return p.GetKind(); });
}
PATH_BUILTIN(F_PathGetClosed)
{
    const CPath* path = PathArg(args);
    RValue_SetReal(result, path && path->GetClosed() ? 1 : 0);
}
PATH_BUILTIN(F_PathGetPrecision)
{
    Query(result, args, [](const CPath& p) { return p.GetPrecision(); });
}
PATH_BUILTIN(F_PathGetNumber)
{
    Query(result, args, [](const CPath& p) { return p.GetCount(); });
}
PATH_BUILTIN(F_PathGetPointX)
{
    const int32_t n = I(args, 1);
    Query(result, args, [n](const CPath& p) { return p.GetPoint(n).x; });
}
PATH_BUILTIN(F_PathGetPointY)
{
    const int32_t n = I(args, 1);
    Query(result, args, [n](const CPath& p) { return p.GetPoint(n).y; });
}
PATH_BUILTIN(F_PathGetPointSpeed)
{
    const int32_t n = I(args, 1);
    Query(result, args, [n](const CPath& p) { return p.GetPoint(n).speed; });
}
PATH_BUILTIN(F_PathGetX)
{
    const float t = F(args, 1);
    Query(result, args, [t](const CPath& p) { return p.GetX(t); });
}
PATH_BUILTIN(F_PathGetY)
{
    const float t = F(args, 1);
    Query(result, args, [t](const CPath& p) { return p.GetY(t); });
}
PATH_BUILTIN(F_PathGetSpeed)
{
    const float t = F(args, 1);
    Query(result, args, [t](const CPath& p) { return p.GetSpeed(t); });
}

PATH_BUILTIN(F_PathSetKind)
{
    const int32_t kind = I(args, 1);
    if (CPath* path = PathArg(args)) path->SetKind(kind);
}
PATH_BUILTIN(F_PathSetClosed)
{
    const bool closed = Arg_GetBool(args, 1);
    if (CPath* path = PathArg(args)) path->SetClosed(closed);
}
PATH_BUILTIN(F_PathSetPrecision)
{
    const int32_t precision = I(args, 1);
    if (CPath* path = PathArg(args)) path->SetPrecision(precision);
}

PATH_BUILTIN(F_PathAdd) { RValue_SetReal(result, Path_Add()); }
PATH_BUILTIN(F_PathDuplicate)
{
    const int32_t index = I(args, 0);
    if (!Path_Exists(index)) return VM_Error("Trying to duplicate non-existing path.");
    RValue_SetReal(result, Path_Duplicate(index));
}
PATH_BUILTIN(F_PathAssign)
{
    if (!Path_Assign(I(args, 0), I(args, 1))) VM_Error("Error assigning a path.");
}
PATH_BUILTIN(F_PathAppend)
{
    CPath* target = PathArg(args);
    const CPath* source = Path_Get(I(args, 1));
    if (!target) return VM_Error("Appending to non-existing path.");
    target->Append(source);
}
PATH_BUILTIN(F_PathDelete)
{
    const int32_t index = I(args, 0);
    if (!Path_Exists(index)) return VM_Error("Trying to delete non-existing path.");
    RValue_SetReal(result, Path_Delete(index) ? 1 : 0);
}

PATH_BUILTIN(F_PathAddPoint)
{
    const float x = F(args, 1), y = F(args, 2), speed = F(args, 3);
    if (CPath* path = PathArg(args)) path->AddPoint(x, y, speed);
}
PATH_BUILTIN(F_PathInsertPoint)
{
    const int32_t n = I(args, 1);
    const float x = F(args, 2), y = F(args, 3), speed = F(args, 4);
    if (CPath* path = PathArg(args)) path->InsertPoint(n, x, y, speed);
}
PATH_BUILTIN(F_PathChangePoint)
{
    const int32_t n = I(args, 1);
    const float x = F(args, 2), y = F(args, 3), speed = F(args, 4);
    if (CPath* path = PathArg(args)) path->ChangePoint(n, x, y, speed);
}
PATH_BUILTIN(F_PathDeletePoint)
{
    const int32_t n = I(args, 1);
    if (CPath* path = PathArg(args)) path->DeletePoint(n);
}
PATH_BUILTIN(F_PathClearPoints)
{
    if (CPath* path = PathArg(args)) path->Clear();
}
PATH_BUILTIN(F_PathReverse)
{
    if (CPath* path = PathArg(args)) path->Reverse();
}
PATH_BUILTIN(F_PathMirror)
{
    if (CPath* path = PathArg(args)) path->Mirror();
}
PATH_BUILTIN(F_PathFlip)
{
    if (CPath* path = PathArg(args)) path->Flip();
}
PATH_BUILTIN(F_PathRotate)
{
    const float degrees = F(args, 1);
    if (CPath* path = PathArg(args)) path->Rotate(degrees);
}
PATH_BUILTIN(F_PathRescale)
{
    const float sx = F(args, 1), sy = F(args, 2);
    if (CPath* path = PathArg(args)) path->Rescale(sx, sy);
}
PATH_BUILTIN(F_PathShift)
{
    const float dx = F(args, 1), dy = F(args, 2);
    if (CPath* path = PathArg(args)) path->Shift(dx, dy);
}
