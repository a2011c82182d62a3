// The photosensitivity warning (page 0), the first page of every new menu object: its heading and
// text fade in, holding confirm fades them out, and the hand-over starts the menu music and shows
// the title.
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu_screens.h"

using ksl::Value;

KSL_VAR(create_warning_menu)
KSL_VAR(warning_page_layout)
KSL_VAR(start_menu_music)
KSL_VAR(get_height)
KSL_VAR(wrap)

namespace {

constexpr double kFadeLength = 30;
// The texts stand this far above the middle of the screen; the text is wrapped this far inside
// the screen's width.
constexpr int kRise = 24, kWrapMargin = 16;

void Input(ksl::Frame& c)
{
    if (menu::Held(verb::confirm) && Value(c.self()[v::state]) == menu::kShown) {
        menu::Sound(c, "select");
        c.self()[v::state] = menu::kFadingOut;
    }
    if (!(Value(c.self()[v::state]) == menu::kHandingOver)) return;
    menu::HandOver(c);
    // By its script index, so that the music's functions run on the audio object.
    for (auto _ : ksl::With(c, obj::audio_obj)) ksl::call(c, ksl::method_get_index(c, c.global()[v::start_menu_music]));
    c.self()[v::page] = page::title;
}

void Draw(ksl::Frame& c)
{
    Value alpha = 1;
    const Value state = c.self()[v::state];
    if (state == menu::kFadingIn) {
        alpha = menu::FadeAlpha(c, Value(c.self()[v::t]) / kFadeLength);
        menu::AdvanceFade(c, kFadeLength, menu::kShown);
    } else if (state == menu::kFadingOut) {
        alpha = menu::FadeAlpha(c, 1 - Value(c.self()[v::t]) / kFadeLength);
        menu::AdvanceFade(c, kFadeLength, menu::kHandingOver);
    }
    const int w = Value(game::Controller(v::width)).i32(), h = Value(game::Controller(v::height)).i32();
    const Value title = menu::Text(c, "photosensitivity_warning_title");
    const Value titleHeight = ksl::callMember(c, menu::Element(c, title), v::get_height);
    const Value heading = menu::Element(c, title);
    ksl::callMember(c, heading, v::blend, menu::Palette(3), alpha);
    ksl::callMember(c, heading, v::align, 1);
    ksl::callMember(c, heading, v::draw, w / 2, h / 2 - titleHeight - kRise);
    const Value text = menu::Element(c, menu::Text(c, "photosensitivity_warning_text"));
    ksl::callMember(c, text, v::blend, menu::Palette(2), alpha);
    ksl::callMember(c, text, v::align, 1);
    ksl::callMember(c, text, v::wrap, w - kWrapMargin);
    ksl::callMember(c, text, v::draw, w / 2, h / 2 - kRise);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], menu::kConfirmPrompt, alpha);
}

}  // namespace

KSL_SCRIPT(create_warning_menu)
{
    create_menu_page(c, page::warning, Value(c.global()[v::warning_page_layout]), Value());
    return {};
}

// Run by the menu object: input while `input_step` is true, drawing and the fades otherwise.
KSL_SCRIPT(warning_page_layout)
{
    if (bool(Value(c.self()[v::input_step]))) Input(c);
    else Draw(c);
    return {};
}

KSL_GLOBAL_SCRIPT(warning_menu)
{
    // Unbound: the builder addresses the menu object itself; the page script runs on it.
    c.global()[v::create_warning_menu] = c.method(ksl_Script_create_warning_menu);
    c.global()[v::warning_page_layout] = c.method(ksl_Script_warning_page_layout);
    return {};
}
