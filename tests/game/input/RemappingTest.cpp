// The remapping pages as built from the factory bindings; the clashes found among edited
// bindings within the verb groups; apply, which writes one side whole or nothing while a clash
// is marked; the reset of the pad side; and the page script: slots replaced, added and removed
// with keys captured through the runner, the cursors, and its drawing.
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/game/RawInput.h"
#include "tests/game/input/InputGame.h"
#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

namespace inputtest {
namespace {

// These number entries of the menu's pages array, and the same numbers are written to the menu's
// page variable to put a page on show. Page 18, seen as a literal in the tests, is where the back
// button leads.
constexpr int kKeyboard = 20, kGamepad = 21;

// Holds the input and menu objects and the helpers that read the menu's state. Tests work on the
// data the menu itself built: they edit its binding lists in place, call its scripts as the menu,
// and compare the printed result.
class RemappingTest : public InputGame {
protected:
    // The base fixture is set up first, since placing objects and rebinding scripts work on the
    // game it prepares. The recorder takes the place of create_notification, so a test can count
    // the messages that apply and reset give.
    void SetUp() override
    {
        InputGame::SetUp();
        Place(obj::input_obj);
        Place(obj::menu_obj);
        notifications = &Rebind("create_notification");
    }
    Value Menu(const char* name) const { return Get(Value(obj::menu_obj), name); }
    // A page record holds its layout script at 0, the page that back leads to at 1, its buttons at
    // 2 and their descriptions at 3.
    Value Buttons(int page) const { return Value(Value(Menu("pages"))[page])[2]; }
    // A remap button's binding list replaced, as the page's edits leave it.
    void Edit(ksl::Frame& c, int page, int button, const char* json)
    {
        // Field 3 of a remap button is its binding list, after label, kind and verb. The write
        // must land in the menu's own array, because the conflict check, apply and the layout all
        // read the list from there.
        ksl::array_set(c, Value(Buttons(page))[button], 3, ksl::json_parse(c, json));
    }
    // Runs a script with the menu as self, since the remapping scripts use its variables. If With
    // visits no instance, the script does not run and a default Value comes back.
    template <class... A>
    Value OnMenu(ksl::Frame& c, const char* name, const A&... args)
    {
        Value out;
        for (auto _ : ksl::With(c, obj::menu_obj)) out = Call(c, name, args...);
        return out;
    }
    // The conflict list's entries as "button,slot", by "|".
    std::string Conflicts(ksl::Frame& c) const
    {
        // Entries keep the order in which the check added them, so the expected strings fix the
        // order as well as the content: "3,1|4,1" is slot 1 of button 3, then slot 1 of button 4.
        const Value list = Menu("remap_conflicts");
        std::string out;
        for (int e = 0; e < ksl::ds_list_size(c, list).i32(); ++e) {
            const Value entry = ksl::ds_list_find_value(c, list, e);
            out += (e ? "|" : "") + Value(entry[0]).str() + "," + Value(entry[1]).str();
        }
        return out;
    }
    // Each button's fields by ",", buttons by "|".
    std::string Page(int page) const
    {
        // Uses the script printing of each field, so a binding list shows as "[ 38,87,... ]" and a
        // function by its name. Commas therefore also occur inside a list, which does no harm as
        // the text is only compared whole.
        const Value buttons = Buttons(page);
        std::string out;
        for (int i = 0; i < buttons.length(); ++i) {
            const Value button = buttons[i];
            out += i ? "|" : "";
            for (int k = 0; k < button.length(); ++k) out += (k ? "," : "") + Value(button[k]).str();
        }
        return out;
    }
    gametest::Recorder* notifications = nullptr;
};

// Builds both pages from untouched bindings and compares them button by button. The order of rows
// matters to the later tests, which address remap buttons by index and not by verb.
TEST_F(RemappingTest, BothPagesListTheVerbsWithTheirBindingsAndTheSideInApplyAndReset)
{
    Run(1, [&](ksl::Frame& c, int) {
        std::string json = "{";
        for (const char* key : {"settings_back", "settings_apply", "settings_apply_description", "settings_reset",
                                "settings_reset_description", "mapping_affects_all_profiles", "mapping_up",
                                "mapping_direction_description", "mapping_pause", "mapping_pause_description"})
            json += std::string(json.size() > 1 ? "," : "") + "\"" + key + "\":\"" + key + "\"";
        // Only some of the texts are supplied. A button whose text is absent has an empty label,
        // which is why down appears as ",5,1,..." while up has "mapping_up" in front.
        Set(Value(obj::game_obj), "localized", ksl::json_parse(c, json + "}"));
        OnMenu(c, "create_remap_kb_menu");
        OnMenu(c, "create_remap_gp_menu");
        // Back is of kind 0 with its target page; apply and reset are of kind 1 with a function
        // and its argument. That argument, added below, is 0 on the keyboard page and 1 on the pad
        // page.
        const std::string head = "settings_back,0,18|settings_apply,1,function apply_remapping,";
        const std::string reset = "|settings_reset,1,function reset_remapping,";
        // Remap buttons are of kind 5, and their third field is the verb. Verbs do not follow the
        // row numbers: rows start at 3, so row 7 is verb 11 and row 11 is verb 6. With two keys
        // bound, a list ends in both the plus and the trash marker.
        const std::string keys = "|mapping_up,5,0,[ 38,87,\"[plus_spr]\",\"[trash_spr]\" ]|,5,1,[ 40,83,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,2,[ 37,65,\"[plus_spr]\",\"[trash_spr]\" ]|,5,3,[ 39,68,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,11,[ 90,74,\"[plus_spr]\",\"[trash_spr]\" ]|,5,10,[ 88,75,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,4,[ 37,65,\"[plus_spr]\",\"[trash_spr]\" ]|,5,5,[ 39,68,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,6,[ 40,83,\"[plus_spr]\",\"[trash_spr]\" ]|,5,8,[ 90,74,\"[plus_spr]\",\"[trash_spr]\" ]|"
                                 ",5,7,[ 88,75,\"[plus_spr]\",\"[trash_spr]\" ]|mapping_pause,5,9,[ 27,9,\"[plus_spr]\",\"[trash_spr]\" ]";
        // The number of bindings decides the markers: one button leaves only plus, so the last
        // binding cannot be removed, and three leave only trash, so no fourth can be added.
        const std::string buttons = "|mapping_up,5,0,[ 32781,\"[plus_spr]\" ]|,5,1,[ 32782,\"[plus_spr]\" ]|"
                                    ",5,2,[ 32783,\"[plus_spr]\" ]|,5,3,[ 32784,\"[plus_spr]\" ]|,5,11,[ 32770,\"[plus_spr]\" ]|"
                                    ",5,10,[ 32769,\"[plus_spr]\" ]|,5,4,[ 32783,\"[plus_spr]\" ]|,5,5,[ 32784,\"[plus_spr]\" ]|"
                                    ",5,6,[ 32782,\"[plus_spr]\" ]|,5,8,[ 32773,32769,32772,\"[trash_spr]\" ]|"
                                    ",5,7,[ 32774,32770,32771,\"[trash_spr]\" ]|mapping_pause,5,9,[ 32778,\"[plus_spr]\" ]";
        EXPECT_EQ(Page(kKeyboard), head + "0" + reset + "0" + keys);
        EXPECT_EQ(Page(kGamepad), head + "1" + reset + "1" + buttons);
        for (int page : {kKeyboard, kGamepad}) {
            const Value record = Value(Menu("pages"))[page];
            // The layout is compared by its printed form with the global script of that name,
            // looked up through its variable slot.
            EXPECT_EQ(Value(record[0]).str(),
                      Value(ksl::MemberRef(c.global().get(), Variable_GetSlotForName("remap_page_layout"))).str());
            EXPECT_EQ(Value(record[1]).real(), 18);
            const Value descriptions = record[3];
            // One description per button: back, apply and reset, then the twelve remap rows, 3 +
            // 12 = 15.
            EXPECT_EQ(descriptions.length(), 15);
            EXPECT_EQ(Value(descriptions[1]).str(), "settings_apply_description\nmapping_affects_all_profiles");
            EXPECT_EQ(Value(descriptions[2]).str(), "settings_reset_description\nmapping_affects_all_profiles");
            EXPECT_EQ(Value(descriptions[3]).str(), "mapping_direction_description");
        }
    });
}

// Each case starts from a fresh page, edits some lists and compares the whole conflict list.
// Sharing a key counts only where the verbs' groups overlap: up and move_left may both hold 38,
// while pause clashes with menu and play verbs alike.
TEST_F(RemappingTest, ClashesAreFoundWithinAVerbGroupEachSlotOnce)
{
    // Remap buttons by index; pause is the last, 14.
    constexpr int kUp = 3, kDown = 4, kLeft = 5, kConfirm = 8, kMoveLeft = 9, kSpinLeft = 12;
    // The expected entries are button and slot. In the last case W, 87, sits in slot 1 of up, down
    // and left; the three pairs it forms still give three entries, not six. Left's slot 0 is a
    // marker there, and the search goes on past it to slot 1.
    const struct {
        const char* what;
        std::vector<std::pair<int, const char*>> edits;
        std::string conflicts;
    } cases[] = {
        {"the factory bindings", {}, ""},
        {"up and move_left on the up arrow", {{kMoveLeft, "[38,65]"}}, ""},
        {"up and down on W", {{kDown, "[40,87,\"[plus_spr]\",\"[trash_spr]\"]"}}, "3,1|4,1"},
        {"pause and spin_left", {{kSpinLeft, "[90,9]"}}, "12,1|14,1"},
        {"pause and confirm", {{kConfirm, "[88,9]"}}, "8,1|14,1"},
        {"one verb's key twice", {{kUp, "[38,38,\"[trash_spr]\"]"}}, "3,0|3,1"},
        {"three menu verbs on one key", {{kDown, "[40,87]"}, {kLeft, "[\"[plus_spr]\",87]"}}, "3,1|4,1|5,1"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        EXPECT_FALSE(bool(OnMenu(c, "get_key_conflict_status", 0, 0))) << "an empty list";
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            // Building the page again drops the edits of the previous case, as its lists come from
            // the bindings in use. The check also has to replace the old entries, or the marks of
            // one case would show up in the next.
            OnMenu(c, "create_remap_kb_menu");
            for (const auto& [button, json] : k.edits) Edit(c, kKeyboard, button, json);
            OnMenu(c, "check_remapping_conflicts", false);
            EXPECT_EQ(Conflicts(c), k.conflicts);
        }
        // The list still holds the last case, "3,1|4,1|5,1". The arguments are button, then slot,
        // so 5,1 is found and the swapped 1,5 is not.
        EXPECT_TRUE(bool(OnMenu(c, "get_key_conflict_status", 5, 1)));
        EXPECT_FALSE(bool(OnMenu(c, "get_key_conflict_status", 5, 0))) << "a marker";
        EXPECT_FALSE(bool(OnMenu(c, "get_key_conflict_status", 1, 5)));
        // The gamepad flag searches page 21, whose factory bindings clash nowhere.
        OnMenu(c, "check_remapping_conflicts", true);
        // Searching the other page replaces the keyboard's marks too: one list serves both sides.
        EXPECT_EQ(Conflicts(c), "");
        // These are verb numbers, not button rows. Pause, 9, overlaps both move_left, 4, and
        // confirm, 10; left, 2, and move_left do not meet; and 12, which has no row on the page,
        // overlaps not even itself.
        for (const auto& [a, b, overlap] : {std::tuple{9, 4, true}, {9, 10, true}, {2, 4, false}, {12, 12, false}})
            EXPECT_EQ(bool(Call(c, "check_remap_group_overlap", a, b)), overlap) << a << " " << b;
    });
}

// Tries apply twice on the same edited page, first with a clash marked and then with it resolved.
// The first try must leave bindings, file, notification and verb states alone, so a half-written
// side would show at once.
TEST_F(RemappingTest, ApplyWritesTheShownSideWholeOrNothingWhileAClashIsMarked)
{
    // Listed by verb, not by row. Down ends up empty because its list starts with the plus marker
    // and keys are taken only up to the first marker, so its 40 is dropped. Verbs 12 and 13 have
    // no row and keep 123 and 27.
    const std::string applied = "[ [ 38 ],[  ],[ 37,65 ],[ 39,68 ],[ 37,65 ],[ 39,68 ],[ 32,83 ],[ 88,75 ],[ 90,74 ],"
                                "[ 27,9 ],[ 88,75 ],[ 90,74 ],[ 123 ],[ 27 ] ]";
    Run(1, [&](ksl::Frame& c, int) {
        OnMenu(c, "create_remap_kb_menu");
        Set(Value(obj::menu_obj), "page", kKeyboard);
        Edit(c, kKeyboard, 3, "[38,\"[plus_spr]\"]");
        Edit(c, kKeyboard, 4, "[\"[plus_spr]\",40]");
        Edit(c, kKeyboard, 11, "[32,83,\"[plus_spr]\",\"[trash_spr]\"]");
        Edit(c, kKeyboard, 5, "[37,83]");  // left with down's S, which down no longer holds: no clash
        Edit(c, kKeyboard, 6, "[39,38]");  // right with up's arrow: a clash
        OnMenu(c, "check_remapping_conflicts", false);
        // Hard_drop is marked as pressed so that the test can tell whether apply touched the verb
        // states. The write goes into the input object's own array, which is read again after the
        // refused apply.
        Value pressed = Get(Value(obj::input_obj), "pressed");
        ksl::array_set(c, pressed, 6, true);
        OnMenu(c, "apply_remapping", false);
        EXPECT_EQ(Text("key"), kFactoryKeys);
        EXPECT_FALSE(ReadText("keyboard_config.json"));
        EXPECT_TRUE(notifications->calls.empty());
        EXPECT_TRUE(bool(Value(Get(Value(obj::input_obj), "pressed"))[6]));

        // Left and right get their factory keys back, and the check runs again so that the list no
        // longer holds right's clash with up when apply is called.
        Edit(c, kKeyboard, 5, "[37,65]");
        Edit(c, kKeyboard, 6, "[39,68]");
        OnMenu(c, "check_remapping_conflicts", false);
        OnMenu(c, "apply_remapping", false);
        EXPECT_EQ(Text("key"), applied);
        // The argument false names the keyboard side, so the pad's bindings must come through
        // unchanged.
        EXPECT_EQ(Text("gp_button"), kFactoryButtons);
        const std::string file = ReadText("keyboard_config.json").value_or("");
        // The file stores numbers as reals, so 32 is written as 32.0.
        EXPECT_NE(file.find("\"hard_drop\": [ 32.0, 83.0 ]"), std::string::npos) << file;
        // An assertion, as the next line would index an empty vector if no notification had been
        // given.
        ASSERT_EQ(notifications->calls.size(), 1u);
        EXPECT_EQ(notifications->calls[0].args.size(), 1u);
        // A successful apply clears the states of all fourteen verbs, including the hard_drop
        // press set earlier, which the refused one had kept.
        for (const char* state : {"check", "pressed", "released", "hold"})
            EXPECT_EQ(Text(state), "[ 0,0,0,0,0,0,0,0,0,0,0,0,0,0 ]") << state;
    });
}

// Changes both the bindings in use and the page, then resets. Unlike apply, the reset goes ahead
// while a clash is marked, and it leaves the verb states as they are.
TEST_F(RemappingTest, AResetOfThePadRestoresItsFactoryBindingsAndRebuildsItsPage)
{
    Run(1, [&](ksl::Frame& c, int) {
        // One change is to verb 12, which has no row on the page, and one to up, which has.
        // Restoring only the shown rows would leave the first behind.
        Call(c, "input_set_gamepad_button", 32775, 12, 0);
        Call(c, "input_set_gamepad_button", 32775, 0, 0);
        OnMenu(c, "create_remap_gp_menu");
        Set(Value(obj::menu_obj), "page", kGamepad);
        // The same button in both slots of up makes a clash inside one list, "3,0|3,1", so the
        // reset meets a list of marks that is not empty.
        Edit(c, kGamepad, 3, "[32771,32771]");
        OnMenu(c, "check_remapping_conflicts", true);
        const std::string conflicts = Conflicts(c);
        Value pressed = Get(Value(obj::input_obj), "pressed");
        ksl::array_set(c, pressed, 6, true);
        OnMenu(c, "reset_remapping", true);
        EXPECT_EQ(Text("gp_button"), kFactoryButtons) << "screenshot and esc unbound";
        EXPECT_EQ(Text("key"), kFactoryKeys);
        EXPECT_EQ(Value(Value(Buttons(kGamepad))[3])[3].str(), "[ 32781,\"[plus_spr]\" ]") << "the edit dropped";
        // The rebuilt page stays on show; the reset does not lead back to page 18.
        EXPECT_EQ(Menu("page").real(), kGamepad);
        EXPECT_NE(ReadText("gamepad_config.json").value_or("").find("\"up\": [ 32781.0 ]"), std::string::npos);
        // Only the side that was reset is saved, so no keyboard file appears.
        EXPECT_FALSE(ReadText("keyboard_config.json"));
        EXPECT_EQ(notifications->calls.size(), 1u);
        // The marks outlive the reset although the edit they came from is gone. The following
        // check that they were not empty keeps this comparison from passing on two empty strings.
        EXPECT_EQ(Conflicts(c), conflicts);
        EXPECT_NE(conflicts, "");
        EXPECT_TRUE(bool(Value(Get(Value(obj::input_obj), "pressed"))[6]));
    });
}

// The keyboard page on show, driven by keys the runner reads one frame after they go down.
class RemapPageTest : public RemappingTest {
protected:
    // Fixes the frame time at 16,666 microseconds, on which the capture's time limit depends, and
    // puts recorders in place of the scripts and built-ins that sound and draw, so that the layout
    // can run without the game's sprites and fonts.
    void SetUp() override
    {
        RemappingTest::SetUp();
        frameMicros = 1000000 / 60;
        sounds = &Rebind("play_menu_sfx");
        for (const char* name : {"draw_menu_diamond", "draw_menu_btn_prompt"}) Rebind(name);
        ReplaceBuiltin("draw_set_font");
        sprites = &ReplaceBuiltin("draw_sprite_ext");  // the small data file has none of the game's
    }
    // The texts the page shows: the key names of the factory and captured keys, and more.
    void Texts(ksl::Frame& c, const std::string& more = "")
    {
        std::string json = "{";
        // Adding 9 to the pointer skips "keyboard_", so "keyboard_left" is given the text "left".
        // Extra entries passed in more must start with a comma, as they are appended to this list.
        for (const char* key : {"keyboard_left", "keyboard_right", "keyboard_up", "keyboard_down", "keyboard_esc",
                                "keyboard_tab", "keyboard_ctrl", "keyboard_alt", "keyboard_space"})
            json += std::string(json.size() > 1 ? "," : "") + "\"" + key + "\":\"" + (key + 9) + "\"";
        Set(Value(obj::game_obj), "localized", ksl::json_parse(c, json + more + "}"));
    }
    // The cursor is an array of slot, then row. A new array is stored each time, so nothing of an
    // earlier selection remains.
    void Select(ksl::Frame& c, int slot, int row)
    {
        Value selected = ksl::array_create(c, 0);
        selected[0] = slot;
        selected[1] = row;
        Set(Value(obj::menu_obj), "selected", selected);
    }
    // Up's list, " capturing" while a slot waits, and the slot cursor.
    std::string Row() const
    {
        return Value(Value(Buttons(kKeyboard))[3])[3].str() + (bool(Menu("remapping")) ? " capturing" : "") + " @" +
               Value(Menu("selected"))[0].str();
    }
    gametest::Recorder *sounds = nullptr, *sprites = nullptr;
};

constexpr int kX = 88, kA = 65, kB = 66, kC = 67;
const std::string kPlus = "\"[plus_spr]\"", kTrash = "\"[trash_spr]\"";

// Runs a list of steps through real key presses, two frames to a step: the odd frame prepares the
// menu and puts a key down, the even one releases it and notes what the page has become. A step
// without preparation continues from the one before.
TEST_F(RemapPageTest, SlotsAreReplacedAddedAndRemovedWithCapturedKeys)
{
    struct Step {
        std::function<void(ksl::Frame&)> before;
        int key;
        std::string row;
    };
    // The step's function keeps copies of slot and list, as it runs long after this call has
    // returned; list points to a string literal, which stays valid. Without a list, the step only
    // moves the cursor on up's row.
    auto on = [&](int slot, const char* list = nullptr) {
        return [this, slot, list](ksl::Frame& c) {
            if (list) Edit(c, kKeyboard, 3, list);
            Select(c, slot, 3);
        };
    };
    // -1 stands for a slot waiting for its key. If plus is the last entry, the new slot goes in
    // before it and trash is appended; if trash follows, plus gives way to the new slot. Trash
    // removes the last key: [65,66,plus,trash] becomes [65,plus], and a cursor at 3 falls back to
    // the last slot, 1.
    std::vector<Step> steps = {
        {on(1, "[65,\"[plus_spr]\"]"), kX, "[ 65,-1," + kPlus + "," + kTrash + " ] capturing @1"},
        {nullptr, kB, "[ 65,66," + kPlus + "," + kTrash + " ] @1"},
        {on(2), kX, "[ 65,66,-1," + kTrash + " ] capturing @2"},
        {nullptr, kC, "[ 65,66,67," + kTrash + " ] @2"},
        {on(3), kX, "[ 65,66," + kPlus + "," + kTrash + " ] @3"},
        {nullptr, kX, "[ 65," + kPlus + " ] @1"},
        {on(0, "[\"[plus_spr]\"]"), kX, "[ -1," + kPlus + "," + kTrash + " ] capturing @0"},
        {nullptr, kB, "[ 66," + kPlus + "," + kTrash + " ] @0"},
        {on(2), kX, "[ " + kPlus + " ] @0"},
        {on(1, "[66,\"[plus_spr]\",\"[trash_spr]\"]"), kX, "[ 66,-1," + kTrash + " ] capturing @1"},
        {nullptr, kC, "[ 66,67," + kTrash + " ] @1"},
        {on(2), kX, "[ 66," + kPlus + " ] @1"},
    };
    // Either Control binds 17, either Alt 18; Escape binds itself.
    for (const auto& [key, code] : {std::pair{162, 17}, {163, 17}, {164, 18}, {165, 18}, {27, 27}}) {
        // Slot 0 already holds 65, so this capture replaces a key: the list keeps its two entries
        // and gains no trash marker.
        steps.push_back({on(0, "[65,\"[plus_spr]\"]"), kX, "[ -1," + kPlus + " ] capturing @0"});
        steps.push_back({nullptr, key, "[ " + std::to_string(code) + "," + kPlus + " ] @0"});
    }
    // Left alone: still waiting just under 5 s, then the list as it was, silently.
    steps.push_back({on(0, "[65,\"[plus_spr]\"]"), kX, "[ -1," + kPlus + " ] capturing @0"});
    // One frame of about 0.0167 s takes 4.98 to 4.997, still under the limit when this step's row
    // is read. The next row is read two frames later, at about 5.03, after the capture has given
    // up and put 65 back.
    steps.push_back({[this](ksl::Frame&) { Set(Value(obj::menu_obj), "t", 4.98); }, 0, "[ -1," + kPlus + " ] capturing @0"});
    steps.push_back({nullptr, 0, "[ 65," + kPlus + " ] @0"});

    std::vector<std::string> rows;
    size_t soundsBefore = 0;
    int held = 0;
    // Frames count from 1, so frames 1 and 2 belong to step 0 and frames 3 and 4 to step 1. The
    // one extra frame lies past the last step and returns early.
    Run(int(steps.size()) * 2 + 1, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Set(Value(obj::game_obj), "font", ksl::array_create(c, 2, 0));
            Texts(c);
            Set(Value(obj::menu_obj), "page", kKeyboard);
        }
        // The key goes up before anything else happens in the frame, so the next step's press is a
        // new one even when it uses the same key.
        if (held) IO_KeyUp(held);
        held = 0;
        const size_t step = size_t(frame - 1) / 2;
        if (frame % 2 == 0) {
            rows.push_back(Row());
            return;
        }
        if (step >= steps.size()) return;
        // Counted at the start of the last step, after the confirm that opened the capture, so
        // only a sound made by the timeout would change the number.
        if (step + 1 == steps.size()) soundsBefore = sounds->calls.size();
        if (steps[step].before) steps[step].before(c);
        held = steps[step].key;
        if (held) IO_KeyDown(held, false);
    });
    if (held) IO_KeyUp(held);
    // The rows are indexed by step below, so a run that ended early must stop here.
    ASSERT_EQ(rows.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(rows[i], steps[i].row) << "step " << i;
    EXPECT_EQ(sounds->calls.size(), soundsBefore) << "a capture that times out is silent";
}

// Calls the layout directly with chosen verbs pressed, so each case is one input step with no keys
// going through the runner. Rows wrap from 0 to 14 and back; slots wrap within a row, and are held
// to its last slot when the cursor reaches a shorter one.
TEST_F(RemapPageTest, CursorsWrapAndClampAndTheBackButtonClearsTheMarks)
{
    const struct {
        const char* what;
        int slot, row;
        std::vector<int> pressed;
        int atSlot, atRow, atPage;
        std::string sounds;
    } cases[] = {
        {"up wraps", 0, 0, {screenstest::kUp}, 0, 14, kKeyboard, "move"},
        {"down wraps", 0, 14, {screenstest::kDown}, 0, 0, kKeyboard, "move"},
        {"left wraps", 0, 3, {screenstest::kLeft}, 3, 3, kKeyboard, "move"},
        {"right wraps", 3, 3, {screenstest::kRight}, 0, 3, kKeyboard, "move"},
        {"left and right on a row without slots", 0, 1, {screenstest::kLeft}, 0, 1, kKeyboard, "move"},
        {"onto a shorter row", 3, 3, {screenstest::kUp}, 0, 2, kKeyboard, "move"},
        {"onto a row of two slots", 3, 5, {screenstest::kDown}, 1, 6, kKeyboard, "move"},
        {"cancel", 1, 3, {screenstest::kCancel, screenstest::kEsc}, 1, 3, kKeyboard, ""},
        {"back", 0, 0, {screenstest::kConfirm}, 0, 0, 18, "select"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Set(Value(obj::game_obj), "font", ksl::array_create(c, 2, 0));
        Texts(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            OnMenu(c, "create_remap_kb_menu");
            // Row 6 gets only two entries, so slot 3 coming from row 5 is held to 1. Row 4 takes
            // both of up's keys, so that there are marks for the back button to clear.
            Edit(c, kKeyboard, 6, "[39,\"[plus_spr]\"]");
            Edit(c, kKeyboard, 4, "[38,87,\"[plus_spr]\",\"[trash_spr]\"]");
            OnMenu(c, "check_remapping_conflicts", false);
            Set(Value(obj::menu_obj), "page", kKeyboard);
            Select(c, k.slot, k.row);
            Value pressed = ksl::array_create(c, 14, 0);
            for (int verb : k.pressed) pressed[verb] = 1;
            Set(Value(obj::input_obj), "pressed", pressed);
            // Lets the layout act on the pressed verbs; the drawing test below turns it off to
            // have the page drawn without moving anything.
            Set(Value(obj::menu_obj), "input_step", true);
            sounds->calls.clear();
            OnMenu(c, "remap_page_layout");
            EXPECT_EQ(Menu("selected").str(), "[ " + std::to_string(k.atSlot) + "," + std::to_string(k.atRow) + " ]");
            EXPECT_EQ(Menu("page").i32(), k.atPage);
            std::string played;
            for (const gametest::RecordedCall& call : sounds->calls) played += (played.empty() ? "" : "|") + call.args[0];
            EXPECT_EQ(played, k.sounds);
            // Leaving the page empties the conflict list, so only the back case, which ends on
            // page 18, expects none.
            EXPECT_EQ(Conflicts(c).empty(), k.atPage != kKeyboard) << "marked until the page is left";
        }
        Set(Value(obj::menu_obj), "page", 0);
    });
}

// Draws the same page twice, while browsing and while capturing, and compares the recorded text
// and sprite calls. Rows are placed relative to the selected row 4, so row 0 comes out at 62 - 80
// = -18.
TEST_F(RemapPageTest, RowsFadeSlotsShowTheirMarksAndTheSelectedSlotItsBox)
{
    gametest::Recorder& measure = ReplaceBuiltin("string_height_ext");
    // A fixed answer makes the measured height of the description independent of any font.
    measure.answer = 12;
    // Light controller colours: colour k is 0x111111 × (k + 1).
    auto colour = [](int k) { return std::to_string(0x111111 * (k + 1)); };
    Run(1, [&](ksl::Frame& c, int) {
        Set(Value(obj::game_obj), "font", ksl::array_create(c, 2, 0));
        Texts(c, ",\"settings_back\":\"back\",\"mapping_down\":\"down\",\"mapping_move_right\":\"mr\","
                 "\"mapping_direction_description\":\"dir\",\"settings_resolve_conflicts\":\"fix\","
                 "\"mapping_press_button_to_remap\":\"press\"");
        OnMenu(c, "create_remap_kb_menu");
        Edit(c, kKeyboard, 4, "[38,87,\"[plus_spr]\",\"[trash_spr]\"]");  // down on both of up's keys
        OnMenu(c, "check_remapping_conflicts", false);
        Set(Value(obj::menu_obj), "page", kKeyboard);
        Select(c, 1, 4);
        const std::string arrow = Call(c, "get_key_string", 38).str(), w = Call(c, "get_key_string", 87).str();
        const std::string top = Get(Value(Get(Value(obj::game_obj), "screen_area")), "top").str();
        // Row i at 90 − 28 + 20 (i − 4); slots from 136, each 16 + at least 32 after the last.
        const int second = 136 + 16 + std::max<int>(32, 6 * int(arrow.size()));
        for (bool capturing : {false, true}) {
            SCOPED_TRACE(capturing ? "capturing" : "browsing");
            Set(Value(obj::menu_obj), "remapping", capturing);
            Set(Value(obj::menu_obj), "input_step", false);
            screenstest::BindText(c);
            // Both records are emptied before each pass, because the checks depend on which call
            // came first and which came last.
            sprites->calls.clear();
            measure.calls.clear();
            OnMenu(c, "remap_page_layout");
            // Opacity falls with distance from the selected row: back, four rows away, has 0.2,
            // and apply's row, three away, has 0.4.
            EXPECT_EQ(screenstest::TextCalls("back"), "align(2) blend(" + colour(2) + ", " + Value(0.2).str() + ") draw(120, -18)");
            EXPECT_EQ(screenstest::TextCalls("down"), "align(2) blend(" + colour(3) + ", 1) draw(120, 62) get_width()");
            EXPECT_EQ(screenstest::TextCalls("mr"), "") << "five rows away";
            EXPECT_EQ(screenstest::TextCalls("fix"), "align(0) blend(" + colour(2) + ", " + Value(0.4).str() + ") draw(136, 2)");
            // Clashing slots in colour 5 with "*"; the selected one's text in colour 0 over its box.
            EXPECT_NE(screenstest::TextCalls("[fa_left]" + arrow + "* ").find("blend(" + colour(5) + ", 1) draw(136, 62)"),
                      std::string::npos);
            // A name of up to five characters fits the least width of 32 at 6 each, so the second
            // slot starts at 136 + 16 + 32 = 184. Six characters need 36 and move it to 188.
            EXPECT_NE(screenstest::TextCalls("[fa_left]" + w + "* ").find("blend(" + colour(0) + ", 1) draw(" +
                                                                            std::to_string(second) + ", 62)"),
                      std::string::npos);
            // The box starts 4 left of the text and is 8 wider than the bare key name, 14 for a
            // single letter; the clash mark "* " is not counted. Its colour changes from 5 to 4
            // while a key is awaited.
            const std::string box = "27 0 " + std::to_string(second - 4) + " 61 " + std::to_string(6 * int(w.size()) + 8) +
                                    " 17 0 " + colour(capturing ? 4 : 5) + " 1";
            // The label ends at 120 and its four letters take 24, so with a gap of 10 the marker
            // stands at 86.
            const std::string marker = "8 3 " + std::to_string(120 - 10 - 24) + " 70 1 1 0 " + colour(4) + " 1";
            const std::string icon = "140 0 136 -15 1 1 0 " + colour(2) + " " + Value(0.2).str();
            const std::string bands = "27 0 0 " + top + " 320 22 0 " + colour(0) + " " + Value(0.5).str() + "|27 0 0 " +
                                      top + " 320 20 0 " + colour(1) + " 1";
            std::string drawn;
            for (const gametest::RecordedCall& call : sprites->calls) {
                std::string line;
                for (const std::string& arg : call.args) line += (line.empty() ? "" : " ") + arg;
                drawn += (drawn.empty() ? "" : "|") + line;
            }
            // Order is part of the result: the back icon comes first, and the two bands come last
            // so that they cover rows that have moved up beneath them.
            EXPECT_EQ(drawn.find(icon), 0u) << drawn;
            EXPECT_NE(drawn.find(marker + "|"), std::string::npos) << drawn;
            EXPECT_NE(drawn.find("|" + box + "|"), std::string::npos) << drawn;
            EXPECT_EQ(drawn.substr(drawn.size() - bands.size()), bands) << drawn;
            EXPECT_EQ(measure.calls.at(0).args.at(0), capturing ? "dir\npress" : "dir");
        }
        Set(Value(obj::menu_obj), "page", 0);
    });
}

// On page 21 a capture takes the next pad button, or a stick push as its d-pad button.
TEST_F(RemapPageTest, OnThePadPageAButtonOrAStickPushIsCaptured)
{
    // Collects up's list at steps 0, 2 and 5: once while waiting, then after each of the two
    // captures.
    std::vector<std::string> rows;
    // Opens a capture on up's first slot by running the layout with confirm pressed. What ends it
    // comes through the pads, not through these verb states.
    auto capture = [this](ksl::Frame& c) {
        Select(c, 0, 3);
        Value pressed = ksl::array_create(c, 14, 0);
        pressed[screenstest::kConfirm] = 1;
        Set(Value(obj::input_obj), "pressed", pressed);
        Set(Value(obj::menu_obj), "input_step", true);
        OnMenu(c, "remap_page_layout");
    };
    RunWithPads(6, {{0, Pad()}}, {}, [&](ksl::Frame& c, int step) {
        if (step == 0) {
            Set(Value(obj::game_obj), "font", ksl::array_create(c, 2, 0));
            Texts(c);
            Set(Value(obj::menu_obj), "page", kGamepad);
            capture(c);
        }
        if (step == 1) SetPad(0, Pad(input::kPadB));
        // The pad is returned to rest as the second capture opens, so the B that ended the first
        // cannot end this one too.
        if (step == 3) {
            SetPad(0, Pad());
            capture(c);
        }
        if (step == 4) SetPad(0, Pad(0, 0, -0.8));
        // Step 3 has just opened a capture and step 4 has just moved the stick, so their result is
        // read one step later, at 5.
        if (step % 3 == 2 || step == 0) rows.push_back(Value(Value(Buttons(kGamepad))[3])[3].str());
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"[ -1," + kPlus + " ]", "[ 32770," + kPlus + " ]", "[ 32781," + kPlus + " ]"}));
}

// Played from a raw input file: on the keyboard page, confirm on hard_drop's first slot, Space,
// up to Apply and confirm; the next run reads the saved file and Space drops.
TEST_F(RemapPageTest, ARebindingPlayedThroughTheRunnerIsSavedAndUsedNextRun)
{
    // The row and the verb differ: hard_drop is verb 6 but sits in row 11 of the page.
    constexpr int kSpace = 32, kUpArrow = 38, kHardDrop = 6, kHardDropRow = 11;
    // Each entry is the set of keys down in one frame. The three empty frames at the start leave
    // time to put the page on show before the first key.
    std::vector<std::vector<int>> held(3);
    for (int key : {kX, kSpace}) {
        held.push_back({key});
        held.resize(held.size() + 2);
    }
    // Ten presses of up take the cursor from row 11 to apply at row 1. The empty frame after each
    // makes the next a new press. In all the file has 3 + 6 + 20 + 3 = 32 frames.
    for (int row = kHardDropRow; row > 1; --row) {
        held.push_back({kUpArrow});
        held.push_back({});
    }
    held.push_back({kX});
    held.resize(held.size() + 2);
    const std::string path = programDir + "/remap.raw";
    ASSERT_TRUE(gametest::WriteRawInput(path, held));
    arguments = {"-playback", path};
    std::string keys, row;
    EXPECT_EQ(Run(int(held.size()),
                  [&](ksl::Frame& c, int frame) {
                      if (frame == 1) {
                          Set(Value(obj::game_obj), "font", ksl::array_create(c, 2, 0));
                          Texts(c);
                          Set(Value(obj::menu_obj), "page", kKeyboard);
                          Select(c, 0, kHardDropRow);
                      }
                      // Overwritten each frame, so the comparisons after the run see the state of
                      // its last frame.
                      keys = Text("key");
                      row = Value(Value(Buttons(kKeyboard))[kHardDropRow])[3].str();
                  }),
              0);
    EXPECT_EQ(row, "[ 32,83," + kPlus + "," + kTrash + " ]");
    EXPECT_EQ(keys, "[ [ 38,87 ],[ 40,83 ],[ 37,65 ],[ 39,68 ],[ 37,65 ],[ 39,68 ],[ 32,83 ],[ 88,75 ],[ 90,74 ],"
                    "[ 27,9 ],[ 88,75 ],[ 90,74 ],[ 123 ],[ 27 ] ]");
    const std::string file = ReadText("keyboard_config.json").value_or("");
    EXPECT_NE(file.find("\"hard_drop\": [ 32.0, 83.0 ]"), std::string::npos) << file;
    EXPECT_EQ(notifications->calls.size(), 1u);

    // The second run takes live keys instead of the recording. The new binding can reach it only
    // through the file that apply saved.
    arguments.clear();
    bool dropped = false;
    EXPECT_EQ(Run(3,
                  [&](ksl::Frame&, int frame) {
                      // A key put down in frame 1 is read in frame 2, where the press must show.
                      if (frame == 1) IO_KeyDown(kSpace, false);
                      if (frame == 2) {
                          dropped = Verb("pressed", kHardDrop) == "1";
                          IO_KeyUp(kSpace);
                      }
                  }),
              0);
    EXPECT_TRUE(dropped);
}

}  // namespace
}  // namespace inputtest
