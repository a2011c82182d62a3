// The title (page 1): the logo over the diamond fades in, then the press prompt and the version;
// holding both spin verbs fades them out and hands over to the main menu with the last profile
// loaded; esc ends the game at any time.
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu_screens.h"

using ksl::Value;

KSL_VAR(create_title_menu)
KSL_VAR(title_page_layout)
KSL_VAR(quit_game)
KSL_VAR(load_last_profile)
KSL_VAR(screen_area)
KSL_VAR(game_version)
KSL_VAR(center_h)
KSL_VAR(center_v)
KSL_VAR(left)
KSL_VAR(top)

namespace {

// The fade-in: the logo over its first 100 sixtieths, the prompt and the version over the last
// 60 of 200. The fade-out: everything but the diamond over 30, the hand-over after 60.
constexpr double kLogoFade = 100, kPromptFrom = 140, kPromptFade = 60, kFadeInLength = 200;
constexpr double kFadeOutFade = 30, kFadeOutLength = 60;
constexpr int kVersionInset = 4;

void Input(ksl::Frame& c)
{
    const Value state = c.self()[v::state];
    if (menu::Held(verb::spin_right) && menu::Held(verb::spin_left) &&
        (state == menu::kShown || state == menu::kFadingIn)) {
        menu::Sound(c, "select");
        c.self()[v::state] = menu::kFadingOut;
    }
    if (menu::Pressed(verb::esc)) ksl::call(c, c.global()[v::quit_game]);
    if (!(Value(c.self()[v::state]) == menu::kHandingOver)) return;
    menu::HandOver(c);
    c.self()[v::page] = page::main_menu;
    // Rebuilds the main menu so that its last entry names the profile.
    ksl::call(c, c.global()[v::load_last_profile]);
}

void Draw(ksl::Frame& c)
{
    Value logo = 1, prompt = 1, diamond = 1;
    const Value state = c.self()[v::state], t = c.self()[v::t];
    if (state == menu::kFadingIn) {
        logo = diamond = menu::FadeAlpha(c, t / kLogoFade);
        prompt = menu::FadeAlpha(c, (t - kPromptFrom) / kPromptFade);
        menu::AdvanceFade(c, kFadeInLength, menu::kShown);
    } else if (state == menu::kFadingOut) {
        logo = prompt = menu::FadeAlpha(c, 1 - t / kFadeOutFade);
        menu::AdvanceFade(c, kFadeOutLength, menu::kHandingOver);
    }
    ksl::call(c, c.global()[v::draw_menu_diamond], diamond);
    const Value tint = menu::Palette(2);
    ksl::draw_set_colour(c, tint);
    const Value area = game::Controller(v::screen_area);
    ksl::draw_sprite_ext(c, spr::title_logo_spr, 0, ksl::at(area, v::center_h), ksl::at(area, v::center_v), 1, 1, 0,
                         menu::Whole(tint), logo);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], menu::kPressPrompt, prompt);
    const Value version = menu::Element(c, Value("[superfont_small]") + game::Controller(v::game_version));
    ksl::callMember(c, version, v::blend, menu::Palette(1), prompt);
    ksl::callMember(c, version, v::align, 0, 0);
    ksl::callMember(c, version, v::draw, Value(ksl::at(area, v::left)) + kVersionInset, ksl::at(area, v::top));
}

}  // namespace

KSL_SCRIPT(create_title_menu)
{
    create_menu_page(c, page::title, Value(c.global()[v::title_page_layout]), Value());
    return {};
}

// Run by the menu object: input while `input_step` is true, drawing and the fades otherwise.
KSL_SCRIPT(title_page_layout)
{
    if (bool(Value(c.self()[v::input_step]))) Input(c);
    else Draw(c);
    return {};
}

KSL_GLOBAL_SCRIPT(title_menu)
{
    // Unbound: the builder addresses the menu object itself; the page script runs on it.
    c.global()[v::create_title_menu] = c.method(ksl_Script_create_title_menu);
    c.global()[v::title_page_layout] = c.method(ksl_Script_title_page_layout);
    return {};
}
