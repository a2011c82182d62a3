// The sound test: raw digit keys play the clear and combo sounds at the song's position, with
// their bursts and bloom flashes, and Enter walks the song through its sections to a finish.
// Run on the game object; at most one key acts in a step.
#include <algorithm>

#include "game/data/GameStates.h"
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_VAR(perform_soundtest)
KSL_VAR(song_section)
KSL_VAR(state)
KSL_VAR(success)
KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(bloom_intensity)
KSL_VAR(advance_song_section)
KSL_VAR(play_clear_audio)
KSL_VAR(play_combo_audio)
KSL_VAR(clear_particle_burst)
KSL_VAR(combo_particle_burst)

namespace {
// The key loop counts on from 49, so the combo keys must directly follow the three clear keys: k =
// 4 is key 53, the second combo tier.
constexpr int kEnter = 13, kFirstClearKey = 49, kFirstComboKey = 52, kTiers = 3;

template <class... A>
void CallGlobal(ksl::Frame& c, const ksl::Var& global, const A&... a)
{
    ksl::call(c, c.global()[global], a...);
}

// The bloom flash: the intensity raised by rise, up to cap.
void Flash(double rise, double cap)
{
    // A reference into the bloom object, so the assignment below writes the new intensity back to
    // it.
    ksl::MemberRef bloom = ksl::at(Value(obj::bloom_obj), v::bloom_intensity);
    bloom = std::min(cap, Value(bloom).real() + rise);
}

void Finish(ksl::Frame& c)
{
    // A card that already exists is kept, so finishing again adds no second one; both states are
    // set either way.
    if (!bool(ksl::instance_exists(c, obj::gameover_obj))) {
        const Value card = ksl::instance_create_layer(c, 0, 0, "UI", obj::gameover_obj);
        ksl::at(card, v::success) = true;
    }
    ksl::at(Value(obj::audio_obj), v::state) = audio_state::gameplay_end;
    game::Controller(v::state) = game_state::gameplay_end;
}
}  // namespace

KSL_SCRIPT(perform_soundtest)
{
    // Tiers counted from 1, with 0 for no key. A nonzero one ends the key loop and selects the
    // effects further down.
    int clear = 0, combo = 0;
    // Enter is tested first, and digits pressed in the same step are ignored.
    if (bool(ksl::keyboard_check_pressed(c, kEnter))) {
        // Sections 0 and 1 advance; from section 2 on, Enter finishes the song.
        if (Value(ksl::at(Value(obj::audio_obj), v::song_section)).real() < 2) CallGlobal(c, v::advance_song_section);
        else Finish(c);
    } else {
        for (int k = 0; k < 2 * kTiers && clear == 0 && combo == 0; ++k) {
            if (!bool(ksl::keyboard_check_pressed(c, kFirstClearKey + k))) continue;
            if (k < kTiers) {
                CallGlobal(c, v::play_clear_audio, k);
                clear = k + 1;
            } else {
                CallGlobal(c, v::play_combo_audio, k - kTiers);
                combo = k - kTiers + 1;
            }
        }
    }
    const double s = Value(ksl::at(Value(obj::audio_obj), v::song_section)).real();
    if (clear > 0) {
        const Value board = obj::board_obj;
        const double bx = Value(ksl::at(board, v::x)).real(), by = Value(ksl::at(board, v::y)).real();
        // Three bursts per tier, so 3, 6 or 9, each on a random cell and in a random colour.
        for (int i = 0; i < 3 * clear; ++i) {
            const int column = ksl::irandom_range(c, 0, 7).i32();
            const int row = ksl::irandom_range(c, 9, 20).i32();
            const Value colour = ksl::irandom_range(c, 1, 4);
            // Columns are 8 apart and rows 4, with odd rows shifted left by 1: column 3, row 11
            // lands at bx + 15, by - 52.
            CallGlobal(c, v::clear_particle_burst, bx + 8 * column - row % 2 - 8, by - 4 * row - 8, colour);
        }
        // Tier 3 in section 2 adds (9 + 4) / 16 = 0.8125.
        Flash((3 * clear + 2 * s) / 16, 1);
    }
    if (combo > 0) {
        if (combo == 2) CallGlobal(c, v::play_combo_audio, 1);
        const struct {
            // Both effects grow with the section. Tier 3 in section 2 raises the bloom by (4 + 20)
            // / 16 = 1.5, its cap, and passes (16 + 40) * 10 = 560 to the burst; tier 1 in section
            // 0 passes 50.
            double rise, cap, perSection, base;
        } tiers[] = {{3, 1, 3, 5}, {10, 1, 5, 20}, {20, 1.5, 8, 40}};
        const auto& tier = tiers[combo - 1];
        Flash((2 * s + tier.rise) / 16, tier.cap);
        CallGlobal(c, v::combo_particle_burst, (tier.perSection * s + tier.base) * 10);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(perform_soundtest)
{
    c.global()[v::perform_soundtest] = c.method(ksl_Script_perform_soundtest, c.self().get());
    return {};
}
