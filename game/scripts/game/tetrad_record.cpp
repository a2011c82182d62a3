// The tetrad record and what the tetrad states share: blocks read as numbers, free cells, the
// pause check that begins every play step and the end of a game.
#include <algorithm>
#include <cmath>

#include "game/data/GameStates.h"
#include "game/ksl/Objects.h"
#include "game/scripts/game/tetrad.h"

using ksl::Value;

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

void Write(ksl::Frame& c, const ksl::Var& record, const Blocks& blocks)
{
    RValue* cell = c.self().get()->GetVarRefForWrite(record.id());
    if (!cell) return;
    for (int i = 0; i < kBlocks; ++i) {
        ksl::WriteNestedElement(cell, i, 0, RValue_Real(blocks[i].x), c.selfInstance());
        ksl::WriteNestedElement(cell, i, 1, RValue_Real(blocks[i].y), c.selfInstance());
    }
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
    // Restart and leaving then record no second entry.
    c.self()[v::score_recorded] = true;
    if (!ksl::instance_exists(c, obj::gameover_obj)) {
        const Value card = ksl::instance_create_layer(c, 0, 0, "UI", obj::gameover_obj);
        if (won) ksl::at(card, v::success) = true;
    }
    ksl::at(Value(obj::audio_obj), v::state) = audioState;
    c.self()[v::state] = game_state::gameplay_end;
}

}  // namespace tetrad
