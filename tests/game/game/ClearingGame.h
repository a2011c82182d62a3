#pragma once
// What the line-check, scoring and turn-end tests share: the light controller with a game's
// counters, the board, audio, bloom and event manager, and one ordered log of the calls the
// pass makes to its neighbours (pause, timer, effects, sounds, rumble, events, statistics).
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/game/GameHarness.h"

namespace gametest {

class ClearingGame : public GameHarness {
protected:
    void SetUp() override;

    // Frame 1: the controller in state 10 of a fresh marathon game at level 0, the loggers
    // bound, the board's frame colour flashing into the log; board_obj at (100, 200).
    void Prepare(ksl::Frame& c);
    // notify, increment_stat and update_stat go to the log too, unless the test wants the real
    // ones (the pop-ups ride on the event bus).
    bool logEvents = true;

    // Blocks written into grid (rows given as "y:cccccccc", a digit a colour, anything else
    // leaves the cell), then grid_copy made equal to it.
    void SetBlocks(ksl::Frame& c, std::initializer_list<const char*> rows);
    // The rows of grid from the top, "." empty, "#" wall, digits colours.
    std::string Rows(ksl::Frame& c, const char* grid = "grid");
    // One run of the state, with the controller as self.
    void Pass(ksl::Frame& c);

    // The log, "name(arg, arg)", in call order; only the calls of the given names when any.
    std::vector<std::string> Calls(std::initializer_list<const char*> names = {}) const;
    void ClearCalls();
    // The answer of check_for_pause_gameplay.
    void SetPause(bool pause);

    ksl::Value game() const { return ksl::Value(obj::game_obj); }
    ksl::Value board() const { return ksl::Value(obj::board_obj); }
    ksl::Value audio() const { return ksl::Value(obj::audio_obj); }
    ksl::Value GameStat(int slot) const;
    void SetGameStat(int slot, double value) const;
};

}  // namespace gametest
