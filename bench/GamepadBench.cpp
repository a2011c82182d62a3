// One frame of gamepad reads with every slot busy: 4 controllers and 8 joysticks of 128
// buttons (goal: 20 us besides the shell's own update), and parsing 2,000 mapping rows against
// SDL's own loading of them (goal: not slower).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchLoad.h"

#include "platform/input/DeviceBackend.h"
#include "platform/input/InputTesting.h"
#include "platform/window/Window.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/GamepadMapping.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Support/DS_Tables.h"

namespace {

void BM_GamepadUpdateFullSlots(benchmark::State& state)
{
    window::Init(window::ShellKind::Headless);
    input::detail::ResetHeadlessDevices();
    input::ControllerState pad;
    for (int slot = 0; slot < 4; ++slot) input::testing::SetHeadlessController(slot, &pad);
    for (int i = 0; i < 8; ++i) {
        input::JoystickInfo info;
        info.productGuid = input::ProductGuid(0x2000, uint16_t(i));
        info.buttonCount = 128;
        info.axisCount = 8;
        info.hatCount = 4;
        input::testing::AddHeadlessJoystick(info);
    }
    while (window::PollEvent(nullptr)) {}
    DInput_CreateSlots();
    DInput_Init();
    Gamepad_Update();
    for (auto _ : state) Gamepad_Update();
    Gamepad_Shutdown();
    input::detail::ResetHeadlessDevices();
    window::Shutdown();
    Async_Shutdown();
    DS_FreeAll();
}
BENCHMARK(BM_GamepadUpdateFullSlots)->Unit(benchmark::kMicrosecond);

// 2,000 rows marked "platform:Linux", so that SDL skips none, with GUIDs in SDL's layout that
// differ in the vendor field (SDL folds bytes 2 and 3, the name's checksum, into one row).
const std::string& MappingRows()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 2000; ++i) {
            char guid[33];
            std::snprintf(guid, sizeof guid, "03000000%02x%02x000034120000%04x0000", i & 0xFF, i >> 8, 0x0100);
            t += std::string(guid) + ",Pad " + std::to_string(i) +
                 ",a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,"
                 "lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,"
                 "righty:a3,start:b9,x:b0,y:b3,platform:Linux,\n";
        }
        return t;
    }();
    return text;
}

void BM_GamepadMappingParse2000(benchmark::State& state)
{
    const std::string& text = MappingRows();
    for (auto _ : state) {
        GamepadMapping_ClearTable();
        benchmark::DoNotOptimize(GamepadMapping_ParseRows(text.data(), text.size()));
    }
    GamepadMapping_ClearTable();
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_GamepadMappingParse2000)->Unit(benchmark::kMillisecond);

// The peer: SDL's own loading of the same rows into its table, which starts with its built-in
// rows each time its controller service starts.
void BM_SdlGamepadMappingAddFromRW2000(benchmark::State& state)
{
    const std::string& text = MappingRows();
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!input::testing::SdlControllersStart()) {
            state.SkipWithError("SDL's controller service did not start");
            break;
        }
        state.ResumeTiming();
        added = input::testing::SdlAddMappings(text.data(), text.size());
        state.PauseTiming();
        input::testing::SdlControllersStop();
        state.ResumeTiming();
    }
    state.counters["rows"] = added;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_SdlGamepadMappingAddFromRW2000)->Unit(benchmark::kMillisecond);

}  // namespace
