#pragma once
// The game controller game_obj and what its scripts share: its variables, the game-state table,
// and calls of other script files' functions through their globals (tests rebind them).
#include "game/data/GameStates.h"
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/util/controller.h"

KSL_VAR(user_settings)
KSL_VAR(player_data)
KSL_VAR(current_player)
KSL_VAR(localized)
KSL_VAR(scaffolding)
KSL_VAR(state)
KSL_VAR(prev_state)
KSL_VAR(states)
KSL_VAR(game_mode)
KSL_VAR(game_mode_names)
KSL_VAR(game_mode_save_names)
KSL_VAR(UpdateGameModeNames)
KSL_VAR(impossible)
KSL_VAR(delta_t)
// Whether the running game's score went to the high-score list: offered once per game.
KSL_VAR(score_recorded)

// The thirteen game states: each script with its number (game/data/GameStates.h). Each script
// lives with the play it belongs to: the flow states (start, menu, pause, end), the tetrad
// states (new, falling, hit, settling) and the line check.
#define PRISMVALE_GAME_STATES(X)                   \
    X(game_state_title_start, title_start)         \
    X(game_state_mainmenu, mainmenu)               \
    X(game_state_gameplay_start, gameplay_start)   \
    X(game_state_intro_pause, intro_pause)         \
    X(game_state_gameplay_end, gameplay_end)       \
    X(game_state_gameplay_exit, gameplay_exit)     \
    X(game_state_new_tetrad, new_tetrad)           \
    X(game_state_falling_tetrad, falling_tetrad)   \
    X(game_state_block_hit, block_hit)             \
    X(game_state_block_resolve, block_resolve)     \
    X(game_state_check_lines, check_lines)         \
    X(game_state_pause, pause)                     \
    X(game_state_endgame, endgame)

#define PRISMVALE_DECLARE_STATE(name, number) KSL_DECLARE_SCRIPT(name) KSL_VAR(name) extern ::ksl::CodeDef ksl_code_##name;
PRISMVALE_GAME_STATES(PRISMVALE_DECLARE_STATE)
#undef PRISMVALE_DECLARE_STATE

// The nine unlock entries, added to game_obj's new scaffolding manager (self is game_obj).
KSL_DECLARE_SCRIPT(add_unlock_entries)

namespace game {

// The function a global holds, called with the arguments.
template <class... A>
ksl::Value CallGlobal(ksl::Frame& c, const ksl::Var& global, const A&... a)
{
    return ksl::call(c, c.global()[global], a...);
}

}  // namespace game
