#pragma once
// The 2-D view every room view, surface and the start-up screen draw through, the visible
// region it covers and the world-space bounds sprite culling reads.

struct ViewArea {
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
};

// The last view given to Graphics_SetView2D; cameras and surface targets save and restore it.
extern ViewArea GR_ViewArea;

struct FloatRect {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
};

// A camera at z = -16000 looking down +z with an orthographic projection of depth 1..32000; the
// room's y axis points down the screen.
void Graphics_SetView2D(float x, float y, float width, float height, float angle);
// The visible region only: the axis-aligned box of the (rotated) view.
void Graphics_SetVisibleRegion(float x, float y, float width, float height, float angle);
const FloatRect& Graphics_GetVisibleRegion();
// A region read back earlier, as it stood.
void Graphics_RestoreVisibleRegion(const FloatRect& region);

void Graphics_InvalidateVisibleBounds();
bool Graphics_VisibleBoundsStale();
void Graphics_UpdateVisibleBounds();
// World-space (min x, min y, max x, max y), recomputed first when stale.
const FloatRect& Graphics_GetVisibleBounds();

// With a device: submits the batch, keeps the rectangle and sets viewport and scissor to it.
void Graphics_SetViewport(int x, int y, int width, int height);
const Viewport& Graphics_GetViewport();
