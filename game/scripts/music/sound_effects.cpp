// The gameplay sound effects: the move, drop, clear and combo sounds of the song that plays,
// chosen by the step of the current loop's progression that is sounding. Run on audio_obj
// from anywhere; what a pack lacks is logged and nothing plays.
#include <algorithm>
#include <cmath>

#include "game/scripts/music/music.h"

using ksl::Value;
using music::MapAt;

KSL_VAR(current_loop)
KSL_VAR(progression)
KSL_VAR(loop_len)
KSL_VAR(move_gain)
KSL_VAR(drop_gain)
KSL_VAR(clear_gain)
KSL_VAR(combo_gain)
KSL_VAR(play_move_audio)
KSL_VAR(play_drop_audio)
KSL_VAR(play_clear_audio)
KSL_VAR(play_combo_audio)

namespace {
using namespace music::audio_error;
// A step entry names one group per effect, in this order.
enum Effect { kDrop = 0, kMove = 1, kClear = 2, kCombo = 3, kEffects = 4 };
// Clear and combo groups use their first three sounds.
constexpr int kTiers = 3;

// The part of the current loop that has passed, 0 at its start; a resume may leave loop_t just
// above loop_len for a step, which counts as the start.
double Passed(ksl::Frame& c)
{
    const double len = Value(c.self()[v::loop_len]).real(), left = Value(c.self()[v::loop_t]).real();
    return std::max(0.0, (len - left) / len);
}

// The name of the effect's group in the step now sounding; undefined (and nothing to play)
// without a loop, and with code 10 when the progression or its step is not usable.
Value GroupName(ksl::Frame& c, Effect effect)
{
    const Value loop = c.self()[v::current_loop];
    if (loop.isUndefined()) return {};
    const Value name = ksl::ds_map_find_value(c, loop, "progression");
    const Value table = c.self()[v::progression];
    const bool listed = !table.isUndefined() && !name.isUndefined() && bool(ksl::ds_map_is_list(c, table, name));
    const Value steps = listed ? ksl::ds_map_find_value(c, table, name) : Value();
    const int count = listed ? ksl::ds_list_size(c, steps).i32() : 0;
    if (count > 0) {
        const int step = std::min(int(std::floor(count * Passed(c))), count - 1);
        if (bool(ksl::ds_list_is_list(c, steps, step))) {
            const Value entry = ksl::ds_list_find_value(c, steps, step);
            if (ksl::ds_list_size(c, entry).i32() == kEffects) return ksl::ds_list_find_value(c, entry, int(effect));
        }
    }
    log_audio_error(c, missing_progression, name);
    return {};
}

// The group table's list under name, or undefined when it holds none.
Value Group(ksl::Frame& c, const char* table, const Value& name)
{
    const Value groups = MapAt(c, c.self()[v::music_data], table);
    if (groups.isUndefined() || name.isUndefined() || !bool(ksl::ds_map_is_list(c, groups, name))) return {};
    return ksl::ds_map_find_value(c, groups, name);
}

// The file of a clear or combo tier: the tier's place among the group's first three sounds.
Value TierFile(ksl::Frame& c, const Value& group, const Value& tier)
{
    const int n = group.isUndefined() ? 0 : std::min(kTiers, ksl::ds_list_size(c, group).i32());
    if (n == 0) return {};
    return ksl::ds_list_find_value(c, group, std::clamp(tier.i32(), 0, n - 1));
}

// The file's stream at a gain drawn in [low, 1) of the kind's, once; false without a stream.
bool Play(ksl::Frame& c, const Value& file, double low, const ksl::Var& gain)
{
    const Value stream = music::StreamOf(c, file);
    if (!music::Opened(stream)) return false;
    ksl::audio_sound_gain(c, stream, ksl::random_range(c, low, 1.0) * c.self()[gain], 0);
    ksl::audio_play_sound(c, stream, music::kPriority, false);
    return true;
}
}  // namespace

// The move group shares each second of loop time evenly among its sounds, in order.
KSL_SCRIPT(play_move_audio)
{
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        const Value name = GroupName(c, kMove);
        if (name.isUndefined()) continue;
        const Value group = Group(c, "move_groups", name);
        if (group.isUndefined()) {
            log_audio_error(c, missing_move_group, name);
            continue;
        }
        const int m = ksl::ds_list_size(c, group).i32();
        if (m == 0) {
            log_audio_error(c, missing_audio, "move");
            continue;
        }
        const double unit = 1 / Value(c.self()[v::loop_len]).real();
        const double f = std::fmod(Passed(c), unit) / unit;
        Play(c, ksl::ds_list_find_value(c, group, std::min(int(std::floor(m * f)), m - 1)), 0.6, v::move_gain);
    }
    return {};
}

KSL_SCRIPT(play_drop_audio)
{
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        const Value name = GroupName(c, kDrop);
        if (name.isUndefined()) continue;
        const Value drops = MapAt(c, c.self()[v::music_data], "drop_groups");
        const Value file = drops.isUndefined() ? Value() : ksl::ds_map_find_value(c, drops, name);
        if (!Play(c, file, 0.8, v::drop_gain)) log_audio_error(c, missing_audio, name);
    }
    return {};
}

// (level): 0, 1 or 2, bigger clears higher.
KSL_SCRIPT(play_clear_audio)
{
    const Value level = c.arg(0);
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        const Value name = GroupName(c, kClear);
        if (name.isUndefined()) continue;
        const Value group = Group(c, "clear_groups", name);
        if (group.isUndefined()) {
            log_audio_error(c, missing_clear_group, name);
            continue;
        }
        if (!Play(c, TierFile(c, group, level), 0.8, v::clear_gain)) log_audio_error(c, missing_audio, "clear");
    }
    return {};
}

// (tier): 0, 1 or 2, longer combos higher.
KSL_SCRIPT(play_combo_audio)
{
    const Value tier = c.arg(0);
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        const Value name = GroupName(c, kCombo);
        if (name.isUndefined()) continue;
        if (!Play(c, TierFile(c, Group(c, "combo_groups", name), tier), 0.9, v::combo_gain))
            log_audio_error(c, missing_audio, "combo");
    }
    return {};
}

KSL_GLOBAL_SCRIPT(sound_effects)
{
    c.global()[v::play_move_audio] = c.method(ksl_Script_play_move_audio, c.self().get());
    c.global()[v::play_drop_audio] = c.method(ksl_Script_play_drop_audio, c.self().get());
    c.global()[v::play_clear_audio] = c.method(ksl_Script_play_clear_audio, c.self().get());
    c.global()[v::play_combo_audio] = c.method(ksl_Script_play_combo_audio, c.self().get());
    return {};
}
