// The game controller: its Create brings up the game's own side of the program in a fixed order
// (each step uses what the earlier ones made); every frame its Begin Step takes the frame time
// and notices a resized window, its Step runs the one state script that state selects, its
// post-draw puts the finished frame into the window and its GUI end answers screenshot requests.
#include <cmath>

#include "game/data/GameStates.h"
#include "game/data/GameStats.h"
#include "game/data/SettingSlots.h"
#include "game/ksl/Objects.h"
#include "game/scripts/game/game.h"

using ksl::Value;
using game::CallGlobal;

// Builds the variables that the other game scripts read and write through the controller, then
// drives them frame by frame. Create goes from screen size and block data to players, settings,
// language, states, palettes, fonts and particle systems, and only then makes the companion
// objects and registers listeners. After that, Begin Step refreshes delta_t before Step looks up
// state in the states array and runs that script, which moves the game on by writing another
// state. The two draw events write none of these variables: they place the finished surface, pass
// the placement on to the bloom and save screenshots.
KSL_VAR(game_version)
KSL_VAR(screen_area)
KSL_VAR(standard)
KSL_VAR(x)
KSL_VAR(y)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(prev_window_width)
KSL_VAR(prev_window_height)
KSL_VAR(tetrad)
KSL_VAR(tetrad_copy)
KSL_VAR(drop_timer)
KSL_VAR(dropping)
KSL_VAR(slack)
KSL_VAR(slack_t)
KSL_VAR(slack_count)
KSL_VAR(last_fall_left)
KSL_VAR(impossible_drop_timer)
KSL_VAR(block_deck)
KSL_VAR(block_queue)
KSL_VAR(game_stats)
KSL_VAR(score_log)
KSL_VAR(recording_buffer)
KSL_VAR(previous_highscore)
KSL_VAR(last_time)
KSL_VAR(level)
KSL_VAR(start_level)
KSL_VAR(combo)
KSL_VAR(turn_scored)
KSL_VAR(turn_cleared)
KSL_VAR(profile_map)
KSL_VAR(fall_spd)
KSL_VAR(move_spd)
KSL_VAR(palette_names)
KSL_VAR(palette_authors)
KSL_VAR(palettes)
KSL_VAR(builtin_palette_count)
KSL_VAR(color)
KSL_VAR(palette_preview)
KSL_VAR(palette_previewing)
KSL_VAR(font)
KSL_VAR(foreground_partsys)
KSL_VAR(background_partsys)
KSL_VAR(notification_list)
// Other script files' functions, called through their globals.
KSL_VAR(init_nintendo)
KSL_VAR(load_players)
KSL_VAR(load_settings)
KSL_VAR(save_settings)
KSL_VAR(init_localization)
KSL_VAR(get_localized_struct)
KSL_VAR(load_palettes)
KSL_VAR(swap_palette)
KSL_VAR(apply_palette)
KSL_VAR(__lettering_font_add_sprite)
KSL_VAR(__lettering_font_add_sprite_ext)
KSL_VAR(lettering_super_create)
KSL_VAR(lettering_super_glyph_copy_all)
KSL_VAR(lettering_font_set_default)
KSL_VAR(update_screen_ratio)
KSL_VAR(update_screen_rotation)
KSL_VAR(check_screen_ratio)
KSL_VAR(add_listener)
KSL_VAR(handle_new_notification)
KSL_VAR(handle_complete_notification)
KSL_VAR(check_mode_unlocks)
KSL_VAR(draw_bloom)
KSL_VAR(concat)
KSL_VAR(rotate)
KSL_DECLARE_SCRIPT(UpdateGameModeNames)
KSL_DECLARE_CONSTRUCTOR(ScreenArea)

namespace {
// Frames of a 60-per-second clock, as the speed tables hold them in seconds.
constexpr int kFallFrames[] = {60, 50, 45, 40, 35, 30, 25, 20, 15, 10, 8, 6, 4, 3, 2, 1, 0};
constexpr int kMoveFrames[] = {8, 6, 5, 4, 3, 2};
constexpr int kImpossibleDropFrames[] = {50, 45, 40, 36, 34, 32, 30, 28, 26, 24, 22, 21, 20, 18, 15, 14, 13};
// Indexed by game_mode, in the order of clearing.h's mode constants, so 2 gives "intense". The
// gameplay-start state appends the name to "games_played_", which makes these strings part of the
// statistics' keys: a renamed mode would count under another key.
constexpr const char* kSaveNames[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
constexpr int kColourCount = 4, kEachColour = 3;
constexpr int kFirstKana = 12353;

Value NewArray(ksl::Frame& c) { return ksl::CallNamed<"@@NewKSLArray@@">(c); }

// Takes the array's length from its type, so a table can grow without a separate count. Dividing
// by 60.0 keeps the fraction: 45 frames become 0.75 seconds and 0 stays 0, while an integer
// division would turn each entry below 60 into 0.
template <size_t N>
Value SecondsTable(ksl::Frame& c, const int (&frames)[N])
{
    Value table = NewArray(c);
    for (size_t i = 0; i < N; ++i) table[int(i)] = frames[i] / 60.0;
    return table;
}

// An array of count entries, each a [column, row] pair of zeros.
Value BlockRecord(ksl::Frame& c)
{
    Value record = NewArray(c);
    for (int i = 0; i < 4; ++i) record[i] = ksl::array_create(c, 2, 0);
    return record;
}

void MakeFonts(ksl::Frame& c)
{
    Value font = NewArray(c);
    font[0] = CallGlobal(c, v::__lettering_font_add_sprite_ext, spr::thin_numbers_spr, "0123456789,:.", true, 1);
    font[1] = fnt::menu_font;
    font[2] = fnt::leaderboard_font;
    font[3] = CallGlobal(c, v::__lettering_font_add_sprite, spr::zelvokana_spr, kFirstKana, false, 1);
    font[4] = CallGlobal(c, v::__lettering_font_add_sprite_ext, spr::special_kanji_spr, "痫昵暱桿", false, 1);
    c.self()[v::font] = font;
    // The first font's glyphs win; the others only fill in what it lacks.
    for (const char* super : {"superfont_0", "superfont_small"}) {
        CallGlobal(c, v::lettering_super_create, super);
        // Character 10 is the first one after the underscore: '0' in "superfont_0" picks font0,
        // 's' in "superfont_small" picks font1. A further name in the list would also get font1
        // unless it had '0' there.
        CallGlobal(c, v::lettering_super_glyph_copy_all, super, super[10] == '0' ? "font0" : "font1", true);
        for (const char* source : {"zelvokana_spr", "special_kanji_spr", "lanapixel"})
            CallGlobal(c, v::lettering_super_glyph_copy_all, super, source, false);
    }
    CallGlobal(c, v::lettering_font_set_default, "superfont_0");
    ksl::draw_set_font(c, Value(c.self()[v::font])[1]);
}
}  // namespace

KSL_OBJECT_EVENT(game_obj, Create, 0)
{
    // Seeds the generator before the deck is shuffled below; GameMaker otherwise starts each run
    // from the same seed, and the first deck would repeat.
    ksl::randomize(c);
    ksl::show_debug_overlay(c, game::BuiltinVariable(c, "debug_mode"));
    CallGlobal(c, v::init_nintendo);
    c.self()[v::game_version] = "1.4.0.0s";
    c.self()[v::delta_t] = 1 / 60.0;

    c.self()[v::screen_area] = ScreenArea(c);
    const Value standard = ksl::at(Value(c.self()[v::screen_area]), v::standard);
    c.self()[v::width] = ksl::at(standard, v::x);
    c.self()[v::height] = ksl::at(standard, v::y);
    c.self()[v::prev_window_width] = ksl::window_get_width(c);
    c.self()[v::prev_window_height] = ksl::window_get_height(c);
    // The post-draw event puts the frame on the screen from now on.
    ksl::application_surface_draw_enable(c, false);

    c.self()[v::tetrad] = BlockRecord(c);
    c.self()[v::tetrad_copy] = BlockRecord(c);
    c.self()[v::drop_timer] = 0;
    c.self()[v::dropping] = false;
    c.self()[v::slack] = false;
    c.self()[v::slack_t] = 12;
    c.self()[v::slack_count] = 10;
    c.self()[v::last_fall_left] = true;
    c.self()[v::impossible] = false;
    c.self()[v::impossible_drop_timer] = SecondsTable(c, kImpossibleDropFrames);

    // Three rounds of colours 1 to 4 give a deck of 12 with each colour three times. Every insert
    // goes to the front, so it reads 4, 3, 2, 1 repeated until the shuffle.
    const Value deck = ksl::ds_list_create(c);
    for (int k = 0; k < kEachColour; ++k)
        for (int colour = 1; colour <= kColourCount; ++colour) ksl::ds_list_insert(c, deck, 0, colour);
    ksl::ds_list_shuffle(c, deck);
    c.self()[v::block_deck] = deck;
    const Value queue = ksl::ds_list_create(c);
    ksl::ds_list_copy(c, queue, deck);
    c.self()[v::block_queue] = queue;

    c.self()[v::game_stats] = ksl::array_create(c, stats::count, 0);
    c.self()[v::score_log] = ksl::ds_list_create(c);
    c.self()[v::recording_buffer] = Value();
    c.self()[v::previous_highscore] = -1;
    for (const ksl::Var* counter : {&v::last_time, &v::level, &v::start_level, &v::combo, &v::turn_scored, &v::turn_cleared})
        c.self()[*counter] = 0;

    c.self()[v::current_player] = Value();
    c.self()[v::player_data] = ksl::ds_map_create(c);
    c.self()[v::profile_map] = CallGlobal(c, v::load_players);
    // Starts as an empty array, but the localization further down reads the language entry from
    // it, so the settings have to be loaded before that.
    c.self()[v::user_settings] = NewArray(c);
    CallGlobal(c, v::load_settings);
    CallGlobal(c, v::save_settings);

    // Called directly rather than through a global, whose function is bound to the global object:
    // the entries go to game_obj's own scaffolding, so it must stay self.
    add_unlock_entries(c);

    CallGlobal(c, v::init_localization, Value(c.self()[v::user_settings])[setting::language]);
    c.self()[v::localized] = CallGlobal(c, v::get_localized_struct);

    // Filled from the same table that declares and binds the states, so a new row there gets its
    // slot here too. The slots hold function ids, not the globals' methods: rebinding a state's
    // global does not change what Step runs.
    Value states = NewArray(c);
#define PRISMVALE_STATE_ENTRY(name, number) states[game_state::number] = ksl_code_##name.functionId();
    PRISMVALE_GAME_STATES(PRISMVALE_STATE_ENTRY)
#undef PRISMVALE_STATE_ENTRY
    c.self()[v::states] = states;
    c.self()[v::state] = game_state::title_start;
    c.self()[v::prev_state] = game_state::title_start;

    c.self()[v::game_mode] = 1;
    c.self()[v::game_mode_names] = NewArray(c);
    c.self()[v::UpdateGameModeNames] = c.method(ksl_Script_UpdateGameModeNames, c.self().get());
    ksl::call(c, c.self()[v::UpdateGameModeNames]);
    Value saveNames = NewArray(c);
    for (int i = 0; i < int(std::size(kSaveNames)); ++i) saveNames[i] = kSaveNames[i];
    c.self()[v::game_mode_save_names] = saveNames;

    c.self()[v::fall_spd] = SecondsTable(c, kFallFrames);
    c.self()[v::move_spd] = SecondsTable(c, kMoveFrames);

    for (const ksl::Var* list : {&v::palette_names, &v::palette_authors, &v::palettes}) c.self()[*list] = NewArray(c);
    c.self()[v::builtin_palette_count] = 0;
    CallGlobal(c, v::load_palettes);
    // The zeros only hold the places. The copy below takes the length of color, which must be an
    // array by then, so it has to follow the two palette calls.
    c.self()[v::color] = 0;
    c.self()[v::palette_preview] = 0;
    c.self()[v::palette_previewing] = false;
    CallGlobal(c, v::swap_palette);
    CallGlobal(c, v::apply_palette);
    const Value color = c.self()[v::color];
    Value preview = NewArray(c);
    ksl::array_copy(c, preview, 0, color, 0, ksl::array_length(c, color));
    c.self()[v::palette_preview] = preview;

    MakeFonts(c);

    const Value settings = c.self()[v::user_settings];
    ksl::window_set_fullscreen(c, settings[setting::fullscreen]);
    CallGlobal(c, v::update_screen_ratio);
    CallGlobal(c, v::update_screen_rotation);
    // The gain is the cube of the setting: 0 and 1 stay as they are, while 0.5 becomes 0.125,
    // which spreads the quiet levels over more of the range.
    ksl::audio_set_master_gain(c, 0, std::pow(Value(settings[setting::game_volume]).real(), 3));

    c.self()[v::foreground_partsys] = ksl::part_system_create_layer(c, "ForegroundParticles", true);
    c.self()[v::background_partsys] = ksl::part_system_create_layer(c, "BackgroundParticles", true);

    // The event bus's manager first: the others' Create events register listeners.
    for (const int32_t companion : {obj::event_manager_obj, obj::input_obj, obj::audio_obj, obj::bloom_obj, obj::steam_obj})
        ksl::instance_create_layer(c, 0, 0, "Instances", companion);

    c.self()[v::notification_list] = ksl::ds_list_create(c);
    // The bus runs listeners by script index: the function behind each global.
    const Value self = ksl::SelfId(c);
    const auto script = [&](const ksl::Var& global) { return ksl::method_get_index(c, c.global()[global]); };
    CallGlobal(c, v::add_listener, "notification_new", self, script(v::handle_new_notification));
    CallGlobal(c, v::add_listener, "notification_complete", self, script(v::handle_complete_notification));
    // Runs after the companions' own "game_end" listeners.
    CallGlobal(c, v::add_listener, "game_end", self, script(v::check_mode_unlocks));
}

KSL_OBJECT_EVENT(game_obj, Step, 1)
{
    // delta_time is in microseconds, so 16667 gives about 0.0167 seconds. Taking it in Begin Step
    // means that every object's Step in the same frame works with the same value, as the title
    // card does when it counts t.
    c.self()[v::delta_t] = game::BuiltinVariable(c, "delta_time").real() / 1000000;
    CallGlobal(c, v::check_screen_ratio);
}

KSL_OBJECT_EVENT(game_obj, Step, 0)
{
    // The state is read once per frame, so a state written by the running script takes effect in
    // the next Step. The value must be an index of the table built in Create.
    const Value states = c.self()[v::states];
    ksl::script_execute(c, states[Value(c.self()[v::state]).i32()]);
}

// The application surface into the window, filling its height and turned by the rotation
// setting about the chosen corner, then the bloom over it with the same placement.
KSL_OBJECT_EVENT(game_obj, Draw, 77)
{
    const Value width = ksl::window_get_width(c);
    const Value height = ksl::window_get_height(c);
    const Value surface = game::BuiltinVariable(c, "application_surface");
    const Value surfaceWidth = ksl::surface_get_width(c, surface);
    const Value surfaceHeight = ksl::surface_get_height(c, surface);
    const Value rotate = ksl::at(Value(c.self()[v::screen_area]), v::rotate);
    // Upright or upside down, the surface's height fills the window's; on its side, its width
    // does. A 320 by 180 surface in a window 1080 high is scaled by 6 at 0 or 180 degrees and by
    // 3.375 at 90 or 270.
    Value scale = height / surfaceHeight;
    Value x = 0, y = 0;
    // draw_surface_ext turns the surface counterclockwise about its top-left corner, so that
    // corner has to move for the picture to fall inside the window: to the bottom right for 180,
    // the top right for 270 and the bottom left for 90.
    if (rotate == 180) {
        x = width;
        y = height;
    } else if (rotate == 270) {
        x = width;
        scale = height / surfaceWidth;
    } else if (rotate != 0) {
        y = height;
        scale = height / surfaceWidth;
    }
    // The frame's alpha must not show the window through it.
    ksl::gpu_set_blendenable(c, false);
    ksl::draw_surface_ext(c, surface, x, y, scale, scale, rotate, 16777215, 1);
    ksl::gpu_set_blendenable(c, true);
    CallGlobal(c, v::draw_bloom, x, y, scale, rotate);
}

// The last draw of the frame: a screenshot the Steam overlay asked for, named by the local time.
KSL_OBJECT_EVENT(game_obj, Draw, 75)
{
    if (!bool(ksl::steam_is_screenshot_requested(c))) return;
    const auto now = [&](const char* part) { return game::BuiltinVariable(c, part); };
    const Value file = CallGlobal(c, v::concat, game::WorkingDirectory(c), "screenshots/prismvale_", now("current_year"),
                                  "-", now("current_month"), "-", now("current_day"), "_", now("current_hour"), "-",
                                  now("current_minute"), "-", now("current_second"), ".png");
    // Saved first, because Steam is given the file's path and takes the picture from there.
    ksl::screen_save(c, file);
    ksl::steam_send_screenshot(c, file, ksl::window_get_width(c), ksl::window_get_height(c));
}
