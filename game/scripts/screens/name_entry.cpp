// The name-entry page of new and renamed profiles: an on-screen keyboard walked with the menu
// verbs and pressed with confirm. The keyboard object holds the name, the caps state and the
// refusal message; it is made on first need and goes once a name is accepted. In edit mode the
// profile renamed is the menu object's `picked_player`.
#include <algorithm>

#include "game/scripts/screens/screens.h"

using ksl::Value;

KSL_VAR(new_player_page_layout)
KSL_VAR(edit_player_page_layout)
KSL_VAR(__player_name_entry_layout)
KSL_VAR(__onscreen_keyboard_backspace)
KSL_VAR(add_player_entry)
KSL_VAR(rename_player_entry)
KSL_VAR(select_player)
KSL_VAR(font)
KSL_VAR(str)
KSL_VAR(caps)
KSL_VAR(error_message)
KSL_VAR(error_t)
KSL_VAR(error_t_len)
KSL_VAR(kb_lowercase_array)
KSL_VAR(kb_uppercase_array)
KSL_VAR(get_bbox)
KSL_VAR(left)
KSL_VAR(right)
KSL_VAR(newplayer_enter_name)
KSL_VAR(newplayer_too_similar)

KSL_DECLARE_SCRIPT(escape_markup)
KSL_DECLARE_SCRIPT(format_player_name)
KSL_DECLARE_SCRIPT(ease)
KSL_DECLARE_SCRIPT(__player_name_entry_layout)
KSL_DECLARE_SCRIPT(__onscreen_keyboard_backspace)

namespace {

constexpr int kPitch = 12;
constexpr int kLongestName = 20;
constexpr int kElasticEase = 13;
constexpr int kBoxColour = 2, kLabelColour = 2, kHeldBoxColour = 3, kLitLabelColour = 0, kFieldColour = 3,
              kLongFieldColour = 4, kMessageColour = 3;

// A variable of the keyboard instance.
ksl::MemberRef Keyboard(const ksl::Var& name) { return ksl::at(Value(obj::onscreen_keyboard_obj), name); }

void EnsureKeyboard(ksl::Frame& c)
{
    if (!bool(ksl::instance_exists(c, obj::onscreen_keyboard_obj)))
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::onscreen_keyboard_obj);
}

Value Layout() { return Keyboard(bool(Keyboard(v::caps)) ? v::kb_uppercase_array : v::kb_lowercase_array); }

// The selection as [column, row] clamped into the layout: the row first, then the column against
// that row.
std::pair<int, int> Clamped(ksl::Frame& c, const Value& layout)
{
    const int rows = ksl::array_length(c, layout).i32();
    const int row = std::clamp(Value(c.self()[v::selected][1]).i32(), 0, rows - 1);
    const int columns = ksl::array_length(c, layout[row]).i32();
    return {std::clamp(Value(c.self()[v::selected][0]).i32(), 0, columns - 1), row};
}

void Refuse(const ksl::Var& text)
{
    Keyboard(v::error_message) = ksl::at(Value(game::Controller(v::localized)), text);
    Keyboard(v::error_t) = Keyboard(v::error_t_len);
}

// The name typed so far, added or given to the picked profile when it is not empty and no other
// profile has its file-safe form.
void Submit(ksl::Frame& c, bool edit)
{
    const Value name = Keyboard(v::str);
    if (ksl::string_length(c, name) == 0) return Refuse(v::newplayer_enter_name);
    const Value picked = c.self()[v::picked_player];
    const Value safe = format_player_name(c, name);
    const Value list = screens::ProfileList(c);
    bool valid = true;
    if (!list.isUndefined() && !(edit && safe == format_player_name(c, picked))) {
        for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i) {
            if (!(format_player_name(c, ksl::ds_list_find_value(c, list, i)) == safe)) continue;
            valid = false;
            Refuse(v::newplayer_too_similar);
        }
    }
    if (!valid) return;
    if (edit) ksl::call(c, c.global()[v::rename_player_entry], picked, name);
    else ksl::call(c, c.global()[v::add_player_entry], name);
    ksl::call(c, c.global()[v::refresh_profile_menus]);
    ksl::call(c, c.global()[v::select_player], name);
    ksl::instance_destroy(c, obj::onscreen_keyboard_obj);
}

void Input(ksl::Frame& c, bool edit, const Value& layout)
{
    const struct {
        int verb, index, step;
    } moves[] = {{verb::left, 0, -1}, {verb::right, 0, 1}, {verb::up, 1, -1}, {verb::down, 1, 1}};
    for (const auto& move : moves) {
        if (!screens::Pressed(move.verb)) continue;
        c.self()[v::selected][move.index] = Value(c.self()[v::selected][move.index]) + move.step;
        screens::Sound(c, "move");
    }
    if (screens::Pressed(verb::cancel) || screens::Pressed(verb::esc)) __onscreen_keyboard_backspace(c);
    if (!screens::Pressed(verb::confirm)) return;

    const auto [column, row] = Clamped(c, layout);
    const Value key = Value(layout[row])[column];
    const std::string tag = key.str();
    if (tag == "[delete_icon_spr]") {
        __onscreen_keyboard_backspace(c);
        return;
    }
    screens::Sound(c, "select");
    if (tag == "[ok_icon_spr]") Submit(c, edit);
    else if (tag == "[caps_off_icon_spr]" || tag == "[caps_on_icon_spr]") Keyboard(v::caps) = !bool(Keyboard(v::caps));
    else Keyboard(v::str) = Value(Keyboard(v::str)) + key;
}

void Draw(ksl::Frame& c, const Value& layout)
{
    const int cx = screens::HalfWidth(), ty = Value(game::Controller(v::height)).i32() / 3;
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);

    // The name field, measured before a name grown too long is cut back.
    ksl::draw_set_font(c, Value(game::Controller(v::font))[1]);
    Value name = Keyboard(v::str);
    const Value hw = double(ksl::string_width(c, name).i64() / 2);
    const Value th = ksl::string_height(c, "W");
    const Value y = ty - th - 2;
    Value field = screens::Palette(kFieldColour);
    if (ksl::string_length(c, name) > kLongestName) {
        field = screens::Palette(kLongFieldColour);
        name = ksl::string_copy(c, name, 1, kLongestName);
        Keyboard(v::str) = name;
    }
    ksl::draw_set_colour(c, field);
    ksl::draw_rectangle(c, cx - hw - 4, y - 2, cx + hw + 4, y + th + 2, true);
    ksl::callMember(c, screens::Element(c, escape_markup(c, name), field, 1), v::draw, cx, y);

    // The keys, the selection clamped into the grid and kept so.
    const Value x0 = cx - 6 * kPitch, y0 = y + 40;
    const auto [column, row] = Clamped(c, layout);
    c.self()[v::selected][1] = row;
    c.self()[v::selected][0] = column;
    const Value box = screens::Palette(screens::Held(verb::confirm) ? kHeldBoxColour : kBoxColour);
    for (int i = 0; i < ksl::array_length(c, layout).i32(); ++i) {
        const Value keys = layout[i];
        for (int j = 0; j < ksl::array_length(c, keys).i32(); ++j) {
            const Value x = x0 + kPitch * j, keyY = y0 + kPitch * i;
            const bool lit = i == row && j == column;
            const Value element = screens::Element(c, keys[j], screens::Palette(lit ? kLitLabelColour : kLabelColour), 0, 1);
            if (lit) {
                const Value bbox = ksl::callMember(c, element, v::get_bbox, x, keyY);
                ksl::draw_set_colour(c, box);
                ksl::draw_rectangle(c, Value(ksl::at(bbox, v::left)) - 3, keyY - 6, Value(ksl::at(bbox, v::right)) + 1,
                                    keyY + 6, false);
            }
            ksl::callMember(c, element, v::draw, x, keyY);
        }
    }

    // The refusal, shaken as it appears, shown until its count runs out.
    if (Value(Keyboard(v::error_t)) >= 0) {
        const Value t = 1 - 1.5 * Value(Keyboard(v::error_t)) / Value(Keyboard(v::error_t_len));
        const Value offset = 0.25 * ease(c, t, kElasticEase);
        const Value message = screens::Element(c, Keyboard(v::error_message), screens::Palette(kMessageColour), 1, 0);
        ksl::callMember(c, message, v::draw, cx + offset, ty + 2);
        Keyboard(v::error_t) = Value(Keyboard(v::error_t)) - 1;
    }
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], screens::kConfirmPrompt, 1);
}

}  // namespace

// (edit = false); run by the menu object for pages 4 and 7.
KSL_SCRIPT_DECLARED(__player_name_entry_layout)
{
    const bool edit = !c.arg(0).isUndefined() && bool(c.arg(0));
    EnsureKeyboard(c);
    const Value layout = Layout();
    if (bool(Value(c.self()[v::input_step]))) Input(c, edit, layout);
    else Draw(c, layout);
    return {};
}

KSL_SCRIPT(new_player_page_layout) { return __player_name_entry_layout(c, false); }

KSL_SCRIPT(edit_player_page_layout) { return __player_name_entry_layout(c, true); }

// The last character of the name removed; "back" plays even when there is none.
KSL_SCRIPT_DECLARED(__onscreen_keyboard_backspace)
{
    EnsureKeyboard(c);
    const Value name = Keyboard(v::str);
    const Value length = ksl::string_length(c, name);
    if (length > 0) Keyboard(v::str) = ksl::string_delete(c, name, length, 1);
    screens::Sound(c, "back");
    return {};
}

KSL_GLOBAL_SCRIPT(name_entry)
{
    // Unbound: they run on the menu object, whose selection they move.
    for (const auto& [global, routine] : {
             std::pair{&v::new_player_page_layout, &ksl_Script_new_player_page_layout},
             std::pair{&v::edit_player_page_layout, &ksl_Script_edit_player_page_layout},
             std::pair{&v::__player_name_entry_layout, &ksl_Script___player_name_entry_layout},
             std::pair{&v::__onscreen_keyboard_backspace, &ksl_Script___onscreen_keyboard_backspace},
         })
        c.global()[*global] = c.method(routine);
    return {};
}
