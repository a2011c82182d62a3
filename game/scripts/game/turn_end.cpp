// The end of a tetrad's turn: combo rewards, the perfect-clear bonus, booking the turn's score,
// the game's records and level, and the end of a game that reached its goal.
#include <algorithm>

#include "game/data/GameStates.h"
#include "game/data/GameStats.h"
#include "game/ksl/Grids.h"
#include "game/scripts/game/clearing.h"

using game::CallGlobal;
using ksl::Value;

KSL_VAR(start_level)
KSL_VAR(score_log)
KSL_VAR(grid_copy)
KSL_VAR(bloom_intensity)
KSL_VAR(success)
KSL_VAR(play_combo_audio)
KSL_VAR(record_score)

namespace clearing {

namespace {
constexpr double kTopLevel = 15, kClearedPerLevel = 30, kGoal = 450;
// Slots of game_stats written here.

// What a combo of three or more passes earns, by its length (3, 4, then 5 or more).
struct ComboReward {
    int sound;
    double bloomCap, bloomBase;
    double burstBase, burstPerSection;
    double rumbleTime, rumbleDecay;
};
constexpr ComboReward kRewards[] = {
    {0, 1, 3, 5, 3, 4, 0.5},
    {1, 1, 10, 20, 5, 5, 0.4},
    {2, 1.5, 20, 40, 8, 6, 0.3},
};

void RewardCombo(ksl::Frame& c, double combo)
{
    if (combo < 3) return;
    const ComboReward& r = kRewards[std::min(2, int(combo) - 3)];
    CallGlobal(c, v::play_combo_audio, r.sound);
    ksl::MemberRef bloom = ksl::at(Value(obj::bloom_obj), v::bloom_intensity);
    bloom = std::min(r.bloomCap, bloom.real() + (r.bloomBase + 2 * SongSection().real()) / 16);
    CallGlobal(c, v::combo_particle_burst, (r.burstBase + r.burstPerSection * SongSection().real()) * 10);
    const double s = SongSection().real();
    CallGlobal(c, v::set_rumble, (combo - 3) / 10 + s / 10, combo / 10 + s / 10, r.rumbleTime, r.rumbleDecay);
}

// On a settled board the lowest cell empties last: when it is empty, the whole playfield is.
void CheckPerfectClear(ksl::Frame& c, double combo)
{
    Value lowest;
    DsGrid_Get(&lowest.v, ksl::at(Value(obj::board_obj), v::grid_copy).i32(), 3, 0);
    if (!(lowest == Value(0))) return;
    CallGlobal(c, v::combo_particle_burst, (5 + 3 * SongSection().real()) * 10);
    const Value bonus = 10000 * (c.self()[v::level].real() + 1) * std::min(4.0, combo);
    c.self()[v::turn_scored] += bonus;
    CallGlobal(c, v::increment_stat, "perfect_clear", 1);
    CallGlobal(c, v::notify, "perfect_clear", bonus);
}

// A record of game_stats kept at its highest, then offered to the profile's statistic.
void KeepRecord(ksl::Frame& c, int slot, const Value& value, const char* stat)
{
    const Value current = Value(c.self()[v::game_stats])[slot];
    c.self()[v::game_stats][slot] = value > current ? value : current;
    CallGlobal(c, v::update_stat, stat, Value(c.self()[v::game_stats])[slot]);
}

void CompleteGame(ksl::Frame& c)
{
    const Value stats = c.self()[v::game_stats];
    CallGlobal(c, v::increment_stat, Value("completed_") + ModeName(c), 1);
    CallGlobal(c, v::update_stat, Value("fastest_") + ModeName(c), stats[stats::play_time], false);
    CallGlobal(c, v::notify, "game_end");
    CallGlobal(c, v::notify, "finish_marathon", c.self()[v::game_mode], stats[stats::play_time], stats[stats::score]);
    CallGlobal(c, v::record_score);
    c.self()[v::score_recorded] = true;
    if (!ksl::instance_exists(c, obj::gameover_obj)) {
        const Value card = ksl::instance_create_layer(c, 0, 0, "UI", obj::gameover_obj);
        ksl::at(card, v::success) = true;
    }
    ksl::at(Value(obj::audio_obj), v::state) = audio_state::gameplay_end;
    c.self()[v::state] = game_state::gameplay_end;
}
}  // namespace

void EndTurn(ksl::Frame& c)
{
    const double combo = c.self()[v::combo].real();
    if (combo > 1) CallGlobal(c, v::notify, "combo", c.self()[v::combo], c.self()[v::turn_scored]);
    RewardCombo(c, combo);
    CheckPerfectClear(c, combo);

    const Value turn = c.self()[v::turn_scored];
    ksl::ds_list_add(c, c.self()[v::score_log], turn);
    c.self()[v::game_stats][stats::score] += turn;
    CallGlobal(c, v::notify, "scored", c.self()[v::game_mode], Value(c.self()[v::game_stats])[stats::score]);
    CallGlobal(c, v::increment_stat, "scored", turn);
    CallGlobal(c, v::increment_stat, Value("scored_") + ModeName(c), turn);

    KeepRecord(c, stats::best_turn, turn, "max_clear_score");
    KeepRecord(c, stats::most_cleared, c.self()[v::turn_cleared], "max_clear");
    KeepRecord(c, stats::longest_combo, c.self()[v::combo], "max_combo_length");
    if (combo > 1) {
        c.self()[v::game_stats][stats::combos] += Value(1);
        CallGlobal(c, v::increment_stat, "combos", 1);
    }

    const int mode = c.self()[v::game_mode].i32();
    const Value cleared = Value(c.self()[v::game_stats])[stats::cleared];
    if (mode != kRelaxed) {
        // One level per 30 removed blocks, held between the starting level and the top.
        double q = double(cleared.i64() / int64_t(kClearedPerLevel));
        double levels[] = {c.self()[v::start_level].real(), q, kTopLevel};
        std::sort(std::begin(levels), std::end(levels));
        c.self()[v::level] = levels[1];
    }

    c.self()[v::combo] = 0;
    c.self()[v::turn_scored] = 0;
    c.self()[v::turn_cleared] = 0;
    c.self()[v::state] = game_state::new_tetrad;
    if ((mode == kMarathon || mode == kIntense || mode == kImpossible) && cleared >= Value(kGoal)) CompleteGame(c);
}

}  // namespace clearing
