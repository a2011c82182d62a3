// The game-mode page's cards: one GameModeButton per mode, showing the mode's unlock state as the
// page was last built (the game rebuilds the page whenever unlocks or the profile change).
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(create_game_mode_menu)
KSL_VAR(game_mode_page_layout)
KSL_VAR(GameModeButton)
KSL_VAR(mode)
KSL_VAR(title)
KSL_VAR(description)
KSL_VAR(scaffold_state)
KSL_VAR(spr)
KSL_VAR(spr_num)
KSL_VAR(is_new)
KSL_VAR(func)
KSL_VAR(Init)
KSL_VAR(scaffolding)
KSL_VAR(GetState)
KSL_VAR(localized)
KSL_VAR(impossible)
KSL_VAR(color)
KSL_VAR(gamemode_locked)
KSL_VAR(play_menu_sfx)
KSL_VAR(set_game_mode)
KSL_VAR(mode_marathon)
KSL_VAR(mode_endless)
KSL_VAR(mode_rush)
KSL_VAR(mode_intense)
KSL_VAR(mode_relaxed)
KSL_VAR(mode_impossible)
KSL_VAR(gamemode_desc_marathon)
KSL_VAR(gamemode_desc_endless)
KSL_VAR(gamemode_desc_rush)
KSL_VAR(gamemode_desc_intense)
KSL_VAR(gamemode_desc_relaxed)
KSL_VAR(gamemode_desc_impossible)
KSL_DECLARE_CONSTRUCTOR(GameModeButton)

namespace {

// The modes in page order, with their unlock keys, texts and icon frames.
struct ModeCard {
    int mode;
    const char* unlockKey;
    const ksl::Var* title;
    const ksl::Var* description;
    int frame;
};
const ModeCard kCards[] = {
    {0, "marathon", &v::mode_marathon, &v::gamemode_desc_marathon, 1},
    {1, "endless", &v::mode_endless, &v::gamemode_desc_endless, 2},
    {4, "rush", &v::mode_rush, &v::gamemode_desc_rush, 3},
    {2, "intense", &v::mode_intense, &v::gamemode_desc_intense, 4},
    {3, "relaxed", &v::mode_relaxed, &v::gamemode_desc_relaxed, 5},
    {5, "impossible", &v::mode_impossible, &v::gamemode_desc_impossible, 6},
};
constexpr int kImpossibleCard = 5;

Value Palette(int k) { return menu::Whole(Value(game::Controller(v::color))[k]); }

Value Or(const Value& given, const Value& otherwise) { return given.isUndefined() ? otherwise : given; }

void Sprite(ksl::Frame& c, int sprite, const Value& frame, const Value& x, const Value& y, const Value& colour,
            const Value& alpha)
{
    ksl::draw_sprite_ext(c, sprite, frame, x, y, 1, 1, 0, colour, alpha);
}

}  // namespace

// A locked card's action.
KSL_BOUND_FUNCTION(GameModeButton, locked, "ksl_Script_anon_GameModeButton_locked")
{
    ksl::call(c, c.global()[v::play_menu_sfx], "back");
    return {};
}

// An unlocked card's action: the mode for the next game, then the music selection.
KSL_BOUND_FUNCTION(GameModeButton, choose, "ksl_Script_anon_GameModeButton_choose")
{
    ksl::call(c, c.global()[v::play_menu_sfx], "select");
    ksl::call(c, c.global()[v::set_game_mode], Value(c.self()[v::mode]));
    return {};
}

// (mode)
KSL_CONSTRUCTOR(GameModeButton)
{
    c.self()[v::mode] = c.arg(0);
    c.self()[v::title] = "";
    c.self()[v::description] = "";
    c.self()[v::scaffold_state] = 1;
    c.self()[v::spr] = spr::locked_card_spr;
    c.self()[v::spr_num] = 0;
    c.self()[v::is_new] = false;
    c.self()[v::func] = c.method(ksl_Script_anon_GameModeButton_locked, c.self().get());
    ksl::callMember(c, Value(c.self()), v::Init);
    return {};
}

// The card's texts, state, sprite and action from its mode's unlock state now; a mode outside the
// table keeps the locked card.
KSL_METHOD(GameModeButton, Init)
{
    const Value mode = c.self()[v::mode];
    for (const ModeCard& card : kCards) {
        if (!(mode == Value(card.mode))) continue;
        const Value texts = game::Controller(v::localized);
        c.self()[v::scaffold_state] = ksl::callMember(c, game::Controller(v::scaffolding), v::GetState, card.unlockKey);
        c.self()[v::title] = ksl::at(texts, *card.title);
        c.self()[v::description] = ksl::at(texts, *card.description);
        c.self()[v::spr_num] = card.frame;
        break;
    }
    const Value state = c.self()[v::scaffold_state];
    if (state > Value(1)) {
        c.self()[v::func] = c.method(ksl_Script_anon_GameModeButton_choose, c.self().get());
        c.self()[v::spr] = spr::game_mode_card_spr;
    } else {
        c.self()[v::title] = "";
        c.self()[v::description] = ksl::at(game::Controller(v::localized), v::gamemode_locked);
    }
    if (state == Value(2)) c.self()[v::is_new] = true;
    return {};
}

// (x = 0, y = 0, selected = false): a locked card is dimmed unless selected; the selected card
// stands on the card backdrop.
KSL_METHOD(GameModeButton, Draw)
{
    const Value x = Or(c.arg(0), 0), y = Or(c.arg(1), 0);
    const bool selected = bool(Or(c.arg(2), false));
    Value colour = Palette(1), alpha = 1;
    if (Value(c.self()[v::scaffold_state]) == Value(1) && !selected) alpha = 0.5;
    if (selected) {
        colour = Palette(2);
        Sprite(c, spr::game_mode_card_spr, 0, x, y, Palette(4), 1);
    }
    ksl::draw_sprite_ext(c, Value(c.self()[v::spr]), Value(c.self()[v::spr_num]), x, y, 1, 1, 0, colour, alpha);
    if (bool(Value(c.self()[v::is_new]))) Sprite(c, spr::new_badge_spr, 0, x, y, Palette(3), 1);
    return {};
}

// Page 10 built afresh: the five lasting modes, then the impossible mode while it is available.
KSL_SCRIPT(create_game_mode_menu)
{
    create_menu_page(c, page::game_mode, Value(c.global()[v::game_mode_page_layout]), page::main_menu);
    const Value cards = Value(ksl::at(Value(obj::menu_obj), v::pages)[page::game_mode])[menu::kButtons];
    const int count = bool(Value(game::Controller(v::impossible))) ? kImpossibleCard + 1 : kImpossibleCard;
    for (int k = 0; k < count; ++k) ksl::array_push(c, cards, GameModeButton(c, kCards[k].mode));
    return {};
}

KSL_GLOBAL_SCRIPT(create_game_mode_menu)
{
    // Unbound: the builder addresses the menu object whoever calls it.
    c.global()[v::create_game_mode_menu] = c.method(ksl_Script_create_game_mode_menu);
    c.global()[v::GameModeButton] = c.method(GameModeButton.routine());
    return {};
}
