#pragma once
// What the line-check, scoring and turn-end tests share: the light controller with a game's
// counters, the board, audio, bloom and event manager, and one ordered log of the calls the
// pass makes to its neighbours (pause, timer, effects, sounds, rumble, events, statistics).
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/game/GameHarness.h"

namespace gametest {

// The neighbours of the line check and the tetrad states bound to loggers (the pause check
// answers no pause), and the notification an unlock shows; notify and the statistics too
// when events is true.
void LogNeighbours(ksl::Frame& c, bool events);
// The calls logged since the last clear, "name(arg, arg)", only those of the names when given.
std::vector<std::string> LoggedCalls(std::initializer_list<const char*> names = {});
void ClearLoggedCalls();
// A grid of the board as rows from the top, "." empty, "#" wall, digits colours.
std::string BoardText(const char* grid = "grid");
// A frame colour whose Flash is logged.
ksl::Value FlashLogger(ksl::Frame& c);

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
    // BoardText of the grid.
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
