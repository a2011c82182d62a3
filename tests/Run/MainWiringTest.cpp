// What the start-up connects, seen from inside a game run through the runner's entry.
#include "runner/Code/GC.h"
#include "runner/Function/Function_Misc.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

TEST_F(MainGameTest, TheCollectorThreadPacesByTheGameSpeed)
{
    gameSpeed = 45.0f;
    const std::string path = WriteGame("game.win", "Speed", 2);
    GC_SetThreadFrameRate(60);
    std::vector<int> rates;
    game->hook = [&rates](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        rates.push_back(GC_GetThreadFrameRate());
        struct Change {
            double value;
            int type;
        };
        for (const Change& change : {Change{30, 0}, Change{20000, 1}, Change{0, 0}}) {
            RValue args[2] = {RValue_Real(change.value), RValue_Real(change.type)};
            RValue result = RValue_Undefined();
            F_GameSetSpeed(&result, nullptr, nullptr, 2, args);
            rates.push_back(GC_GetThreadFrameRate());
        }
    };
    EXPECT_EQ(Run({"-game", path, "-headless"}), 0);
    // The header's speed, frames per second, µs per frame, and no target (the clock's 30).
    EXPECT_EQ(rates, (std::vector<int>{45, 30, 50, 30}));
}

}  // namespace
}  // namespace maingame
