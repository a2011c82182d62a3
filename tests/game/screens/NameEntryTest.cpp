// The name-entry page run on the menu object: moves without wrap-around clamped by the drawing
// pass, typing, caps and deleting, the submission's refusals and acceptances in both modes, and
// the drawing of the field, the keys, the selection and the message (recorded text elements and
// drawing built-ins).
#include <string>
#include <vector>

#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

namespace screenstest {
namespace {

// Drives the name-entry page through input and drawing passes and checks the keyboard object, the
// calls it makes and the text and shapes it draws. SetUp swaps sounds, profile functions and
// drawing built-ins for recorders; Keyboard then builds a known state, and ClearRecords drops
// whatever that set-up recorded, so it has to follow Keyboard and come before the passes being
// checked. Page 4 submits a new profile through add_player_entry, page 7 a changed name through
// rename_player_entry.
constexpr int kNewPage = 4, kEditPage = 7;
// The light controller's palette: colour k is 0x111111 times k + 1.
const std::string kColour[] = {"1118481", "2236962", "3355443", "4473924", "5592405"};

class NameEntryTest : public ScreensGame {
protected:
    void SetUp() override
    {
        ScreensGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        diamond = &Rebind("draw_menu_diamond");
        prompt = &Rebind("draw_menu_btn_prompt");
        add = &Rebind("add_player_entry");
        rename = &Rebind("rename_player_entry");
        refresh = &Rebind("refresh_profile_menus");
        select = &Rebind("select_player");
        font = &ReplaceBuiltin("draw_set_font");
        // Fixed measures make the field's expected coordinates independent of the real font: a
        // string counts as 14 wide and 9 high whatever it holds.
        ReplaceBuiltin("string_width").answer = 14;
        ReplaceBuiltin("string_height").answer = 9;
        colour = &ReplaceBuiltin("draw_set_colour");
        rectangle = &ReplaceBuiltin("draw_rectangle");
    }
    // A new keyboard holding the name in the layout, page 4 or 7 shown with the selection.
    void Keyboard(ksl::Frame& c, int page, const char* name, bool caps, int column, int row)
    {
        BindText(c);
        // Element 1 of the font array is the one the page sets; 77 is a marker the drawing test
        // looks for.
        Value fonts = ksl::array_create(c, 2, 0);
        fonts[1] = 77;
        Set(Value(obj::game_obj), "font", fonts);
        // The old keyboard goes first so that its caps, text and message count do not carry over
        // to the next case.
        ksl::instance_destroy(c, obj::onscreen_keyboard_obj);
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::onscreen_keyboard_obj);
        Set(Value(obj::onscreen_keyboard_obj), "str", name);
        Set(Value(obj::onscreen_keyboard_obj), "caps", caps);
        Show(c, page, column, row);
    }
    // Meant for use while the keyboard exists; an accepted name destroys it.
    Value Board(const char* name) const { return Get(Value(obj::onscreen_keyboard_obj), name); }
    void ClearRecords()
    {
        // A recorder added to the fixture belongs in this list too, or its calls add up from case
        // to case.
        for (gametest::Recorder* r : {sounds, diamond, prompt, add, rename, refresh, select, font, colour, rectangle})
            r->calls.clear();
        g_text.clear();
    }
    gametest::Recorder *sounds = nullptr, *diamond = nullptr, *prompt = nullptr, *add = nullptr, *rename = nullptr,
                       *refresh = nullptr, *select = nullptr, *font = nullptr, *colour = nullptr, *rectangle = nullptr;
};

TEST_F(NameEntryTest, MovesTypingCapsAndDeleting)
{
    // A move that the clamp undoes still plays its sound. From delete at [12,0], down lands on row
    // 1, whose last key is column 11, and the next down stays in column 11 although row 2 has a
    // key at 12. A verb given twice in one pass acts once: left, up, left from [3,1] ends at [2,0]
    // with two sounds. Cancel deletes the last character and leaves an empty name as it is.
    const struct {
        const char* what;
        const char* name;
        bool caps;
        int column, row;
        std::vector<std::vector<int>> passes;  // each an input pass, then a drawing pass
        const char* selected;
        const char* result;
        const char* sounds;
    } cases[] = {
        {"left on column 0", "", false, 0, 0, {{kLeft}}, "[ 0,0 ]", "", "move"},
        {"up on row 0", "", false, 4, 0, {{kUp}}, "[ 4,0 ]", "", "move"},
        {"down on row 3", "", false, 4, 3, {{kDown}}, "[ 4,3 ]", "", "move"},
        {"right on a row's last key", "", false, 11, 1, {{kRight}}, "[ 11,1 ]", "", "move"},
        {"all moves of a pass act", "", false, 3, 1, {{kLeft, kUp, kLeft}}, "[ 2,0 ]", "", "move|move"},
        {"down from delete, twice", "", false, 12, 0, {{kDown}, {kDown}}, "[ 11,2 ]", "", "move|move"},
        {"caps keeps the slot", "", false, 12, 2, {{kConfirm}}, "[ 12,2 ]", "", "select"},
        {"typing", "b", false, 4, 3, {{kConfirm}}, "[ 4,3 ]", "by", "select"},
        {"typing in caps", "", true, 1, 1, {{kConfirm}}, "[ 1,1 ]", "B", "select"},
        {"the space key", "a", false, 6, 3, {{kConfirm}}, "[ 6,3 ]", "a ", "select"},
        {"a move then confirm types at the clamped key", "", false, 12, 0, {{kDown, kConfirm}}, "[ 11,1 ]", "'",
         "move|select"},
        {"cancel", "abc", false, 0, 0, {{kCancel}}, "[ 0,0 ]", "ab", "back"},
        {"esc", "abc", false, 0, 0, {{kEsc}}, "[ 0,0 ]", "ab", "back"},
        {"cancel on an empty name", "", false, 0, 0, {{kCancel}}, "[ 0,0 ]", "", "back"},
        {"the delete key", "ab", false, 12, 0, {{kConfirm}}, "[ 12,0 ]", "a", "back"},
        {"the delete key on an empty name", "", false, 12, 0, {{kConfirm}}, "[ 12,0 ]", "", "back"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            Keyboard(c, kNewPage, k.name, k.caps, k.column, k.row);
            ClearRecords();
            for (const std::vector<int>& verbs : k.passes) {
                // Input and drawing run in turn, so a second move starts from the selection the
                // drawing pass has clamped.
                Input(c, verbs);
                Pass(c, false);
            }
            EXPECT_EQ(Menu("selected").str(), k.selected) << k.what;
            EXPECT_EQ(Board("str").str(), k.result) << k.what;
            EXPECT_EQ(Calls(*sounds), k.sounds) << k.what;
            // Cancel and esc delete rather than leave the page, even when nothing is left to
            // delete.
            EXPECT_EQ(Menu("page").real(), kNewPage) << k.what;
        }
        EXPECT_EQ(Board("caps").str(), "0");
        Keyboard(c, kNewPage, "", false, 12, 2);
        Input(c, {kConfirm});
        EXPECT_EQ(Board("caps").str(), "1");
        Input(c, {kConfirm});
        EXPECT_EQ(Board("caps").str(), "0");
        Show(c, 0, 0, 0);
    });
}

TEST_F(NameEntryTest, SubmittingRefusesEmptyAndSimilarNamesAndAcceptsTheRest)
{
    // Names are compared without regard to case, and in edit mode the picked profile is left out
    // of the comparison: Ann may become aNN, but not BO while Bo exists. Three spaces are accepted
    // as they stand, since nothing is trimmed. An unchanged name is still passed on as a rename
    // from Ann to Ann.
    const struct {
        const char* what;
        int page;
        std::vector<std::string> profiles;  // none: no profile map
        const char* picked;
        const char* name;
        const char* message;  // null: accepted
        const char* added;
        const char* renamed;
    } cases[] = {
        {"empty", kNewPage, {"Ann"}, nullptr, "", "Enter a name", "", ""},
        {"empty, no map", kNewPage, {}, nullptr, "", "Enter a name", "", ""},
        {"another case of a profile", kNewPage, {"Ann", "Bo"}, nullptr, "aNN", "Too similar", "", ""},
        {"spaces", kNewPage, {"Ann"}, nullptr, "   ", nullptr, "   ", ""},
        {"a new name", kNewPage, {"Ann"}, nullptr, "Cy", nullptr, "Cy", ""},
        {"no map", kNewPage, {}, nullptr, "Ann", nullptr, "Ann", ""},
        {"edit, unchanged", kEditPage, {"Ann", "Bo"}, "Ann", "Ann", nullptr, "", "Ann Ann"},
        {"edit, another case", kEditPage, {"Ann", "Bo"}, "Ann", "aNN", nullptr, "", "Ann aNN"},
        {"edit, another profile's name", kEditPage, {"Ann", "Bo"}, "Ann", "BO", "Too similar", "", ""},
        {"edit, empty", kEditPage, {"Ann"}, "Ann", "", "Enter a name", "", ""},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            Value map;
            if (!k.profiles.empty()) {
                const Value list = ksl::ds_list_create(c);
                for (const std::string& name : k.profiles) ksl::ds_list_add(c, list, name);
                map = ksl::ds_map_create(c);
                ksl::ds_map_add_list(c, map, "player_list", list);
            }
            // Without profiles this stays undefined, and a name must then be accepted with no list
            // to compare it with.
            Set(Value(obj::game_obj), "profile_map", map);
            Set(Value(obj::menu_obj), "picked_player", k.picked ? Value(k.picked) : Value());
            // [8,3] is the ok key, so the confirm submits.
            Keyboard(c, k.page, k.name, false, 8, 3);
            ClearRecords();
            // No drawing pass follows, which is why the message count can be checked at its full
            // 120.
            Input(c, {kConfirm});
            EXPECT_EQ(Calls(*sounds), "select") << k.what;
            EXPECT_EQ(Calls(*add), k.added) << k.what;
            EXPECT_EQ(Calls(*rename), k.renamed) << k.what;
            const bool accepted = !k.message;
            EXPECT_EQ(refresh->calls.size(), accepted ? 1u : 0u) << k.what;
            EXPECT_EQ(Calls(*select), accepted ? k.name : "") << k.what;
            EXPECT_EQ(bool(ksl::instance_exists(c, obj::onscreen_keyboard_obj)), !accepted) << k.what;
            // The keyboard is gone after an acceptance, so the reads below make sense for refusals
            // only.
            if (accepted) continue;
            EXPECT_EQ(Board("error_message").str(), k.message) << k.what;
            EXPECT_EQ(Board("error_t").real(), 120) << k.what;
            EXPECT_EQ(Board("str").str(), k.name) << k.what;
        }
        Show(c, 0, 0, 0);
    });
}

TEST_F(NameEntryTest, DrawingTheFieldTheKeysTheSelectionAndTheMessage)
{
    Run(1, [&](ksl::Frame& c, int) {
        // "bo" measures 14: the field 7 + 4 either side of the centre, a line of 9 above y 60.
        Keyboard(c, kNewPage, "bo", false, 6, 2);
        ClearRecords();
        Verbs(c, {});
        Pass(c, false);
        EXPECT_EQ(Calls(*diamond), "1");
        EXPECT_EQ(Calls(*font), "77");
        EXPECT_EQ(Calls(*prompt), "1 1") << "the ok prompt only";
        EXPECT_EQ(TextCalls("bo"), "align(1) blend(" + kColour[3] + ", 1) draw(160, 49)");
        // The calls are joined by '|': first the outline of the field, then the filled box of the
        // selected key.
        const std::string rectangles = Calls(*rectangle);
        // The text is centred on 160, so 160 - 11 and 160 + 11 give the sides; 49 - 2 and 49 + 9 +
        // 2 give top and bottom.
        EXPECT_EQ(rectangles.substr(0, rectangles.find('|')), "149 47 171 60 1");
        // Keys from (88, 89) 12 apart; "q" at [6, 2] is lit: its box 3 left and 1 right of its
        // text (6 wide), 6 above and below its middle.
        EXPECT_EQ(TextCalls("1"), "align(0, 1) blend(" + kColour[2] + ", 1) draw(88, 89)");
        EXPECT_EQ(TextCalls("a"), "align(0, 1) blend(" + kColour[2] + ", 1) draw(88, 101)");
        // Column 7 of row 3: 88 + 7 * 12 = 172 and 89 + 3 * 12 = 125.
        EXPECT_EQ(TextCalls("/"), "align(0, 1) blend(" + kColour[2] + ", 1) draw(172, 125)");
        EXPECT_EQ(TextCalls("q"), "align(0, 1) blend(" + kColour[0] + ", 1) get_bbox(160, 113) draw(160, 113)");
        EXPECT_EQ(rectangles.substr(rectangles.find('|') + 1), "157 107 167 119 0");
        EXPECT_EQ(Calls(*colour), kColour[3] + "|" + kColour[2]);
        EXPECT_NE(TextCalls("[caps_off_icon_spr]"), "");
        EXPECT_EQ(TextCalls("[caps_on_icon_spr]"), "");
        EXPECT_EQ(TextCalls(""), "align(1, 0) blend(" + kColour[3] + ", 1) draw(160.25, 62)")
            << "a new keyboard's empty message once, at its count's end";
        EXPECT_EQ(Board("error_t").real(), -1);

        // Confirm held lights the box in colour 3; caps shows the other icon.
        Set(Value(obj::onscreen_keyboard_obj), "caps", true);
        ClearRecords();
        Verbs(c, {}, {kConfirm});
        Pass(c, false);
        EXPECT_EQ(Calls(*colour), kColour[3] + "|" + kColour[3]);
        EXPECT_NE(TextCalls("[caps_on_icon_spr]"), "");
        // The pass before left the count at -1, so no message is drawn.
        EXPECT_EQ(TextCalls(""), "") << "the message is hidden below 0";

        // A refusal's message: still while the count is 80 or more, shaken below.
        Set(Value(obj::onscreen_keyboard_obj), "error_message", "No");
        // The count is set afresh for each pass because a pass lowers it by one. 120 is the count
        // a refusal starts with, and 80 tests the edge of the still part.
        for (const auto& [count, x] : {std::pair{120, "160"}, {80, "160"}, {60, "160.23"}, {0, "160.25"}}) {
            Set(Value(obj::onscreen_keyboard_obj), "error_t", count);
            g_text.clear();
            Pass(c, false);
            EXPECT_EQ(TextCalls("No"), "align(1, 0) blend(" + kColour[3] + ", 1) draw(" + x + ", 62)") << count;
            EXPECT_EQ(Board("error_t").real(), count - 1);
        }

        // A 21st character: one frame in colour 4, then cut.
        Set(Value(obj::onscreen_keyboard_obj), "str", "abcdefghijklmnopqrstu");
        ClearRecords();
        Pass(c, false);
        EXPECT_EQ(Calls(*colour).substr(0, kColour[4].size()), kColour[4]);
        EXPECT_EQ(Board("str").str(), "abcdefghijklmnopqrst");
        EXPECT_EQ(TextCalls("abcdefghijklmnopqrst"), "align(1) blend(" + kColour[4] + ", 1) draw(160, 49)");
        // The records are not cleared here: the second pass adds a draw in colour 3, as the cut
        // name is no longer too long.
        Pass(c, false);
        EXPECT_EQ(TextCalls("abcdefghijklmnopqrst"), "align(1) blend(" + kColour[4] + ", 1) draw(160, 49) align(1) blend(" +
                                                         kColour[3] + ", 1) draw(160, 49)");

        // A name that looks like markup is drawn escaped.
        Set(Value(obj::onscreen_keyboard_obj), "str", "[x]");
        g_text.clear();
        Pass(c, false);
        // Only the opening bracket is doubled; a single one would start a tag like the caps
        // icon's.
        EXPECT_EQ(TextCalls("[[x]"), "align(1) blend(" + kColour[3] + ", 1) draw(160, 49)");
        Show(c, 0, 0, 0);
    });
}

}  // namespace
}  // namespace screenstest
