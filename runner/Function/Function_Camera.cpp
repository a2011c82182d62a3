/*
 * Lets scripts create, change and read cameras by id, and reach the per-view built-in variables
 * through functions. Most camera routines start in CameraOf, which stores -1, checks the argument
 * count and finds the camera. Changing the position, size or angle only marks the camera dirty;
 * the matrix getters and setters rebuild a dirty camera before they go on. The view functions
 * touch no camera object and go through the built-in variable table instead. All names are
 * registered in one table.
 */
#include "runner/Function/Function_Camera.h"

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/GC.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Access.h"

namespace {

// The shared start of the camera built-ins: the result -1, the count checked, the camera found
// (null for an unknown id, which is no error).
CCamera* CameraOf(const char* name, RValue* result, int argc, int expected, RValue* args)
{
    // The value already in the result is released before it is overwritten. The -1 remains the
    // answer for an unknown id and for the setters, which store nothing else.
    RValue_Free(result);
    *result = RValue_Real(-1.0);
    if (argc != expected) VM_Error("%s() - wrong number of arguments", name);
    return Camera_FindById(Arg_GetInt32(args, 0));
}

// Builds a 16-number script array from a matrix, in the order the floats lie in memory.
void AnswerMatrix(RValue* result, const float* m)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    a->owner = g_CurrentArrayOwner;
    RValue_Free(result);
    *result = RValue_Undefined();
    // The array is attached to the result before it is grown, so if Array_Grow fails the script
    // gets the array as it stands and the result still holds it.
    result->pArray = a;
    result->kind = KIND_ARRAY;
    if (!Array_Grow(a, 16)) return;
    for (int k = 0; k < 16; ++k) a->items[k] = RValue_Real(double(m[k]));
}

// The 16 elements of the array argument, or the function's error.
void ReadMatrix(const char* name, RValue* value, float* out)
{
    // Anything that isn't an array becomes null here, and so gets the same error as an array
    // without storage.
    RefDynamicArrayOfRValue* a = RValue_GetKind(value) == KIND_ARRAY ? value->pArray : nullptr;
    if (!a) VM_Error("%s() - array invalid (has it been created properly?)", name);
    // The length must be exact: 15 and 17 entries both raise.
    if (a->length != 16) VM_Error("%s() - must be 16 entries in array", name);
    // The array's items are read as if they were an argument list, so each element is converted by
    // the same rules as a numeric argument, then narrowed to float.
    for (int k = 0; k < 16; ++k) out[k] = float(Arg_GetFloat(a->items, k));
}

BUILTIN(F_CameraCreate)
{
    RValue_Free(result);
    *result = RValue_Real(-1.0);
    if (argc != 0) VM_Error("camera_create() - doesn't take any arguments");
    *result = RValue_Real(CameraManager::Create()->id);
}

// Takes four required arguments, x, y, width and height, and up to six optional ones: angle,
// target, the two speeds and the two borders.
BUILTIN(F_CameraCreateView)
{
    RValue_Free(result);
    *result = RValue_Real(-1.0);
    if (argc < 4) VM_Error("camera_create_view() - must have at least 4 arguments");
    CCamera* c = CameraManager::Create();
    *result = RValue_Real(c->id);
    // The speeds start at -1 unless arguments 6 and 7 replace them. The angle, target and borders
    // keep what Create gave them when they are left out.
    c->speedX = c->speedY = -1.0f;
    c->viewX = float(Arg_GetFloat(args, 0));
    c->viewY = float(Arg_GetFloat(args, 1));
    c->viewWidth = float(Arg_GetFloat(args, 2));
    c->viewHeight = float(Arg_GetFloat(args, 3));
    // Each test looks at the count alone, so options can only be dropped from the end. A call with
    // 6 arguments sets the angle and target and leaves both speeds at -1.
    if (argc > 4) c->angle = float(Arg_GetFloat(args, 4));
    if (argc > 5) c->target = Arg_GetInt32(args, 5);
    if (argc > 6) c->speedX = float(Arg_GetFloat(args, 6));
    if (argc > 7) c->speedY = float(Arg_GetFloat(args, 7));
    if (argc > 8) c->borderX = float(Arg_GetFloat(args, 8));
    if (argc > 9) c->borderY = float(Arg_GetFloat(args, 9));
    // Rebuilt at once instead of being marked dirty, so the matrices match these fields before the
    // script uses the id.
    c->RebuildView();
}

// The camera is destroyed through its id, and the pointer must not be used afterwards. The script
// gets -1 whether or not a camera was found.
BUILTIN(F_CameraDestroy)
{
    if (CCamera* c = CameraOf("camera_destroy", result, argc, 1, args)) Camera_Destroy(c->id);
}

BUILTIN(F_CameraApply)
{
    if (CCamera* c = CameraOf("camera_apply", result, argc, 1, args)) c->Apply();
}

// Answers -1 when no camera is active.
BUILTIN(F_CameraGetActive)
{
    CCamera* c = Camera_GetActive();
    RValue_Free(result);
    *result = RValue_Real(c ? c->id : -1);
}

BUILTIN(F_CameraGetDefault)
{
    // The stored id is looked up instead of being answered directly, so an id that no longer names
    // a camera comes out as -1.
    CCamera* c = Camera_FindById(Camera_GetDefaultId());
    RValue_Free(result);
    *result = RValue_Real(c ? c->id : -1);
}

BUILTIN(F_CameraSetDefault)
{
    // An id that names no camera is ignored, and the previous default stays.
    if (CCamera* c = Camera_FindById(Arg_GetInt32(args, 0))) Camera_SetDefaultId(c->id);
}

// Shared body of the view and projection setters. The member to call is a template argument, so
// both get the same checks and the same rebuild step.
template <bool (CCamera::*Set)(const float*)>
void SetMatrix(const char* name, RValue* result, int argc, RValue* args)
{
    CCamera* c = CameraOf(name, result, argc, 2, args);
    if (!c) return;
    float m[16];
    // All 16 values are read into a local array before the camera is touched.
    ReadMatrix(name, &args[1], m);
    // A pending rebuild must not overwrite the new matrix later.
    if (c->IsDirty()) c->RebuildView();
    (c->*Set)(m);
}

BUILTIN(F_CameraSetViewMat) { SetMatrix<&CCamera::SetViewMat>("camera_set_view_mat", result, argc, args); }
BUILTIN(F_CameraSetProjMat) { SetMatrix<&CCamera::SetProjMat>("camera_set_proj_mat", result, argc, args); }

// The three script setters pass the argument on as an RValue, without converting it here, and do
// nothing for an unknown id.
BUILTIN(F_CameraSetUpdateScript)
{
    if (CCamera* c = CameraOf("camera_set_update_script", result, argc, 2, args)) c->SetUpdateScript(&args[1]);
}

BUILTIN(F_CameraSetBeginScript)
{
    if (CCamera* c = CameraOf("camera_set_begin_script", result, argc, 2, args)) c->SetBeginScript(&args[1]);
}

BUILTIN(F_CameraSetEndScript)
{
    if (CCamera* c = CameraOf("camera_set_end_script", result, argc, 2, args)) c->SetEndScript(&args[1]);
}

BUILTIN(F_CameraSetViewPos)
{
    CCamera* c = CameraOf("camera_set_view_pos", result, argc, 3, args);
    if (!c) return;
    c->viewX = float(Arg_GetFloat(args, 1));
    c->viewY = float(Arg_GetFloat(args, 2));
    // Only marks the matrices as out of date. Setting the position and then the size therefore
    // costs one rebuild, not two, when a matrix is next asked for.
    c->dirty = true;
}

BUILTIN(F_CameraSetViewSize)
{
    CCamera* c = CameraOf("camera_set_view_size", result, argc, 3, args);
    if (!c) return;
    c->viewWidth = float(Arg_GetFloat(args, 1));
    c->viewHeight = float(Arg_GetFloat(args, 2));
    c->dirty = true;
}

// Speed, like the border and the target, is stored without marking the camera dirty, so changing
// it causes no rebuild.
BUILTIN(F_CameraSetViewSpeed)
{
    CCamera* c = CameraOf("camera_set_view_speed", result, argc, 3, args);
    if (!c) return;
    c->speedX = float(Arg_GetFloat(args, 1));
    c->speedY = float(Arg_GetFloat(args, 2));
}

BUILTIN(F_CameraSetViewBorder)
{
    CCamera* c = CameraOf("camera_set_view_border", result, argc, 3, args);
    if (!c) return;
    c->borderX = float(Arg_GetFloat(args, 1));
    c->borderY = float(Arg_GetFloat(args, 2));
}

BUILTIN(F_CameraSetViewAngle)
{
    CCamera* c = CameraOf("camera_set_view_angle", result, argc, 2, args);
    if (!c) return;
    c->angle = float(Arg_GetFloat(args, 1));
    // The angle goes into the rebuilt view, so it needs the mark just as position and size do.
    c->dirty = true;
}

BUILTIN(F_CameraSetViewTarget)
{
    // Stored as the integer given; nothing here checks that it names something that exists.
    if (CCamera* c = CameraOf("camera_set_view_target", result, argc, 2, args)) c->target = Arg_GetInt32(args, 1);
}

BUILTIN(F_CameraGetViewMat)
{
    CCamera* c = CameraOf("camera_get_view_mat", result, argc, 1, args);
    if (!c) return;
    // Without this, a script that moved the camera and then read the matrix would get the one from
    // before the move.
    if (c->IsDirty()) c->RebuildView();
    AnswerMatrix(result, c->view);
}

BUILTIN(F_CameraGetProjMat)
{
    CCamera* c = CameraOf("camera_get_proj_mat", result, argc, 1, args);
    if (!c) return;
    if (c->IsDirty()) c->RebuildView();
    float m[16];
    // The script gets a flipped version written to a local array; the camera's own projection
    // matrix isn't what is answered.
    c->GetFlippedProjMat(m);
    AnswerMatrix(result, m);
}

// Serves the three script getters; the member pointer picks which stored value is answered.
void AnswerScript(const char* name, RValue* result, int argc, RValue* args, RValue CCamera::*script)
{
    CCamera* c = CameraOf(name, result, argc, 1, args);
    if (!c) return;
    // The -1 from CameraOf is released first, since the copy is constructed in place over the
    // result. An unknown id returns earlier and keeps the -1.
    RValue_Free(result);
    RValue_CopyConstruct(result, &(c->*script));
}

BUILTIN(F_CameraGetUpdateScript) { AnswerScript("camera_get_update_script", result, argc, args, &CCamera::updateScript); }
BUILTIN(F_CameraGetBeginScript) { AnswerScript("camera_get_begin_script", result, argc, args, &CCamera::beginScript); }
BUILTIN(F_CameraGetEndScript) { AnswerScript("camera_get_end_script", result, argc, args, &CCamera::endScript); }

// Reads the field as it stands, with no rebuild, since position, size and angle are stored
// directly and only the matrices lag behind. The value is widened to double, so the integer target
// is answered as a number too.
template <class T>
void AnswerField(const char* name, RValue* result, int argc, RValue* args, T CCamera::*field)
{
    if (CCamera* c = CameraOf(name, result, argc, 1, args)) *result = RValue_Real(double(c->*field));
}

// Makes one getter for each field, so the script name used in the error message and the member
// read are paired on one line.
#define CAMERA_FIELD(fn, name, field) \
    BUILTIN(fn) { AnswerField(name, result, argc, args, &CCamera::field); }
CAMERA_FIELD(F_CameraGetViewX, "camera_get_view_x", viewX)
CAMERA_FIELD(F_CameraGetViewY, "camera_get_view_y", viewY)
CAMERA_FIELD(F_CameraGetViewWidth, "camera_get_view_width", viewWidth)
CAMERA_FIELD(F_CameraGetViewHeight, "camera_get_view_height", viewHeight)
CAMERA_FIELD(F_CameraGetViewSpeedX, "camera_get_view_speed_x", speedX)
CAMERA_FIELD(F_CameraGetViewSpeedY, "camera_get_view_speed_y", speedY)
CAMERA_FIELD(F_CameraGetViewBorderX, "camera_get_view_border_x", borderX)
CAMERA_FIELD(F_CameraGetViewBorderY, "camera_get_view_border_y", borderY)
CAMERA_FIELD(F_CameraGetViewAngle, "camera_get_view_angle", angle)
CAMERA_FIELD(F_CameraGetViewTarget, "camera_get_view_target", target)
#undef CAMERA_FIELD

// Views outside 0-7 mean view 0.
int32_t ViewIndex(RValue* args)
{
    const int32_t v = Arg_GetInt32(args, 0);
    // Views 0 and 7 stay as they are; 8 and -1 both become 0, so a bad index reads or changes view
    // 0 instead of raising.
    return v >= 0 && v < 8 ? v : 0;
}

void GetView(const char* variable, RValue* result, CInstance* self, RValue* args)
{
    const int32_t view = ViewIndex(args);
    // The variable is looked up by name on each call, and the view number is its array index.
    // Reading through the variable gives the script the same answer as using the variable itself.
    Variable_GetBuiltin(self, Variable_FindBuiltin(variable), view, result);
}

void SetView(const char* variable, CInstance* self, RValue* args)
{
    const int32_t view = ViewIndex(args);
    // The argument is turned into a real number before it is stored, so the variable's setter
    // receives a number whatever kind the script passed. Nothing is written to the result.
    RValue value = RValue_Real(Arg_GetReal(args, 1));
    Variable_SetBuiltin(self, Variable_FindBuiltin(variable), view, &value);
}

// Makes the getter and setter of one variable together, so the two can't name different variables.
// The xport pair, for example, reads and writes view_xport at the chosen view.
#define VIEW_ACCESS(getter, setter, variable)                                   \
    BUILTIN(getter) { GetView(variable, result, self, args); }                  \
    BUILTIN(setter) { SetView(variable, self, args); }
VIEW_ACCESS(F_ViewGetCamera, F_ViewSetCamera, "view_camera")
VIEW_ACCESS(F_ViewGetVisible, F_ViewSetVisible, "view_visible")
VIEW_ACCESS(F_ViewGetXport, F_ViewSetXport, "view_xport")
VIEW_ACCESS(F_ViewGetYport, F_ViewSetYport, "view_yport")
VIEW_ACCESS(F_ViewGetWport, F_ViewSetWport, "view_wport")
VIEW_ACCESS(F_ViewGetHport, F_ViewSetHport, "view_hport")
VIEW_ACCESS(F_ViewGetSurfaceId, F_ViewSetSurfaceId, "view_surface_id")
#undef VIEW_ACCESS

const BuiltinFunctionRow kCameraRows[] = {
    {"camera_create", 0, F_CameraCreate},
    {"camera_create_view", 4, F_CameraCreateView},
    {"camera_destroy", 1, F_CameraDestroy},
    {"camera_apply", 1, F_CameraApply},
    {"camera_get_active", 0, F_CameraGetActive},
    {"camera_get_default", 0, F_CameraGetDefault},
    {"camera_set_default", 1, F_CameraSetDefault},
    {"camera_set_view_mat", 2, F_CameraSetViewMat},
    {"camera_set_proj_mat", 2, F_CameraSetProjMat},
    {"camera_set_update_script", 2, F_CameraSetUpdateScript},
    {"camera_set_begin_script", 2, F_CameraSetBeginScript},
    {"camera_set_end_script", 2, F_CameraSetEndScript},
    {"camera_set_view_pos", 3, F_CameraSetViewPos},
    {"camera_set_view_size", 3, F_CameraSetViewSize},
    {"camera_set_view_speed", 3, F_CameraSetViewSpeed},
    {"camera_set_view_border", 3, F_CameraSetViewBorder},
    {"camera_set_view_angle", 2, F_CameraSetViewAngle},
    {"camera_set_view_target", 2, F_CameraSetViewTarget},
    {"camera_get_view_mat", 1, F_CameraGetViewMat},
    {"camera_get_proj_mat", 1, F_CameraGetProjMat},
    {"camera_get_update_script", 1, F_CameraGetUpdateScript},
    {"camera_get_begin_script", 1, F_CameraGetBeginScript},
    {"camera_get_end_script", 1, F_CameraGetEndScript},
    {"camera_get_view_x", 1, F_CameraGetViewX},
    {"camera_get_view_y", 1, F_CameraGetViewY},
    {"camera_get_view_width", 1, F_CameraGetViewWidth},
    {"camera_get_view_height", 1, F_CameraGetViewHeight},
    {"camera_get_view_speed_x", 1, F_CameraGetViewSpeedX},
    {"camera_get_view_speed_y", 1, F_CameraGetViewSpeedY},
    {"camera_get_view_border_x", 1, F_CameraGetViewBorderX},
    {"camera_get_view_border_y", 1, F_CameraGetViewBorderY},
    {"camera_get_view_angle", 1, F_CameraGetViewAngle},
    {"camera_get_view_target", 1, F_CameraGetViewTarget},
    {"view_get_camera", 1, F_ViewGetCamera},
    {"view_get_visible", 1, F_ViewGetVisible},
    {"view_get_xport", 1, F_ViewGetXport},
    {"view_get_yport", 1, F_ViewGetYport},
    {"view_get_wport", 1, F_ViewGetWport},
    {"view_get_hport", 1, F_ViewGetHport},
    {"view_get_surface_id", 1, F_ViewGetSurfaceId},
    {"view_set_camera", 2, F_ViewSetCamera},
    {"view_set_visible", 2, F_ViewSetVisible},
    {"view_set_xport", 2, F_ViewSetXport},
    {"view_set_yport", 2, F_ViewSetYport},
    {"view_set_wport", 2, F_ViewSetWport},
    {"view_set_hport", 2, F_ViewSetHport},
    {"view_set_surface_id", 2, F_ViewSetSurfaceId},
};

}  // namespace

// The rows are added in table order. The count of 4 for camera_create_view is its minimum,
// matching the check in the routine, which takes up to 10.
void InitCameraFunctions() { Function_AddTable(kCameraRows); }
