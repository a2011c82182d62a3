/*
 * Sets up the coordinate system for GUI drawing. Scale and offset are worked out from the GUI
 * request, the application surface and the back buffer, and go into a view matrix for drawing and
 * an inverse handed to the window code. The pass set-up installs viewport, projection and view,
 * then the inverse and the visible region; a rebuild during the pass repeats just the parts that
 * depend on the GUI layout.
 */
#include "runner/Run/Run_DrawGUI.h"

#include <cmath>

#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Surface.h"
#include "runner/IO/GuiRequest.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Run/Run_Draw.h"

namespace {

struct GUITransform {
    float view[16], inverse[16];
    float scaleX, scaleY, offsetX, offsetY;
};

GUITransform Build()
{
    GUITransform t;
    Display_BuildGUIMatrix(t.view, t.inverse, &t.scaleX, &t.scaleY, &t.offsetX, &t.offsetY);
    return t;
}

void SetRegion(const GUITransform& t)
{
    const float bw = float(GR_D3D_BackBufferWidth), bh = float(GR_D3D_BackBufferHeight);
    // The back-buffer edges are taken back to GUI units and rounded outwards, so partly covered
    // units stay inside. With a 1280 wide buffer, scale 1.5 and offset -480 this gives
    // floor(-106.7) = -107 to ceil(746.7) = 747.
    const float x1 = std::floor((-bw / 2 - t.offsetX) / t.scaleX), y1 = std::floor((-bh / 2 - t.offsetY) / t.scaleY);
    const float x2 = std::ceil((bw / 2 - t.offsetX) / t.scaleX), y2 = std::ceil((bh / 2 - t.offsetY) / t.scaleY);
    Graphics_RestoreVisibleRegion(FloatRect{x1, y1, x2, y2});
}

}  // namespace

void Display_BuildGUIMatrix(float* view, float* inverse, float* scaleX, float* scaleY, float* offsetX, float* offsetY)
{
    Matrix_SetIdentity(view);
    Matrix_SetIdentity(inverse);
    const float bw = float(GR_D3D_BackBufferWidth), bh = float(GR_D3D_BackBufferHeight);
    const GuiRequest& r = Display_GuiRequest();
    const bool surface = Surface_Exists(Surface_GetApplicationId());
    // A negative request counts as unset: the application surface supplies the size, or the back
    // buffer when there is no surface. Width and height fall back separately.
    const float guiW = r.width >= 0 ? float(r.width) : surface ? float(Surface_GetWidth(Surface_GetApplicationId())) : bw;
    const float guiH = r.height >= 0 ? float(r.height) : surface ? float(Surface_GetHeight(Surface_GetApplicationId())) : bh;
    if (!r.maximise) {
        int32_t l = 0, t = 0, rr = 0, b = 0;
        Window_GetAppSurfaceRect(&l, &t, &rr, &b);
        *scaleX = float(rr - l) / guiW;
        *scaleY = float(b - t) / guiH;
        *offsetX = -float(rr - l) / 2;
        *offsetY = -float(b - t) / 2;
    } else {
        *offsetX = -std::floor(bw / 2) + (r.xOffset != GUI_NO_OFFSET ? r.xOffset : 0.0f);
        *offsetY = -std::floor(bh / 2) + (r.yOffset != GUI_NO_OFFSET ? r.yOffset : 0.0f);
        *scaleX = r.xScale;
        *scaleY = r.yScale;
    }
    // A GUI or window of no size would make the transform infinite.
    if (!std::isfinite(*scaleX) || *scaleX == 0.0f) *scaleX = 1.0f;
    if (!std::isfinite(*scaleY) || *scaleY == 0.0f) *scaleY = 1.0f;
    for (int row = 0; row < 3; ++row) {
        view[row * 4] *= *scaleX;
        view[row * 4 + 1] *= *scaleY;
        inverse[row * 4] /= *scaleX;
        inverse[row * 4 + 1] /= *scaleY;
    }
    view[12] += *offsetX;
    view[13] += *offsetY;
    // Moves depth 0 to 16000, about the middle of the projection's 1 to 32000 range.
    view[14] += 16000.0f;
    // The view's origin is the window centre, hence the half size. With width 1280, offset -480
    // and scale 1.5 the term is -106.7, so window pixel 160 maps to GUI 0.
    inverse[12] += -(bw / 2 + *offsetX) / *scaleX;
    inverse[13] += -(bh / 2 + *offsetY) / *scaleY;
    inverse[14] += -1.0f;
}

void Display_ResetToGUIProjection()
{
    const int bw = GR_D3D_BackBufferWidth, bh = GR_D3D_BackBufferHeight;
    Graphics_SetViewport(0, 0, bw, bh);
    float projection[16];
    Matrix_BuildOrtho(projection, float(bw), -float(Graphics_ProjectionFlip() * bh), 1.0f, 32000.0f);
    const GUITransform t = Build();
    Matrix_SetAll(nullptr, t.view, projection);
    // Surface targets set during the pass save this as the view to come back to.
    GR_ViewArea = ViewArea{0, 0, float(bw), float(bh), 0};
    Window_SetGUITransform(t.inverse);
    SetRegion(t);
}

void Display_RebuildGUIView()
{
    // Outside the pass nothing is rebuilt here; the pass set-up computes the transform afresh.
    if (!g_InGUIPass) return;
    const GUITransform t = Build();
    Matrix_Set(MATRIX_VIEW, t.view);
    Window_SetGUITransform(t.inverse);
    SetRegion(t);
}
