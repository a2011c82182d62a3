#pragma once
// What the screen tests share: the light controller with a fresh screen area in the game room's
// view 0, and the window size that the adaptation reads answered by the test.
#include "game/scripts/util/controller.h"
#include "tests/game/GameHarness.h"

KSL_DECLARE_CONSTRUCTOR(ScreenArea)

namespace gametest {

// Entry index of the array variable name of target set to value; the array is shared by
// reference, so the changed copy is stored back.
inline void SetEntry(GameHarness& h, const ksl::Value& target, const char* name, int index, const ksl::Value& value)
{
    ksl::Value array = h.Get(target, name);
    array[index] = value;
    h.Set(target, name, array);
}

class ScreenGame : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        // The game's shader slots, for the bloom's Create.
        gameAssets = true;
        gameView = true;
        windowWidth = &ReplaceBuiltin("window_get_width");
        windowHeight = &ReplaceBuiltin("window_get_height");
        Window(1920, 1080);
    }
    void Window(int width, int height)
    {
        windowWidth->answer = width;
        windowHeight->answer = height;
    }
    static ksl::Value Game() { return ksl::Value(obj::game_obj); }
    void SetSetting(int slot, const ksl::Value& value) { SetEntry(*this, Game(), "user_settings", slot, value); }
    ksl::Value Area() const { return Get(Game(), "screen_area"); }
    static ksl::Value Camera(ksl::Frame& c) { return game::BuiltinVariable(c, "view_camera", 0); }

    Recorder* windowWidth = nullptr;
    Recorder* windowHeight = nullptr;
};

}  // namespace gametest
