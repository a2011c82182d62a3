// The player's bindings between runs: one JSON object per device, a member per verb name holding
// its codes in slot order. A file read replaces every verb of its half; a verb it does not name,
// or names with codes no check takes, keeps its factory bindings, so a damaged file never
// leaves the player unable to reach the menus. A file that cannot be read at all is set aside.
#include <algorithm>
#include <optional>
#include <string>

#include "game/scripts/input/input.h"
#include "game/scripts/util/damaged_file.h"

using ksl::Value;

KSL_VAR(load_control_bindings)
KSL_VAR(save_control_bindings)
KSL_VAR(add_control_bind_alts)

KSL_DECLARE_SCRIPT(add_control_bind_alts)

namespace {

constexpr const char* kKeyboardFile = "keyboard_config.json";
constexpr const char* kGamepadFile = "gamepad_config.json";

const ksl::Var& TableOf(bool gamepad) { return gamepad ? v::gp_button : v::key; }
const char* FileOf(bool gamepad) { return gamepad ? kGamepadFile : kKeyboardFile; }

void ReadBindings(ksl::Frame& c, bool gamepad)
{
    const Value path = game::WorkingDirectory(c) + FileOf(gamepad);
    // A save cut short after the old file became ".backup" must not cost the player the bindings.
    file_restore(c, path);
    const std::optional<std::string> text = game::ReadFileText(c, path);
    if (!text) return;
    const input::BindingFile file = input::ReadBindingFile(*text, gamepad);
    if (!file.unusable.empty()) {
        game::SetAsideFile(c, path, file.unusable, "default bindings in its place");
        return;
    }
    const Value input = obj::input_obj;
    const int verbs = std::min(input::kVerbCount, ksl::array_length(c, ksl::at(input, TableOf(gamepad))).i32());
    for (int verb = 0; verb < verbs; ++verb) {
        input_clear_verb(c, verb, gamepad);
        const auto& codes = file.verbs[size_t(verb)];
        if (!codes) {
            input::SetVerbDefaults(c, verb, gamepad);
            continue;
        }
        for (size_t j = 0; j < codes->size(); ++j) {
            if (gamepad) input_set_gamepad_button(c, (*codes)[j], verb, int(j));
            else input_set_key(c, (*codes)[j], verb, int(j));
        }
    }
    if (!file.damage.empty())
        game::ReportFile(c, path, file.damage,
                         std::to_string(file.defaulted) +
                             (file.defaulted == 1 ? " verb keeps its" : " verbs keep their") + " default bindings");
}

}  // namespace

KSL_SCRIPT_DECLARED(load_control_bindings)
{
    input::EnsureInputObject(c);
    ReadBindings(c, false);
    ReadBindings(c, true);
    return {};
}

// (gamepad flag = false)
KSL_SCRIPT(save_control_bindings)
{
    const bool gamepad = bool(c.arg(0));
    const Value map = ksl::ds_map_create(c);
    for (int verb = 0; verb < input::kVerbCount; ++verb) add_control_bind_alts(c, map, verb, gamepad);
    const Value text = ksl::json_encode(c, map);
    ksl::ds_map_destroy(c, map);
    file_save_and_backup(c, game::WorkingDirectory(c) + FileOf(gamepad), text);
    return {};
}

// (map, verb, gamepad flag = false): the verb's codes as a list member named after the verb;
// nothing for a verb past the table's end.
KSL_SCRIPT_DECLARED(add_control_bind_alts)
{
    input::EnsureInputObject(c);
    const Value map = c.arg(0);
    const int verb = c.arg(1).i32();
    const Value input = obj::input_obj;
    const Value table = ksl::at(input, TableOf(bool(c.arg(2))));
    if (verb < 0 || verb >= ksl::array_length(c, table).i32()) return {};
    const Value list = ksl::ds_list_create(c);
    const Value slots = table[verb];
    if (slots.isArray()) {
        const int count = ksl::array_length(c, slots).i32();
        for (int s = 0; s < count; ++s) ksl::ds_list_add(c, list, slots[s]);
    }
    ksl::ds_map_add_list(c, map, Value(ksl::at(input, v::verb_str))[verb], list);
    return {};
}

KSL_GLOBAL_SCRIPT(control_bindings)
{
    c.global()[v::load_control_bindings] = c.method(ksl_Script_load_control_bindings, c.self().get());
    c.global()[v::save_control_bindings] = c.method(ksl_Script_save_control_bindings, c.self().get());
    c.global()[v::add_control_bind_alts] = c.method(ksl_Script_add_control_bind_alts, c.self().get());
    return {};
}
