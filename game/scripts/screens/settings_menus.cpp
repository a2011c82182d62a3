// The settings pages' entries: the settings page (15) with the palette choices, the sub-pages
// for effects, gameplay and controls (16 to 18), the language page (19), and the way into the
// settings from the main menu, the pause page and the end-of-game page. Texts a language file
// lacks leave their entries blank.
#include <string>
#include <utility>

#include "game/data/MenuPages.h"
#include "game/data/SettingSlots.h"
#include "game/scripts/screens/screens.h"

using ksl::Value;

// Builds the settings pages as lists of entries, each tying a translated label and description to
// a setting slot, a target page or a script. The settings page's builder fills its own page and
// then runs the other builders through their globals, the two remap pages included, so one call
// rebuilds the whole group. Texts, palette names and language names are read while building, so a
// later change to them needs another build. The way in from another page rewrites the parent in
// the settings record, which must therefore have been built first.
KSL_VAR(create_settings_menu)
KSL_VAR(create_settings_effects_menu)
KSL_VAR(create_settings_gameplay_menu)
KSL_VAR(create_settings_controls_menu)
KSL_VAR(create_settings_language_menu)
KSL_VAR(create_remap_kb_menu)
KSL_VAR(create_remap_gp_menu)
KSL_VAR(go_to_settings)
KSL_VAR(settings_page_layout)
KSL_VAR(language_page_layout)
KSL_VAR(add_button_page_turn_ext)
KSL_VAR(add_button_script_ext)
KSL_VAR(add_button_select_ext)
KSL_VAR(add_button_slider_ext)
KSL_VAR(add_button_toggle_ext)
KSL_VAR(palette_names)
KSL_VAR(builtin_palette_count)
KSL_VAR(get_localization_language_names)
KSL_VAR(get_localization_id_from_name)
KSL_VAR(change_game_language_setting)

namespace v {
// Declared by hand because the runtime name, with its leading underscores, differs from the C++
// identifier used here.
inline ::ksl::Var localization_struct{"__localization_struct"};
}  // namespace v

KSL_DECLARE_SCRIPT(escape_markup)
KSL_DECLARE_SCRIPT(get_set_setting)

// The wrapper through which the settings page's debug entry runs the built-in.
KSL_SCRIPT(reset_steam_achievements) { return ksl::steam_reset_all_stats_achievements(c); }

namespace {

// Looks the text up by string rather than by a declared variable, so that Entry can compose keys
// at run time.
Value Text(ksl::Frame& c, const char* key) { return ksl::variable_struct_get(c, game::Controller(v::localized), key); }

// The order of the keys fixes each choice's index: "settings_off", "settings_on" gives off at 0
// and on at 1. A text that is lacking still takes its place, so the choices after it do not shift.
Value Texts(ksl::Frame& c, std::initializer_list<const char*> keys)
{
    Value out = ksl::array_create(c, 0);
    int i = 0;
    for (const char* key : keys) out[i++] = Text(c, key);
    return out;
}

// An entry with its label and description, each a text key.
template <class... A>
void Entry(ksl::Frame& c, const ksl::Var& builder, int page, const char* key, const A&... rest)
{
    // The description's key is derived, so "settings_bloom" also needs
    // "settings_bloom_description" in the language file. An entry whose keys do not follow this
    // pattern has to call its builder directly, as the language and rumble entries do.
    const std::string description = std::string(key) + "_description";
    // The remaining arguments follow the description unchanged, in the order the chosen builder
    // takes them: a slot for a toggle or slider, a slot and its choices for a select, a page for a
    // page turn.
    ksl::call(c, c.global()[builder], page, Text(c, key), Text(c, description.c_str()), rest...);
}

// The palettes' names in store order, a player's unnamed palette numbered among the player's.
Value PaletteChoices(ksl::Frame& c)
{
    const Value names = game::Controller(v::palette_names);
    const int builtin = Value(game::Controller(v::builtin_palette_count)).i32();
    Value choices = ksl::array_create(c, 0);
    // Every palette yields one choice, unnamed ones too, so a choice's index stays equal to the
    // palette's index in the store.
    for (int i = 0; i < ksl::array_length(c, names).i32(); ++i) {
        const Value name = names[i];
        // The number is the position after the built-in palettes, counted from 0, and named
        // palettes use up numbers as well. With 5 built-in palettes, an unnamed one at index 7
        // ends in " 2" whether or not index 6 has a name. Names are escaped so that markup
        // characters in them show as plain text.
        choices[i] = name == Value("") ? Text(c, "color_editor_default_name") + Value(" " + std::to_string(i - builtin))
                                       : escape_markup(c, name);
    }
    return choices;
}

// A copy of the loaded languages' names; none before the language files are read.
Value LanguageNames(ksl::Frame& c)
{
    const Value names = ksl::variable_struct_get(c, c.global()[v::localization_struct], "language_name");
    // Both ways out answer an array, so callers can measure, sort and walk the result without
    // testing it first.
    if (!names.isArray()) return ksl::array_create(c, 0);
    return ksl::call(c, c.global()[v::get_localization_language_names]);
}

}  // namespace

KSL_SCRIPT(create_settings_menu)
{
    const Value choices = PaletteChoices(c);
    create_menu_page(c, page::settings, Value(c.global()[v::settings_page_layout]), page::main_menu);
    Entry(c, v::add_button_select_ext, page::settings, "settings_colors", setting::color_palette, choices);
    Entry(c, v::add_button_page_turn_ext, page::settings, "settings_gameplay", page::gameplay);
    Entry(c, v::add_button_page_turn_ext, page::settings, "settings_controls", page::controls);
    Entry(c, v::add_button_page_turn_ext, page::settings, "settings_effects", page::effects);
    // With one language or none there is nothing to choose, so the way to the language page is
    // left out, though the page itself is still built below.
    if (ksl::array_length(c, LanguageNames(c)) > 1)
        ksl::call(c, c.global()[v::add_button_page_turn_ext], page::settings,
                  Value("[lang_spr] ") + Text(c, "settings_language"), Text(c, "settings_language_description"),
                  page::language);
    Entry(c, v::add_button_toggle_ext, page::settings, "settings_fullscreen", setting::fullscreen);
    Value rotations = ksl::array_create(c, 0);
    // Gives "0", "90", "180" and "270": the index counts quarter turns, the label shows degrees.
    for (int i = 0; i < 4; ++i) rotations[i] = std::to_string(90 * i);
    Entry(c, v::add_button_select_ext, page::settings, "settings_rotate_screen", setting::rotate_screen, rotations);
    Entry(c, v::add_button_slider_ext, page::settings, "settings_volume", setting::game_volume);
    const Value soundTest = get_set_setting(c, setting::soundtest);
    // The toggle appears only while the setting holds 0 or 1; with any other value the page has no
    // such entry.
    if (soundTest == Value(0) || soundTest == Value(1))
        Entry(c, v::add_button_toggle_ext, page::settings, "settings_soundtest", setting::soundtest);
    if (bool(game::BuiltinVariable(c, "debug_mode")))
        ksl::call(c, c.global()[v::add_button_script_ext], page::settings, "Reset Achievements",
                  "Reset Steam achievements",
                  c.method(ksl_Script_reset_steam_achievements));
    // The builders are looked up when called, so all six globals must be set by then, including
    // the remap pair, which is not registered below.
    for (const ksl::Var* builder : {&v::create_settings_effects_menu, &v::create_settings_gameplay_menu,
                                    &v::create_settings_controls_menu, &v::create_settings_language_menu,
                                    &v::create_remap_kb_menu, &v::create_remap_gp_menu})
        ksl::call(c, c.global()[*builder]);
    return {};
}

KSL_SCRIPT(create_settings_effects_menu)
{
    create_menu_page(c, page::effects, Value(c.global()[v::settings_page_layout]), page::settings);
    Entry(c, v::add_button_slider_ext, page::effects, "settings_bloom", setting::bloom_intensity);
    // The first pair is spelled out because the element type is deduced from it; the others can
    // then be plain braces. Entries appear in the order listed.
    for (const auto& [key, slot] :
         {std::pair{"settings_flashing", setting::flashing_effect}, {"settings_shake", setting::board_shake},
          {"settings_board_colors", setting::board_colors}, {"settings_ripple", setting::ripple_effect},
          {"settings_particles", setting::particle_effect}, {"settings_bg_shapes", setting::bg_shapes}})
        Entry(c, v::add_button_toggle_ext, page::effects, key, slot);
    return {};
}

KSL_SCRIPT(create_settings_gameplay_menu)
{
    create_menu_page(c, page::gameplay, Value(c.global()[v::settings_page_layout]), page::settings);
    Entry(c, v::add_button_select_ext, page::gameplay, "settings_board_zoom", setting::board_zoom,
          Texts(c, {"settings_off", "settings_on"}));
    Entry(c, v::add_button_slider_ext, page::gameplay, "settings_drop_preview", setting::preview_opacity);
    Entry(c, v::add_button_select_ext, page::gameplay, "settings_next_block", setting::next_block_location,
          Texts(c, {"settings_upper_left", "settings_upper_right", "settings_lower_left", "settings_lower_right"}));
    Entry(c, v::add_button_toggle_ext, page::gameplay, "settings_precise_timer", setting::precise_timer);
    Entry(c, v::add_button_toggle_ext, page::gameplay, "settings_tutorial", setting::tutorial);
    return {};
}

KSL_SCRIPT(create_settings_controls_menu)
{
    create_menu_page(c, page::controls, Value(c.global()[v::settings_page_layout]), page::settings);
    Entry(c, v::add_button_select_ext, page::controls, "settings_move_speed", setting::move_speed,
          Texts(c, {"settings_precise", "settings_leisurely", "settings_sticky", "settings_standard", "settings_slick",
                    "settings_reckless"}));
    for (const auto& [key, slot] :
         {std::pair{"settings_kb_move_delay", setting::kb_das}, {"settings_gp_move_delay", setting::gp_das}}) {
        // A fresh array for each of the two entries, so they do not share one. It holds "0" to
        // "10", eleven choices whose label equals their index.
        Value delays = ksl::array_create(c, 0);
        for (int i = 0; i <= 10; ++i) delays[i] = std::to_string(i);
        Entry(c, v::add_button_select_ext, page::controls, key, slot, delays);
    }
    // The rumble entry shares the longer description of the controls.
    ksl::call(c, c.global()[v::add_button_toggle_ext], page::controls, Text(c, "settings_gamepad_rumble"),
              Text(c, "settings_rumble_extended_description"), setting::rumble);
    Entry(c, v::add_button_page_turn_ext, page::controls, "settings_map_keyboard", page::remap_keyboard);
    Entry(c, v::add_button_page_turn_ext, page::controls, "settings_map_gamepad", page::remap_gamepad);
    return {};
}

// One entry per language name in sorted order, carrying the id of the first language so named.
KSL_SCRIPT(create_settings_language_menu)
{
    create_menu_page(c, page::language, Value(c.global()[v::language_page_layout]), page::settings);
    const Value names = LanguageNames(c);
    // Sorts in place, which is why the names have to be a copy: the loaded list keeps its own
    // order. A sorted position no longer tells the language, so the id is looked up by name below.
    ksl::array_sort(c, names, true);
    for (int i = 0; i < ksl::array_length(c, names).i32(); ++i) {
        const Value name = names[i];
        const Value id = ksl::call(c, c.global()[v::get_localization_id_from_name], name);
        // A name that resolves to no language gets no entry, as its button would carry an unusable
        // id.
        if (id == Value(-1)) continue;
        ksl::call(c, c.global()[v::add_button_script_ext], page::language, name,
                  Value("[lang_spr] ") + Text(c, "settings_language_choose"),
                  Value(c.global()[v::change_game_language_setting]), id);
    }
    return {};
}

// On the menu object: page 15 returns to the page that opened it.
KSL_SCRIPT(go_to_settings)
{
    const Value record = Value(c.self()[v::pages])[page::settings];
    // Must come before Show, which overwrites the current page: afterwards the settings page would
    // become its own parent and going back would lead nowhere. The write goes into the stored
    // record itself, so nothing is put back into the pages. Rebuilding the page names the main
    // menu as parent again.
    ksl::array_set(c, record, menu::kParentPage, Value(c.self()[v::page]));
    screens::Show(c, page::settings);
    return {};
}

// Only registers the routines and builds no page; it has to run before the first call to the
// settings builder, which finds the others through these globals.
KSL_GLOBAL_SCRIPT(settings_menus)
{
    // Unbound: builders address the menu object themselves; go_to_settings runs on it.
    for (const auto& [global, routine] : {
             std::pair{&v::create_settings_menu, &ksl_Script_create_settings_menu},
             std::pair{&v::create_settings_effects_menu, &ksl_Script_create_settings_effects_menu},
             std::pair{&v::create_settings_gameplay_menu, &ksl_Script_create_settings_gameplay_menu},
             std::pair{&v::create_settings_controls_menu, &ksl_Script_create_settings_controls_menu},
             std::pair{&v::create_settings_language_menu, &ksl_Script_create_settings_language_menu},
             std::pair{&v::go_to_settings, &ksl_Script_go_to_settings},
         })
        c.global()[*global] = c.method(routine);
    return {};
}
