// The on-screen keyboard's state for the name-entry page, which draws it, moves over it and
// types on it: two parallel layouts (each row an array of its own), the text so far, the caps
// state and the error message's timer.
#include "game/scripts/input/input.h"

using ksl::Value;

KSL_VAR(error_t)
KSL_VAR(error_t_len)
KSL_VAR(error_message)
KSL_VAR(str)
KSL_VAR(caps)
KSL_VAR(kb_lowercase_array)
KSL_VAR(kb_uppercase_array)

namespace {

using Row = std::initializer_list<const char*>;

// Letters in alphabetical order; sprite tags for delete, caps and ok.
const Row kLowercase[] = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "[delete_icon_spr]"},
    {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", ";", "'"},
    {"k", "l", "m", "n", "o", "p", "q", "r", "s", "t", ",", ".", "[caps_off_icon_spr]"},
    {"u", "v", "w", "x", "y", "z", " ", "/", "[ok_icon_spr]"},
};
// The shifted keys of a US keyboard, each where its unshifted key sits.
const Row kUppercase[] = {
    {"!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "_", "+", "[delete_icon_spr]"},
    {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", ":", "\""},
    {"K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "<", ">", "[caps_on_icon_spr]"},
    {"U", "V", "W", "X", "Y", "Z", " ", "?", "[ok_icon_spr]"},
};

Value Layout(ksl::Frame& c, const Row (&rows)[4])
{
    Value layout = ksl::array_create(c, 0);
    for (int r = 0; r < 4; ++r) {
        Value row = ksl::array_create(c, 0);
        int column = 0;
        for (const char* key : rows[r]) row[column++] = key;
        layout[r] = row;
    }
    return layout;
}

}  // namespace

KSL_OBJECT_EVENT(onscreen_keyboard_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(onscreen_keyboard_obj, Create, 0)
{
    c.self()[v::error_t] = 0;
    c.self()[v::error_t_len] = 120;
    c.self()[v::error_message] = "";
    c.self()[v::str] = "";
    c.self()[v::caps] = false;
    c.self()[v::kb_lowercase_array] = Layout(c, kLowercase);
    c.self()[v::kb_uppercase_array] = Layout(c, kUppercase);
}
