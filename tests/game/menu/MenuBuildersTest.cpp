// The page builders: the page record, the buttons of every kind with their defaults, the cached
// setting, the descriptions of the _ext forms, and the bindings list of a remap button.
#include <functional>
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"

using ksl::Value;

// Builds pages on the placed menu object through the game's global functions and compares the
// printed arrays with literal text, so a change in an entry's order, count or default shows as a
// string mismatch. What the builders read (texts, settings, bindings) is put on the controller or
// the input object first, because they read it while they run. The table cases each begin with
// create_menu_page, which empties page 3, so nothing one case added reaches the next.
KSL_STRUCT(menutest_texts)

namespace menutest {
namespace {

constexpr int kButtons = 2, kDescriptions = 3;
constexpr int kPage = 3, kSlot = 2;

Value Texts(ksl::Frame& c, const char* off, const char* on)
{
    const Value texts = menutest_texts(c);
    ksl::variable_struct_set(c, texts, "settings_off", off);
    ksl::variable_struct_set(c, texts, "settings_on", on);
    return texts;
}

// Grows the array by writing just past its end: count 2 and first 7 give 7,8, and count 0 gives an
// empty array, used for a verb with nothing bound.
Value Numbers(ksl::Frame& c, int count, int first)
{
    Value out = ksl::array_create(c, 0);
    for (int i = 0; i < count; ++i) out[i] = first + i;
    return out;
}

using MenuBuildersTest = MenuGame;

TEST_F(MenuBuildersTest, PageRecordsAreMadeAfreshAndLengthenThePages)
{
    Run(1, [&](ksl::Frame& c, int) {
        Call(c, "create_menu_page", kPage, 77);
        EXPECT_EQ(Page(kPage).str(), "[ 77,-4,[  ],[  ] ]");

        // Two buttons and one description go in, so the rebuild below has both lists to empty. Its
        // last argument, 9, takes the place of the -4 that stands when that argument is left out.
        Call(c, "add_button_page_turn_ext", kPage, "a", "first", 5);
        Call(c, "add_button_script", kPage, "b", 6);
        Call(c, "create_menu_page", kPage, 77, 9);
        EXPECT_EQ(Page(kPage).str(), "[ 77,9,[  ],[  ] ]") << "a rebuilt page keeps nothing";

        // With no pages at all, making page 26 has to lengthen the array to 26 + 1 = 27 entries,
        // and the 26 skipped ones read 0 instead of holding a record.
        Set(Value(obj::menu_obj), "pages", ksl::array_create(c, 0));
        Call(c, "create_menu_page", 26, 77);
        const Value pages = Menu("pages");
        ASSERT_EQ(ksl::array_length(c, pages).i32(), 27);
        for (int i = 0; i < 26; ++i) EXPECT_EQ(pages[i].str(), "0") << i;
    });
}

TEST_F(MenuBuildersTest, ButtonsOfEveryKind)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value game(obj::game_obj);
        Set(game, "localized", Texts(c, "Off", "On"));
        Value settings = Get(game, "user_settings");
        settings[kSlot] = 1;
        Set(game, "user_settings", settings);
        // An entry starts with its label and kind. For a toggle, select or slider the slot and its
        // present value follow, so "t",2,2,1 is kind 2, slot 2, value 1. An undefined description
        // still takes a place in the list, as an empty string, while the plain forms add none.
        const struct {
            const char* what;
            std::function<void()> build;
            const char* buttons;
            const char* descriptions;
        } cases[] = {
            {"page turn", [&] { Call(c, "add_button_page_turn", kPage, "a", 5); }, "[ [ \"a\",0,5 ] ]", "[  ]"},
            {"page turn, description missing", [&] { Call(c, "add_button_page_turn_ext", kPage, "a", Value(), 5); },
             "[ [ \"a\",0,5 ] ]", "[ \"\" ]"},
            {"script, no arguments", [&] { Call(c, "add_button_script", kPage, "s", 9); }, "[ [ \"s\",1,9 ] ]", "[  ]"},
            {"script, eight arguments", [&] { Call(c, "add_button_script", kPage, "s", 9, 1, 2, 3, 4, 5, 6, 7, 8); },
             "[ [ \"s\",1,9,1,2,3,4,5,6,7,8 ] ]", "[  ]"},
            {"script, nine arguments",
             [&] { Call(c, "add_button_script", kPage, "s", 9, 1, 2, 3, 4, 5, 6, 7, 8, 10); },
             "[ [ \"s\",1,9,1,2,3,4,5,6,7,8,10 ] ]", "[  ]"},
            {"script _ext", [&] { Call(c, "add_button_script_ext", kPage, "s", "d", 9, 1, 2); },
             "[ [ \"s\",1,9,1,2 ] ]", "[ \"d\" ]"},
            {"toggle, default texts", [&] { Call(c, "add_button_toggle", kPage, "t", kSlot); },
             "[ [ \"t\",2,2,1,[ \"Off\",\"On\" ] ] ]", "[  ]"},
            {"toggle _ext, own texts", [&] { Call(c, "add_button_toggle_ext", kPage, "t", "d", kSlot, "no", "yes"); },
             "[ [ \"t\",2,2,1,[ \"no\",\"yes\" ] ] ]", "[ \"d\" ]"},
            {"select", [&] { Call(c, "add_button_select", kPage, "s", kSlot, Numbers(c, 2, 7)); },
             "[ [ \"s\",3,2,1,[ 7,8 ] ] ]", "[  ]"},
            {"slider, default range", [&] { Call(c, "add_button_slider", kPage, "v", kSlot); },
             "[ [ \"v\",4,2,1,0,1 ] ]", "[  ]"},
            {"slider _ext", [&] { Call(c, "add_button_slider_ext", kPage, "v", Value(), kSlot, 5, 9); },
             "[ [ \"v\",4,2,1,5,9 ] ]", "[ \"\" ]"},
            {"plain builders only",
             [&] {
                 Call(c, "add_button_page_turn", kPage, "a", 5);
                 Call(c, "add_button_slider", kPage, "v", kSlot);
             },
             "[ [ \"a\",0,5 ],[ \"v\",4,2,1,0,1 ] ]", "[  ]"},
        };
        for (const auto& k : cases) {
            Call(c, "create_menu_page", kPage, 77);
            k.build();
            EXPECT_EQ(List(kPage, kButtons).str(), k.buttons) << k.what;
            EXPECT_EQ(List(kPage, kDescriptions).str(), k.descriptions) << k.what;
        }
        // The page still holds the last case, so this is the kind of its page turn. Printed text
        // shows kinds and slots alike, hence the separate look at the type.
        const Value kind = Value(List(kPage, kButtons)[0])[1];
        EXPECT_EQ(kind.kind(), uint32_t(KIND_INT64)) << "kinds are 64-bit integers";

        // Built from the texts and the setting of the moment: later changes do not reach it.
        Call(c, "create_menu_page", kPage, 77);
        Call(c, "add_button_toggle", kPage, "t", kSlot);
        Set(game, "localized", Texts(c, "Aus", "An"));
        settings[kSlot] = 0;
        Set(game, "user_settings", settings);
        EXPECT_EQ(List(kPage, kButtons).str(), "[ [ \"t\",2,2,1,[ \"Off\",\"On\" ] ] ]");
    });
}

TEST_F(MenuBuildersTest, RemapButtonsListTheBindingsWithAddAndRemoveEntries)
{
    constexpr int kVerb = 4;
    Run(1, [&](ksl::Frame& c, int) {
        const Value input(obj::input_obj);
        // The add entry appears while fewer than three are bound and the remove entry once two
        // are, so two bindings is the one count that shows both.
        const struct {
            int bound;
            const char* bindings;
        } cases[] = {
            {0, "[ \"[plus_spr]\" ]"},
            {1, "[ 100,\"[plus_spr]\" ]"},
            {2, "[ 100,101,\"[plus_spr]\",\"[trash_spr]\" ]"},
            {3, "[ 100,101,102,\"[trash_spr]\" ]"},
            {4, "[ 100,101,102,103,\"[trash_spr]\" ]"},
        };
        for (const bool gamepad : {false, true}) {
            const char* table = gamepad ? "gp_button" : "key";
            const char* other = gamepad ? "key" : "gp_button";
            for (const auto& k : cases) {
                Value bound = Get(input, table), unused = Get(input, other);
                bound[kVerb] = Numbers(c, k.bound, 100);
                // The other device's table gets 500 for the same verb, so a builder reading the
                // wrong table would show a 500 in the list.
                unused[kVerb] = Numbers(c, 1, 500);
                Set(input, table, bound);
                Set(input, other, unused);
                Call(c, "create_menu_page", kPage, 77);
                Call(c, "add_remap_button", kPage, "L", "D", kVerb, gamepad);
                // The bindings text brings its own brackets; before it stand the label, kind 5 and
                // verb 4. The gamepad flag has no field in the entry.
                EXPECT_EQ(List(kPage, kButtons).str(), std::string("[ [ \"L\",5,4,") + k.bindings + " ] ]")
                    << table << " " << k.bound;
                EXPECT_EQ(List(kPage, kDescriptions).str(), "[ \"D\" ]");
            }
            // The list is a copy: editing it leaves the binding as it was.
            Value button = List(kPage, kButtons)[0];
            Value bindings = button[3];
            bindings[0] = 999;
            // The last case bound four inputs, so the table must still hold 100 to 103; with a
            // shared array the first would read 999.
            EXPECT_EQ(Value(Get(input, table))[kVerb].str(), "[ 100,101,102,103 ]") << table;
        }
    });
}

}  // namespace
}  // namespace menutest
