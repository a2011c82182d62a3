// The tetrad record and what the tetrad states share: blocks read as numbers, free cells, the
// pause check that begins every play step and the end of a game.
#include <algorithm>
#include <cmath>

#include "game/scripts/game/tetrad.h"

using ksl::Value;

namespace {
// Restart and leaving record the score only while this is false, so that a game that ended
// here is offered to the high-score list once. Its own handle: the flow's files name it too.
ksl::Var kScoreRecorded{"score_recorded"};
}  // namespace

namespace tetrad {

Blocks Read(const Value& record)
{
    Blocks blocks;
    for (int i = 0; i < kBlocks; ++i) {
        const Value block = record[i];
        blocks[i] = {block[0].i32(), block[1].i32()};
    }
    return blocks;
}

Value Pair(ksl::Frame& c, int x, int y)
{
    Value pair = ksl::array_create(c, 2, 0);
    pair[0] = x;
    pair[1] = y;
    return pair;
}

bool Free(ksl::Frame& c, const Value& grid, int width, int x, int y)
{
    return x >= 0 && x < width && y >= 0 && Cell(c, grid, x, y) == 0;
}

Value ImpossibleDropTime(ksl::Frame& c)
{
    constexpr double kLastLevel = 15;
    const double level = std::min(kLastLevel, std::fabs(Value(c.self()[v::level]).real()));
    return Value(c.self()[v::impossible_drop_timer])[int(level)];
}

bool Paused(ksl::Frame& c)
{
    if (!(game::CallGlobal(c, v::check_for_pause_gameplay) == 1)) return false;
    game::CallGlobal(c, v::pause_gameplay);
    return true;
}

void EndGame(ksl::Frame& c, bool won, int audioState)
{
    game::CallGlobal(c, v::record_score);
    c.self()[kScoreRecorded] = true;
    if (!ksl::instance_exists(c, obj::gameover_obj)) {
        const Value card = ksl::instance_create_layer(c, 0, 0, "UI", obj::gameover_obj);
        if (won) ksl::at(card, v::success) = true;
    }
    ksl::at(Value(obj::audio_obj), v::state) = audioState;
    c.self()[v::state] = kGameplayEnd;
}

}  // namespace tetrad
