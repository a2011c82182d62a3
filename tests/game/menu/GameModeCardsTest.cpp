// The game-mode cards built over the unlock registry: which cards, their texts, sprite, icon
// frame, badge and action for each unlock state, the shared methods, the drawing of a card
// alone, and the two actions.
#include <string>
#include <vector>

#include "tests/game/menu/GameModeGame.h"

using ksl::Value;
using Lines = std::vector<std::string>;

// Checks the game-mode cards against an unlock registry that Prepare builds afresh, since a card
// takes its texts, sprite and badge from the registry's state when it is built or initialised. The
// tests either build the page with create_game_mode_menu and take the cards from its list, or
// construct a GameModeButton directly. Card flattens a card into one line, as SpriteCalls does for
// recorded draws, so expectations are plain strings. Order matters: the registry first, then the
// cards, then the action or drawing under test.
KSL_DECLARE_CONSTRUCTOR(GameModeButton)
KSL_VAR(Init)
KSL_VAR(Draw)

namespace menutest {
namespace {

// The light controller's palette: colour k is 0x111111 times k + 1.
const std::string kColour1 = "2236962", kColour2 = "3355443", kColour3 = "4473924", kColour4 = "5592405";
// Kept as text because the recorded sprite calls are compared as strings.
const std::string kLocked = std::to_string(spr::locked_card_spr), kBadge = std::to_string(spr::new_badge_spr);

class GameModeCards : public GameModeGame {
protected:
    // Gives one state to the six keys: 3 becomes "333333", which the base version reads one digit
    // per key. This version hides the base one, hence the qualified call. The state must stay
    // within 0 to 9 to remain a single digit.
    void Prepare(ksl::Frame& c, int state, bool impossible)
    {
        GameModeGame::Prepare(c, std::string(6, char('0' + state)), impossible);
    }
    Value Cards() const { return List(kPage, kCards); }
    // A card as "mode title/description sprite frame new".
    std::string Card(const Value& card) const
    {
        std::string out;
        // The separator depends on the field about to be added: none before the mode, a slash
        // before the description, a space otherwise. A locked card has an empty title, so mode 0
        // reads "0 /Locked 21 1 0".
        for (const char* field : {"mode", "title", "description", "spr", "spr_num", "is_new"})
            out += (out.empty() ? "" : field == std::string("description") ? "/" : " ") + Get(card, field).str();
        return out;
    }
};

// States 3 and 2 are unlocked, and 2 adds the new badge; 1 and 0 give the padlock sprite and the
// locked text. Frames follow the page order, not the mode number: rush is mode 4 but stands third,
// so its frame is 3. The impossible card appears only when its flag is set.
TEST_F(GameModeCards, EachCardShowsItsModesUnlockState)
{
    const struct {
        int state;
        bool impossible;
        Lines cards;
        const char* sound;
    } cases[] = {
        {3, false,
         {"0 T-marathon/D-marathon 20 1 0", "1 T-endless/D-endless 20 2 0", "4 T-rush/D-rush 20 3 0",
          "2 T-intense/D-intense 20 4 0", "3 T-relaxed/D-relaxed 20 5 0"},
         "select"},
        {3, true,
         {"0 T-marathon/D-marathon 20 1 0", "1 T-endless/D-endless 20 2 0", "4 T-rush/D-rush 20 3 0",
          "2 T-intense/D-intense 20 4 0", "3 T-relaxed/D-relaxed 20 5 0", "5 T-impossible/D-impossible 20 6 0"},
         "select"},
        {2, false,
         {"0 T-marathon/D-marathon 20 1 1", "1 T-endless/D-endless 20 2 1", "4 T-rush/D-rush 20 3 1",
          "2 T-intense/D-intense 20 4 1", "3 T-relaxed/D-relaxed 20 5 1"},
         "select"},
        {1, true,
         {"0 /Locked 21 1 0", "1 /Locked 21 2 0", "4 /Locked 21 3 0", "2 /Locked 21 4 0", "3 /Locked 21 5 0",
          "5 /Locked 21 6 0"},
         "back"},
        {0, false, {"0 /Locked 21 1 0", "1 /Locked 21 2 0", "4 /Locked 21 3 0", "2 /Locked 21 4 0", "3 /Locked 21 5 0"},
         "back"},
    };
    // The expected lines spell these two sprite ids out as 20 and 21, so a renumbering stops the
    // test here instead of showing up as wrong cards.
    ASSERT_EQ(spr::game_mode_card_spr, 20);
    ASSERT_EQ(spr::locked_card_spr, 21);
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE("state " + std::to_string(k.state) + (k.impossible ? ", impossible" : ""));
            Prepare(c, k.state, k.impossible);
            Call(c, "create_game_mode_menu");
            const Value cards = Cards();
            const int n = ksl::array_length(c, cards).i32();
            Lines got;
            for (int i = 0; i < n; ++i) got.push_back(Card(cards[i]));
            EXPECT_EQ(got, k.cards);
            EXPECT_EQ(Value(Page(kPage)[1]).real(), 9) << "back to the main menu";
            // Each card's action: an unlocked one stores its own mode and shows the music page.
            for (int i = 0; i < n; ++i) {
                // Put back for each card, because the previous action may have stored a mode and
                // moved to page 11. No card has mode -1, so a locked card that stored its mode
                // would be noticed.
                Set(Value(obj::game_obj), "game_mode", -1);
                Set(Value(obj::menu_obj), "page", kPage);
                // The card is not passed: the action reaches its mode through the card it is bound
                // to.
                ksl::call(c, Get(Value(cards[i]), "func"));
                const bool unlocked = k.state > 1;
                // One sound per card can be expected because reading the recorder with Calls also
                // empties it.
                EXPECT_EQ(Calls(*sounds), k.sound) << "card " << i;
                EXPECT_EQ(Get(Value(obj::game_obj), "game_mode").real(), unlocked ? Get(Value(cards[i]), "mode").real() : -1)
                    << "card " << i;
                EXPECT_EQ(Menu("page").real(), unlocked ? 11 : kPage) << "card " << i;
            }
        }
    });
}

// Neither 9 nor undefined is a known mode. Such a card keeps the mode it was given but falls back
// to state 1, and its frame 0 lies outside the 1 to 6 used by the page's cards.
TEST_F(GameModeCards, AModeOutsideTheTableIsALockedCardAtFrameZero)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c, 3, false);
        for (const Value& mode : {Value(9), Value()}) {
            const Value card = GameModeButton(c, mode);
            EXPECT_EQ(Card(card), mode.str() + " /Locked 21 0 0");
            EXPECT_EQ(Get(card, "scaffold_state").real(), 1);
        }
        // The mode is stored unrounded and so prints as 4.00, while the lookup still lands on rush
        // and its frame 3.
        EXPECT_EQ(Card(GameModeButton(c, 4.0000001)), "4.00 T-rush/D-rush 20 3 0") << "a mode matches within epsilon";
    });
}

// Get finds Init and Draw although neither is among a card's own names, so the cards must reach
// one shared method. The action has to stay separate for each card, because it stores the mode of
// the card it is bound to.
TEST_F(GameModeCards, InitAndDrawAreSharedWhileEachCardHasItsOwnAction)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c, 3, false);
        const Value first = GameModeButton(c, 0), second = GameModeButton(c, 1);
        for (const Value& card : {first, second}) {
            // The card's own members: the methods are not among them.
            const std::string own = ksl::variable_struct_get_names(c, card).str();
            EXPECT_EQ(own.find("\"Init\""), std::string::npos) << own;
            EXPECT_EQ(own.find("\"Draw\""), std::string::npos) << own;
            EXPECT_NE(own.find("\"func\""), std::string::npos) << own;
            EXPECT_TRUE(ksl::method_get_self(c, Get(card, "func")) == card) << "bound to its own card";
        }
        EXPECT_TRUE(Get(first, "Init") == Get(second, "Init"));
        EXPECT_TRUE(Get(first, "Draw") == Get(second, "Draw"));
        // Init again after the state changed: the card follows the registry.
        ksl::callMember(c, Get(Value(obj::game_obj), "scaffolding"), v::SetState, "marathon", 2);
        // Called without a mode, Init keeps the card's mode 0; going from state 3 to 2 only turns
        // the badge on.
        ksl::callMember(c, first, v::Init);
        EXPECT_EQ(Card(first), "0 T-marathon/D-marathon 20 1 1");
    });
}

// The lines are in drawing order: the backdrop, frame 0 in colour 4, lies beneath the card, and
// the badge goes on top. Selection also changes the card from colour 1 to colour 2. Half opacity
// belongs to an unselected card in state 1; state 0 shows the same padlock at full opacity.
TEST_F(GameModeCards, ACardDrawsDimmedWhenLockedAndOnTheBackdropWhenSelected)
{
    const std::string at = " 50 90 1 1 0 ";
    const struct {
        int state;
        bool selected;
        Lines calls;
    } cases[] = {
        {3, false, {"20 1" + at + kColour1 + " 1"}},
        {3, true, {"20 0" + at + kColour4 + " 1", "20 1" + at + kColour2 + " 1"}},
        {2, false, {"20 1" + at + kColour1 + " 1", kBadge + " 0" + at + kColour3 + " 1"}},
        {2, true, {"20 0" + at + kColour4 + " 1", "20 1" + at + kColour2 + " 1", kBadge + " 0" + at + kColour3 + " 1"}},
        {1, false, {kLocked + " 1" + at + kColour1 + " 0.50"}},
        {1, true, {"20 0" + at + kColour4 + " 1", kLocked + " 1" + at + kColour2 + " 1"}},
        {0, false, {kLocked + " 1" + at + kColour1 + " 1"}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE("state " + std::to_string(k.state) + (k.selected ? ", selected" : ""));
            Prepare(c, k.state, false);
            const Value card = GameModeButton(c, 0);
            // Drops whatever was recorded earlier, so the comparison sees this one Draw alone.
            SpriteCalls();
            ksl::callMember(c, card, v::Draw, 50, 90, k.selected);
            EXPECT_EQ(SpriteCalls(), k.calls);
        }
        Prepare(c, 3, false);
        const Value card = GameModeButton(c, 0);
        SpriteCalls();
        ksl::callMember(c, card, v::Draw);
        EXPECT_EQ(SpriteCalls(), Lines{"20 1 0 0 1 1 0 " + kColour1 + " 1"}) << "no arguments: unselected at (0, 0)";
        ksl::callMember(c, card, v::Draw, Value(), Value(), Value());
        EXPECT_EQ(SpriteCalls(), Lines{"20 1 0 0 1 1 0 " + kColour1 + " 1"}) << "undefined arguments likewise";
    });
}

}  // namespace
}  // namespace menutest
