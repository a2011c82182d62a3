// The credits (page 12): headings and lines that scroll up on their own, brightest a little above
// the middle of the screen and fading towards both edges, and return to the main menu once run
// through. Up and down held scroll by hand, confirm held speeds them up, the back verbs leave.
#include <algorithm>
#include <cmath>

#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu_screens.h"

using ksl::Value;

KSL_VAR(create_credits_menu)
KSL_VAR(credits_page_layout)
KSL_VAR(game_credits)
KSL_VAR(page_scroll)
KSL_VAR(credits_speed)

namespace {

constexpr int64_t kHeading = 0, kLine = 1;
// Pixels per second; held up or down scrolls 16 times as fast, held confirm runs 4 times as fast.
constexpr double kSpeed = 8, kHandScroll = 16, kFastRun = 4;
constexpr int kRowHeight = 10;
// The brightest row lies this far above the middle; the last entry stops there.
constexpr int kBrightRise = 8;
constexpr int kWhite = 16777215;

// A heading's text is the language's text of that key; a line's is its own.
struct Entry {
    int64_t kind;
    const char* text;
};
constexpr int kEntries = 95;
const Entry kCredits[kEntries] = {
    {kHeading, "credits_developed_by"},
    {kLine, "The Prismvale team (prismvale)"},
    {kLine, ""},
    {kHeading, "credits_music_by"},
    {kLine, "The Prismvale team (prismvale)"},
    {kLine, "Song writing (prismvale-songs)"},
    {kLine, "Sound design (prismvale-sounds)"},
    {kLine, ""},
    {kHeading, "credits_special_thanks"},
    {kLine, "Everyone who tested the board"},
    {kLine, "Everyone who translated the game"},
    {kLine, "Everyone who reported a fault"},
    {kLine, "Everyone who drew a palette"},
    {kLine, "Everyone who made a sound pack"},
    {kLine, "Everyone who made a music pack"},
    {kLine, "Everyone who streamed the game"},
    {kLine, "Everyone who wrote a guide"},
    {kLine, "Everyone who ran a tournament"},
    {kLine, "Everyone who set a high score"},
    {kLine, "Everyone who read the credits"},
    {kLine, ""},
    {kHeading, "credits_patreon_1"},
    {kHeading, "credits_patreon_2"},
    {kLine, "Marathon beginners"},
    {kLine, "Marathon regulars"},
    {kLine, "Marathon experts"},
    {kLine, "Marathon record holders"},
    {kLine, "Marathon streamers"},
    {kLine, "Marathon testers"},
    {kLine, "Marathon translators"},
    {kLine, "Marathon palette artists"},
    {kLine, "Marathon musicians"},
    {kLine, "Endless beginners"},
    {kLine, "Endless regulars"},
    {kLine, "Endless experts"},
    {kLine, "Endless record holders"},
    {kLine, "Endless streamers"},
    {kLine, "Endless testers"},
    {kLine, "Endless translators"},
    {kLine, "Endless palette artists"},
    {kLine, "Endless musicians"},
    {kLine, "Rush beginners"},
    {kLine, "Rush regulars"},
    {kLine, "Rush experts"},
    {kLine, "Rush record holders"},
    {kLine, "Rush streamers"},
    {kLine, "Rush testers"},
    {kLine, "Rush translators"},
    {kLine, "Rush palette artists"},
    {kLine, "Rush musicians"},
    {kLine, "Intense beginners"},
    {kLine, "Intense regulars"},
    {kLine, "Intense experts"},
    {kLine, "Intense record holders"},
    {kLine, "Intense streamers"},
    {kLine, "Intense testers"},
    {kLine, "Intense translators"},
    {kLine, "Intense palette artists"},
    {kLine, "Intense musicians"},
    {kLine, "Relaxed beginners"},
    {kLine, "Relaxed regulars"},
    {kLine, "Relaxed experts"},
    {kLine, "Relaxed record holders"},
    {kLine, "Relaxed streamers"},
    {kLine, "Relaxed testers"},
    {kLine, "Relaxed translators"},
    {kLine, "Relaxed palette artists"},
    {kLine, "Relaxed musicians"},
    {kLine, "Impossible beginners"},
    {kLine, "Impossible regulars"},
    {kLine, "Impossible experts"},
    {kLine, "Impossible record holders"},
    {kLine, "Impossible streamers"},
    {kLine, "Impossible testers"},
    {kLine, "Impossible translators"},
    {kLine, "Impossible palette artists"},
    {kLine, "Impossible musicians"},
    {kLine, ""},
    {kHeading, "credits_secret_beta_testers"},
    {kLine, "Board testers"},
    {kLine, "Palette testers"},
    {kLine, "Music testers"},
    {kLine, "Controls testers"},
    {kLine, "Menu testers"},
    {kLine, ""},
    {kHeading, "credits_fonts"},
    {kLine, "Drawn when the game is built"},
    {kLine, ""},
    {kHeading, "credits_cool_scripts"},
    {kLine, "Text layout: the Prismvale team"},
    {kLine, "Menus by the Prismvale team"},
    {kLine, ""},
    {kHeading, "credits_cls2"},
    {kLine, ""},
    {kHeading, "credits_thank_you"},
};

void Leave(ksl::Frame& c, const Value& page)
{
    menu::Sound(c, "back");
    c.self()[v::page] = page;
    c.self()[v::selected][1] = 0;
    c.self()[v::page_scroll] = 0;
}

void Input(ksl::Frame& c, const Value& record)
{
    const Value step = Value(c.self()[v::credits_speed]) * Value(game::Controller(v::delta_t)) * kHandScroll;
    if (menu::Held(verb::up)) c.self()[v::page_scroll] = Value(c.self()[v::page_scroll]) - step;
    else if (menu::Held(verb::down)) c.self()[v::page_scroll] = Value(c.self()[v::page_scroll]) + step;
    const Value parent = record[menu::kParentPage];
    if ((menu::Pressed(verb::cancel) || menu::Pressed(verb::esc)) && !(parent == Value(menu::kNoParent)))
        Leave(c, parent);
}

void Draw(ksl::Frame& c, const Value& record)
{
    const double h = Value(game::Controller(v::height)).real();
    const Value dt = game::Controller(v::delta_t);
    if (Value(c.self()[v::page_scroll]) < 0) c.self()[v::page_scroll] = 0;
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    const int x = Value(game::Controller(v::width)).i32() / 2;
    // The rows of this frame stand where the list was before it moves on.
    const double top = std::floor(h - Value(c.self()[v::page_scroll]).real());
    c.self()[v::page_scroll] = Value(c.self()[v::page_scroll]) +
                               Value(c.self()[v::credits_speed]) * dt * (menu::Held(verb::confirm) ? kFastRun : 1);
    const double mid = h * 0.5, bright = mid - kBrightRise;
    const Value credits = c.self()[v::game_credits];
    const int n = ksl::array_length(c, credits).i32();
    const Value heading = menu::Palette(3), line = menu::Palette(2);
    for (int i = 0; i < n; ++i) {
        double y = top + kRowHeight * i;
        if (i == n - 1) y = std::max(y, bright);
        if (!(y > -kRowHeight && y < h)) continue;
        const Value entry = credits[i];
        // Below the brightest row's mirror image the alpha goes negative, which draws nothing.
        const double alpha = 1 - std::abs(bright - y) / mid;
        const Value element = menu::Element(c, entry[1]);
        ksl::callMember(c, element, v::align, 1);
        ksl::callMember(c, element, v::blend, Value(entry[0]) == kHeading ? heading : line, alpha);
        ksl::callMember(c, element, v::draw, x, y);
    }
    if (top < -(n * kRowHeight)) Leave(c, record[menu::kParentPage]);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], menu::kBackPrompt, 1);
    ksl::draw_set_colour(c, kWhite);
}

}  // namespace

KSL_SCRIPT(create_credits_menu)
{
    create_menu_page(c, page::credits, Value(c.global()[v::credits_page_layout]), page::main_menu);
    Value credits = ksl::array_create(c, 0);
    for (int i = 0; i < kEntries; ++i) {
        const Entry& e = kCredits[i];
        Value entry = ksl::array_create(c, 0);
        entry[0] = Value::Int64(e.kind);
        entry[1] = e.kind == kHeading ? menu::Text(c, e.text) : Value(e.text);
        credits[i] = entry;
    }
    const Value menu = obj::menu_obj;
    ksl::at(menu, v::game_credits) = credits;
    ksl::at(menu, v::page_scroll) = 0;
    ksl::at(menu, v::credits_speed) = kSpeed;
    return {};
}

// Run by the menu object: input while `input_step` is true, drawing and scrolling otherwise.
KSL_SCRIPT(credits_page_layout)
{
    const Value record = menu::CurrentPage(c);
    if (bool(Value(c.self()[v::input_step]))) Input(c, record);
    else Draw(c, record);
    return {};
}

KSL_GLOBAL_SCRIPT(credits_menu)
{
    // Unbound: the builder addresses the menu object itself; the page script runs on it.
    c.global()[v::create_credits_menu] = c.method(ksl_Script_create_credits_menu);
    c.global()[v::credits_page_layout] = c.method(ksl_Script_credits_page_layout);
    return {};
}
