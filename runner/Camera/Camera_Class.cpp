/*
 * Holds a camera's view and projection matrices with their inverses and product, and turns its
 * position, size and angle into those matrices. Update either runs the camera's update script or
 * moves the view after a target, then rebuilds the matrices if they are still marked dirty. Apply
 * rebuilds them if needed, works out the visible area from them and hands both to the graphics
 * code. SetViewMat and SetProjMat are the path by which new matrices get in, so the derived ones
 * stay in step. Scripts are stored as values that may be numbers or methods, the latter tied to
 * the garbage collector through a proxy.
 */
#include "runner/Camera/Camera_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/Object/Instance_Room.h"
#include "runner/Camera/Camera_GCProxy.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/GC.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// A target from this number up is an instance id; a smaller one that is not negative is an object
// index.
constexpr int32_t kFirstInstanceId = 100000;

bool IsMethod(const RValue* v)
{
    return RValue_GetKind(v) == KIND_OBJECT && v->pObj && v->pObj->kind == OBJECT_KIND_SCRIPTREF;
}

// Copies m and inverts the copy in place, so a singular matrix leaves its inverse equal to it.
void InverseOf(float* out, const float* m)
{
    std::memcpy(out, m, 16 * sizeof(float));
    Matrix_Invert(out);
}

struct Point3 {
    float x, y, z;
};

// The point as an affine row vector through m (no perspective divide).
Point3 Transform(const float* m, float x, float y, float z)
{
    return Point3{x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                  x * m[2] + y * m[6] + z * m[10] + m[14]};
}

float Distance(const Point3& a, const Point3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

// For an object index only the first instance in its list is considered; if that one is not live
// the answer is null, even when later ones are.
CInstance* FindTarget(int32_t target)
{
    if (target < 0) return nullptr;
    CInstance* instance = nullptr;
    if (target >= kFirstInstanceId) {
        instance = g_InstanceMap ? g_InstanceMap->Find(target) : nullptr;
    } else if (CObject* object = Object_Get(target)) {
        if (auto* first = object->instances.First()) instance = first->item;
    }
    return instance && instance->IsLive() ? instance : nullptr;
}

// The new left (or top) edge that keeps the target inside the border.
float Follow(float at, float size, float border, float edge)
{
    if (size <= 2.0f * border) return at - size * 0.5f;
    if (edge > at - border) return at - border;
    if (edge + size < at + border) return at + border - size;
    return edge;
}

// Caps the move from edge to next at speed: from 0 towards 60 at speed 4 gives 4. A negative speed
// means no cap, while speed 0 holds the edge still.
float Limit(float next, float edge, float speed)
{
    if (speed < 0.0f) return next;
    if (next < edge && edge - next > speed) return edge - speed;
    if (next > edge && next - edge > speed) return edge + speed;
    return next;
}

// Puts the old g_EventObject back on every way out of the scope, so nested script runs each
// restore their caller's value.
class EventObjectScope {
public:
    explicit EventObjectScope(int32_t object) : m_saved(g_EventObject) { g_EventObject = object; }
    ~EventObjectScope() { g_EventObject = m_saved; }
    EventObjectScope(const EventObjectScope&) = delete;
    EventObjectScope& operator=(const EventObjectScope&) = delete;

private:
    int32_t m_saved;
};

}  // namespace

// Any number passes, without a check that a script of that index exists; other values must be
// methods or the error is raised under the given name.
void Camera_ValidateScript(const RValue* value, const char* name)
{
    switch (RValue_GetKind(value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: return;
    default:
        if (IsMethod(value)) return;
        VM_Error("%s :: invalid script reference", name);
    }
}

CCamera::CCamera()
{
    for (float* m : {projection, view, viewProjection, invProjection, invView, invViewProjection}) Matrix_SetIdentity(m);
    // -1 stands for no script, which RunScript reports as false.
    beginScript = RValue_Real(-1.0);
    endScript = RValue_Real(-1.0);
    updateScript = RValue_Real(-1.0);
}

CCamera::~CCamera()
{
    Camera_ReleaseProxy(this);
    RValue_Free(&beginScript);
    RValue_Free(&endScript);
    RValue_Free(&updateScript);
}

// Has to follow every change to view or projection. The view comes first in the product because
// points are row vectors, multiplied from the left.
void CCamera::RecomputeProducts()
{
    Matrix_Multiply(viewProjection, view, projection);
    InverseOf(invViewProjection, viewProjection);
}

// True only when the listed projection terms are exactly zero and view depth does not depend on x
// or y. A nonzero projection[11] marks a perspective projection, here and in the other methods.
bool CCamera::ComputeIs2D() const
{
    for (int k : {1, 2, 4, 6, 8, 9, 11})
        if (projection[k] != 0.0f) return false;
    return view[2] == 0.0f && view[6] == 0.0f;
}

bool CCamera::SetViewMat(const float* m)
{
    // memmove allows m to overlap the camera's own array, which memcpy would not.
    std::memmove(view, m, sizeof(view));
    InverseOf(invView, view);
    RecomputeProducts();
    is2D = ComputeIs2D();
    return is2D;
}

bool CCamera::SetProjMat(const float* m)
{
    std::memmove(projection, m, sizeof(projection));
    InverseOf(invProjection, projection);
    RecomputeProducts();
    is2D = ComputeIs2D();
    return is2D;
}

// The up vector turns by minus the angle: 0 gives (0, 1) and 90 gives (-1, 0). The eye sits at z =
// -16000 with a depth range of 0 to 32000, so room depths from -16000 to 16000 fit in view.
void CCamera::BuildOrthoView(float cx, float cy)
{
    const float a = -angle * kDegreesToRadians;
    const float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    float v[16], p[16];
    Matrix_BuildLookAt(v, eye, at, up);
    Matrix_BuildOrtho(p, viewWidth, viewHeight, 0.0f, 32000.0f);
    SetViewMat(v);
    SetProjMat(p);
    dirty = false;
}

// The eye's distance from the z = 0 plane is viewWidth, so it moves back as the view widens. The
// height is divided by viewWidth, which therefore must not be zero.
void CCamera::BuildPerspectiveView(float cx, float cy)
{
    const float a = -angle * kDegreesToRadians;
    const float eye[3] = {cx, cy, -viewWidth}, at[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    float v[16], p[16];
    Matrix_BuildLookAt(v, eye, at, up);
    Matrix_BuildPerspective(p, 1.0f, -viewHeight / viewWidth, 1.0f, 32000.0f);
    SetViewMat(v);
    SetProjMat(p);
    dirty = false;
}

// The present projection decides only which builder runs; a projection set from outside keeps its
// kind, but its values are replaced by ones from the view size.
void CCamera::RebuildView()
{
    const float cx = viewX + viewWidth * 0.5f, cy = viewY + viewHeight * 0.5f;
    if (projection[11] != 0.0f)
        BuildPerspectiveView(cx, cy);
    else
        BuildOrthoView(cx, cy);
}

// The getters copy the matrices as last built and do not look at dirty, so a pending change shows
// only after Update or Apply.
void CCamera::GetProjMat(float* out) const { std::memcpy(out, projection, sizeof(projection)); }
void CCamera::GetViewMat(float* out) const { std::memcpy(out, view, sizeof(view)); }
void CCamera::GetViewProjMat(float* out) const { std::memcpy(out, viewProjection, sizeof(viewProjection)); }
void CCamera::GetInvViewProjMat(float* out) const { std::memcpy(out, invViewProjection, sizeof(invViewProjection)); }

void CCamera::GetFlippedProjMat(float* out) const
{
    float flip[16];
    Matrix_SetIdentity(flip);
    // Multiplied on the right of the projection, this negates clip-space y and leaves x, z and w
    // alone.
    flip[5] = -1.0f;
    Matrix_Multiply(out, projection, flip);
}

void CCamera::Apply()
{
    if (dirty) RebuildView();
    ViewArea area;
    if (projection[11] == 0.0f) {
        const float* m = invViewProjection;
        // Takes the midpoints of the clip-space edges back into the room and measures between
        // them, so the size is right for a rotated view and for matrices set from outside. A 640
        // by 480 orthographic view gives points 640 and 480 apart.
        const Point3 left = Transform(m, -1, 0, 0), right = Transform(m, 1, 0, 0);
        const Point3 bottom = Transform(m, 0, -1, 0), top = Transform(m, 0, 1, 0);
        area.width = Distance(left, right);
        area.height = Distance(bottom, top);
        const float ux = top.x - bottom.x, uy = top.y - bottom.y, uz = top.z - bottom.z;
        const float length = std::sqrt(ux * ux + uy * uy + uz * uz);
        float turn = 0.0f;
        if (length > 0.0f) {
            // The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN. As
            // acos covers only half a turn, the sign of ux picks the half: ux = 1, uy = 0 gives 90
            // degrees, then 360 - 90 = 270.
            turn = std::acos(std::clamp(uy / length, -1.0f, 1.0f));
            // The view turns the room by minus its angle, so the image of clip-space up leans to
            // +x for angles between 180 and 360; this gives back the camera's own angle.
            if (ux / length > 0.0f) turn = 6.2831855f - turn;
        }
        area.angle = turn * 360.0f / 6.2831855f;
        // The translation row of the inverted view is the eye's position, the middle of the view;
        // half the size is taken off to get the corner before rotation.
        area.x = invView[12] - area.width * 0.5f;
        area.y = invView[13] - area.height * 0.5f;
    } else {
        // A perspective view has no single rectangle in the room, so the whole room counts as
        // visible, or 1 by 1 without a room. Position and angle keep the values a new ViewArea
        // starts with.
        area.width = g_CurrentRoom ? float(CurrentRoom_Width()) : 1.0f;
        area.height = g_CurrentRoom ? float(CurrentRoom_Height()) : 1.0f;
    }
    GR_ViewArea = area;
    Graphics_SetVisibleRegion(area.x, area.y, area.width, area.height, area.angle);
    float flipped[16];
    GetFlippedProjMat(flipped);
    Matrix_SetAll(nullptr, view, flipped);
}

// A set update script replaces target following altogether. Otherwise the steps run in order:
// border, room limits, then speed. Because speed comes last, a view far from its goal gets there
// over several updates.
void CCamera::Update()
{
    if (!RunScript(&updateScript)) {
        if (CInstance* t = FindTarget(target)) {
            if (t->instanceFlags & INSTANCE_BBOX_DIRTY) t->Compute_BoundingBox(false);
            const float tx = std::floor(t->x), ty = std::floor(t->y);
            float nx = Follow(tx, viewWidth, borderX, viewX);
            float ny = Follow(ty, viewHeight, borderY, viewY);
            nx = std::max(nx, 0.0f);
            ny = std::max(ny, 0.0f);
            if (g_CurrentRoom) {
                const float width = float(CurrentRoom_Width()), height = float(CurrentRoom_Height());
                // Applied after the clamp to 0, so the far edge wins when the room is smaller than
                // the view: a 400 wide room under a 640 wide view gives -240.
                if (nx + viewWidth > width) nx = width - viewWidth;
                if (ny + viewHeight > height) ny = height - viewHeight;
            }
            nx = Limit(nx, viewX, speedX);
            ny = Limit(ny, viewY, speedY);
            viewX = nx;
            viewY = ny;
            const float cx = nx + viewWidth * 0.5f, cy = ny + viewHeight * 0.5f;
            if (projection[11] != 0.0f)
                BuildPerspectiveView(cx, cy);
            else
                BuildOrthoView(cx, cy);
        }
    }
    // Following a target has already rebuilt and cleared dirty; this catches changes made by the
    // script or by setters when there was no target.
    if (dirty) RebuildView();
}

// Answers whether a script is set, not whether it succeeded: a script index gives true even when
// there is no instance to run it on. During the call g_EventObject holds this camera's id.
bool CCamera::RunScript(const RValue* script)
{
    EventObjectScope scope(id);
    CInstance* self = CameraManager::ScriptInstance();
    // A copy: the script may replace the value it runs from.
    RValue held;
    RValue_CopyConstruct(&held, script);
    // Frees the held copy on every return path, including the early ones.
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&held};
    if (IsMethod(&held)) {
        RValue result = RValue_Undefined();
        Method_CallOnSelf(self, &result, &held, 0, nullptr);
        RValue_Free(&result);
        return true;
    }
    const int32_t index = RValue_ToInt32(&held);
    if (index == -1) return false;
    if (self) {
        RValue result = RValue_Undefined();
        Script_Run(index, self, self, 0, &result, nullptr);
        RValue_Free(&result);
    }
    return true;
}

// The first object value creates the proxy, which is then kept and used for later values too. It
// must be the write target while the copy is made, so the collector ties the reference to this
// camera. The old value is freed only after the copy, so value may be the slot itself.
void CCamera::SetScript(RValue* slot, const RValue* value, const char* name)
{
    Camera_ValidateScript(value, name);
    if (RValue_GetKind(value) == KIND_OBJECT && !proxy) proxy = new Camera_GCProxy(this);
    RValue copy;
    if (proxy) GC_PushWriteTarget(proxy);
    RValue_CopyConstruct(&copy, value);
    if (proxy) GC_PopWriteTargets(1);
    RValue_Free(slot);
    *slot = copy;
}

void CCamera::SetBeginScript(const RValue* value) { SetScript(&beginScript, value, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue* value) { SetScript(&endScript, value, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue* value) { SetScript(&updateScript, value, "camera_set_update_script"); }
