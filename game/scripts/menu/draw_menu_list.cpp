// The menus' lists of labels, centred on a point: the selected row in the highlight colour between
// diamond markers; the main menu's variant shows its last row as a heading over a short rule.
// They only draw, with the menu object as self.
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(draw_menu_list)
KSL_VAR(draw_main_menu_list)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_VAR(get_width)
KSL_VAR(font)
KSL_VAR(color)

namespace {
constexpr int kMarkerFrame = 3, kMarkerGap = 10, kMarkerDrop = 8;
// The colour editor's own colours, readable whatever palette is being edited.
constexpr int kEditorText = 5193277, kEditorHighlight = 14339275;
constexpr int kHeadingRise = 6, kRuleDrop = 16, kRuleWidth = 96;

// The controller's palette, read once per list.
Value Palette() { return game::Controller(v::color); }

// The top of the first row: the list's middle at y, shifted up by half a line of text.
Value ListTop(ksl::Frame& c, const Value& y, int pitch, int rows)
{
    ksl::draw_set_font(c, Value(game::Controller(v::font))[1]);
    return y - menu::Half(Value(pitch * (rows - 1))) - menu::Half(ksl::string_height(c, "X"));
}

// The label's element through `lettering` as the game has bound it, looked up once per list.
Value Element(ksl::Frame& c, const Value& lettering, const Value& label)
{
    return ksl::call(c, lettering, label, Value());
}

// The markers beside the highlighted label's element, at the side(s) its alignment leaves free.
void Markers(ksl::Frame& c, const Value& element, const Value& x, const Value& top, const Value& halign,
             const Value& colour)
{
    const Value width = ksl::callMember(c, element, v::get_width);
    const Value y = top + kMarkerDrop;
    auto marker = [&](const Value& at) {
        ksl::draw_sprite_ext(c, spr::menu_shapes_spr, kMarkerFrame, at, y, 1, 1, 0, menu::Whole(colour), 1);
    };
    if (halign == 1) {
        marker(x - menu::Half(width) - kMarkerGap);
        marker(x + menu::Half(width) + kMarkerGap);
    } else if (halign == 2) {
        marker(x - width - kMarkerGap);
    } else if (halign == 0) {
        marker(x - kMarkerGap);
    }
}

// A row's element is looked up once (each look-up searches the element cache), then coloured,
// aligned and drawn.
void Style(ksl::Frame& c, const Value& element, const Value& colour, const Value& halign)
{
    ksl::callMember(c, element, v::blend, colour, 1);
    ksl::callMember(c, element, v::align, halign, 0);
}
}  // namespace

// (buttons, x, y, halign = 1): the rows' labels from the middle y, each aligned on x.
KSL_SCRIPT(draw_menu_list)
{
    const Value buttons = c.arg(0), x = c.arg(1), y = c.arg(2);
    const Value halign = c.arg(3).isUndefined() ? Value(1) : c.arg(3);
    const int rows = ksl::array_length(c, buttons).i32();
    constexpr int kPitch = 14;
    const Value palette = Palette();
    Value normal = palette[2], highlight = palette[3], markers = palette[4];
    if (bool(ksl::instance_exists(c, obj::color_editor_obj))) {
        normal = kEditorText;
        highlight = markers = kEditorHighlight;
    }
    const Value top = ListTop(c, y, kPitch, rows);
    const Value chosen = Value(c.self()[v::selected])[1];
    const Value lettering = c.global()[v::lettering];
    for (int i = 0; i < rows; ++i) {
        const Value label = Value(buttons[i])[0];
        const bool lit = chosen == i;
        const Value rowTop = top + kPitch * i;
        const Value element = Element(c, lettering, label);
        if (lit) Markers(c, element, x, rowTop, halign, markers);
        Style(c, element, lit ? highlight : normal, halign);
        ksl::callMember(c, element, v::draw, x, rowTop);
    }
    return {};
}

// (buttons, x, y, halign = 1): the last row as a heading over a rule, the others below it.
KSL_SCRIPT(draw_main_menu_list)
{
    const Value buttons = c.arg(0), x = c.arg(1), y = c.arg(2);
    const Value halign = c.arg(3).isUndefined() ? Value(1) : c.arg(3);
    const int rows = ksl::array_length(c, buttons).i32();
    constexpr int kPitch = 12;
    const Value palette = Palette();
    const Value normal = palette[2], highlight = palette[3];
    const Value top = ListTop(c, y, kPitch, rows);
    const Value chosen = Value(c.self()[v::selected])[1];
    const Value lettering = c.global()[v::lettering];
    for (int i = 0; i < rows; ++i) {
        const Value label = Value(buttons[i])[0];
        const bool lit = chosen == i, heading = i == rows - 1;
        const Value element = Element(c, lettering, label);
        Style(c, element, lit ? highlight : heading ? Value(palette[4]) : normal, halign);
        Value rowTop = top + kPitch * (i + 1);
        if (heading) {
            rowTop = top - kHeadingRise;
            ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, x - kRuleWidth / 2, rowTop + kRuleDrop, kRuleWidth, 1, 0,
                                 menu::Whole(palette[1]), 1);
        }
        if (lit) Markers(c, element, x, rowTop, halign, palette[4]);
        ksl::callMember(c, element, v::draw, x, rowTop);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(draw_menu_list)
{
    // Unbound: they read the selection of the menu object that calls them.
    c.global()[v::draw_menu_list] = c.method(ksl_Script_draw_menu_list);
    c.global()[v::draw_main_menu_list] = c.method(ksl_Script_draw_main_menu_list);
    return {};
}
