// The game-mode page run on the menu object: the highlight wrapping along the cards, confirm
// running the card's action, the back verbs, a highlight left beyond the last card, and the
// drawing of texts, cards, arrows and prompts (recording stubs for the texts and sprites).
#include <string>
#include <vector>

#include "tests/game/menu/GameModeGame.h"
#include "tests/game/menu/TextLog.h"

using ksl::Value;
using Lines = std::vector<std::string>;

namespace menutest {
namespace {

// Runs the game-mode page's layout in its two passes, one that reads input and one that draws, and
// checks what each leaves behind. Show builds the registry, the page and the highlight; then Input
// feeds verbs, or Pass with false draws. Input results are read from the menu's page and
// selection, the stored game mode and the recorded sounds. Drawing results come from the text log
// and the recorded sprite calls, with stubbed answers for the best score and the sprite width
// fixing what is expected.
constexpr int kLeft = 2, kRight = 3, kConfirm = 10, kCancel = 11, kEsc = 13;
const std::string kColour1 = "2236962", kColour2 = "3355443", kColour3 = "4473924", kColour4 = "5592405";

class GameModePage : public GameModeGame {
protected:
    void SetUp() override
    {
        GameModeGame::SetUp();
        // Input and the two-argument Pass are given no layout name, so the page under test is
        // chosen here.
        layout = "game_mode_page_layout";
        diamond = &Rebind("draw_menu_diamond");
        prompts = &Rebind("draw_menu_btn_prompt");
        best = &Rebind("get_highscore");
        // The card positions depend on the sprite's width, so the tests set the answer themselves
        // instead of relying on real artwork.
        width = &ReplaceBuiltin("sprite_get_width");
    }
    // Page 10 built over the states and shown with the card given highlighted.
    void Show(ksl::Frame& c, const std::string& states, bool impossible, int card)
    {
        // The registry has to be ready before the page is built, because the cards read their
        // unlock state as they are created.
        Prepare(c, states, impossible);
        Call(c, "create_game_mode_menu");
        Set(Value(obj::menu_obj), "page", kPage);
        Value selected = ksl::array_create(c, 0);
        // The 7 is a marker beside the card index in slot 1. A selection that still starts with 7
        // was kept, while "[ 0,0 ]" shows that going back has reset it.
        selected[0] = 7;
        selected[1] = card;
        Set(Value(obj::menu_obj), "selected", selected);
        // No card has mode -1, so any other value afterwards shows that a card's action stored its
        // mode.
        Set(Value(obj::game_obj), "game_mode", -1);
    }
    gametest::Recorder* diamond = nullptr;
    gametest::Recorder* prompts = nullptr;
    gametest::Recorder* best = nullptr;
    gametest::Recorder* width = nullptr;
};

// Movement is applied before confirm within one pass: right and confirm from card 0 move to card 1
// and store its mode 1. Left wins over right, and confirm wins over cancel. Confirming an unlocked
// card goes to page 11 and keeps the selection, while going back leads to page 9 and resets it.
TEST_F(GameModePage, InputMovesRoundTheCardsConfirmsAndGoesBack)
{
    const struct {
        const char* what;
        const char* states;
        // May lie beyond the list on purpose: without the impossible card there are five cards, so
        // 5 has to be pulled back to 4 before a confirm uses it.
        int card;
        std::vector<int> verbs;
        // The stored mode is not the card's index: the card at index 2 is rush, which is mode 4,
        // and the last one, index 4, is mode 3.
        int page, mode;
        const char* selected;
        const char* sounds;
    } cases[] = {
        {"left from the first: the last", "333333", 0, {kLeft}, 10, -1, "[ 7,4 ]", "move"},
        {"right from the last: the first", "333333", 4, {kRight}, 10, -1, "[ 7,0 ]", "move"},
        {"left and right: left", "333333", 2, {kLeft, kRight}, 10, -1, "[ 7,1 ]", "move"},
        {"right then confirm: the card moved to", "333333", 0, {kRight, kConfirm}, 11, 1, "[ 7,1 ]", "move|select"},
        {"left then confirm: the last card", "333333", 0, {kLeft, kConfirm}, 11, 3, "[ 7,4 ]", "move|select"},
        {"confirm on rush", "333333", 2, {kConfirm}, 11, 4, "[ 7,2 ]", "select"},
        {"confirm on a locked card", "133333", 0, {kConfirm}, 10, -1, "[ 7,0 ]", "back"},
        {"cancel", "333333", 3, {kCancel}, 9, -1, "[ 0,0 ]", "back"},
        {"esc", "333333", 3, {kEsc}, 9, -1, "[ 0,0 ]", "back"},
        {"confirm with cancel: confirm only", "333333", 1, {kConfirm, kCancel}, 11, 1, "[ 7,1 ]", "select"},
        {"beyond the last card: the last", "333333", 5, {}, 10, -1, "[ 7,4 ]", ""},
        {"beyond the last, confirmed: the last card's action", "333333", 5, {kConfirm}, 11, 3, "[ 7,4 ]", "select"},
        {"nothing pressed", "333333", 1, {}, 10, -1, "[ 7,1 ]", ""},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            // Rebuilt for each case, since the one before may have changed the page, the selection
            // and the stored mode.
            Show(c, k.states, false, k.card);
            Input(c, k.verbs);
            EXPECT_EQ(Menu("page").real(), k.page);
            EXPECT_EQ(Get(Value(obj::game_obj), "game_mode").real(), k.mode);
            EXPECT_EQ(Menu("selected").str(), k.selected);
            EXPECT_EQ(Calls(*sounds), k.sounds);
        }
        // The loop never reads these recorders, so the check after it covers the input passes of
        // all the cases.
        EXPECT_EQ(Calls(*diamond), "") << "the input pass draws nothing";
        EXPECT_TRUE(sprites->calls.empty());
    });
}

TEST_F(GameModePage, DrawsTheHighlightedCardsTextsTheRowOfCardsAndTheArrows)
{
    Run(1, [&](ksl::Frame& c, int) {
        RecordTexts(c);
        // Can be set before Show, because Prepare adds its texts to this same struct rather than
        // replacing it.
        Set(Get(Value(obj::game_obj), "localized"), "gamemode_my_high_score", "Best");
        best->answer = 1234;
        width->answer = 40;
        Show(c, "333333", false, 0);
        Pass(c, false);
        EXPECT_EQ(Calls(*diamond), "1");
        EXPECT_EQ(TextLog(), (Lines{
                                 "T-marathon.blend(" + kColour3 + ", 1)",
                                 "T-marathon.align(1, 0)",
                                 "T-marathon.draw(160, 42)",
                                 "[superfont_small]D-marathon.blend(" + kColour2 + ", 1)",
                                 "[superfont_small]D-marathon.align(1, 0)",
                                 "[superfont_small]D-marathon.draw(160, 54)",
                                 "[superfont_small]Best.blend(" + kColour2 + ", 1)",
                                 "[superfont_small]Best.align(1, 0)",
                                 "[superfont_small]Best.draw(160, 110)",
                                 "[thin_numbers_spr]1,234.blend(" + kColour2 + ", 1)",
                                 "[thin_numbers_spr]1,234.align(1, 0)",
                                 "[thin_numbers_spr]1,234.draw(160, 126)",
                             }));
        EXPECT_EQ(Calls(*best), "0") << "the highlighted card's mode";
        // With five cards 40 wide the first stands at 160 - 4 * 40 / 2 = 80 and the others follow
        // in steps of 40. The highlighted card's backdrop comes just before the card itself. The
        // right arrow is the left one mirrored by an x scale of -1, and the arrow at the end
        // already reached has colour 1.
        EXPECT_EQ(SpriteCalls(), (Lines{
                                     "20 0 80 90 1 1 0 " + kColour4 + " 1",
                                     "20 1 80 90 1 1 0 " + kColour2 + " 1",
                                     "20 2 120 90 1 1 0 " + kColour1 + " 1",
                                     "20 3 160 90 1 1 0 " + kColour1 + " 1",
                                     "20 4 200 90 1 1 0 " + kColour1 + " 1",
                                     "20 5 240 90 1 1 0 " + kColour1 + " 1",
                                     std::to_string(spr::menu_arrow_spr) + " 0 30 90 1 1 0 " + kColour1 + " 1",
                                     std::to_string(spr::menu_arrow_spr) + " 0 290 90 -1 1 0 " + kColour2 + " 1",
                                 }));
        EXPECT_EQ(Calls(*prompts), "1 1|0 1");
        EXPECT_EQ(Calls(*sounds), "") << "the drawing pass reads no input";
    });
}

// The best score appears only when there is one and the mode is not relaxed, which shows none even
// with 500. An arrow takes colour 1 when the highlight is at its end of the row and colour 2
// otherwise, although the input still wraps there.
TEST_F(GameModePage, BestScoresArrowsAndCardPlacesFollowTheHighlight)
{
    const struct {
        const char* what;
        bool impossible;
        int card, width;
        // What the score stub answers; -1 means that no score exists yet.
        double best;
        // The texts drawn, the cards' x, the left and right arrows' colours.
        Lines texts;
        const char* xs;
        std::string arrows;
    } cases[] = {
        {"no score", false, 1, 40, -1, {"T-endless", "[superfont_small]D-endless"}, "80 120 160 200 240",
         kColour2 + " " + kColour2},
        {"relaxed with a score", false, 4, 40, 500, {"T-relaxed", "[superfont_small]D-relaxed"}, "80 120 160 200 240",
         kColour2 + " " + kColour1},
        {"intense with a score", false, 3, 40, 500,
         {"T-intense", "[superfont_small]D-intense", "[superfont_small]Best", "[thin_numbers_spr]500"},
         "80 120 160 200 240", kColour2 + " " + kColour2},
        // (7 * 41) div 2 = 143: every card half a pixel right of the centred place.
        {"six of odd width, the last", true, 5, 41, -1, {"T-impossible", "[superfont_small]D-impossible"},
         "58 99 140 181 222 263", kColour2 + " " + kColour1},
        {"six of even width", true, 0, 40, -1, {"T-marathon", "[superfont_small]D-marathon"}, "60 100 140 180 220 260",
         kColour1 + " " + kColour2},
    };
    Run(1, [&](ksl::Frame& c, int) {
        RecordTexts(c);
        Set(Get(Value(obj::game_obj), "localized"), "gamemode_my_high_score", "Best");
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            best->answer = k.best;
            width->answer = k.width;
            Show(c, "333333", k.impossible, k.card);
            // TextLog gives access to the log without emptying it, so the previous case's texts
            // would otherwise be compared again.
            TextLog().clear();
            Pass(c, false);
            Lines drawn;
            // Each text is logged as blend, align and draw. Only the draw notes are kept and cut
            // before the call, so "T-endless.draw(160, 42)" becomes "T-endless".
            for (const std::string& note : TextLog())
                if (note.find(".draw(") != std::string::npos) drawn.push_back(note.substr(0, note.find(".draw(")));
            EXPECT_EQ(drawn, k.texts);
            std::string xs, arrows;
            for (const std::string& call : SpriteCalls()) {
                std::vector<std::string> args;
                for (size_t from = 0, to; from <= call.size(); from = to + 1) {
                    to = call.find(' ', from);
                    // The last argument has no space after it. Ending it at the string's size puts
                    // the next start one past the end and stops the loop; with npos, adding one
                    // would wrap to 0 and start over.
                    if (to == std::string::npos) to = call.size();
                    args.push_back(call.substr(from, to - from));
                }
                // Arrows are tested first because they too use frame 0, which the next branch
                // skips to leave out the highlighted card's backdrop. Index 7 is the colour and
                // index 2 the x position.
                if (args[0] == std::to_string(spr::menu_arrow_spr)) arrows += (arrows.empty() ? "" : " ") + args[7];
                else if (args[1] != "0") xs += (xs.empty() ? "" : " ") + args[2];
            }
            EXPECT_EQ(xs, k.xs);
            EXPECT_EQ(arrows, k.arrows);
            Calls(*best);
        }
    });
}

TEST_F(GameModePage, ALockedCardShowsTheLockedTextAndNoTitle)
{
    Run(1, [&](ksl::Frame& c, int) {
        RecordTexts(c);
        best->answer = -1;
        width->answer = 40;
        Show(c, "313333", false, 1);
        Pass(c, false);
        // The title's blend, align and draw take entries 0 to 2 and the description's 3 to 5, so
        // these two are the draws.
        EXPECT_EQ(TextLog().at(2), ".draw(160, 42)") << "an empty title";
        EXPECT_EQ(TextLog().at(5), "[superfont_small]Locked.draw(160, 54)");
        const std::string padlock = std::to_string(spr::locked_card_spr);
        // Entry 0 is the marathon card and entry 1 the backdrop under the highlighted card, which
        // puts the padlock third. Its frame 2 is still that of the endless card.
        EXPECT_EQ(SpriteCalls().at(2), padlock + " 2 120 90 1 1 0 " + kColour2 + " 1")
            << "selected: the endless padlock at full opacity";
    });
}

}  // namespace
}  // namespace menutest
