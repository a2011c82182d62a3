// The debug value panel: a row per exposed number in the window's top-left corner (decrement
// arrow, change from the first value, increment arrow, name); a left click on an arrow changes
// the number by its step. Positions are window pixels: the GUI space is made the window's size.
#include "game/scripts/util/debug_expose.h"

using ksl::Value;

KSL_VAR(value_count)
KSL_VAR(value_names)
KSL_VAR(x_pos)
KSL_VAR(y_pos)
KSL_VAR(y_spacing)
KSL_VAR(value_width)
KSL_VAR(arrow_width)
KSL_VAR(arrow_height)
KSL_VAR(lettering)
KSL_VAR(align)
KSL_VAR(blend)
KSL_VAR(draw)
KSL_VAR(get_width)
KSL_VAR(get_height)

namespace {
constexpr int kWhite = 16777215, kBlack = 0;
constexpr int kDefaultCursor = 0, kLeftButton = 1;

// Undefined until debug_expose_int makes the table on the first exposure in debug mode, so callers
// test for that before using it.
Value Values(ksl::Frame& c) { return c.global()[v::debug_expose_values]; }

// A text element with the alignment, white at full opacity.
Value WhiteText(ksl::Frame& c, const Value& text, int halign)
{
    const Value element = ksl::call(c, c.global()[v::lettering], text, Value());
    ksl::callMember(c, element, v::align, halign);
    ksl::callMember(c, element, v::blend, kWhite, 1);
    return element;
}

// The dark box behind a text, the pixel sprite stretched.
void Box(ksl::Frame& c, const Value& x, const Value& y, const Value& width, const Value& height)
{
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, x, y, width, height, 0, kBlack, 0.5);
}
}  // namespace

// Takes a snapshot of the names, and Step and Draw loop over that snapshot, not over the table. It
// has to run after each name is added, as debug_expose_int does, or the new number gets no row.
KSL_SCRIPT(debug_expose_UpdateValueNames)
{
    const Value values = Values(c);
    if (values.isUndefined()) return {};
    c.self()[v::value_count] = ksl::variable_struct_names_count(c, values);
    c.self()[v::value_names] = ksl::variable_struct_get_names(c, values);
    return {};
}

// (name, increase = true): the record's value moved by its step, unbounded.
KSL_SCRIPT(debug_expose_IncDec)
{
    const Value values = Values(c);
    const Value name = c.arg(0);
    if (values.isUndefined() || !bool(ksl::variable_struct_exists(c, values, name))) return {};
    const bool increase = c.arg(1).isUndefined() || bool(c.arg(1));
    const Value record = ksl::variable_struct_get(c, values, name);
    const Value step = ksl::at(record, v::step);
    // The record is changed in place, so the next debug_expose_int call for this name answers the
    // new number. With a first value of 5 and a step of 2, one increase gives 7 and two decreases
    // from there give 3; initial_val stays 5.
    ksl::at(record, v::val) = Value(ksl::at(record, v::val)) + (increase ? step : step * -1);
    return {};
}

KSL_SCRIPT(debug_expose_Increment) { return ksl::call(c, c.self()[v::inc_dec], c.arg(0), true); }
KSL_SCRIPT(debug_expose_Decrement) { return ksl::call(c, c.self()[v::inc_dec], c.arg(0), false); }

KSL_OBJECT_EVENT(debug_expose_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(debug_expose_obj, Create, 0)
{
    // With a count of 0, Step and Draw handle no rows until UpdateValueNames has run.
    c.self()[v::value_count] = 0;
    c.self()[v::value_names] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::x_pos] = 4;
    c.self()[v::y_pos] = 4;
    c.self()[v::y_spacing] = 20;
    c.self()[v::value_width] = 32;
    c.self()[v::arrow_width] = ksl::sprite_get_width(c, spr::arrow_spr);
    c.self()[v::arrow_height] = ksl::sprite_get_height(c, spr::arrow_spr);
    ksl::display_set_gui_size(c, ksl::window_get_width(c), ksl::window_get_height(c));
    ksl::window_set_cursor(c, kDefaultCursor);
    QBObjectBase* self = c.self().get();
    // The methods are bound to this instance, so c.self() inside them is the panel even when
    // debug_expose_int, running elsewhere, calls them.
    c.self()[v::UpdateValueNames] = c.method(ksl_Script_debug_expose_UpdateValueNames, self);
    c.self()[v::inc_dec] = c.method(ksl_Script_debug_expose_IncDec, self);
    c.self()[v::Increment] = c.method(ksl_Script_debug_expose_Increment, self);
    c.self()[v::Decrement] = c.method(ksl_Script_debug_expose_Decrement, self);
}

// One press changes at most one number, once; the number's box and its edges change nothing.
KSL_OBJECT_EVENT(debug_expose_obj, Step, 0)
{
    // True only in the step in which the button goes down, so holding it does not repeat the
    // change.
    if (!bool(ksl::mouse_check_button_pressed(c, kLeftButton))) return;
    const Value mx = ksl::window_mouse_get_x(c);
    const Value my = ksl::window_mouse_get_y(c);
    const Value x = c.self()[v::x_pos];
    const Value arrow = c.self()[v::arrow_width];
    const Value box = c.self()[v::value_width];
    const Value height = c.self()[v::arrow_height];
    const int count = Value(c.self()[v::value_count]).i32();
    for (int i = 0; i < count; ++i) {
        const Value y = Value(c.self()[v::y_pos]) + i * Value(c.self()[v::y_spacing]);
        // Both ends count as inside the row, and the name to the right of the arrows is not
        // clickable. With an arrow 16 wide, a row spans x 4 to 68: below 20 decreases, 20 to 52 is
        // the box, above 52 increases. Draw lays its rows out from the same fields, so a change to
        // one layout needs the same change in the other.
        if (!(y <= my && my <= y + height && x <= mx && mx <= x + 2 * arrow + box)) continue;
        const Value name = Value(c.self()[v::value_names])[i];
        if (mx < x + arrow) {
            ksl::call(c, c.self()[v::Decrement], name);
            return;
        }
        if (mx > x + arrow + box) {
            ksl::call(c, c.self()[v::Increment], name);
            return;
        }
    }
}

KSL_OBJECT_EVENT(debug_expose_obj, Draw, 75)
{
    const Value values = Values(c);
    if (values.isUndefined()) return;
    const Value arrow = c.self()[v::arrow_width];
    const Value box = c.self()[v::value_width];
    const int count = Value(c.self()[v::value_count]).i32();
    for (int i = 0; i < count; ++i) {
        const Value record = ksl::variable_struct_get(c, values, Value(c.self()[v::value_names])[i]);
        // A name without a record leaves its row blank; later rows keep their place because y
        // comes from the index.
        if (!bool(ksl::is_struct(c, record))) continue;
        Value x = c.self()[v::x_pos];
        const Value y = Value(c.self()[v::y_pos]) + Value(c.self()[v::y_spacing]) * i;
        ksl::draw_sprite_ext(c, spr::arrow_spr, 0, x, y, 1, 1, 0, kWhite, 1);
        x += arrow;
        // Alignment 1 centres the text, which is why x is moved to the middle of the box before
        // drawing. A number that went from 5 to 8 shows 3.
        const Value change = WhiteText(c, Value(ksl::at(record, v::val)) - ksl::at(record, v::initial_val), 1);
        // Drawn before the text so that it lies behind it; the text element supplies the height.
        Box(c, x, y, box, ksl::callMember(c, change, v::get_height));
        x += box * 0.5;
        ksl::callMember(c, change, v::draw, x, y);
        // The mirrored arrow extends leftwards from its origin, so x goes to the far end of the
        // clickable row. With an arrow 16 wide, x runs 4, 20, 36 and then 36 + 16 + 16 = 68, and
        // the name starts at 84.
        x += box * 0.5 + arrow;
        // The increment arrow: the same image mirrored about its origin.
        ksl::draw_sprite_ext(c, spr::arrow_spr, 0, x, y, -1, 1, 0, kWhite, 1);
        x += arrow;
        const Value name = WhiteText(c, ksl::at(record, v::name), 0);
        Box(c, x, y, ksl::callMember(c, name, v::get_width), ksl::callMember(c, name, v::get_height));
        ksl::callMember(c, name, v::draw, x, y);
    }
    // Drawn after the rows so that the pointer stays on top of them.
    ksl::draw_sprite(c, spr::pointer_spr, 0, ksl::window_mouse_get_x(c), ksl::window_mouse_get_y(c));
}
