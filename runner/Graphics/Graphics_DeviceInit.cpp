// Device, swap chain and the objects that hang on them: made at start-up, made again after the
// device was removed, released at the end.
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_DisplayState.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Console.h"

#include <algorithm>
#include <iterator>

namespace {

// The single display record. Display_State hands out a reference to it, so the frame code reads
// and writes this same object.
DisplayState s_display;
DisplayHooks s_hooks;
// While this is null, freeing surfaces does nothing.
void (*s_freeSurfaces)() = nullptr;

void FreeSurfaces() { Display_FreeSurfaces(); }

// Takes the current back buffer from the swap chain and makes it the drawing target, cleared to
// opaque black. It needs a swap chain, a device and a context. The global sizes come from the
// texture itself, not from the size that was asked for, and keep their old values if no buffer is
// returned.
void BindBackBuffer()
{
    GR_CHECK(s_display.swapChain->GetBuffer(0, GR_D3D_BackBuffer.Put()), "g_SwapChain->GetBuffer");
    if (!GR_D3D_BackBuffer) return;
    GR_CHECK(GR_D3D_Device->CreateRenderTargetView(GR_D3D_BackBuffer.Get(), GR_D3D_BackBufferView.Put()),
             "GR_D3D_Device->CreateRenderTargetView");
    GfxTexture2DDesc desc;
    GR_D3D_BackBuffer->GetDesc(&desc);
    GR_D3D_BackBufferWidth = int(desc.width);
    GR_D3D_BackBufferHeight = int(desc.height);
    GfxViewport vp;
    vp.width = float(desc.width);
    vp.height = float(desc.height);
    GR_D3D_Context->RSSetViewports(1, &vp);
    // Without a view the slot is bound empty and the clear is skipped.
    GfxRenderTargetView* view = GR_D3D_BackBufferView.Get();
    GR_D3D_Context->OMSetRenderTargets(1, &view, nullptr);
    const float black[4] = {0, 0, 0, 1};
    if (view) GR_D3D_Context->ClearRenderTargetView(view, black);
}

// A refused switch leaves the game windowed until the next display reset tries again.
void SetFullscreenOutcome(bool refused)
{
    if (s_display.fullscreenRequested && refused) {
        g_DebugLog->Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
        // Only the active flag drops. The request stays set, and Display_CreateSwapChain reads it
        // again on its next run.
        s_display.fullscreenActive = false;
    } else {
        s_display.fullscreenActive = s_display.fullscreenRequested;
    }
}

// A bound view keeps the back buffer alive, so targets are taken off the context before the buffer
// is released or resized.
void UnbindTargets()
{
    if (GR_D3D_Context) GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
}

// Fills a fresh device with the objects drawing relies on. The new context knows none of the state
// sent to the old one, so cached objects and constants are marked stale. The ready flag is raised
// last, once the rest is in place.
void CreateDeviceObjects()
{
    CreateDefaultTextures();
    VertexBuilder_CreateDeviceObjects();
    Shader_RestoreAllD3D();
    StateManager_MarkStale(STATE_STALE_OBJECTS | STATE_STALE_CONSTANTS);
    s_display.deviceReady = true;
}

// Builds a mask in which each sample count is its own bit, kept only if both the colour and the
// depth format support it. If colour allows 2, 4 and 8, the mask is 14; if depth allows just 2 and
// 4, bit 8 is cleared and 6 remains.
void ProbeMultisampling()
{
    uint32_t mask = 0;
    for (uint32_t count : {2u, 4u, 8u, 16u}) {
        uint32_t quality = 0;
        GR_CHECK(GR_D3D_Device->CheckMultisampleQualityLevels(GfxFormat::RGBA8_UNorm, count, &quality),
                 "GR_D3D_Device->CheckMultisampleQualityLevels");
        if (quality != 0) mask |= count;
    }
    for (uint32_t count : {2u, 4u, 8u, 16u}) {
        uint32_t quality = 0;
        GR_CHECK(GR_D3D_Device->CheckMultisampleQualityLevels(GfxFormat::D24_UNorm_S8_UInt, count, &quality),
                 "GR_D3D_Device->CheckMultisampleQualityLevels");
        if (quality == 0) mask &= ~count;
    }
    s_display.multisampleMask = mask;
}

}  // namespace

DisplayState& Display_State() { return s_display; }
// Replaces the whole set of hooks at once. The frame code tests each hook before calling it, so
// any of them may be left empty.
void Display_SetHooks(const DisplayHooks& hooks) { s_hooks = hooks; }
const DisplayHooks& Display_Hooks() { return s_hooks; }
void Display_SetSurfaceFreeHook(void (*freeAll)()) { s_freeSurfaces = freeAll; }
void Display_FreeSurfaces()
{
    if (s_freeSurfaces) s_freeSurfaces();
}

// Uses the window and flags remembered from the last swap chain. With no device only the
// fullscreen request is recorded, and a later creation picks it up.
void Display_ResizeSwapChain(int width, int height, bool fullscreen)
{
    s_display.fullscreenRequested = fullscreen;
    Display_CreateSwapChain(s_display.window, width, height, s_display.flags);
}

// Tries the hardware driver first and the software one (WARP) second, stopping at the first
// success. Returns 1 with the device and context filled, or 0 when neither driver works. The swap
// chain and the device's objects are left to the caller.
int Display_CreateDevice()
{
    Graphics_ClearDeviceLost();
    static const GfxFeatureLevel kLevels[] = {
        GfxFeatureLevel::Level_11_1, GfxFeatureLevel::Level_11_0, GfxFeatureLevel::Level_10_1,
        GfxFeatureLevel::Level_10_0, GfxFeatureLevel::Level_9_3,  GfxFeatureLevel::Level_9_2,
        GfxFeatureLevel::Level_9_1,
    };
    GfxResult hr = GFX_ERROR_UNSUPPORTED;
    GfxDriverType used = GfxDriverType::Hardware;
    for (GfxDriverType type : {GfxDriverType::Hardware, GfxDriverType::Warp}) {
        used = type;
        hr = GfxCreateDevice(type, GFX_CREATE_DEVICE_BGRA_SUPPORT, kLevels, uint32_t(std::size(kLevels)),
                             GR_D3D_Device.Put(), &GR_D3D_FeatureLevel, GR_D3D_Context.Put());
        // A runtime that does not know 11_1 refuses the whole list.
        if (hr == GFX_E_INVALIDARG)
            hr = GfxCreateDevice(type, GFX_CREATE_DEVICE_BGRA_SUPPORT, kLevels + 1, uint32_t(std::size(kLevels) - 1),
                                 GR_D3D_Device.Put(), &GR_D3D_FeatureLevel, GR_D3D_Context.Put());
        if (GfxSucceeded(hr)) break;
    }
    GR_CHECK(hr, "");
    if (GfxFailed(hr) || !GR_D3D_Device) return 0;
    // Counted only for a device that was really made; textures stamped with an earlier number then
    // show as stale.
    ++GR_D3D_DeviceGeneration;
    g_DebugLog->Output(used == GfxDriverType::Hardware ? "DirectX11: Using hardware device\n"
                                                        : "DirectX11: Using warp device\n");
    return 1;
}

// Creates the swap chain when there is none, otherwise resizes the one it has. Either way the old
// back buffer is let go first and BindBackBuffer attaches the new one at the end. Without a device
// it returns before recording the window or flags.
void Display_CreateSwapChain(void* window, int width, int height, uint32_t flags)
{
    if (!GR_D3D_Device) return;
    s_display.window = window;
    s_display.flags = flags;
    if (!s_display.swapChain) {
        UnbindTargets();
        GR_D3D_BackBufferView = nullptr;
        GR_D3D_BackBuffer = nullptr;
        // Direct3D 11 may put off destroying released objects, so the flush makes it finish with
        // the old back buffer before a new chain is made for the window.
        GR_D3D_Context->Flush();
        GfxRef<GfxAdapter> adapter;
        GfxRef<GfxFactory> factory;
        // The factory is reached through the device's own adapter, because a swap chain must come
        // from the factory that the device belongs to.
        GR_CHECK(GR_D3D_Device->GetAdapter(adapter.Put()), "pDXGIDevice->GetAdapter");
        if (!adapter) return;
        GR_CHECK(adapter->GetParent(factory.Put()), "pDXGIAdapter->GetParent");
        GfxRef<GfxOutput> output;
        // With no output, or when its description fails, the output size recorded earlier stays.
        if (adapter->EnumOutputs(0, output.Put()) != GFX_ERROR_NOT_FOUND && output) {
            GfxOutputDesc od;
            if (GfxSucceeded(output->GetDesc(&od))) {
                s_display.outputWidth = od.desktopCoordinates.right;
                s_display.outputHeight = od.desktopCoordinates.bottom;
            }
        }
        if (!factory) return;
        GfxSwapChainDesc desc;
        // A size of 0 or less becomes 1. DXGI would take 0 as a request to use the window's size,
        // and a negative number would turn into a huge unsigned one.
        desc.bufferDesc.width = uint32_t(std::max(1, width));
        desc.bufferDesc.height = uint32_t(std::max(1, height));
        desc.bufferDesc.refreshRate = GfxRational{0, 1};
        desc.bufferDesc.format = GfxFormat::BGRA8_UNorm;
        desc.bufferCount = 1;
        desc.outputWindow = window;
        desc.windowed = !s_display.fullscreenRequested;
        desc.flags = GFX_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        const GfxResult hr = factory->CreateSwapChain(GR_D3D_Device.Get(), &desc, s_display.swapChain.Put());
        GR_CHECK(hr, "pDXGIFactory->CreateSwapChain");
        // Occluded is a status, not a failure: the swap chain can exist while the game stays
        // windowed.
        SetFullscreenOutcome(hr == GFX_STATUS_OCCLUDED);
        factory->MakeWindowAssociation(window, 0);
        if (!s_display.swapChain) return;
    } else {
        g_DebugLog->Output("Resizing swap chain...\n");
        // Switching fullscreen state can send the window size messages before the call returns, so
        // the flag covers the whole stretch from here to the last resize.
        s_display.resizing = true;
        UnbindTargets();
        // ResizeBuffers fails while any reference to a back buffer is held, so both the view and
        // the texture go first.
        GR_D3D_BackBufferView = nullptr;
        GR_D3D_BackBuffer = nullptr;
        const uint32_t w = uint32_t(std::max(1, width)), h = uint32_t(std::max(1, height));
        s_display.swapChain->ResizeBuffers(2, w, h, GfxFormat::BGRA8_UNorm, 0);
        const GfxResult fs = s_display.swapChain->SetFullscreenState(s_display.fullscreenRequested, nullptr);
        SetFullscreenOutcome(fs == GFX_ERROR_NOT_CURRENTLY_AVAILABLE);
        // The mode switch can change the window, so the buffers are sized again after it, and this
        // result decides what follows.
        const GfxResult hr = s_display.swapChain->ResizeBuffers(2, w, h, GfxFormat::BGRA8_UNorm, 0);
        s_display.resizing = false;
        if (hr == GFX_ERROR_DEVICE_REMOVED) {
            // Recovery clears the swap chain and calls this function again, which then takes the
            // creation path and binds the back buffer itself. Returning here keeps that from being
            // done twice.
            Display_RecoverDevice();
            return;
        }
        GR_CHECK(hr, "");
    }
    BindBackBuffer();
}

// Brings up the device, the swap chain and then the device objects, in that order, since each step
// uses the one before. A fullscreen start swaps the given size for that of the first display and
// makes it the target size too. False means no device could be made.
bool Display_Init(void* window, int width, int height, uint32_t flags)
{
    s_display.fullscreenRequested = (flags & DISPLAY_FLAG_FULLSCREEN) != 0;
    s_display.fullscreenActive = s_display.fullscreenRequested;
    if (s_display.fullscreenRequested) {
        const std::vector<GfxDisplay> displays = GfxGetDisplays();
        if (!displays.empty()) {
            width = displays[0].width;
            height = displays[0].height;
            s_display.targetWidth = width;
            s_display.targetHeight = height;
        }
    }
    g_MultisampleLevel = 0;
    s_display.flags = flags;
    if (!Display_CreateDevice()) return false;
    Display_CreateSwapChain(window, width, height, flags);
    UpdateMaxTextureSize();
    CreateDeviceObjects();
    ProbeMultisampling();
    return true;
}

// Settles the sizes, starts the display and then puts drawing state at its defaults. The render
// size is the smaller of request and target on each axis: 1920x1080 against a 1280x720 target
// gives 1280x720. On failure it returns before any drawing state is touched.
bool GR_D3D_Init(void* window, int width, int height, uint32_t flags)
{
    if (s_display.targetWidth <= 0 || s_display.targetHeight <= 0) {
        // Nothing larger than the screen.
        const std::vector<GfxDisplay> displays = GfxGetDisplays();
        s_display.targetWidth = displays.empty() ? width : std::min(width, displays[0].width);
        s_display.targetHeight = displays.empty() ? height : std::min(height, displays[0].height);
    }
    s_display.renderWidth = std::min(width, s_display.targetWidth);
    s_display.renderHeight = std::min(height, s_display.targetHeight);
    s_display.showPending = true;
    if (!Display_Init(window, s_display.renderWidth, s_display.renderHeight, flags)) {
        g_ReleaseLog->Output("Failed to create a graphics device\n");
        return false;
    }
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_Set(MATRIX_WORLD, identity);
    TexturePage_FreeTable();
    GPUState_InitDefaults();
    GPUState_ResetDevice();
    Graphics_Clear(0, 1.0f, 0, 7);
    VertexBuilder_Flush();
    // Uses the size BindBackBuffer measured, which can differ from the one requested.
    Display_SetViewportAndScissor(GR_D3D_BackBufferWidth, GR_D3D_BackBufferHeight);
    Graphics_SetView2D(0, 0, float(GR_D3D_BackBufferWidth), float(GR_D3D_BackBufferHeight), 0);
    TexturePage_WhiteTexture();
    return true;
}

// Lets go of everything that belongs to the device, with the context and the device itself last.
// The swap chain is not handled here; both callers below drop it beforehand.
void Display_ReleaseDeviceObjects()
{
    GR_D3D_BackBufferView = nullptr;
    GR_D3D_BackBuffer = nullptr;
    FreeDefaultTextures();
    VertexBuilder_ReleaseDeviceObjects();
    Shader_ReleaseAllD3D();
    VertexBuffer_ReleaseAllGPU();
    FlushAllD3DTextures(true);
    StateManager_ReleaseAll();
    GR_D3D_Context = nullptr;
    GR_D3D_Device = nullptr;
    s_display.deviceReady = false;
}

// Replaces a removed device: tears down the old one, then repeats the start-up steps with the
// remembered window and flags. Surfaces are freed through the hook while the old device still
// exists. If no new device can be made it stops with the device empty, and code that checks for a
// device then does nothing.
void Display_RecoverDevice()
{
    s_display.swapChain = nullptr;
    UnbindTargets();
    if (GR_D3D_Context) GR_D3D_Context->Flush();
    FreeSurfaces();
    Display_ReleaseDeviceObjects();
    if (!Display_CreateDevice()) return;
    // The back-buffer sizes are plain numbers that survive the release above, so the last measured
    // size is used again. The render size stands in if none was ever measured.
    Display_CreateSwapChain(s_display.window, GR_D3D_BackBufferWidth > 0 ? GR_D3D_BackBufferWidth : s_display.renderWidth,
                            GR_D3D_BackBufferHeight > 0 ? GR_D3D_BackBufferHeight : s_display.renderHeight,
                            s_display.flags);
    CreateDeviceObjects();
    // A new context starts with no scissor, which would clip everything.
    const Viewport vp = Graphics_GetViewport();
    Graphics_SetViewport(vp.x, vp.y, vp.width, vp.height);
}

// Display_ReleaseDeviceObjects repeats the first three calls, so each of them must bear being
// called twice. The unbind and flush need a live context and therefore come before it.
void Display_Shutdown()
{
    FreeDefaultTextures();
    VertexBuilder_ReleaseDeviceObjects();
    StateManager_ReleaseAll();
    s_display.swapChain = nullptr;
    if (GR_D3D_Device && GR_D3D_Context) {
        UnbindTargets();
        GR_D3D_Context->Flush();
        FreeSurfaces();
    }
    Display_ReleaseDeviceObjects();
    s_display.frameBegun = false;
}

// The white texture, surfaces and vertex buffers go first, while the device is still there. The
// surface hook can run again inside Display_Shutdown, so it must cope with having nothing left to
// free.
void Graphics_Shutdown()
{
    TexturePage_FreeWhite();
    FreeSurfaces();
    VertexBuffer_ReleaseAllGPU();
    Display_Shutdown();
    // A restart in the same process shows its window again, and times its own frames.
    s_display.showPending = true;
    s_display.renderTimeMicros = 0;
}
