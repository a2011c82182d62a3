// The game-mode page: left and right move along the row of cards (wrapping), confirm runs the
// card's action, the back verbs return to the main menu. Drawn: the highlighted card's title,
// description and best score over the row of cards, with an arrow at each side.
#include "game/data/InputVerbs.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(game_mode_page_layout)
KSL_VAR(pressed)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(color)
KSL_VAR(localized)
KSL_VAR(gamemode_my_high_score)
KSL_VAR(title)
KSL_VAR(description)
KSL_VAR(mode)
KSL_VAR(func)
KSL_VAR(Draw)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_VAR(play_menu_sfx)
KSL_VAR(get_highscore)
KSL_VAR(format_number_string)
KSL_VAR(draw_menu_diamond)
KSL_VAR(draw_menu_btn_prompt)

namespace {

constexpr int kBackPrompt = 0, kConfirmPrompt = 1;
// The relaxed card, which never shows a best score.
constexpr int kRelaxedCard = 4;
constexpr int kArrowInset = 30;

bool Pressed(const Value& verbs, int verb) { return bool(Value(verbs[verb])); }

void Sound(ksl::Frame& c, const char* name) { ksl::call(c, c.global()[v::play_menu_sfx], name); }

Value Palette(int k) { return Value(game::Controller(v::color))[k]; }

// A text centred on x, its top at y.
void Text(ksl::Frame& c, const Value& text, const Value& colour, const Value& x, const Value& y)
{
    const Value element = ksl::call(c, c.global()[v::lettering], text, Value());
    ksl::callMember(c, element, v::blend, colour, 1);
    ksl::callMember(c, element, v::align, 1, 0);
    ksl::callMember(c, element, v::draw, x, y);
}

void Input(ksl::Frame& c, const Value& record, const Value& cards, int n, int row)
{
    const Value verbs = ksl::at(Value(obj::input_obj), v::pressed);
    if (Pressed(verbs, verb::left)) {
        Sound(c, "move");
        row = row - 1 < 0 ? n - 1 : row - 1;
        c.self()[v::selected][1] = row;
    } else if (Pressed(verbs, verb::right)) {
        Sound(c, "move");
        row = row + 1 > n - 1 ? 0 : row + 1;
        c.self()[v::selected][1] = row;
    }

    if (Pressed(verbs, verb::confirm)) {
        ksl::call(c, Value(ksl::at(Value(cards[row]), v::func)));
    } else if (Pressed(verbs, verb::cancel) || Pressed(verbs, verb::esc)) {
        const Value back = record[menu::kParentPage];
        if (back == Value(menu::kNoParent)) return;
        Sound(c, "back");
        c.self()[v::page] = back;
        menu::ResetSelected(c);
    }
}

void Draw(ksl::Frame& c, const Value& cards, int n, int row)
{
    const Value width = game::Controller(v::width), height = game::Controller(v::height);
    const Value cx = menu::Half(width), cy = menu::Half(height);
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);

    const Value card = cards[row];
    const auto field = [&](const ksl::Var& name) { return Value(ksl::at(card, name)); };
    Text(c, field(v::title), Palette(3), cx, cy - 48);
    Text(c, Value("[superfont_small]") + field(v::description), Palette(2), cx, cy - 36);
    const Value best = ksl::call(c, c.global()[v::get_highscore], field(v::mode));
    if (!(best == Value(-1)) && row != kRelaxedCard) {
        const Value label = ksl::at(game::Controller(v::localized), v::gamemode_my_high_score);
        Text(c, Value("[superfont_small]") + label, Palette(2), cx, cy + 20);
        const Value number = ksl::call(c, c.global()[v::format_number_string], best);
        Text(c, Value("[thin_numbers_spr]") + number, Palette(2), cx, cy + 36);
    }

    // One card width apart, centred on cx; the halving truncates.
    const int64_t w = ksl::sprite_get_width(c, spr::game_mode_card_spr).i64();
    for (int i = 1; i <= n; ++i)
        ksl::callMember(c, Value(cards[i - 1]), v::Draw, cx + double(i * w - (n + 1) * w / 2), cy, row == i - 1);

    const Value left = menu::Whole(Palette(row > 0 ? 2 : 1)), right = menu::Whole(Palette(row < n - 1 ? 2 : 1));
    ksl::draw_sprite_ext(c, spr::menu_arrow_spr, 0, kArrowInset, cy, 1, 1, 0, left, 1);
    ksl::draw_sprite_ext(c, spr::menu_arrow_spr, 0, width - kArrowInset, cy, -1, 1, 0, right, 1);

    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kConfirmPrompt, 1);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kBackPrompt, 1);
}

}  // namespace

// Run by the menu object: input while `input_step` is true, drawing otherwise. A highlight left
// beyond the last card (a card removed by a profile change made elsewhere) is taken back to it.
KSL_SCRIPT(game_mode_page_layout)
{
    const Value record = Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()];
    const Value cards = record[menu::kButtons];
    const int n = ksl::array_length(c, cards).i32();
    int row = Value(c.self()[v::selected][1]).i32();
    if (row > n - 1) {
        row = n - 1;
        c.self()[v::selected][1] = row;
    }
    if (bool(Value(c.self()[v::input_step]))) Input(c, record, cards, n, row);
    else Draw(c, cards, n, row);
    return {};
}

KSL_GLOBAL_SCRIPT(game_mode_page_layout)
{
    // Unbound: it runs on the menu object, whose page and selection it writes.
    c.global()[v::game_mode_page_layout] = c.method(ksl_Script_game_mode_page_layout);
    return {};
}
