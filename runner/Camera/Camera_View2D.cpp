/*
 * Points a camera at a view rectangle and applies it. A 2-D camera gets its matrices from a small
 * cache keyed by rectangle and angle, or has them built and then stored there for the next
 * request; other cameras get a perspective set-up built anew each time. The cache is shared by all
 * cameras, and frame stamps decide which entry is replaced.
 */
#include "runner/Camera/Camera_View2D.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"

namespace {
constexpr int kCacheEntries = 16;
constexpr float kSame = 0.00001f;

// Named as the camera's fields, so that one copy serves both directions.
struct SetUp {
    int64_t stamp = -1;  // -1: free
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0, angle = 0;
    float projection[16], view[16], viewProjection[16];
    float invProjection[16], invView[16], invViewProjection[16];
};

SetUp s_cache[kCacheEntries];
bool s_lastCached = false;

// The tolerance is absolute: from 128 upward neighbouring floats lie further apart than this, so
// large coordinates match only when equal.
bool Same(float a, float b) { return std::fabs(a - b) < kSame; }

bool Matches(const SetUp& e, float x, float y, float w, float h, float angle)
{
    return e.stamp >= 0 && Same(e.viewWidth, w) && Same(e.viewHeight, h) && Same(e.viewX, x) && Same(e.viewY, y) &&
           Same(e.angle, angle);
}

template <class To, class From>
void Transfer(To& to, const From& from)
{
    to.viewX = from.viewX;
    to.viewY = from.viewY;
    to.viewWidth = from.viewWidth;
    to.viewHeight = from.viewHeight;
    to.angle = from.angle;
    for (auto [t, f] : {std::pair{to.projection, from.projection}, std::pair{to.view, from.view},
                        std::pair{to.viewProjection, from.viewProjection}, std::pair{to.invProjection, from.invProjection},
                        std::pair{to.invView, from.invView}, std::pair{to.invViewProjection, from.invViewProjection}})
        std::memcpy(t, f, 16 * sizeof(float));
}

void SetPerspective(float x, float y, float w, float h, float angle, CCamera* camera)
{
    // Degrees to radians, with the sign turned: angle 0 gives the up vector (0, 1, 0) and angle 90
    // gives (-1, 0, 0).
    const float a = -angle * 0.017453292f;
    // The eye stands over the centre, one view height from the z = 0 plane: 640 by 480 at the
    // origin puts it at (320, 240, -480).
    const float eye[3] = {x + w / 2, y + h / 2, -h}, at[3] = {x + w / 2, y + h / 2, 0.0f};
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    float view[16], projection[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildPerspective(projection, 1.0f, -w / h, 1.0f, 32000.0f);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    camera->Apply();
    // This function does not write the camera's own rectangle, so the requested one is passed on
    // after Apply, which would otherwise have the last word.
    GR_ViewArea = {x, y, w, h, angle};
    Graphics_SetVisibleRegion(x, y, w, h, angle);
}
}  // namespace

void Camera_SetView2D(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (!camera) return;
    if (!camera->Is2D()) {
        SetPerspective(x, y, width, height, angle, camera);
        return;
    }
    const int64_t now = Graphics_FrameCounter();
    for (SetUp& e : s_cache) {
        if (!Matches(e, x, y, width, height, angle)) continue;
        // A hit renews the stamp, which keeps entries in regular use from being replaced.
        e.stamp = now;
        Transfer(*camera, e);
        camera->is2D = true;
        camera->dirty = false;
        camera->Apply();
        s_lastCached = true;
        return;
    }
    s_lastCached = false;
    // Set before Transfer copies the camera into the cache, where these five values become the
    // entry's key.
    camera->viewX = x;
    camera->viewY = y;
    camera->viewWidth = width;
    camera->viewHeight = height;
    camera->angle = angle;
    camera->BuildOrthoView(x + width / 2, y + height / 2);
    camera->Apply();
    SetUp* slot = &s_cache[0];
    // A free entry is taken at once, else the oldest stamp, the first of equals: stamps 12, 9, 9
    // choose the second entry.
    for (SetUp& e : s_cache) {
        if (e.stamp < 0) {
            slot = &e;
            break;
        }
        if (e.stamp < slot->stamp) slot = &e;
    }
    Transfer(*slot, *camera);
    slot->stamp = now;
}

void Camera_SetDefaultView(float x, float y, float width, float height)
{
    CCamera* camera = Camera_SetActive(Camera_GetDefaultId());
    Camera_SetView2D(x, y, width, height, 0.0f, camera);
}

void Camera_ClearSetUpCache()
{
    // A negative stamp both fails Matches and makes the entry the first choice for storing, so the
    // matrices can stay as they are.
    for (SetUp& e : s_cache) e.stamp = -1;
    s_lastCached = false;
}

bool Camera_LastSetUpWasCached() { return s_lastCached; }
