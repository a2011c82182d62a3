// Our reading of controller mapping rows against SDL's own: every row is marked "platform:Linux"
// so that SDL takes it, and SDL's bindings are read from a virtual joystick it opens with the row.
// Rows with sign or tilde marks, bare fields or repeated keys are left out: there we differ from
// SDL on purpose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/InputTesting.h"
#include "runner/IO/GamepadMapping.h"

namespace {

using input::testing::SdlBindKind;
using input::testing::SdlBinding;

SdlBindKind KindOf(const GamepadBinding& b)
{
    switch (b.kind) {
    case GAMEPAD_BIND_AXIS: return SdlBindKind::Axis;
    case GAMEPAD_BIND_BUTTON: return SdlBindKind::Button;
    case GAMEPAD_BIND_HAT: return SdlBindKind::Hat;
    default: return SdlBindKind::None;
    }
}

// The fields after the GUID of the built-in rows, moved to the running platform.
std::vector<std::string> BuiltInRows()
{
    GamepadMapping_LoadTable();
    const std::string all = GamepadMapping_AllRows();
    GamepadMapping_ClearTable();
    std::vector<std::string> rows;
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string row = all.substr(at, end - at);
        const size_t platform = row.find("platform:Windows");
        if (platform == std::string::npos) continue;
        row.replace(platform, 16, "platform:Linux");
        rows.push_back(row.substr(row.find(',') + 1));
    }
    return rows;
}

TEST(GamepadOracle, RowsReadAsSdlReadsThem)
{
    std::vector<std::string> rows = BuiltInRows();
    ASSERT_EQ(2u, rows.size());
    const char* crafted[] = {
        // Every element, keys in mixed case.
        "Mixed,A:b0,B:b1,X:b2,Y:b3,BACK:b4,Guide:b5,START:b6,LeftStick:b7,RIGHTSTICK:b8,LeftShoulder:b9,"
        "RightShoulder:b10,DpUp:h0.1,DPDOWN:h0.4,dpLeft:h0.8,DpRight:h0.2,LeftX:a0,LEFTY:a1,RightX:a2,righty:a3,"
        "LeftTrigger:a4,RightTrigger:a5,platform:Linux,",
        // Buttons on axes, axes on buttons, hats on the second hat and anywhere.
        "Swapped,a:a2,leftx:b3,lefttrigger:h1.2,dpup:b12,dpdown:h1.4,rightshoulder:a7,platform:Linux,",
        // Keys neither of us uses, among ours.
        "Unknown,a:b0,paddle1:b5,misc1:b6,foo:b7,touchpad:b8,y:b31,platform:Linux,",
        // Empty values bind nothing.
        "Empty,a:,b:b1,x:,guide:,leftx:,platform:Linux,",
        "Nothing,platform:Linux,",
        // Refused by both: no field after the name.
        "No mapping",
    };
    rows.insert(rows.end(), std::begin(crafted), std::end(crafted));

    std::vector<std::string> elements;
    for (int32_t e = 0; e < GAMEPAD_ELEMENTS; ++e) elements.push_back(GamepadMapping_ElementName(e));
    for (const std::string& fields : rows) {
        SCOPED_TRACE(fields);
        std::vector<SdlBinding> sdl;
        const bool sdlTook = input::testing::SdlMappingBindings(fields, elements, &sdl);
        const auto ours = GamepadMapping_Parse(("0300000000000000000000000000000," + fields).c_str());
        ASSERT_EQ(sdlTook, ours != nullptr);
        if (!ours) continue;
        EXPECT_EQ(6, ours->platform);
        for (int32_t e = 0; e < GAMEPAD_ELEMENTS; ++e) {
            SCOPED_TRACE(elements[size_t(e)]);
            const GamepadBinding& b = ours->bindings[e];
            EXPECT_EQ(int(sdl[size_t(e)].kind), int(KindOf(b)));
            if (KindOf(b) == SdlBindKind::None) continue;
            EXPECT_EQ(sdl[size_t(e)].index, b.index);
            if (KindOf(b) == SdlBindKind::Hat) { EXPECT_EQ(sdl[size_t(e)].hatMask, b.hatMask); }
        }
    }
}

}  // namespace
