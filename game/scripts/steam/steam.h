#pragma once
// The game's side of Steam: score uploads with a signed file of pending scores per Steam user,
// the Steam object that re-sends them and answers asynchronous results, and the achievements.
// One script file per function group; each binds its functions as globals.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/save/file_checks.h"
#include "game/scripts/util/controller.h"

// steam_obj's variables.
KSL_VAR(steam_enabled)
KSL_VAR(score_get)
KSL_VAR(lb_names)

// game_obj's variables these scripts read besides those of the save scripts (save.h).
KSL_VAR(score_log)
KSL_VAR(localized)

// Globals: the functions of other script files, called through their global (tests rebind
// them); the pending file's signing and writing come from the save scripts.
KSL_VAR(add_listener)
KSL_VAR(create_notification)
KSL_VAR(file_get_verified_encoded)

// Functions of this area, bound as globals by their script files.
KSL_VAR(verify_score_log)
KSL_VAR(leaderboard_check_game_end)
KSL_VAR(leaderboard_check_finish_marathon)
KSL_VAR(leaderboard_check_finish_endless)
KSL_VAR(leaderboard_check_finish_rush)
KSL_VAR(steam_upload_score_failsafe)
KSL_VAR(steam_save_offline_score)
KSL_VAR(steam_update_offline_score)
KSL_VAR(steam_get_set_achievement)
KSL_VAR(achievement_check_finish_marathon)
KSL_VAR(achievement_check_time)
KSL_VAR(achievement_check_combo)
KSL_VAR(achievement_check_scored)
KSL_VAR(achievement_check_boardlock)
KSL_VAR(achievement_check_perfect_clear)

KSL_DECLARE_SCRIPT(steam_upload_score_failsafe)
KSL_DECLARE_SCRIPT(steam_save_offline_score)
KSL_DECLARE_SCRIPT(steam_update_offline_score)

namespace steamgame {

// The seven boards, in the order a re-send walks them.
inline constexpr const char* kBoardNames[] = {"Marathon",          "Endless",    "Intense", "Rush",
                                              "Marathon Speedrun", "Impossible", "Impossible Speedrun"};

// A variable of the Steam object's first instance.
inline ksl::MemberRef SteamObject(const ksl::Var& name) { return ksl::at(ksl::Value(obj::steam_obj), name); }

// A script of this area bound to its global.
inline void Bind(ksl::Frame& c, const ksl::Var& global, ScriptRoutine routine)
{
    c.global()[global] = c.method(routine, c.self().get());
}

// A neighbour's function, reached through its global.
template <class... A>
ksl::Value CallGlobal(ksl::Frame& c, const ksl::Var& global, const A&... args)
{
    return ksl::call(c, c.global()[global], args...);
}

// Whether a board holds times, where the lower value is the better one.
inline bool IsSpeedrun(ksl::Frame& c, const ksl::Value& board)
{
    return !(ksl::string_pos(c, "Speedrun", board) == ksl::Value(0));
}

// The map of a pending-score file as read: usable with a text "id"; keys that are not boards
// and values out of their board's range are dropped.
save::Checked CheckPendingMap(ksl::Frame& c, const ksl::Value& map);

// Whether a value may stand on the board, whatever brought it: a score of 0 or more, or a play
// time above 0, within the leaderboards' 32-bit range; nothing for a board of another name.
bool ScoreInRange(ksl::Frame& c, const ksl::Value& board, const ksl::Value& value);

}  // namespace steamgame
