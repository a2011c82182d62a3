// The window backend on SDL's offscreen video driver: an OpenGL context presenting to a window.
#include "platform/gfx/GfxTesting.h"
#include "tests/TestSupport/SystemLeakScope.h"
#include "tests/gfx/GfxTestUtil.h"

#include <gtest/gtest.h>

using namespace gfxtest;

namespace {

TEST(GfxWindow, PresentsToTheWindowAndReportsWhenItCannotBeSeen)
{
    // SDL chooses its video driver when its video part starts, so this has to come before the
    // window is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    SystemLeakScope systemLibraries;
    void* window = GfxTesting_CreateWindow(64, 48, true);
    ASSERT_NE(window, nullptr);
    {
        // The inner block releases the swap chain, device and context before the window they
        // present to is destroyed.
        GfxRef<GfxContext> context;
        GfxRef<GfxDevice> device = CreateDevice(GfxBackend::Window, &context);
        ASSERT_TRUE(device);
        GfxRef<GfxFactory> factory;
        ASSERT_EQ(GfxCreateFactory(factory.Put()), GFX_OK);
        GfxSwapChainDesc d;
        d.bufferDesc.format = GfxFormat::BGRA8_UNorm;
        d.outputWindow = window;
        GfxRef<GfxSwapChain> swapChain;
        ASSERT_EQ(factory->CreateSwapChain(device.Get(), &d, swapChain.Put()), GFX_OK);
        // The description was filled in without a size, so it is read back to see which size the
        // swap chain took.
        swapChain->GetDesc(&d);
        EXPECT_EQ(d.bufferDesc.width, 64u);  // the window's size
        EXPECT_EQ(d.bufferDesc.height, 48u);

        GfxRef<GfxTexture2D> back;
        ASSERT_EQ(swapChain->GetBuffer(0, back.Put()), GFX_OK);
        GfxRef<GfxRenderTargetView> view;
        ASSERT_EQ(device->CreateRenderTargetView(back.Get(), view.Put()), GFX_OK);
        const float red[4] = {1, 0, 0, 1};
        context->ClearRenderTargetView(view.Get(), red);
        const std::vector<uint8_t> bytes = ReadBytes(device.Get(), context.Get(), back.Get());
        // The buffer is BGRA, so pure red reads as 0, 0, 255, 255 and the red byte is at index 2.
        EXPECT_EQ(bytes[0], 0);  // B, G, R, A
        EXPECT_EQ(bytes[2], 255);
        EXPECT_EQ(swapChain->Present(1, 0), GFX_OK);
        EXPECT_EQ(swapChain->Present(0, 0), GFX_OK);

        // Hiding the window must turn Present's result into the occluded status, and showing it
        // again must bring back GFX_OK on the same swap chain.
        GfxTesting_ShowWindow(window, false);
        EXPECT_EQ(swapChain->Present(1, 0), GFX_STATUS_OCCLUDED);
        GfxTesting_ShowWindow(window, true);
        EXPECT_EQ(swapChain->Present(1, 0), GFX_OK);

        // Views of the old back buffer must go before a resize.
        back = nullptr;
        view = nullptr;
        // The new size differs from the window's 64x48, and the swap chain must still present
        // afterwards.
        EXPECT_EQ(swapChain->ResizeBuffers(0, 32, 32, GfxFormat::Unknown, 0), GFX_OK);
        EXPECT_EQ(swapChain->Present(1, 0), GFX_OK);
    }
    GfxTesting_DestroyWindow(window);
}

}  // namespace
