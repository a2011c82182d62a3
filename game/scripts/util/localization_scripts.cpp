// The localisation scripts: loading the language files, selecting a language, looking texts up
// with the English (language 0) text as fallback, and changing the game's language while it
// runs.
#include <optional>
#include <string>
#include <vector>

#include "game/data/MenuPages.h"
#include "game/data/SettingSlots.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/damaged_file.h"
#include "game/scripts/util/localization.h"

using ksl::Value;
using game::Controller;

KSL_STRUCT(localization_table)

namespace {
const char* const kEnglishFile = "en_us.csv";

Value Table(ksl::Frame& c) { return c.global()[v::localization_struct]; }

// The member of the table by name; the caller made sure it exists.
Value Member(ksl::Frame& c, const Value& name) { return ksl::variable_struct_get(c, Table(c), name); }

void SaveSettings(ksl::Frame& c) { ksl::call(c, c.global()[v::save_settings]); }

Value CloneMember(ksl::Frame& c, const char* name) { return array_clone(c, Member(c, name)); }
}  // namespace

KSL_DECLARE_SCRIPT(load_localization_data)
KSL_DECLARE_SCRIPT(set_localization_language)

// (language): every language file, English first, then the language selected.
KSL_SCRIPT(init_localization)
{
    Value language = c.arg(0);
    if (language.isUndefined()) language = "default";
    const Value folder = localization::WorkingDirectory(c) + "/data/localization/";
    std::vector<Value> paths{folder + kEnglishFile};
    for (Value name = ksl::file_find_first(c, folder + "*.csv", 0); !(name == Value("")); name = ksl::file_find_next(c))
        if (!(name == Value(kEnglishFile))) paths.push_back(folder + name);
    ksl::file_find_close(c);
    for (const Value& path : paths) load_localization_data(c, path);
    set_localization_language(c, language);
    return {};
}

// (path): the file's texts as the next language. Rows whose key is not a text (a blank line,
// a key of digits only) are skipped: member names are texts. A file that declares no language
// (an empty one too) is skipped with a log line: its texts would take the next file's place.
KSL_SCRIPT_DECLARED(load_localization_data)
{
    const Value path = c.arg(0);
    const std::optional<std::string> text = game::ReadFileText(c, path);
    if (!text) return {};
    // An empty file is not handed to the grid reader: its buffer_load would log a second line.
    const Value grid = text->empty() ? Value() : csv_to_grid(c, path);
    const int32_t height = grid.isUndefined() ? 0 : ksl::ds_grid_height(c, grid).i32();
    bool declared = false;
    for (int32_t y = 0; y < height && !declared; ++y)
        declared = ksl::ds_grid_get(c, grid, 0, y) == Value("language_id") && ksl::ds_grid_get(c, grid, 1, y).isString();
    if (!declared) {
        if (!grid.isUndefined()) ksl::ds_grid_destroy(c, grid);
        game::ReportFile(c, path, "it has no language_id row with a text", "its language is not offered");
        return {};
    }
    const Value table = Table(c);
    const Value index =
        ksl::variable_struct_exists(c, table, "language_id") ? Value(Member(c, "language_id").length()) : Value(0);
    for (int32_t y = 0; y < height; ++y) {
        const Value key = ksl::ds_grid_get(c, grid, 0, y);
        if (!key.isString()) continue;
        Value texts = ksl::variable_struct_exists(c, table, key) ? ksl::variable_struct_get(c, table, key)
                                                                 : ksl::CallNamed<"@@NewKSLArray@@">(c);
        texts[index.i32()] = ksl::ds_grid_get(c, grid, 1, y);
        ksl::variable_struct_set(c, table, key, texts);
    }
    ksl::ds_grid_destroy(c, grid);
    return {};
}

// (identifier): selects the language that declares it, else language 0; "default" is stored as
// "en_us" and saved.
KSL_SCRIPT_DECLARED(set_localization_language)
{
    Value identifier = c.arg(0);
    c.global()[v::localization_selected_id] = 0;
    const Value ids = ksl::variable_struct_exists(c, Table(c), "language_id") ? Member(c, "language_id") : Value();
    const int32_t count = ids.length();
    if (identifier == Value("default")) {
        identifier = "en_us";
        Controller(v::user_settings)[setting::language] = identifier;
        SaveSettings(c);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] == identifier) {
            c.global()[v::localization_selected_id] = i;
            break;
        }
    }
    return {};
}

KSL_SCRIPT(get_localization_language_names) { return CloneMember(c, "language_name"); }

KSL_SCRIPT(get_localization_language_ids) { return CloneMember(c, "language_id"); }

// (name): the identifier of the first language of that name, or -1.
KSL_SCRIPT(get_localization_id_from_name)
{
    const Value name = c.arg(0);
    const Value names = Member(c, "language_name"), ids = Member(c, "language_id");
    for (int32_t i = 0; i < ksl::array_length(c, names).i32(); ++i)
        if (name == names[i]) return ids[i];
    return -1;
}

// (key): the text in the selected language; language 0's where the selected one has none or
// has the number 0; "" for a key no file has.
KSL_SCRIPT_DECLARED(get_localization)
{
    const Value key = c.arg(0);
    const Value table = Table(c);
    if (!ksl::variable_struct_exists(c, table, key)) return "";
    const Value texts = ksl::variable_struct_get(c, table, key);
    const Value selected = c.global()[v::localization_selected_id];
    const Value english = texts[0];
    if (!(Value(texts.length()) > selected)) return english;
    const Value text = texts[selected.i32()];
    if (text == Value(0)) return english;
    return text;
}

// (identifier): the language selected and saved, the texts, the menus and the mode names
// rebuilt; the settings page keeps the page its back action leads to.
KSL_SCRIPT(change_game_language_setting)
{
    Value identifier = c.arg(0);
    if (identifier.isUndefined()) identifier = "en_us";
    set_localization_language(c, identifier);
    Controller(v::localized) = get_localized_struct(c);
    Controller(v::user_settings)[setting::language] = identifier;
    SaveSettings(c);
    if (ksl::instance_exists(c, obj::menu_obj)) {
        const Value back = Value(ksl::at(Value(obj::menu_obj), v::pages)[page::settings])[menu::kParentPage];
        ksl::instance_destroy(c, obj::menu_obj);
        const Value menu = ksl::instance_create_layer(c, 0, 0, "Instances", obj::menu_obj);
        // The page is written through a copy stored back, whichever array owner holds it.
        Value settingsPage = ksl::at(menu, v::pages)[page::settings];
        settingsPage[menu::kParentPage] = back;
        ksl::at(menu, v::pages)[page::settings] = settingsPage;
    }
    for (auto _ : ksl::With(c, obj::game_obj)) ksl::callMember(c, c.self(), v::UpdateGameModeNames);
    return {};
}

KSL_GLOBAL_SCRIPT(localization_scripts)
{
    c.global()[v::localization_struct] = localization_table(c);
    const struct {
        const ksl::Var& global;
        ScriptRoutine routine;
    } functions[] = {
        {v::init_localization, ksl_Script_init_localization},
        {v::load_localization_data, ksl_Script_load_localization_data},
        {v::set_localization_language, ksl_Script_set_localization_language},
        {v::get_localization_language_names, ksl_Script_get_localization_language_names},
        {v::get_localization_language_ids, ksl_Script_get_localization_language_ids},
        {v::get_localization_id_from_name, ksl_Script_get_localization_id_from_name},
        {v::get_localization, ksl_Script_get_localization},
        {v::get_localized_struct, ksl_Script_get_localized_struct},
        {v::change_game_language_setting, ksl_Script_change_game_language_setting},
    };
    for (const auto& f : functions) c.global()[f.global] = c.method(f.routine, c.self().get());
    return {};
}
