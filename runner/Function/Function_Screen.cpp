/*
 * Reads pixels back from the screen or a surface, either to answer a colour query or to save a
 * PNG. The save routines settle a rectangle, fetch its pixels as a heap block and pass that to
 * SaveBlock, which writes and frees it. Screen images are made opaque first, while surface images
 * keep their alpha. An empty rectangle or a failed read ends a save without a file or an error,
 * but a missing surface raises a script error.
 */
#include "runner/Function/Function_Screen.h"

#include <algorithm>

#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Image_PNGWrite.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Main.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Code/ScriptError.h"

namespace {

// The fourth byte of each of the width × height 4-byte pixels becomes 255.
void Pixels_SetOpaque(uint32_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0) return;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
    // Widened before multiplying, so a large image cannot overflow int.
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) bytes[i * 4 + 3] = 255;
}

// Writes the block as a PNG, opaque or as read, and frees it.
void SaveBlock(uint32_t* pixels, const char* name, int width, int height, bool opaque)
{
    // Takes ownership of the block, so callers can pass a read straight in, null included, and
    // must not use it afterwards.
    if (!pixels) return;
    if (opaque) Pixels_SetOpaque(pixels, width, height);
    write_png_file(name ? name : "", reinterpret_cast<const uint8_t*>(pixels), width, height);
    MemoryManager::Free(pixels);
}

// The texel under a room position in the view being drawn; 0 when nothing can be read.
uint32_t ScreenTexel(const CountedArgs& a)
{
    int32_t wx = 0, wy = 0;
    // Arguments are room coordinates, but the read needs window pixels, so the current view's
    // mapping comes first.
    Window_RoomToViewWindow(g_CurrentView, float(a.Float(0)), float(a.Float(1)), &wx, &wy);
    uint32_t* read = ReadScreenPixels(wx, wy, 1, 1);
    if (!read) return 0;
    // Copied out before the block is freed.
    const uint32_t texel = read[0];
    MemoryManager::Free(read);
    return texel;
}
}  // namespace

BUILTIN(F_DrawGetPixelExt) { RValue_SetReal(result, ScreenTexel(CountedArgs(argc, args))); }
// Drops the top byte, so a texel of 0xFF102030 answers 0x102030; the _ext variant returns all 32
// bits.
BUILTIN(F_DrawGetPixel) { RValue_SetReal(result, ScreenTexel(CountedArgs(argc, args)) & 0xFFFFFF); }

BUILTIN(F_ScreenSave)
{
    const CountedArgs a(argc, args);
    const char* name = a.String(0);
    int32_t x1, y1, x2, y2;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    // The second corner is exclusive: edges at 100 and 740 give a width of 640.
    const int w = x2 - x1, h = y2 - y1;
    if (w <= 0 || h <= 0) return;
    SaveBlock(ReadScreenPixels(x1, y1, w, h), name, w, h, true);
}

BUILTIN(F_ScreenSavePart)
{
    const CountedArgs a(argc, args);
    const char* name = a.String(0);
    // Held in 64 bits so that extreme script values cannot overflow in the clipping sums below.
    int64_t x = a.Int32(1), y = a.Int32(2), w = a.Int32(3), h = a.Int32(4);
    // The size shrinks before the origin moves to 0, as it needs the old x: x = -10 with w = 50
    // becomes x = 0 with w = 40.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    // Clips to the right edge: in a 640-wide window, x = 600 with w = 100 leaves 40. A start
    // beyond the edge makes the width negative, which the next test rejects.
    w = std::min<int64_t>(w, int64_t(Window_GetWidth()) - x);
    h = std::min<int64_t>(h, int64_t(Window_GetHeight()) - y);
    if (w <= 0 || h <= 0) return;
    SaveBlock(ReadScreenPixels(int(x), int(y), int(w), int(h)), name, int(w), int(h), true);
}

namespace {
void SaveSurface(const CountedArgs& a, bool part)
{
    const int32_t id = a.Int32(0);
    if (!Surface_Exists(id)) {
        VM_Error("Trying to use non-existing surface.");
        return;
    }
    const char* name = a.String(1);
    int x = 0, y = 0, w = Surface_GetWidth(id), h = Surface_GetHeight(id);
    // Replaces the whole-surface rectangle with the script's own, which is not clipped to the
    // surface here.
    if (part) x = a.Int32(2), y = a.Int32(3), w = a.Int32(4), h = a.Int32(5);
    // The block is as large as asked: no more than the largest surface holds.
    if (w <= 0 || h <= 0 || int64_t(w) * h > int64_t(8192) * 8192) return;
    SaveBlock(GetD3DTexturePixels(Surface_GetGPUTexture(id), x, y, w, h), name, w, h, false);
}
}  // namespace

BUILTIN(F_SurfaceSave) { SaveSurface(CountedArgs(argc, args), false); }
BUILTIN(F_SurfaceSavePart) { SaveSurface(CountedArgs(argc, args), true); }

static const BuiltinFunctionRow kScreenRows[] = {
    {"screen_save", 1, F_ScreenSave},
    {"screen_save_part", 5, F_ScreenSavePart},
    {"draw_getpixel", 2, F_DrawGetPixel},
    {"draw_getpixel_ext", 2, F_DrawGetPixelExt},
};

void Screen_AddRows() { Function_AddTable(kScreenRows); }

// Kept apart from the screen rows so that each table can be registered at its own place in the
// index order.
static const BuiltinFunctionRow kSurfaceSaveRows[] = {
    {"surface_save", 2, F_SurfaceSave},
    {"surface_save_part", 6, F_SurfaceSavePart},
};

void Screen_AddSurfaceSaveRows() { Function_AddTable(kSurfaceSaveRows); }
