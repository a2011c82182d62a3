/*
 * Gives each test a graphics device in the engine's globals, with a 64 × 32 screen target, and
 * undoes it afterwards. SetUp redirects the log and dialogs, installs the device, points the
 * back-buffer globals at the target, and then makes the default textures and vertex-builder
 * objects that need a device. Textures passed through Keep live until TearDown, which flushes
 * pending vertices before it frees them. A derived fixture picks another backend by overriding
 * Backend, which SetUp consults.
 */
#pragma once
// Texture and vertex-builder tests on a device installed where the engine keeps its own: the
// device globals filled as the display start-up fills them, the default textures made, the
// built-in programs created and the screen target bound as the frame's target.
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "platform/dialogs/Dialogs.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <cstring>
#include <string>
#include <vector>

namespace gfxtest {

class TextureDeviceTest : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 64, kScreenHeight = 32;

    virtual GfxBackend Backend() const { return GfxBackend::Headless; }

    void SetUp() override
    {
        savedLog = g_ReleaseLog;
        g_ReleaseLog = &log;
        // Prompts are collected and answered with ok, so a message shown by the engine neither
        // blocks the run nor gets lost.
        dialogs::SetResponder([this](const dialogs::Request& r) {
            messages.push_back(r.prompt);
            dialogs::Answer a;
            a.ok = true;
            return a;
        });
        InstallDevice(Backend());
        // A failed assertion leaves SetUp here, before the device is dereferenced below.
        ASSERT_TRUE(GR_D3D_Device);
        ResetGraphicsState();
        InstallDevice(Backend());
        GR_D3D_FeatureLevel = GR_D3D_Device->GetFeatureLevel();
        back = MakeTarget(GR_D3D_Device.Get(), kScreenWidth, kScreenHeight);
        GR_D3D_BackBuffer = back.texture;
        GR_D3D_BackBufferView = back.view;
        GR_D3D_BackBufferWidth = kScreenWidth;
        GR_D3D_BackBufferHeight = kScreenHeight;
        ++GR_D3D_DeviceGeneration;
        UpdateMaxTextureSize();
        Texture_ResetTargetLevels();
        CreateDefaultTextures();
        VertexBuilder_CreateDeviceObjects();
        ResetTextureStages();
        SetRenderTarget(0, Texture_Screen());
        Graphics_SetViewport(0, 0, kScreenWidth, kScreenHeight);
        // Whatever the set-up itself reported is dropped, so a test sees only its own messages and
        // log lines.
        messages.clear();
        log.text.clear();
    }

    void TearDown() override
    {
        // Batched vertices may still refer to textures, so they are submitted before any texture
        // is freed.
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
        Texture_ResetTargetLevels();
        for (GPUTexture* t : made) FreeD3DTexture(t);
        FreeDefaultTextures();
        Texture_ClearStages();
        VertexBuilder_Shutdown();
        g_MultisampleLevel = 0;
        GR_D3D_BackBufferView = nullptr;
        GR_D3D_BackBuffer = nullptr;
        ResetGraphicsState();
        // The responder captured this fixture, so it must be gone before the fixture is destroyed.
        dialogs::SetResponder(nullptr);
        g_ReleaseLog = savedLog;
    }

    // Freed by the fixture.
    GPUTexture* Keep(GPUTexture* t)
    {
        // From here the fixture owns the texture; a test that also freed it would free it twice.
        made.push_back(t);
        return t;
    }

    GPUTexture* FromPixels(int w, int h, const std::vector<uint32_t>& pixels)
    {
        return Keep(CreateD3DTextureFromPixels(pixels.data(), w, h, nullptr));
    }

    // The texture takes its source; it must come from the engine's allocator.
    GPUTexture* FromImage(const std::vector<uint8_t>& bytes, bool scaled = true)
    {
        auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
        std::memcpy(copy, bytes.data(), bytes.size());
        GPUTexture* t = CreateD3DTextureFromImage(copy, uint32_t(bytes.size()), nullptr, scaled);
        // A failed creation leaves the copy with the caller, so it is freed here; on success the
        // texture owns it.
        if (!t) MemoryManager::Free(copy);
        return t ? Keep(t) : nullptr;
    }

    // Copies the texels out and frees the engine's buffer, so callers hold no engine memory. A
    // failed read gives an empty vector.
    std::vector<uint32_t> Read(GPUTexture* t, int x, int y, int w, int h)
    {
        uint32_t* texels = GetD3DTexturePixels(t, x, y, w, h);
        std::vector<uint32_t> out;
        if (texels) out.assign(texels, texels + size_t(w) * h);
        MemoryManager::Free(texels);
        return out;
    }

    CaptureConsole log;
    tagIConsole* savedLog = nullptr;
    std::vector<std::string> messages;
    std::vector<GPUTexture*> made;
    Target back;
};

class NullTextureDeviceTest : public TextureDeviceTest {
protected:
    GfxBackend Backend() const override { return GfxBackend::Null; }
    // Returns the device's own list by reference, so a test can clear it between steps.
    std::vector<std::string>& Calls() { return GR_D3D_Device->CallLog()->lines; }

private:
    // As a member it is constructed before SetUp installs the device and destroyed after TearDown,
    // so it spans the device's whole use.
    RecordNullCalls recording;
};

}  // namespace gfxtest
