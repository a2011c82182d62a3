// The score, statistics and feedback of a clearing pass, and the song section that follows the
// game's progress. Every clearing pass of a turn raises combo, so later passes score more.
#include <algorithm>
#include <cmath>

#include "game/data/GameStats.h"
#include "game/scripts/game/clearing.h"

using game::CallGlobal;
using ksl::Value;

KSL_VAR(play_clear_audio)
KSL_VAR(spawn_background_geometry)
KSL_VAR(advance_song_section)
KSL_VAR(bloom_intensity)
KSL_VAR(frame_color)
KSL_VAR(Flash)

namespace clearing {

namespace {
// The highest factor of the turn's clearing passes.
constexpr double kMaxPassFactor = 4;
constexpr double kImpossibleLevelBonus = 15;
constexpr double kClearBloomCap = 1;
constexpr double kRushSectionTime = 120000;
}  // namespace

void ScoreClear(ksl::Frame& c, int n, bool square)
{
    c.self()[v::combo] += Value(1);
    const double combo = c.self()[v::combo].real();
    const double base = 100 * ksl::power(c, n - 2, 2).real();
    double level = c.self()[v::level].real();
    if (c.self()[v::game_mode].real() == kImpossible) level += kImpossibleLevelBonus;
    const Value score = (base + base * level) * std::min(kMaxPassFactor, combo + 1);
    c.self()[v::turn_scored] += score;

    c.self()[v::game_stats][stats::cleared] += Value(n);
    CallGlobal(c, v::increment_stat, "cleared", n);
    CallGlobal(c, v::increment_stat, Value("cleared_") + ModeName(c), n);
    CallGlobal(c, v::notify, "clear", n, score, square);

    // The feedback grows with the pass and with the song's progress.
    const double k = n + combo, s = SongSection().real();
    CallGlobal(c, v::set_rumble, (k - 8) / 10 + s / 10, k / 20 + s / 10, 2, 0.5);
    const int strength = k > 8 ? 2 : k > 4 ? 1 : 0;
    CallGlobal(c, v::play_clear_audio, strength);
    CallGlobal(c, v::spawn_background_geometry, strength);
    // A clear caps the glow at 1, also one a long combo left higher.
    ksl::MemberRef bloom = ksl::at(Value(obj::bloom_obj), v::bloom_intensity);
    bloom = std::min(kClearBloomCap, bloom.real() + (n + 2 * s) / 16);
    ksl::callMember(c, ksl::at(Value(obj::board_obj), v::frame_color), v::Flash);
}

void FollowSong(ksl::Frame& c, const Value& before)
{
    const Value stats = c.self()[v::game_stats];
    const Value after = stats[stats::cleared];
    const int mode = c.self()[v::game_mode].i32();
    if (!(after == before) && mode != kRush) {
        // The count must pass a mark; at most one section a pass.
        const bool slow = mode == kEndless || mode == kRelaxed;
        const Value first = slow ? 299 : 149, second = slow ? 599 : 299;
        if (after > first && SongSection() < Value(1)) CallGlobal(c, v::advance_song_section);
        else if (after > second && SongSection() < Value(2)) CallGlobal(c, v::advance_song_section);
    }
    if (mode == kRush) {
        // Section 0 for the first minute, 1 from 60 s, 2 from 90 s.
        const double t = Value(stats[stats::play_time]).real() / kRushSectionTime;
        ksl::at(Value(obj::audio_obj), v::song_section) = std::clamp(std::floor(4 * t) - 1, 0.0, 2.0);
    }
}

}  // namespace clearing
