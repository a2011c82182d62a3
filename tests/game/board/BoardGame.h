#pragma once
// What the board tests share: the light controller with a frame time, a mode, a level and the
// settings array, and the board made on "Blocks" in the frame that asks for it; its Step run by
// hand when the test wants exact steps.
#include "game/ksl/ksl.h"
#include "tests/game/GameHarness.h"

void ksl_Object_board_obj_Step_0(CInstance* self, CInstance* other);

namespace gametest {

class BoardGame : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        game = PlaceLightController();
    }
    // The controller's frame time, mode and settings (every one 0), then a new board.
    ksl::Value MakeBoard(ksl::Frame& c, double dt = 1 / 60.0, int mode = 0)
    {
        Set(ksl::Value(game), "delta_t", dt);
        Set(ksl::Value(game), "game_mode", mode);
        Set(ksl::Value(game), "level", 0);
        Set(ksl::Value(game), "user_settings", ksl::array_create(c, 23, 0));
        board = ksl::instance_create_layer(c, 0, 0, "Blocks", obj::board_obj);
        return board;
    }
    // One Step event of the board, as the frame would run it.
    void Step(ksl::Frame& c)
    {
        for (auto _ : ksl::With(c, board)) ksl_Object_board_obj_Step_0(c.selfInstance(), c.otherInstance());
    }
    ksl::Value Grid(const char* name) { return Get(board, name); }
    int32_t game = -1;
    ksl::Value board;
};

}  // namespace gametest
