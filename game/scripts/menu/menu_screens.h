#pragma once
// What the title-flow screens share: the verbs they read, the menu sounds, the palette, the
// fades timed in sixtieths of a second, and the hand-over from one screen to the next.
#include "game/data/InputVerbs.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

KSL_VAR(check)
KSL_VAR(pressed)
KSL_VAR(hold)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(delta_t)
KSL_VAR(color)
KSL_VAR(localized)
KSL_VAR(play_menu_sfx)
KSL_VAR(zero_input)
KSL_VAR(draw_menu_diamond)
KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(lettering)
KSL_VAR(align)
KSL_VAR(blend)
KSL_VAR(draw)

KSL_DECLARE_SCRIPT(ease)

namespace menu {

// Button prompts by kind.
inline constexpr int kBackPrompt = 0, kConfirmPrompt = 1, kPressPrompt = 2;
// Each state of the warning and title screens.
inline constexpr int kHandingOver = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3;

inline bool VerbIn(const ksl::Var& states, int verb)
{
    return bool(ksl::Value(ksl::Value(ksl::at(ksl::Value(obj::input_obj), states))[verb]));
}
inline bool Held(int verb) { return VerbIn(v::check, verb); }
inline bool Pressed(int verb) { return VerbIn(v::pressed, verb); }

inline void Sound(ksl::Frame& c, const char* name) { ksl::call(c, c.global()[v::play_menu_sfx], name); }

inline ksl::Value Palette(int k) { return ksl::Value(game::Controller(v::color))[k]; }

// The page on show with its buttons.
inline ksl::Value CurrentPage(ksl::Frame& c) { return ksl::Value(c.self()[v::pages])[ksl::Value(c.self()[v::page]).i32()]; }

// An opacity on the screens' fade curve.
inline ksl::Value FadeAlpha(ksl::Frame& c, const ksl::Value& progress)
{
    constexpr int kCurve = 12;
    return ease(c, progress, kCurve);
}

// The menu object's timer moved on by the frame; once past `length` the screen goes to `next`
// and the timer starts again.
inline void AdvanceFade(ksl::Frame& c, double length, int next)
{
    const ksl::Value t = ksl::Value(c.self()[v::t]) + ksl::Value(game::Controller(v::delta_t)) * 60;
    c.self()[v::t] = t;
    if (t > length) {
        c.self()[v::state] = next;
        c.self()[v::t] = 0;
    }
}

// Leaving a screen for the next: the verbs cleared and the spin holds let go, so the keys that
// left this screen do not act on the next one; the selection and the fade start afresh.
inline void HandOver(ksl::Frame& c)
{
    ksl::call(c, c.global()[v::zero_input]);
    ksl::at(ksl::Value(obj::input_obj), v::hold)[verb::spin_right] = 0;
    ksl::at(ksl::Value(obj::input_obj), v::hold)[verb::spin_left] = 0;
    c.self()[v::selected][0] = 0;
    c.self()[v::selected][1] = 0;
    c.self()[v::state] = kFadingIn;
    c.self()[v::t] = 0;
}

// A text of the language, as the builders copy it (undefined where the language has none).
inline ksl::Value Text(ksl::Frame& c, const char* key) { return ksl::variable_struct_get(c, game::Controller(v::localized), key); }

// The text library's element of a text, with no unique id.
inline ksl::Value Element(ksl::Frame& c, const ksl::Value& text) { return ksl::call(c, c.global()[v::lettering], text, ksl::Value()); }

}  // namespace menu
