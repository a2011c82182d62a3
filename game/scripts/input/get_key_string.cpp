// What a prompt shows for a binding: a key's name (fixed, or the current language's text read at
// each call) or a gamepad button's icon tag from the set of the family in use.
#include <string>

#include "game/scripts/input/input.h"

using ksl::Value;

KSL_VAR(get_key_string)
KSL_VAR(get_gamepad_icon_string)
KSL_VAR(get_gamepad_icon_from_num)
KSL_VAR(get_verb_key_string)
KSL_VAR(get_verb_gamepad_icon_string)
KSL_VAR(localized)
KSL_VAR(xbox_icon)
KSL_VAR(playstation_icon)
KSL_VAR(nintendo_icon)
KSL_VAR(nintendo_single_icon)

KSL_DECLARE_SCRIPT(get_key_string)
KSL_DECLARE_SCRIPT(get_gamepad_icon_string)
KSL_DECLARE_SCRIPT(get_gamepad_icon_from_num)

namespace {

struct KeyName {
    int code;
    const char* text;
};

// Keys named in the player's language: the member of game_obj's `localized` holding the name.
constexpr KeyName kLocalizedNames[] = {
    {37, "keyboard_left"},   {39, "keyboard_right"}, {38, "keyboard_up"},     {40, "keyboard_down"},
    {13, "keyboard_enter"},  {27, "keyboard_esc"},   {32, "keyboard_space"},  {16, "keyboard_shift"},
    {17, "keyboard_ctrl"},   {18, "keyboard_alt"},   {8, "keyboard_bkspc"},   {9, "keyboard_tab"},
    {36, "keyboard_home"},   {35, "keyboard_end"},   {46, "keyboard_delete"}, {45, "keyboard_ins"},
    {33, "keyboard_pgup"},   {34, "keyboard_pgdn"},  {19, "keyboard_pause"},  {44, "keyboard_prtsc"},
    {106, "keyboard_mult"},  {111, "keyboard_div"},  {107, "keyboard_add"},   {109, "keyboard_sub"},
    {110, "keyboard_dec"},   {20, "keyboard_caps"},
};

// Punctuation keys; "[" is doubled, as the text library reads a single one as a tag's start.
constexpr KeyName kFixedNames[] = {
    {-1, "_"}, {192, "`"}, {189, "-"}, {187, "="}, {220, "\\"}, {221, "]"}, {219, "[["},
    {222, "'"}, {186, ";"}, {191, "/"}, {190, "."}, {188, ","},
};

constexpr int kF1 = 112, kF12 = 123, kNum0 = 96, kNum9 = 105;

// Slot 0 of the verb's list in the table, or undefined when the verb has none.
Value FirstSlot(ksl::Frame& c, const Value& table, int verb)
{
    if (!table.isArray() || verb < 0 || verb >= ksl::array_length(c, table).i32()) return {};
    const Value slots = table[verb];
    if (!slots.isArray() || ksl::array_length(c, slots).i32() == 0) return {};
    return slots[0];
}

}  // namespace

// (code)
KSL_SCRIPT_DECLARED(get_key_string)
{
    const Value code = c.arg(0);
    if (code > 47 && code < 91) return ksl::string_lower(c, ksl::chr(c, code));
    if (code >= input::kFirstButton && code <= input::kLastButton) return get_gamepad_icon_string(c, code);
    for (const KeyName& key : kLocalizedNames)
        if (code == key.code) return ksl::variable_struct_get(c, game::Controller(v::localized), key.text);
    for (const KeyName& key : kFixedNames)
        if (code == key.code) return key.text;
    for (int k = kF1; k <= kF12; ++k)
        if (code == k) return "F" + std::to_string(k - kF1 + 1);
    for (int k = kNum0; k <= kNum9; ++k)
        if (code == k) return "Num" + std::to_string(k - kNum0);
    return ksl::string(c, code);
}

// (button code): undefined outside the sixteen buttons.
KSL_SCRIPT_DECLARED(get_gamepad_icon_string)
{
    const Value code = c.arg(0);
    for (auto _ : ksl::With(c, obj::input_obj)) {
        for (int k = input::kFirstButton; k <= input::kLastButton; ++k)
            if (code == k) return get_gamepad_icon_from_num(c, k - input::kFirstButton);
    }
    return {};
}

// (button index): the tag of the set the family in use selects; the index as text past its end.
KSL_SCRIPT_DECLARED(get_gamepad_icon_from_num)
{
    const Value n = c.arg(0);
    for (auto _ : ksl::With(c, obj::input_obj)) {
        const Value mode = c.self()[v::mode];
        Value set = c.self()[v::xbox_icon];
        if (mode == 2) set = c.self()[v::playstation_icon];
        if (mode == 3) set = c.self()[v::nintendo_icon];
        // The single Joy-Con's set is as long as the pair's, whose length is the one taken.
        if (n >= ksl::array_length(c, set)) return ksl::string(c, n);
        if (mode == 3 && bool(Value(c.self()[v::joycon_single]))) set = c.self()[v::nintendo_single_icon];
        return set[n.i32()];
    }
    return {};
}

// (verb): the name of the key in slot 0; "" when the verb has none.
KSL_SCRIPT(get_verb_key_string)
{
    const Value code = FirstSlot(c, ksl::at(Value(obj::input_obj), v::key), c.arg(0).i32());
    return code.isUndefined() ? Value("") : get_key_string(c, code);
}

// (verb): the icon of the button in slot 0; "" when the verb has none.
KSL_SCRIPT(get_verb_gamepad_icon_string)
{
    const Value code = FirstSlot(c, ksl::at(Value(obj::input_obj), v::gp_button), c.arg(0).i32());
    return code.isUndefined() ? Value("") : get_gamepad_icon_string(c, code);
}

KSL_GLOBAL_SCRIPT(get_key_string)
{
    c.global()[v::get_key_string] = c.method(ksl_Script_get_key_string, c.self().get());
    c.global()[v::get_gamepad_icon_string] = c.method(ksl_Script_get_gamepad_icon_string, c.self().get());
    c.global()[v::get_gamepad_icon_from_num] = c.method(ksl_Script_get_gamepad_icon_from_num, c.self().get());
    c.global()[v::get_verb_key_string] = c.method(ksl_Script_get_verb_key_string, c.self().get());
    c.global()[v::get_verb_gamepad_icon_string] = c.method(ksl_Script_get_verb_gamepad_icon_string, c.self().get());
    return {};
}
