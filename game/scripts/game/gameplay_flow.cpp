// Starting a game from the menus, restarting it and leaving it for the menus or the desktop.
#include "game/data/GameStates.h"
#include "game/scripts/game/flow.h"

using ksl::Value;
using game::CallGlobal;

KSL_VAR(start_gameplay)
KSL_VAR(restart_gameplay)
KSL_VAR(quit_to_menu)
KSL_VAR(quit_game)
KSL_VAR(color)
KSL_VAR(track)
KSL_VAR(create_fade)
KSL_VAR(record_score)
KSL_VAR(notify)
KSL_VAR(destroy_board)
KSL_VAR(cleanup_audio)
KSL_VAR(start_menu_music)

namespace {
constexpr int kFadeTime = 120, kFadeInCurve = 2, kFadeOutCurve = 1;
constexpr int kFadingOut = 3;

// A game's score is offered to the high-score list once: a play state that ended the game has
// recorded it already. The listeners of "game_end" still run every time.
void EndGame(ksl::Frame& c)
{
    if (!game::Controller(v::score_recorded)) {
        CallGlobal(c, v::record_score);
        game::Controller(v::score_recorded) = true;
    }
    CallGlobal(c, v::notify, "game_end");
    CallGlobal(c, v::destroy_board);
}
}  // namespace

KSL_SCRIPT(start_gameplay)
{
    game::Controller(v::state) = game_state::gameplay_start;
    CallGlobal(c, v::zero_input);
    flow::DestroyMenus(c);
    if (!ksl::instance_exists(c, obj::fade_obj))
        CallGlobal(c, v::create_fade, kFadeTime, kFadeInCurve, kFadeTime, kFadeOutCurve,
                   Value(game::Controller(v::color))[0]);
    // A fade already running clears as well.
    ksl::at(Value(obj::fade_obj), v::state) = kFadingOut;
    return {};
}

KSL_SCRIPT(restart_gameplay)
{
    EndGame(c);
    for (auto _ : ksl::With(c, obj::audio_obj)) flow::CallWithSelf(c, v::cleanup_audio);
    // The next step builds a new board and starts a new song.
    game::Controller(v::state) = game_state::gameplay_start;
    CallGlobal(c, v::zero_input);
    flow::DestroyMenus(c);
    return {};
}

// (go on to the music selection = false): the menu stays and changes page.
KSL_SCRIPT(quit_to_menu)
{
    const Value toMusic = c.arg(0);
    const Value menu = obj::menu_obj;
    ksl::at(menu, v::page) = page::game_mode;
    EndGame(c);
    for (auto _ : ksl::With(c, obj::audio_obj)) flow::CallWithSelf(c, v::start_menu_music);
    game::Controller(v::state) = game_state::mainmenu;
    if (!toMusic.isUndefined() && toMusic) {
        // The track just played is the one selected.
        ksl::at(menu, v::selected)[0] = ksl::at(Value(obj::audio_obj), v::track);
        ksl::at(menu, v::page) = page::music_select;
    } else {
        ksl::at(menu, v::selected)[0] = 0;
    }
    ksl::at(menu, v::selected)[1] = 0;
    ksl::at(Value(obj::audio_obj), v::state) = audio_state::gameplay_exit;
    return {};
}

KSL_SCRIPT(quit_game)
{
    ksl::game_end(c);
    return {};
}

KSL_GLOBAL_SCRIPT(gameplay_flow)
{
    c.global()[v::start_gameplay] = c.method(ksl_Script_start_gameplay, c.self().get());
    c.global()[v::restart_gameplay] = c.method(ksl_Script_restart_gameplay, c.self().get());
    c.global()[v::quit_to_menu] = c.method(ksl_Script_quit_to_menu, c.self().get());
    c.global()[v::quit_game] = c.method(ksl_Script_quit_game, c.self().get());
    return {};
}
