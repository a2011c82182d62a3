// The tutorial's elements inside a box: where they stand as the box moves, what the derived kinds
// hand their base, a control prompt following the input device only when updated, and what the
// three kinds draw (recording stubs for the text library and the control names).
#include <string>
#include <vector>

#include "tests/game/tutorial/TutorialGame.h"

using ksl::Value;
using Lines = std::vector<std::string>;

namespace gametest {
namespace {

// The light controller's palette: colour i is 0x111111 times i + 1.
const std::string kColour3 = std::to_string(0x111111 * 4);

// An element's place is the sum of its own offset and its parent's position. At() reads the sum
// and Relative() the offset, so a test can tell which of the two a call changed.
class TutorialElementTest : public TutorialGame {
protected:
    // The place on screen as "x y", parent included.
    std::string At(const Value& element) const
    {
        return Get(element, "__x").str() + " " + Get(element, "__y").str();
    }
    // The offset within the box as "x y", untouched when the box moves.
    std::string Relative(const Value& element) const
    {
        return Get(element, "__relative_x").str() + " " + Get(element, "__relative_y").str();
    }
};

// Follows one element through both kinds of movement, that of its box and its own.
TEST_F(TutorialElementTest, AnElementRidesWithItsBoxAndKeepsItsOwnOffset)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        const Value box = Make(c, "TutorialBox");
        Method(c, box, "SetPosition", 61, 53);
        const Value element = Make(c, "TutorialElement", 36, 40);
        EXPECT_EQ(At(element), "36 40") << "no parent yet";
        // AddElement answers the element, not the box, and gives it the box's position at once: 61
        // + 36 = 97 and 53 + 40 = 93.
        EXPECT_EQ(Method(c, box, "AddElement", element), element);
        EXPECT_EQ(At(element), "97 93");
        // Moving the box passes its new position on to the element, 93 - 12 = 81, while the offset
        // stays at 36 40.
        Method(c, box, "TransformPosition", 0, -12);
        EXPECT_EQ(At(element), "97 81");
        EXPECT_EQ(Relative(element), "36 40");
        // Moving the element itself changes its offset to 36 + 5 = 41. Setting the parent to 0 0
        // afterwards shows that: had the 5 gone into the parent part, the result would be 36 40.
        Method(c, element, "TransformPosition", 5, 0);
        Method(c, element, "SetParentPosition", 0, 0);
        EXPECT_EQ(At(element), "41 40") << "the parent part replaced, the own offset kept";
    });
}

// Each derived kind takes its own argument first and hands the rest to the base; an absent or
// undefined parent coordinate counts as 0.
TEST_F(TutorialElementTest, DerivedKindsHandTheirBaseThePositionAfterTheirOwnArgument)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        // One row per kind: the field that holds its own argument, the value expected there and
        // the resulting place. The text gets its font tag in front and lands on 3 + 10 = 13, 4 +
        // 20 = 24; the prompt's undefined parent x leaves 3, and 4 + 20 = 24. The "52" is the
        // sprite's index, so this row depends on the numbering of the sprites.
        struct Row {
            Value element;
            const char* own;
            const char* ownValue;
            const char* at;
        } rows[] = {
            {Make(c, "TutorialTextElement", "Go", 3, 4, 10, 20), "__text", "[superfont_small]Go", "13 24"},
            {Make(c, "TutorialImageElement", spr::tutorial_move_spr, 3, 4), "__sprite", "52", "3 4"},
            {Make(c, "TutorialControlPromptElement", 6, 3, 4, Value(), 20), "__verb", "6", "3 24"},
        };
        for (const Row& r : rows) {
            EXPECT_EQ(Get(r.element, r.own).str(), r.ownValue) << r.own;
            EXPECT_EQ(Relative(r.element), "3 4") << r.own;
            EXPECT_EQ(At(r.element), r.at) << r.own;
            // The defaults come from the base: colour 2 and opacity 0, so a new element stays
            // invisible until something raises its opacity.
            EXPECT_EQ(Get(r.element, "__color_num").str(), "2") << r.own;
            EXPECT_EQ(Get(r.element, "__alpha").str(), "0") << r.own;
        }
    });
}

TEST_F(TutorialElementTest, APromptFollowsTheDeviceOnlyWhenUpdated)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        // The mode has to be set before the prompt is made, as its constructor already builds the
        // string from it.
        SetMode(0);
        const Value prompt = Make(c, "TutorialControlPromptElement", 4, 36, 40);
        EXPECT_EQ(Get(prompt, "__str").str(), "[superfont_small]key4") << "before any Update";
        SetMode(2);
        // Draw uses the string stored in the prompt. After a change of device the old key name
        // therefore stays until Update builds the string again.
        Method(c, prompt, "Draw");
        EXPECT_EQ(g_tutorialText.at(0), "lettering([superfont_small]key4)") << "drawn, not updated";
        Method(c, prompt, "Update");
        EXPECT_EQ(Get(prompt, "__str").str(), "[icon4]") << "the gamepad's icon, no font tag";
        SetMode(0);
        Method(c, prompt, "Update");
        EXPECT_EQ(Get(prompt, "__str").str(), "[superfont_small]key4");
    });
}

TEST_F(TutorialElementTest, TextsAndPromptsDrawCentredInTheirColourAndOpacity)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        // The place drawn is the sum 30 + 61 = 91, 40 + 53 = 93. The list also pins the order of
        // the calls on the text element.
        const Value text = Make(c, "TutorialTextElement", "Go", 30, 40, 61, 53);
        EXPECT_EQ(Method(c, text, "SetColorNum", 3), text);
        Set(text, "__alpha", 0.5);
        Method(c, text, "Draw");
        EXPECT_EQ(g_tutorialText,
                  (Lines{"lettering([superfont_small]Go)", "blend(" + kColour3 + " 0.50)", "align(1)", "draw(91 93)"}));
        // Emptied so that the second list holds the prompt's calls only.
        g_tutorialText.clear();
        const Value prompt = Make(c, "TutorialControlPromptElement", 5, 36, 40);
        Method(c, prompt, "Draw");
        EXPECT_EQ(g_tutorialText, (Lines{"lettering([superfont_small]key5)", "blend(" + std::to_string(0x111111 * 3) + " 0)",
                                         "align(1)", "draw(36 40)"}))
            << "colour 2 by default";
        // Neither kind goes through the sprite built-in; both leave all their drawing to the text
        // library.
        EXPECT_TRUE(Take(*sprites).empty());
    });
}

TEST_F(TutorialElementTest, AnImageDrawsItsSpriteMirroredOrNotInThePaletteOfTheDraw)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        // Expected at 37 + 186 = 223, 28 + 53 = 81. In the recorded call the -1 after the position
        // is the x scale, and the last two values are colour and opacity.
        const Value image = Make(c, "TutorialImageElement", spr::tutorial_spin_spr, 37, 28, 186, 53);
        // The setters answer the element, so the next one can be chained to the result.
        const Value tinted = Method(c, image, "SetColorNum", 3);
        EXPECT_EQ(Method(c, tinted, "SetXScale", -1), image);
        Set(image, "__alpha", 1);
        Method(c, image, "Draw");
        // The element keeps only the colour's number and looks it up at each draw, so the second
        // call shows 0x0000FF, or 255. The changed array is written back with Set, so the test
        // does not rest on Get sharing the game's own array.
        Value palette = Get(Value(obj::game_obj), "color");
        palette[3] = 0x0000FF;
        Set(Value(obj::game_obj), "color", palette);
        Method(c, image, "Draw");
        EXPECT_EQ(Take(*sprites), (Lines{"59 0 223 81 -1 1 0 " + kColour3 + " 1", "59 0 223 81 -1 1 0 255 1"}));
        EXPECT_TRUE(g_tutorialText.empty());
    });
}

TEST_F(TutorialElementTest, ABareElementDrawsAndUpdatesNothing)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        const Value element = Make(c, "TutorialElement", 1, 2, 3, 4);
        // Fully opaque, so that an empty record cannot be put down to the opacity.
        Set(element, "__alpha", 1);
        Method(c, element, "Update");
        Method(c, element, "Draw");
        EXPECT_TRUE(Take(*sprites).empty());
        EXPECT_TRUE(g_tutorialText.empty());
        // Update leaves the place as built: 1 + 3 = 4 and 2 + 4 = 6.
        EXPECT_EQ(At(element), "4 6");
    });
}

}  // namespace
}  // namespace gametest
