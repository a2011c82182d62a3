/*
 * Turns a 2-D view rectangle into view and projection matrices and the region it covers, and
 * derives the culling bounds from that region. Graphics_SetView2D records the view, sets the
 * region, then hands the matrices over. A change of region only marks the bounds stale; the next
 * read recomputes them through the inverse of the world matrix in force at that moment, so a
 * changed world matrix calls for Graphics_InvalidateVisibleBounds too.
 */
#include "runner/Graphics/Graphics_View.h"

#include <cmath>
#include <limits>

#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/VertexBuilder_Flush.h"

ViewArea GR_ViewArea;

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
// The region grows by just under a pixel so that sprites touching the edge are not culled.
constexpr float REGION_MARGIN = 0.999f;

FloatRect s_region;
FloatRect s_bounds;
bool s_boundsStale = true;
Viewport s_viewport;

}  // namespace

void Graphics_SetVisibleRegion(float x, float y, float w, float h, float angle)
{
    if (std::fabs(angle) < 0.001f) {
        s_region = {x - REGION_MARGIN, y - REGION_MARGIN, x + w + REGION_MARGIN, y + h + REGION_MARGIN};
        // Bounds made from the old region would cull against the wrong place.
        s_boundsStale = true;
        return;
    }
    // The box around the turned view keeps its centre: a 200 x 100 view at the origin turned by 90
    // degrees gives W = 100, H = 200 and the region (50, -50, 150, 150).
    const float s = std::fabs(std::sin(angle * DEG_TO_RAD));
    const float c = std::fabs(std::cos(angle * DEG_TO_RAD));
    const float W = c * w + s * h;
    const float H = s * w + c * h;
    s_region = {x + (w - W) / 2, y + (h - H) / 2, x + (w + W) / 2, y + (h + H) / 2};
    s_boundsStale = true;
}

// The reference follows later changes, so a caller that means to restore the region must copy it.
const FloatRect& Graphics_GetVisibleRegion() { return s_region; }

void Graphics_RestoreVisibleRegion(const FloatRect& region)
{
    s_region = region;
    s_boundsStale = true;
}

void Graphics_SetView2D(float x, float y, float w, float h, float angle)
{
    GR_ViewArea = {x, y, w, h, angle};
    Graphics_SetVisibleRegion(x, y, w, h, angle);

    const float cx = x + w / 2, cy = y + h / 2;
    const float radians = angle * DEG_TO_RAD;
    const float eye[3] = {cx, cy, -16000.0f};
    const float at[3] = {cx, cy, 0.0f};
    // Angle 0 gives up = (0, 1, 0) and 90 gives (-1, 0, 0): the camera rolls about the view's
    // centre without moving.
    const float up[3] = {std::sin(-radians), std::cos(-radians), 0.0f};
    float view[16], projection[16];
    Matrix_BuildLookAt(view, eye, at, up);
    // From an eye at z = -16000, the planes 1 and 32000 take in depths -15999 to 16000.
    Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
    Matrix_SetAll(nullptr, view, projection);
}

void Graphics_InvalidateVisibleBounds() { s_boundsStale = true; }

bool Graphics_VisibleBoundsStale() { return s_boundsStale; }

void Graphics_UpdateVisibleBounds()
{
    if (!s_boundsStale) return;
    float m[16];
    Matrix_Get(MATRIX_WORLD, m);
    // A world matrix that cannot be inverted is used as it stands.
    Matrix_Invert(m);
    const FloatRect& r = s_region;
    const float corners[4][2] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
    FloatRect b{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    // Once rotated, any corner can be the extreme one, so all four are tried. They are row vectors
    // with z taken as 0, which puts the translation in m[12] and m[13].
    for (const auto& p : corners) {
        const float tx = std::trunc(p[0] * m[0] + p[1] * m[4] + m[12]);
        const float ty = std::trunc(p[0] * m[1] + p[1] * m[5] + m[13]);
        b.x1 = std::fmin(b.x1, tx);
        b.y1 = std::fmin(b.y1, ty);
        b.x2 = std::fmax(b.x2, tx);
        b.y2 = std::fmax(b.y2, ty);
    }
    s_bounds = b;
    s_boundsStale = false;
}

const FloatRect& Graphics_GetVisibleBounds()
{
    Graphics_UpdateVisibleBounds();
    return s_bounds;
}

void Graphics_SetViewport(int x, int y, int width, int height)
{
    if (!GR_D3D_Device) return;
    // Vertices already batched belong to the old viewport and must be submitted before it changes.
    VertexBuilder_Flush();
    s_viewport = {x, y, width, height};
    GfxViewport vp;
    vp.topLeftX = float(x);
    vp.topLeftY = float(y);
    vp.width = float(width);
    vp.height = float(height);
    const GfxRect scissor{x, y, x + width, y + height};
    if (GR_D3D_Context) {
        GR_D3D_Context->RSSetViewports(1, &vp);
        GR_D3D_Context->RSSetScissorRects(1, &scissor);
    }
}

const Viewport& Graphics_GetViewport() { return s_viewport; }
