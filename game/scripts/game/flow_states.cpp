// The flow states: title start, main menu, gameplay start, intro pause, gameplay end and exit,
// pause and end of game. Each runs with the controller as self.
#include <cmath>

#include "game/data/GameStates.h"
#include "game/data/GameStats.h"
#include "game/data/InputVerbs.h"
#include "game/data/SettingSlots.h"
#include "game/ksl/Objects.h"
#include "game/scripts/game/flow.h"

using ksl::Value;
using game::CallGlobal;

KSL_VAR(width)
KSL_VAR(game_stats)
KSL_VAR(score_log)
KSL_VAR(previous_highscore)
KSL_VAR(start_level)
KSL_VAR(level)
KSL_VAR(combo)
KSL_VAR(combos)
KSL_VAR(turn_scored)
KSL_VAR(drop_timer)
KSL_VAR(dropping)
KSL_VAR(last_fall_left)
KSL_VAR(error_log)
KSL_VAR(check)
KSL_VAR(increment_stat)
KSL_VAR(get_game_mode_name)
KSL_VAR(get_highscore)
KSL_VAR(get_set_setting)
KSL_VAR(add_listener)
KSL_VAR(remove_listener)
KSL_VAR(display_combo)
KSL_VAR(display_perfect_clear)
KSL_VAR(load_song)
KSL_VAR(audio_gameplay_start)
KSL_VAR(destroy_board)

namespace {
constexpr int kIntenseMode = 2, kIntenseStartLevel = 15;
constexpr int kBoardY = 160;
constexpr int kDsTypeList = 2;

// The pop-up listeners of a game, registered by the controller at its start and removed when a
// finished game is left.
constexpr struct {
    const char* event;
    const ksl::Var* handler;
} kPopUps[] = {{"combo", &v::display_combo}, {"perfect_clear", &v::display_perfect_clear}};

void CreateUnlessPresent(ksl::Frame& c, int32_t object, const Value& x, const Value& y, const char* layer)
{
    if (!ksl::instance_exists(c, object)) ksl::instance_create_layer(c, x, y, layer, object);
}
}  // namespace

KSL_SCRIPT_DECLARED(game_state_title_start)
{
    if (!ksl::instance_exists(c, obj::menu_obj)) ksl::instance_create_layer(c, 0, 0, "Instances", obj::menu_obj);
    CallGlobal(c, v::zero_input);
    c.self()[v::state] = game_state::mainmenu;
    return {};
}

// The menus run in their own objects until a flow routine writes another state.
KSL_SCRIPT_DECLARED(game_state_mainmenu) { return {}; }

KSL_SCRIPT_DECLARED(game_state_gameplay_start)
{
    flow::SetScreenSize(c, v::SetSizeBoard);
    const Value w = c.self()[v::width];
    CallGlobal(c, v::increment_stat, "games_played", 1);
    CallGlobal(c, v::increment_stat, Value("games_played_") + CallGlobal(c, v::get_game_mode_name), 1);

    CreateUnlessPresent(c, obj::block_clear_particle_obj, 0, 0, "ForegroundParticles");
    CreateUnlessPresent(c, obj::background_particle_obj, 0, 0, "BackgroundParticles");
    // A board left from an earlier game keeps its grids.
    CreateUnlessPresent(c, obj::board_obj, std::trunc(w.real() / 2), kBoardY, "Blocks");

    flow::RunParticles(c, true);
    ksl::part_particles_clear(c, c.self()[v::foreground_partsys]);
    ksl::part_particles_clear(c, c.self()[v::background_partsys]);

    for (int i = 0; i < stats::count; ++i) c.self()[v::game_stats][i] = 0;
    if (!ksl::ds_exists(c, c.self()[v::score_log], kDsTypeList)) c.self()[v::score_log] = ksl::ds_list_create(c);
    ksl::ds_list_clear(c, c.self()[v::score_log]);
    c.self()[v::previous_highscore] = CallGlobal(c, v::get_highscore);
    c.self()[v::last_time] = flow::CurrentTime(c);

    c.self()[v::start_level] = 0;
    if (Value(c.self()[v::game_mode]) == Value(kIntenseMode)) c.self()[v::start_level] = kIntenseStartLevel;
    c.self()[v::level] = c.self()[v::start_level];
    c.self()[v::combo] = 0;
    ksl::at(Value(obj::board_obj), v::combos) = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::turn_scored] = 0;
    c.self()[v::drop_timer] = 0;
    c.self()[v::dropping] = false;
    c.self()[v::last_fall_left] = true;
    c.self()[v::score_recorded] = false;

    // add_listener replaces an equal registration, so games in a row keep one of each.
    const Value self = ksl::SelfId(c);
    for (const auto& p : kPopUps) CallGlobal(c, v::add_listener, p.event, self, flow::ScriptOf(c, *p.handler));

    for (auto _ : ksl::With(c, obj::audio_obj)) {
        ksl::ds_list_clear(c, c.self()[v::error_log]);
        flow::CallWithSelf(c, v::load_song);
    }
    c.self()[v::state] = game_state::intro_pause;
    return {};
}

// Waits for the opening fade to clear; play time starts after it.
KSL_SCRIPT_DECLARED(game_state_intro_pause)
{
    if (ksl::instance_exists(c, obj::fade_obj)) return {};
    c.self()[v::last_time] = flow::CurrentTime(c);
    CallGlobal(c, v::audio_gameplay_start);
    c.self()[v::state] = game_state::new_tetrad;
    if (CallGlobal(c, v::get_set_setting, setting::tutorial))
        ksl::instance_create_layer(c, 0, 0, "UI", obj::tutorial_obj);
    return {};
}

// After a game has ended: both spin verbs held in one step leave the end-of-game card for the
// end page.
KSL_SCRIPT_DECLARED(game_state_gameplay_end)
{
    const Value held = ksl::at(Value(obj::input_obj), v::check);
    if (!(held[verb::spin_right] && held[verb::spin_left])) return {};
    flow::SetScreenSize(c, v::SetSizeStandard);
    CallGlobal(c, v::zero_input);
    if (ksl::instance_exists(c, obj::gameover_obj)) ksl::instance_destroy(c, obj::gameover_obj);
    c.self()[v::state] = game_state::endgame;
    CallGlobal(c, v::destroy_board);
    const Value self = ksl::SelfId(c);
    for (const auto& p : kPopUps) CallGlobal(c, v::remove_listener, p.event, self, flow::ScriptOf(c, *p.handler));
    flow::OpenMenu(c, page::endgame);
    return {};
}

KSL_SCRIPT_DECLARED(game_state_gameplay_exit)
{
    c.self()[v::state] = game_state::title_start;
    return {};
}

// The pause page drives the game while it is paused.
KSL_SCRIPT_DECLARED(game_state_pause) { return {}; }

// The end page runs in the menu object.
KSL_SCRIPT_DECLARED(game_state_endgame) { return {}; }
