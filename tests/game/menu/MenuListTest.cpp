// The menu lists: rows placed about the list's middle, the selected row's colour and markers by
// alignment, the colour editor's fixed colours, and the main menu's heading with its rule
// (recording stubs for the text elements, the font, the line height and the sprite calls).
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runner/Variable/Variable_Names.h"
#include "tests/game/menu/MenuGame.h"

using ksl::Value;
using Lines = std::vector<std::string>;

KSL_VAR(text)

namespace {
// What is done to the text elements, in order; a draw notes how many sprites were drawn before.
Lines g_log;
// Points into the fixture's recorder, set in SetUp and nulled in TearDown. An element's draw reads
// through it unchecked, so elements may be drawn only in between.
const std::vector<gametest::RecordedCall>* g_sprites = nullptr;

std::string Joined(ksl::Frame& c, const char* name)
{
    std::string out = Value(c.self()[v::text]).str() + "." + name + "(";
    for (int i = 0; i < c.argc(); ++i) out += (i > 0 ? ", " : "") + c.arg(i).str();
    return out + ")";
}
}  // namespace

KSL_CONSTRUCTOR(listtest_Element)
{
    c.self()[v::text] = c.arg(0);
    return {};
}
KSL_METHOD(listtest_Element, blend)
{
    g_log.push_back(Joined(c, "blend"));
    return Value(c.self());
}
KSL_METHOD(listtest_Element, align)
{
    g_log.push_back(Joined(c, "align"));
    return Value(c.self());
}
// Every label is 37 wide.
KSL_METHOD(listtest_Element, get_width) { return 37; }
KSL_METHOD(listtest_Element, draw)
{
    g_log.push_back(Joined(c, "draw") + " after " + std::to_string(g_sprites->size()));
    return {};
}
KSL_SCRIPT(listtest_lettering) { return listtest_Element(c, c.arg(0)); }

namespace menutest {
namespace {

// The light controller's palette: colour k is 0x111111 times k + 1.
const std::string kColour1 = "2236962", kColour2 = "3355443", kColour3 = "4473924", kColour4 = "5592405";
constexpr int kListFont = 77;

class MenuList : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        sprites = &ReplaceBuiltin("draw_sprite_ext");
        font = &ReplaceBuiltin("draw_set_font");
        // A fixed line height keeps the expected positions independent of a real font: rows lie 14
        // apart in draw_menu_list and 12 apart in draw_main_menu_list.
        ReplaceBuiltin("string_height").answer = 9;
        g_sprites = &sprites->calls;
    }
    void TearDown() override
    {
        g_sprites = nullptr;
        MenuGame::TearDown();
    }
    void Prepare(ksl::Frame& c)
    {
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName("lettering")) = c.method(ksl_Script_listtest_lettering);
        Value fonts = ksl::array_create(c, 2, 0);
        // Index 1 is the entry the list drawer must pick; index 0 stays 0, so a wrong pick shows
        // in the recorded font.
        fonts[1] = kListFont;
        Set(Value(obj::game_obj), "font", fonts);
    }
    // The list drawn by the menu object with that row selected: the text lines, then the sprite
    // calls ("sprite frame x y xscale yscale angle colour alpha").
    std::pair<Lines, Lines> Draw(ksl::Frame& c, const char* drawer, int rows, int selectedRow,
                                 const Value& halign = Value())
    {
        Value buttons = ksl::array_create(c, 0);
        for (int i = 0; i < rows; ++i) {
            Value row = ksl::array_create(c, 1);
            row[0] = "r" + std::to_string(i);
            buttons[i] = row;
        }
        // The second entry is the selected row. It is passed on unchecked, because some cases need
        // -1 or a row past the end.
        Value selected = ksl::array_create(c, 2, 0);
        selected[1] = selectedRow;
        Set(Value(obj::menu_obj), "selected", selected);
        g_log.clear();
        sprites->calls.clear();
        OnMenu(c, drawer, buttons, 160, 90, halign);
        Lines calls;
        for (const auto& call : sprites->calls) {
            std::string line;
            for (const auto& a : call.args) line += (line.empty() ? "" : " ") + a;
            calls.push_back(line);
        }
        return {std::exchange(g_log, {}), calls};
    }
    gametest::Recorder* sprites = nullptr;
    gametest::Recorder* font = nullptr;
};

TEST_F(MenuList, RowsAboutTheMiddleWithTheSelectedOneBetweenMarkers)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        const auto [texts, calls] = Draw(c, "draw_menu_list", 3, 1);
        // A single row would sit at 86, and three are spread 14 apart around it: 72, 86, 100. The
        // selected row's two markers are drawn before its label, so its draw comes after 2
        // sprites.
        EXPECT_EQ(texts, (Lines{"r0.blend(" + kColour2 + ", 1)", "r0.align(1, 0)", "r0.draw(160, 72) after 0",
                                "r1.blend(" + kColour3 + ", 1)", "r1.align(1, 0)", "r1.draw(160, 86) after 2",
                                "r2.blend(" + kColour2 + ", 1)", "r2.align(1, 0)", "r2.draw(160, 100) after 2"}));
        // Half of 37 is 18.
        EXPECT_EQ(calls, (Lines{"8 3 132 94 1 1 0 " + kColour4 + " 1", "8 3 188 94 1 1 0 " + kColour4 + " 1"}));
        ASSERT_FALSE(font->calls.empty());
        EXPECT_EQ(font->calls.back().args, std::vector<std::string>{std::to_string(kListFont)});
    });
}

TEST_F(MenuList, MarkersFollowTheAlignmentAndOnlyAValidRowIsSelected)
{
    // Alignment 2 ends the label at x and 0 starts it there, and both have a single marker on the
    // left, for 0 at 160 - 10 = 150. An undefined alignment counts as 1, centred. Rows -1 and 3
    // lie just outside a list of three.
    const struct {
        int rows, selected;
        Value halign;
        Lines markers;
        std::string firstDraw;
    } cases[] = {
        {1, 0, 2, {"8 3 113 94 1 1 0 " + kColour4 + " 1"}, "r0.draw(160, 86) after 1"},  // x - 37 - 10
        {1, 0, 0, {"8 3 150 94 1 1 0 " + kColour4 + " 1"}, "r0.draw(160, 86) after 1"},
        {1, 0, 5, {}, "r0.draw(160, 86) after 0"},  // labels still drawn, no marker
        {3, -1, Value(), {}, "r0.draw(160, 72) after 0"},
        {3, 3, Value(), {}, "r0.draw(160, 72) after 0"},
        {0, 0, Value(), {}, ""},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(std::to_string(k.rows) + " rows, row " + std::to_string(k.selected) + " align " + k.halign.str());
            const auto [texts, calls] = Draw(c, "draw_menu_list", k.rows, k.selected, k.halign);
            EXPECT_EQ(calls, k.markers);
            // Each row logs a blend, an align and a draw. The assertion guards the fixed indexes
            // below, and an empty list is skipped as it has no first row.
            ASSERT_EQ(texts.size(), size_t(3 * k.rows));
            if (k.rows == 0) continue;
            EXPECT_EQ(texts[1], "r0.align(" + (k.halign.isUndefined() ? std::string("1") : k.halign.str()) + ", 0)");
            EXPECT_EQ(texts[2], k.firstDraw);
            if (k.selected < 0 || k.selected >= k.rows) {
                // Steps from blend to blend; cutting the text before the bracket drops the label,
                // so the rows compare with one string.
                for (size_t i = 0; i < texts.size(); i += 3)
                    EXPECT_EQ(texts[i].substr(texts[i].find('(')), "(" + kColour2 + ", 1)") << "no row highlighted";
            }
        }
    });
}

TEST_F(MenuList, TheColourEditorsOwnColoursReplaceThePaletteInTheListOnly)
{
    // The colour editor's own events are left out: only its presence counts.
    Substitute(obj::color_editor_obj, "menulisttest_no_editor");
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::color_editor_obj);
        auto [texts, calls] = Draw(c, "draw_menu_list", 2, 0);
        EXPECT_EQ(texts[0], "r0.blend(14339275, 1)");
        EXPECT_EQ(texts[3], "r1.blend(5193277, 1)");
        EXPECT_EQ(calls, (Lines{"8 3 132 87 1 1 0 14339275 1", "8 3 188 87 1 1 0 14339275 1"}));
        // The editor is still present, so palette colours in this second draw show that it does
        // not affect the main menu's drawer.
        std::tie(texts, calls) = Draw(c, "draw_main_menu_list", 2, 0);
        EXPECT_EQ(texts[0], "r0.blend(" + kColour3 + ", 1)");
        EXPECT_EQ(texts[3], "r1.blend(" + kColour4 + ", 1)") << "the heading";
    });
}

TEST_F(MenuList, TheMainMenuShowsItsLastRowAsAHeadingOverARule)
{
    // The last row leaves the list: of three, two stay at 86 and 98 and the heading goes to 68.
    // The rule lies 16 below the heading (68 + 16 = 84, 80 + 16 = 96) and starts at 160 - 96 / 2 =
    // 112. It is drawn before the heading's own markers and label, so a lone selected heading has
    // the rule first and its label after 3 sprites. Being selected also gives that heading colour
    // 3 in place of colour 4.
    const struct {
        int rows, selected;
        Lines texts, calls;
    } cases[] = {
        {3, 0,
         {"r0.blend(" + kColour3 + ", 1)", "r0.align(1, 0)", "r0.draw(160, 86) after 2", "r1.blend(" + kColour2 + ", 1)",
          "r1.align(1, 0)", "r1.draw(160, 98) after 2", "r2.blend(" + kColour4 + ", 1)", "r2.align(1, 0)",
          "r2.draw(160, 68) after 3"},
         {"8 3 132 94 1 1 0 " + kColour4 + " 1", "8 3 188 94 1 1 0 " + kColour4 + " 1",
          "27 0 112 84 96 1 0 " + kColour1 + " 1"}},
        {1, 0,  // the heading alone, highlighted
         {"r0.blend(" + kColour3 + ", 1)", "r0.align(1, 0)", "r0.draw(160, 80) after 3"},
         {"27 0 112 96 96 1 0 " + kColour1 + " 1", "8 3 132 88 1 1 0 " + kColour4 + " 1",
          "8 3 188 88 1 1 0 " + kColour4 + " 1"}},
        {0, 0, {}, {}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.rows);
            const auto [texts, calls] = Draw(c, "draw_main_menu_list", k.rows, k.selected);
            EXPECT_EQ(texts, k.texts);
            EXPECT_EQ(calls, k.calls);
        }
    });
}

}  // namespace
}  // namespace menutest
