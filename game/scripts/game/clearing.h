#pragma once
// What one pass of the line check hands to the scoring and to the end of the turn; each runs
// inside the pass, with game_obj as self.
#include "game/scripts/game/game.h"

KSL_VAR(game_stats)
KSL_VAR(combo)
KSL_VAR(turn_scored)
KSL_VAR(turn_cleared)
KSL_VAR(level)
KSL_VAR(song_section)
KSL_VAR(notify)
KSL_VAR(increment_stat)
KSL_VAR(update_stat)
KSL_VAR(get_game_mode_name)
KSL_VAR(set_rumble)
KSL_VAR(combo_particle_burst)

namespace clearing {

// Modes by game_mode.
inline constexpr int kMarathon = 0, kEndless = 1, kIntense = 2, kRelaxed = 3, kRush = 4, kImpossible = 5;

// A pass that removed n blocks (n > 0): its score, statistics, event and feedback.
void ScoreClear(ksl::Frame& c, int n, bool square);
// Every pass: the song section follows the count of removed blocks (before: the count at the
// start of the pass), or the play time in the rush mode.
void FollowSong(ksl::Frame& c, const ksl::Value& before);
// The first pass that found nothing: books the turn and calls for the next tetrad, or ends a
// completed game.
void EndTurn(ksl::Frame& c);

// The current mode's save name, which keys the per-mode statistics.
inline ksl::Value ModeName(ksl::Frame& c) { return game::CallGlobal(c, v::get_game_mode_name); }
// The playing song's section, read where it is used.
inline ksl::Value SongSection() { return ksl::at(ksl::Value(obj::audio_obj), v::song_section); }

}  // namespace clearing
