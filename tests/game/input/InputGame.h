#pragma once
// A game with the light controller (the tests place the input object or make it): the object's
// variables as script printing shows them, the binding files of the save area, and headless
// controllers and joysticks.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/DeviceBackend.h"
#include "platform/input/InputTesting.h"
#include "tests/game/GameHarness.h"

namespace inputtest {

// The tables after the factory bindings, as script printing shows them.
inline const std::string kFactoryKeys =
    "[ [ 38,87 ],[ 40,83 ],[ 37,65 ],[ 39,68 ],[ 37,65 ],[ 39,68 ],[ 40,83 ],[ 88,75 ],[ 90,74 ],[ 27,9 ],[ 88,75 ],"
    "[ 90,74 ],[ 123 ],[ 27 ] ]";
inline const std::string kFactoryButtons =
    "[ [ 32781 ],[ 32782 ],[ 32783 ],[ 32784 ],[ 32783 ],[ 32784 ],[ 32782 ],[ 32774,32770,32771 ],"
    "[ 32773,32769,32772 ],[ 32778 ],[ 32769 ],[ 32770 ] ]";

// A controller's state: buttons, and the left stick as the engine reads it (y grows downwards).
inline input::ControllerState Pad(uint16_t buttons = 0, double x = 0, double y = 0)
{
    static uint32_t packet = 0;
    input::ControllerState s;
    s.packet = ++packet;
    s.buttons = buttons;
    s.thumbLX = int16_t(x * 32768);
    s.thumbLY = int16_t(-y * 32768);
    return s;
}

class InputGame : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
    }
    void TearDown() override
    {
        input::detail::ResetHeadlessDevices();
        GameHarness::TearDown();
    }

    // A variable of the input object as script printing shows it ("[ 40,83 ]").
    std::string Text(const char* name) const { return Get(ksl::Value(obj::input_obj), name).str(); }
    std::string Verb(const char* name, int verb) const
    {
        return ksl::Value(Get(ksl::Value(obj::input_obj), name))[verb].str();
    }
    double Number(const char* name) const { return Get(ksl::Value(obj::input_obj), name).real(); }
    void SetInput(const char* name, const ksl::Value& value) const { Set(ksl::Value(obj::input_obj), name, value); }

    // A file of the save area, and its bytes up to the zero byte the game writes after a text.
    std::string File(const std::string& name) const { return saveDir + name; }
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        mkdir(saveDir.c_str(), 0700);
        std::ofstream(File(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::optional<std::string> ReadText(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        if (!in) return std::nullopt;
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        return bytes.substr(0, bytes.find('\0'));
    }

    using Body = std::function<void(ksl::Frame& c, int step)>;

    // Plugs the controllers (slot and state) and the joysticks in the first frame, then runs
    // body in every frame from the one on which all of them show as connected (step 0).
    void RunWithPads(int steps, const std::vector<std::pair<int, input::ControllerState>>& pads,
                     const std::vector<input::JoystickInfo>& sticks, const Body& body)
    {
        int step = -1;
        const int expected = int(pads.size() + sticks.size());
        Run(steps + 8, [&](ksl::Frame& c, int frame) {
            if (frame == 1) {
                for (const auto& [slot, state] : pads) input::testing::SetHeadlessController(slot, &state);
                joysticks.clear();
                for (const input::JoystickInfo& info : sticks) joysticks.push_back(input::testing::AddHeadlessJoystick(info));
            }
            if (step < 0) {
                int connected = 0;
                for (int slot = 0; slot < 12; ++slot) connected += bool(ksl::gamepad_is_connected(c, slot));
                if (connected < expected) {
                    ASSERT_LT(frame, 8) << "the pads never showed";
                    return;
                }
                step = 0;
            }
            if (step < steps) body(c, step++);
        });
        EXPECT_EQ(step, steps) << "every step ran";
    }
    static void SetPad(int slot, const input::ControllerState& state)
    {
        input::testing::SetHeadlessController(slot, &state);
    }
    // Button 0 of a joystick RunWithPads plugged (in its order), down or up.
    void Press(int joystick, bool down)
    {
        input::JoystickState state;
        state.buttons[0] = down ? 0x80 : 0;
        input::testing::SetHeadlessJoystick(joysticks.at(size_t(joystick)), state);
    }
    static input::JoystickInfo Joystick(const char* name)
    {
        input::JoystickInfo info;
        info.instanceName = info.productName = name;
        info.axisCount = 2;
        info.buttonCount = 16;
        return info;
    }
    std::vector<int32_t> joysticks;
};

}  // namespace inputtest
