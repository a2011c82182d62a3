#pragma once
// Surfaces: render-target texture pages the game draws into and then draws, copies or reads
// back, kept in a map by id, and the target stack through which drawing is redirected into them.
#include <cstdint>
#include <memory>

class TBitmap;
struct GPUTexture;

struct SurfaceRecord {
    int32_t id = -1;
    int32_t textureId = -1;  // texture page; -1 while it has none
    int32_t width = 0, height = 0;
};

// Matches no surface: the application surface's id once every surface is freed.
constexpr int32_t SURFACE_NO_APPLICATION = int32_t(0xFEEEDEAD);

// The map's engine-globals row.
void Surface_MakeMap();
void Surface_ReleaseMap();

// id < 0: a new record under the next free id; id ≥ 0: a new texture for that record (-1 when
// it has none).
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
bool Surface_Exists(int32_t id);
SurfaceRecord* Surface_Find(int32_t id);
// -1 for ids without a surface; the application surface answers its cached size.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
GPUTexture* Surface_GetGPUTexture(int32_t id);
bool Surface_IsOnStack(int32_t id);
SurfaceRecord* Surface_Detach(int32_t id);
void Surface_Free(int32_t id, bool force);
// Device loss and display reset: every texture goes, the map empties.
void Surface_FreeAll();
// Raises when the surface is on the stack.
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
int32_t Surface_Count();

int32_t Surface_GetApplicationId();
// The cached size becomes the surface's (1 × 1 while it has no texture).
void Surface_SetApplicationId(int32_t id);
bool Surface_GetDepthDisabled();
void Surface_SetDepthDisabled(bool disabled);

// The target stack.
bool Surface_SetTargetExt(int slot, int32_t id);
bool Surface_SetTarget(int32_t id);
bool Surface_ResetTarget();
// Pops every entry without complaint, as after a frame left half way: the targets, views and
// texture levels are those from before the first set.
void Surface_UnwindTargets();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int slot);
int Surface_StackDepth();

// What the stack needs from the camera and room-drawing layers above it, installed at start-up.
// Without hooks the stack saves and restores the plain 2-D view.
struct SurfaceSavedView {
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
    float view[16] = {};
    float projection[16] = {};
    bool camera = false;
    int32_t cameraId = -1;
};
struct SurfaceViewHooks {
    // The active camera's view and matrices; false (nothing filled) without one.
    bool (*saveCamera)(SurfaceSavedView* out) = nullptr;
    // A 2-D view on the default camera, which becomes active.
    void (*setDefaultView)(float x, float y, float width, float height) = nullptr;
    // The saved view back on the active camera (matrices too when one was saved).
    void (*restoreCamera)(const SurfaceSavedView& saved) = nullptr;
    // Whether the room drawing runs its GUI passes, and the view it draws them in.
    bool* guiFlag = nullptr;
    void (*restoreGUIView)() = nullptr;
};
void Surface_SetViewHooks(const SurfaceViewHooks& hooks);

// Drawing cores; each answers false for an id without a surface. Angles are degrees.
bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha);
bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha);
bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha);
bool Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                       float left, float top, float width, float height, uint32_t colour, float alpha);

// Texel transfer. Buffers are memory-manager blocks of 0xAABBGGRR words.
uint32_t* ReadScreenPixels(int x, int y, int width, int height);
void WriteD3DTexturePixels(const uint32_t* texels, GPUTexture* texture, int x, int y, int width, int height);
// Null without a device, for an id without a surface or a failed read.
std::unique_ptr<TBitmap> Surface_CopyToBitmap(int32_t id, int x, int y, int width, int height);
void SetViewportScissor(int x, int y, int width, int height);
// The destination is target 0 already.
void CopyTextureQuad(int32_t destination, int x, int y, int32_t source, int sourceX, int sourceY, int width,
                     int height);

// Whole surfaces for the buffer and GIF built-ins: -1 without a surface, 0 when nothing could
// be read, 1 with a new memory-manager block.
int Surface_ReadPixels(int32_t id, int32_t* width, int32_t* height, uint32_t** texels);
bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height);
void Surface_WritePixels(int32_t id, const uint32_t* texels);
