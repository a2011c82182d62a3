// The page scripts of the settings pages (15 to 18) and of the language page (19): a list whose
// highlighted row stays on one line while the rows fade with their distance from it, the
// palette preview on the right and the highlighted row's description in a band at the top.
// The settings page edits its toggles, selects and sliders in place and applies the palette,
// the full-screen state, the screen rotation and the volume as they change; the language page
// switches the language, which rebuilds the menu object.
#include <cmath>
#include <cstdlib>

#include "game/data/MenuPages.h"
#include "game/data/SettingSlots.h"
#include "game/scripts/screens/screens.h"

using ksl::Value;

KSL_VAR(settings_page_layout)
KSL_VAR(language_page_layout)
KSL_VAR(get_set_setting)
KSL_VAR(save_settings)
KSL_VAR(swap_palette)
KSL_VAR(apply_palette)
KSL_VAR(update_screen_rotation)
KSL_VAR(get_slider_xaxis_with_acceleration)
KSL_VAR(draw_palette_preview)
KSL_VAR(palette_preview)
KSL_VAR(palette_authors)
KSL_VAR(user_settings)
KSL_VAR(screen_area)
KSL_VAR(top)
KSL_VAR(get_width)
KSL_VAR(line_spacing)
KSL_VAR(wrap)

KSL_DECLARE_SCRIPT(escape_markup)

namespace {

using menu::ButtonKind;

// Rows 20 pixels apart; the highlighted one 42 above the centre; six rows away a row is gone.
constexpr int kPitch = 20, kRowAbove = 42, kFadeRows = 6;
constexpr int kLabelGap = 8, kMarkerGap = 10, kMarkerFrame = 3;
constexpr int kSliderWidth = 64, kSliderHeight = 4, kSliderDrop = 7, kIconDrop = 3;
constexpr int kPreviewLeft = 72, kPreviewAbove = 24;
constexpr int kLineSpacing = 12, kWrapMargin = 16, kBandEdge = 10, kBandFill = 8, kTextDrop = 3;
constexpr int kWhite = 16777215;
constexpr int kMaster = 0;

bool Is(const Value& button, ButtonKind kind) { return Value(button[menu::kKind]) == Value(int(kind)); }

Value Slot(int slot) { return Value(game::Controller(v::user_settings))[slot]; }

void Call(ksl::Frame& c, const ksl::Var& global) { ksl::call(c, c.global()[global]); }

Value Record(ksl::Frame& c) { return Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()]; }

int Highlighted(ksl::Frame& c) { return Value(c.self()[v::selected][1]).i32(); }

// Up and down move the highlight round the list, one "move" a press.
void MoveRow(ksl::Frame& c, int n)
{
    const int row = Highlighted(c);
    if (screens::Pressed(verb::up)) {
        screens::Sound(c, "move");
        c.self()[v::selected][1] = row - 1 < 0 ? n - 1 : row - 1;
    } else if (screens::Pressed(verb::down)) {
        screens::Sound(c, "move");
        c.self()[v::selected][1] = row + 1 > n - 1 ? 0 : row + 1;
    }
}

bool Back() { return screens::Pressed(verb::cancel) || screens::Pressed(verb::esc); }

// A back verb: the settings files written, then, on a page with a parent, the browsed palette
// made live and the parent shown.
void GoBack(ksl::Frame& c, const Value& record)
{
    Call(c, v::save_settings);
    const Value parent = record[menu::kParentPage];
    if (parent == Value(menu::kNoParent)) return;
    Call(c, v::apply_palette);
    screens::Sound(c, "back");
    screens::Show(c, parent);
}

// The button's value changed: stored in the button, then in its slot.
void Store(ksl::Frame& c, const Value& button, const Value& value)
{
    ksl::array_set(c, button, menu::kSettingValue, value);
    ksl::call(c, c.global()[v::get_set_setting], button[menu::kSetting], value);
}

void Toggle(ksl::Frame& c, const Value& button)
{
    if (!screens::Pressed(verb::confirm) && !screens::Pressed(verb::left) && !screens::Pressed(verb::right))
        return;
    screens::Sound(c, "select");
    Store(c, button, !bool(Value(button[menu::kSettingValue])));
    const Value fullscreen = Slot(setting::fullscreen);
    if (!(ksl::window_get_fullscreen(c) == fullscreen)) ksl::window_set_fullscreen(c, fullscreen);
}

void Select(ksl::Frame& c, const Value& button)
{
    const int count = ksl::array_length(c, button[menu::kChoices]).i32();
    const int value = Value(button[menu::kSettingValue]).i32();
    int next;
    if (screens::Pressed(verb::right)) next = (value + 1) % count;
    else if (screens::Pressed(verb::left)) next = value - 1 < 0 ? count - 1 : value - 1;
    else return;
    screens::Sound(c, "select");
    Store(c, button, next);
    const Value setting = button[menu::kSetting];
    if (setting == Value(setting::color_palette)) Call(c, v::swap_palette);
    if (setting == Value(setting::rotate_screen)) Call(c, v::update_screen_rotation);
}

// Every pass while selected, silently; the master gain follows the cube of the volume.
void Slider(ksl::Frame& c, const Value& button)
{
    const Value low = button[menu::kMinValue], high = button[menu::kMaxValue];
    const Value x = ksl::call(c, c.global()[v::get_slider_xaxis_with_acceleration]);
    Store(c, button, ksl::clamp(c, Value(button[menu::kSettingValue]) + x * (high - low) / 256, low, high));
    const Value gain = ksl::power(c, Slot(setting::game_volume), 3);
    if (!(ksl::audio_get_master_gain(c, kMaster) == gain)) ksl::audio_set_master_gain(c, kMaster, gain);
}

void SettingsInput(ksl::Frame& c, const Value& record)
{
    const Value buttons = record[menu::kButtons];
    MoveRow(c, ksl::array_length(c, buttons).i32());
    const Value button = buttons[Highlighted(c)];
    if (Is(button, ButtonKind::toggle)) Toggle(c, button);
    else if (Is(button, ButtonKind::select)) Select(c, button);
    else if (Is(button, ButtonKind::slider)) Slider(c, button);

    if (screens::Pressed(verb::confirm)) {
        if (Is(button, ButtonKind::script)) {
            screens::Sound(c, "select");
            execute_button_script(c, button);
        } else if (Is(button, ButtonKind::page_turn)) {
            screens::Sound(c, "select");
            Call(c, v::apply_palette);
            screens::Show(c, button[menu::kTargetPage]);
        } else if (Is(button, ButtonKind::select) && Value(button[menu::kSetting]) == Value(setting::color_palette)) {
            Call(c, v::apply_palette);
            screens::Sound(c, "select");
        }
    } else if (Back()) {
        GoBack(c, record);
    }
}

// A language entry confirmed: the language changed, which makes a new menu object; that one
// shows the settings page.
void LanguageInput(ksl::Frame& c, const Value& record)
{
    const Value buttons = record[menu::kButtons];
    MoveRow(c, ksl::array_length(c, buttons).i32());
    if (screens::Pressed(verb::confirm)) {
        const Value button = buttons[Highlighted(c)];
        if (!Is(button, ButtonKind::script)) return;
        screens::Sound(c, "select");
        execute_button_script(c, button);
        ksl::at(Value(obj::menu_obj), v::page) = page::settings;
        menu::ResetSelected(c);
    } else if (Back()) {
        GoBack(c, record);
    }
}

Value Element(ksl::Frame& c, const Value& text, int halign)
{
    const Value element = ksl::call(c, c.global()[v::lettering], text);
    ksl::callMember(c, element, v::align, halign);
    return element;
}

// What both pages draw under their rows.
void DrawBackdrop(ksl::Frame& c)
{
    const int width = Value(game::Controller(v::width)).i32();
    const Value preview = game::Controller(v::palette_preview);
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::call(c, c.global()[v::draw_palette_preview], width - kPreviewLeft, screens::HalfHeight() - kPreviewAbove,
              preview[0], preview[1], preview[2], preview[3], preview[4], preview[5], screens::Palette(1));
}

// One row's label, right-aligned left of the centre, the highlighted one marked; false for a
// row too far from the highlight to show. The draw colour and alpha are left at the row's.
struct Line {
    double y = 0, alpha = 0;
    Value colour = {};
};
bool DrawLabel(ksl::Frame& c, const Value& label, int i, int row, Line& out)
{
    out.alpha = 1 - std::abs(i - row) / double(kFadeRows);
    if (out.alpha <= 0) return false;
    const int cx = screens::HalfWidth();
    out.y = screens::HalfHeight() - kRowAbove + kPitch * (i - row);
    out.colour = screens::Palette(i == row ? 3 : 2);
    ksl::draw_set_colour(c, out.colour);
    ksl::draw_set_alpha(c, out.alpha);
    const Value element = Element(c, label, 2);
    ksl::callMember(c, element, v::blend, out.colour, out.alpha);
    ksl::callMember(c, element, v::draw, cx - kLabelGap, out.y);
    if (i == row) {
        const Value width = ksl::callMember(c, element, v::get_width);
        ksl::draw_sprite_ext(c, spr::menu_shapes_spr, kMarkerFrame, Value(cx - kLabelGap - kMarkerGap) - width, out.y + 8, 1, 1,
                             0, screens::Palette(4), out.alpha);
    }
    return true;
}

void DrawValue(ksl::Frame& c, const Value& button, const Line& row)
{
    const int cx = screens::HalfWidth();
    if (Is(button, ButtonKind::toggle) || Is(button, ButtonKind::select)) {
        const Value choice = Value(button[menu::kChoices])[Value(button[menu::kSettingValue]).i32()];
        const Value element = Element(c, choice, 0);
        ksl::callMember(c, element, v::blend, row.colour, row.alpha);
        ksl::callMember(c, element, v::draw, cx, row.y);
    } else if (Is(button, ButtonKind::slider)) {
        const Value low = button[menu::kMinValue], high = button[menu::kMaxValue];
        const Value fill = (Value(button[menu::kSettingValue]) - low) * kSliderWidth / (high - low);
        ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, cx, row.y + kSliderDrop, kSliderWidth, kSliderHeight, 0,
                             screens::Palette(1), 0.75 * row.alpha);
        ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, cx, row.y + kSliderDrop, fill, kSliderHeight, 0, row.colour,
                             row.alpha);
    } else if (Is(button, ButtonKind::page_turn)) {
        ksl::draw_sprite_ext(c, spr::page_turn_icon_spr, 0, cx, row.y + kIconDrop, 1, 1, 0, row.colour, row.alpha);
    }
}

// The description band from the view's left edge at the top of the play area, as high as the
// wrapped text, then the prompts; the draw colour white again.
void DrawDescription(ksl::Frame& c, const Value& text)
{
    const int width = Value(game::Controller(v::width)).i32();
    const Value height = ksl::string_height_ext(c, text, kLineSpacing, width - kWrapMargin);
    const Value camera = game::BuiltinVariable(c, "view_camera", 0);
    const Value vx = ksl::camera_get_view_x(c, camera), vw = ksl::camera_get_view_width(c, camera);
    const Value top = ksl::at(game::Controller(v::screen_area), v::top);
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, vx, top, vw, height + kBandEdge, 0, screens::Palette(0), 0.5);
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, vx, top, vw, height + kBandFill, 0, screens::Palette(1), 1);
    const Value element = Element(c, text, 1);
    ksl::callMember(c, element, v::line_spacing, kLineSpacing);
    ksl::callMember(c, element, v::wrap, width - kWrapMargin);
    ksl::callMember(c, element, v::blend, screens::Palette(2));
    ksl::callMember(c, element, v::draw, screens::HalfWidth(), top + kTextDrop);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], screens::kBackPrompt, 1);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], screens::kConfirmPrompt, 1);
    ksl::draw_set_colour(c, kWhite);
}

// The palette row of page 15 names the author of the palette browsed, when it has one.
Value SettingsDescription(ksl::Frame& c, const Value& record)
{
    const int row = Highlighted(c);
    const Value description = Value(record[menu::kDescriptions])[row];
    if (!(Value(c.self()[v::page]) == Value(page::settings)) || row != 0) return description;
    const Value author = Value(game::Controller(v::palette_authors))[Slot(setting::color_palette).i32()];
    if (author == Value("")) return description;
    const Value by = ksl::variable_struct_get(c, game::Controller(v::localized), "settings_palette_by");
    return by + Value("\n") + escape_markup(c, author);
}

void SettingsDraw(ksl::Frame& c, const Value& record)
{
    DrawBackdrop(c);
    const Value buttons = record[menu::kButtons];
    const int n = ksl::array_length(c, buttons).i32(), row = Highlighted(c);
    for (int i = 0; i < n; ++i) {
        const Value button = buttons[i];
        Line drawn;
        if (DrawLabel(c, button[menu::kLabel], i, row, drawn)) {
            ksl::draw_set_halign(c, 0);
            DrawValue(c, button, drawn);
        }
        ksl::draw_set_alpha(c, 1);
    }
    DrawDescription(c, SettingsDescription(c, record));
}

// The language in use is marked wherever its row shows.
void LanguageDraw(ksl::Frame& c, const Value& record)
{
    DrawBackdrop(c);
    const Value buttons = record[menu::kButtons];
    const int n = ksl::array_length(c, buttons).i32(), row = Highlighted(c);
    const Value language = Slot(setting::language);
    for (int i = 0; i < n; ++i) {
        const Value button = buttons[i];
        Line drawn;
        if (DrawLabel(c, button[menu::kLabel], i, row, drawn) && Is(button, ButtonKind::script) &&
            Value(button[menu::kArguments]) == language)
            ksl::draw_sprite_ext(c, spr::current_language_spr, 0, screens::HalfWidth() - 2, drawn.y + 1, 1, 1, 0,
                                 screens::Palette(3), drawn.alpha);
        ksl::draw_set_alpha(c, 1);
    }
    DrawDescription(c, Value(record[menu::kDescriptions])[row]);
}

}  // namespace

// Run by the menu object: input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(settings_page_layout)
{
    const Value record = Record(c);
    if (bool(Value(c.self()[v::input_step]))) SettingsInput(c, record);
    else SettingsDraw(c, record);
    return {};
}

KSL_SCRIPT(language_page_layout)
{
    const Value record = Record(c);
    if (bool(Value(c.self()[v::input_step]))) LanguageInput(c, record);
    else LanguageDraw(c, record);
    return {};
}

KSL_GLOBAL_SCRIPT(settings_page_layouts)
{
    // Unbound: they run on the menu object, whose page and row they write.
    c.global()[v::settings_page_layout] = c.method(ksl_Script_settings_page_layout);
    c.global()[v::language_page_layout] = c.method(ksl_Script_language_page_layout);
    return {};
}
