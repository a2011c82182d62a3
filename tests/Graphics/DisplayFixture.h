#pragma once
// The display tests' world: the headless window shell with a 320 x 200 window, the logs and
// message boxes captured, and the device started on a chosen backend by the engine's own
// start-up routine. Everything goes back to its defaults afterwards.
#include "platform/dialogs/Dialogs.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_Vsync.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <algorithm>
#include <string>
#include <vector>

class DisplayDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDebug = g_DebugLog;
        savedRelease = g_ReleaseLog;
        g_DebugLog = &log;
        g_ReleaseLog = &log;
        dialogs::SetResponder([this](const dialogs::Request& r) {
            messages.push_back(r.prompt);
            dialogs::Answer a;
            a.ok = true;
            return a;
        });
        window::testing::ResetHeadlessWorld();
        window::Init(window::ShellKind::Headless);
        window::CreateDesc desc;
        desc.width = 320;
        desc.height = 200;
        window::Create(desc);
        gfxtest::ResetGraphicsState();
        // Sizes an earlier test gave the back buffer or the application surface would move
        // every window-to-surface mapping.
        Display_Mapping() = DisplayMapping();
        Display_SetTargetSize(0, 0);
        Display_Vsync() = VsyncState();
        Display_SetBackgroundJobs(nullptr);
    }
    void TearDown() override
    {
        Graphics_Shutdown();
        gfxtest::ResetGraphicsState();
        Display_SetHooks(DisplayHooks());
        Display_SetBackgroundJobs(nullptr);
        GfxTesting_RefuseLevel11_1(false);
        Timing_SetClock(nullptr);
        window::Shutdown();
        dialogs::SetResponder(nullptr);
        g_DebugLog = savedDebug;
        g_ReleaseLog = savedRelease;
    }

    bool Start(GfxBackend backend, int width = 320, int height = 200, uint32_t flags = 0)
    {
        if (backend == GfxBackend::Headless)
            gfxtest::UseHeadless();
        else
            GfxSetBackend(backend);
        return GR_D3D_Init(window::NativeHandle(), width, height, flags);
    }
    std::vector<std::string>& Calls() { return GR_D3D_Device->CallLog()->lines; }
    size_t Count(const std::string& prefix, size_t from = 0)
    {
        return size_t(std::count_if(Calls().begin() + long(from), Calls().end(),
                                    [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    gfxtest::RecordNullCalls recording;
    CaptureConsole log;
    tagIConsole* savedDebug = nullptr;
    tagIConsole* savedRelease = nullptr;
    std::vector<std::string> messages;
};
