// The button prompts along the bottom of the view (back, ok, and the press prompt naming the two
// spin verbs), each naming the control bound now on the active device over a translucent box,
// and the box behind a text that the prompts and the end-of-game card draw.
#include "game/data/InputVerbs.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(draw_text_bg)
KSL_VAR(get_verb_key_string)
KSL_VAR(get_verb_gamepad_icon_string)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_VAR(get_bbox)
KSL_VAR(mode)
KSL_VAR(color)
KSL_VAR(localized)
KSL_VAR(screen_area)
KSL_VAR(prompt_back)
KSL_VAR(prompt_ok)
KSL_VAR(prompt_press)
KSL_VAR(left)
KSL_VAR(right)
KSL_VAR(top)
KSL_VAR(bottom)
KSL_VAR(center_h)
KSL_VAR(width)
KSL_VAR(height)

namespace {
// The colours that stay readable whatever the palette (the colour editor's prompts).
constexpr int kFixedBox = 985610, kFixedText = 14339275;
constexpr int kBoxMarginX = 6, kBoxMarginY = 2, kShadowDrop = 2;

Value Or(const Value& given, const Value& fallback) { return given.isUndefined() ? fallback : given; }

// The verb's control on the device in use, asked anew at every call.
Value Control(ksl::Frame& c, bool keyboard, int verb)
{
    return ksl::call(c, c.global()[keyboard ? v::get_verb_key_string : v::get_verb_gamepad_icon_string], verb);
}

void PixelBox(ksl::Frame& c, const Value& x, const Value& y, const Value& width, const Value& height,
              const Value& colour, const Value& alpha)
{
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, x, y, width, height, 0, colour, alpha);
}
}  // namespace

// (kind, alpha = 1, box opacity factor = 0.5, fixed colours = false); kind 0 back, 1 ok, 2 press.
KSL_SCRIPT(draw_menu_btn_prompt)
{
    const Value kind = c.arg(0);
    const Value alpha = Or(c.arg(1), 1);
    const Value boxFactor = Or(c.arg(2), 0.5);
    const bool fixed = bool(Or(c.arg(3), false));
    const Value palette = game::Controller(v::color);
    const Value boxColour = fixed ? Value(kFixedBox) : palette[0];
    const Value textColour = fixed ? Value(kFixedText) : palette[2];
    ksl::draw_set_alpha(c, alpha);
    const Value area = game::Controller(v::screen_area);
    const Value words = game::Controller(v::localized);
    const bool keyboard = Value(ksl::at(Value(obj::input_obj), v::mode)) == 0;
    Value text, x;
    int halign = 0;
    if (kind == 0 || kind == 1) {
        const bool back = kind == 0;
        const Value control = Control(c, keyboard, back ? verb::cancel : verb::confirm);
        const Value word = ksl::at(words, back ? v::prompt_back : v::prompt_ok);
        text = keyboard ? control + " = " + word : control + " " + word;
        x = back ? ksl::at(area, v::left) + 8 : ksl::at(area, v::right) - 8;
        halign = back ? 0 : 2;
    } else if (kind == 2) {
        text = Value(ksl::at(words, v::prompt_press)) + " " + Control(c, keyboard, verb::spin_left) + " + " +
               Control(c, keyboard, verb::spin_right);
        x = ksl::at(area, v::center_h);
        halign = 1;
    }
    if (!text.isUndefined()) {
        const Value y = ksl::at(area, v::bottom) - 20;
        // The library hands back one cached element per text: draw_text_bg measures it as set here.
        const Value element = ksl::call(c, c.global()[v::lettering], text);
        ksl::callMember(c, element, v::blend, textColour, alpha);
        ksl::callMember(c, element, v::align, halign, 0);
        ksl::call(c, c.global()[v::draw_text_bg], x, y, text, boxColour, alpha * boxFactor);
        ksl::callMember(c, ksl::call(c, c.global()[v::lettering], text), v::draw, x, y);
    }
    ksl::draw_set_alpha(c, 1);
    return {};
}

// (x, y, text, colour, alpha = 1, full width = false, shadow = false, shadow colour = 0): the box
// behind the text as its element would be drawn at (x, y); the text itself is the caller's.
KSL_SCRIPT(draw_text_bg)
{
    const Value x = Or(c.arg(0), 0);
    const Value y = Or(c.arg(1), 0);
    const Value text = Or(c.arg(2), "");
    const Value colour = menu::Whole(Or(c.arg(3), 0));
    const Value alpha = Or(c.arg(4), 1);
    const bool fullWidth = bool(Or(c.arg(5), false));
    const bool shadow = bool(Or(c.arg(6), false));
    const Value shadowColour = menu::Whole(Or(c.arg(7), 0));
    const Value box = ksl::callMember(c, ksl::call(c, c.global()[v::lettering], text), v::get_bbox, x, y);
    Value left = Value(ksl::at(box, v::left)) - kBoxMarginX;
    Value width = Value(ksl::at(box, v::width)) + 2 * kBoxMarginX;
    const Value top = Value(ksl::at(box, v::top)) - kBoxMarginY;
    const Value height = Value(ksl::at(box, v::height)) + 2 * kBoxMarginY;
    if (fullWidth) {
        const Value area = game::Controller(v::screen_area);
        left = ksl::at(area, v::left);
        width = Value(ksl::at(area, v::right)) - left;
    }
    if (shadow) PixelBox(c, left, top + kShadowDrop, width, height, shadowColour, alpha * 0.5);
    PixelBox(c, left, top, width, height, colour, alpha);
    return {};
}

KSL_GLOBAL_SCRIPT(draw_menu_btn_prompt)
{
    c.global()[v::draw_menu_btn_prompt] = c.method(ksl_Script_draw_menu_btn_prompt, c.self().get());
    c.global()[v::draw_text_bg] = c.method(ksl_Script_draw_text_bg, c.self().get());
    return {};
}
