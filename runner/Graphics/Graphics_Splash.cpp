#include "runner/Graphics/Graphics_Splash.h"

#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Support/LoadSave.h"

#include <cstdint>

namespace {

constexpr int kFrames = 5;
constexpr int64_t kFrameGapMicros = 500000;
constexpr uint32_t kBlack = 0xFF000000u;

// One white quad centred in a width x height window (origin at the centre, y down), scaled to
// keep the image's aspect ratio: bars left and right when the window is relatively wider,
// above and below when it is taller.
void DrawSplash(GPUTexture* splash, float width, float height)
{
    const float image = float(splash->width) / float(splash->height);
    const float window = width / height;
    float halfW = width / 2, halfH = height / 2;
    if (window > image)
        halfW *= image / window;
    else
        halfH *= window / image;
    float ortho[16];
    Matrix_BuildOrtho(ortho, width, -height, 1.0f, 32000.0f);
    ScreenSpaceMatrices matrices(ortho);
    // Depth 2 lies inside the projection's near and far planes.
    if (auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, splash, 24, 6))) {
        const Vertex24 tl{0, 0, 0xFFFFFFFFu, -halfW, -halfH, 2}, tr{1, 0, 0xFFFFFFFFu, halfW, -halfH, 2};
        const Vertex24 bl{0, 1, 0xFFFFFFFFu, -halfW, halfH, 2}, br{1, 1, 0xFFFFFFFFu, halfW, halfH, 2};
        const Vertex24 quad[6] = {tl, tr, bl, bl, tr, br};
        for (int i = 0; i < 6; ++i) v[i] = quad[i];
    }
    VertexBuilder_Flush();
}

}  // namespace

bool Graphics_ShowSplash()
{
    if (!Display_DeviceReady() || !LoadSave_FileExists("splash.png")) return false;
    size_t size = 0;
    char* bytes = LoadSave_ReadBundleFile("splash.png", &size);
    if (!bytes) return false;
    ImageInfo info;
    // The texture owns the file's bytes from here on.
    GPUTexture* splash = CreateD3DTextureFromImage(reinterpret_cast<const uint8_t*>(bytes), uint32_t(size), &info, false);
    if (!splash) {
        MemoryManager::Free(bytes);
        return false;
    }
    const bool wasLinear = GPUState_IsTextureFilterLinear();
    GPUState_SetTextureFilterAll(true);
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame > 0) Timing_Sleep(kFrameGapMicros, false);
        Start_Frame();
        Graphics_Clear(kBlack, 1.0f, 0, 3);
        DrawSplash(splash, float(GR_D3D_BackBufferWidth), float(GR_D3D_BackBufferHeight));
        End_Frame(true);
        if (Display_Hooks().pumpMessages) Display_Hooks().pumpMessages();
        VertexBuilder_Flush();
    }
    GPUState_SetTextureFilterAll(wasLinear);
    FreeD3DTexture(splash);
    return true;
}
