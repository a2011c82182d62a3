// The settings page script on a page of every kind of entry: the highlight wrapping, toggles,
// selects and sliders changed in place with what they apply at once, confirm and the back verbs
// with their sounds in order; the slider's held steps and range; its drawing (rows fading round
// the highlight, the value column by kind, the preview and the description band with the
// palette's author); and the settings files written only when the page is left.
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"
#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

namespace {
// Shared by the loggers and the tests, in the order of the calls. It outlives a single test, so
// Log empties it at the start and LogLine after each reading.
std::vector<std::string> g_log;

// Appends one call written as name(first, second), so entry_script called with the text i1 is
// logged as "entry_script(i1)" and a call without arguments as "save_settings()".
void LogCall(ksl::Frame& c, const char* name)
{
    std::string line = std::string(name) + "(";
    for (int i = 0; i < c.argc(); ++i) line += (i ? ", " : "") + c.arg(i).str();
    g_log.push_back(line + ")");
}
}  // namespace

// The page's neighbours, each logging its calls into one list so that their order shows.
#define SETTINGSTEST_LOGGED(name)      \
    KSL_SCRIPT(settingstest_##name)    \
    {                                  \
        LogCall(c, #name);             \
        return {};                     \
    }
SETTINGSTEST_LOGGED(play_menu_sfx)
SETTINGSTEST_LOGGED(swap_palette)
SETTINGSTEST_LOGGED(apply_palette)
SETTINGSTEST_LOGGED(update_screen_rotation)
SETTINGSTEST_LOGGED(save_settings)
SETTINGSTEST_LOGGED(entry_script)

namespace screenstest {
namespace {

constexpr int kSettings = 15, kEffects = 16, kGameplay = 17, kMainMenu = 9, kNoParentPage = 30;
// The verbs that step a slider. They are separate from kLeft and kRight, which change selects and
// toggles; the verb table checks that those two leave a slider alone.
constexpr int kMoveLeft = 4, kMoveRight = 5;
// Indexes for get_set_setting, not rows. The row of the same entry is in the enum below: the zoom
// select is row 6 but slot 17.
constexpr int kPaletteSlot = 0, kFullscreenSlot = 3, kFlashingSlot = 9, kVolumeSlot = 10, kZoomSlot = 17,
              kRotationSlot = 18, kBloomSlot = 6;

// Rows of the page under test.
enum { kPalette, kFullscreen, kRotation, kVolume, kToGameplay, kScript, kZoom, kFlashing, kBloom, kRows };

// The logged calls of a move, a change and a return to the parent page.
const std::string kMoved = "play_menu_sfx(move)", kSelected = "play_menu_sfx(select)";
// The calls must come in this order, joined by "|" as LogLine joins them. A page without a parent
// logs only the first of them.
const std::string kBack = "save_settings()|apply_palette()|play_menu_sfx(back)";

// Common ground of the tests here. A test builds pages with Build, picks a page and row with Show,
// feeds one round of verbs with Input, then compares the menu, the entry, the setting and the
// recorded calls. Tests that read the log call Log first.
class SettingsPageTest : public ScreensGame {
protected:
    // The window and the master gain become recorders whose answer a test can set. That lets a
    // case state what the window or the mixer reports now, apart from what the setting says.
    void SetUp() override
    {
        ScreensGame::SetUp();
        fullscreenSet = &ReplaceBuiltin("window_set_fullscreen");
        fullscreenNow = &ReplaceBuiltin("window_get_fullscreen");
        fullscreenNow->answer = 0;
        gainSet = &ReplaceBuiltin("audio_set_master_gain");
        gainNow = &ReplaceBuiltin("audio_get_master_gain");
        gainNow->answer = 0;
    }
    // Puts the logging scripts into the global variables that the game's scripts are called
    // through, so it needs a running frame. entry_script is left out because the entries receive
    // it directly as their argument.
    void Log(ksl::Frame& c)
    {
        const struct {
            const char* name;
            ScriptRoutine script;
        } logged[] = {{"play_menu_sfx", ksl_Script_settingstest_play_menu_sfx},
                      {"swap_palette", ksl_Script_settingstest_swap_palette},
                      {"apply_palette", ksl_Script_settingstest_apply_palette},
                      {"update_screen_rotation", ksl_Script_settingstest_update_screen_rotation},
                      {"save_settings", ksl_Script_settingstest_save_settings}};
        for (const auto& [name, script] : logged)
            ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name)) = c.method(script);
        // Drops what an earlier test left in the list.
        g_log.clear();
    }
    template <class... A>
    void Add(ksl::Frame& c, const char* builder, const A&... args)
    {
        Call(c, builder, args...);
    }
    // Page 15 (back to the main menu) with one entry of each kind and more, the slots as given
    // before; page 16 (back to 15) and a page without a parent, each with one toggle.
    void Build(ksl::Frame& c)
    {
        // Three, four and two choices, so the wrap differs by entry: right from the last rotation,
        // 3, gives 0, and left from the first zoom, 0, gives 1.
        const Value choices = ksl::json_parse(c, "[\"A\",\"B\",\"C\"]");
        const Value rotations = ksl::json_parse(c, "[\"0\",\"90\",\"180\",\"270\"]");
        const Value zoom = ksl::json_parse(c, "[\"off\",\"on\"]");
        Call(c, "create_menu_page", kSettings, Global(c, "settings_page_layout"), kMainMenu);
        Add(c, "add_button_select_ext", kSettings, "colours", "d0", kPaletteSlot, choices);
        Add(c, "add_button_toggle_ext", kSettings, "full", "d1", kFullscreenSlot);
        Add(c, "add_button_select_ext", kSettings, "rotate", "d2", kRotationSlot, rotations);
        Add(c, "add_button_slider_ext", kSettings, "volume", "d3", kVolumeSlot);
        Add(c, "add_button_page_turn_ext", kSettings, "gameplay", "d4", kGameplay);
        // The trailing "x" is the argument the entry hands to its script, which is why a confirm
        // logs entry_script(x).
        Add(c, "add_button_script_ext", kSettings, "run", "d5", c.method(ksl_Script_settingstest_entry_script), "x");
        Add(c, "add_button_select_ext", kSettings, "zoom", "d6", kZoomSlot, zoom);
        Add(c, "add_button_toggle_ext", kSettings, "flashing", "d7", kFlashingSlot);
        // The only slider here with a range of its own, 2 to 6. The volume is added without one
        // and runs from 0 to 1.
        Add(c, "add_button_slider_ext", kSettings, "bloom", "d8", kBloomSlot, 2, 6);
        // Only the first element names its type; the braces after it convert to the same pair. The
        // parent -4 stands for no parent.
        for (const auto& [page, parent] : {std::pair{kEffects, kSettings}, {kNoParentPage, -4}}) {
            Call(c, "create_menu_page", page, Global(c, "settings_page_layout"), parent);
            Add(c, "add_button_toggle_ext", page, "flashing", "d", kFlashingSlot);
        }
    }
    // With one argument get_set_setting reads a slot; with a second one it writes it.
    Value Slot(ksl::Frame& c, int slot) { return Call(c, "get_set_setting", slot); }
    // List 2 of a page holds its entries. Within an entry of a toggle, select or slider, element 2
    // is the setting's slot and element 3 the value shown, which is kept beside the setting and
    // has to change with it.
    Value Entry(int page, int row) const { return Value(List(page, 2))[row]; }
    // Replaces the hold times of all verbs: every verb but the two slider verbs gets 0. The array
    // stays on input_obj, so a test sets both back to 0 when it is done holding.
    void Hold(ksl::Frame& c, double left, double right)
    {
        Value hold = ksl::array_create(c, kVerbs, 0);
        hold[kMoveLeft] = left;
        hold[kMoveRight] = right;
        Set(Value(obj::input_obj), "hold", hold);
    }
    // Reading also empties the list, so each case sees only the calls made since the last reading.
    std::string LogLine()
    {
        std::string out;
        for (const std::string& line : g_log) out += (out.empty() ? "" : "|") + line;
        g_log.clear();
        return out;
    }
    gametest::Recorder *fullscreenSet = nullptr, *fullscreenNow = nullptr, *gainSet = nullptr, *gainNow = nullptr;
};

// Each case starts from the same settings and freshly built pages, so the order of the cases does
// not matter. All of them run inside one frame of the game.
TEST_F(SettingsPageTest, VerbsMoveChangeApplyAndLeaveInOrder)
{
    // Several verbs in one round are handled in a fixed order. Down then right from the script row
    // moves to the zoom row and changes that one from 0 to 1, while confirm together with cancel
    // runs the script and never leaves. The window is set only when it differs from the full
    // screen setting, and any toggle checks this: flashing turned on with the window at 1 and the
    // setting at 0 sets the window to 0.
    const struct {
        const char* what;
        int page, row;
        std::vector<int> pressed;
        double window;  // window_get_fullscreen's answer
        int atPage, atRow;
        std::string log;
        int valueRow;  // the entry whose value and slot are read after
        std::string value, slot, fullscreen;
    } cases[] = {
        {"up wraps", kSettings, 0, {kUp}, 0, kSettings, kBloom, kMoved, kPalette, "1", "1", ""},
        {"down wraps", kSettings, kBloom, {kDown}, 0, kSettings, 0, kMoved, kPalette, "1", "1", ""},
        {"select right", kSettings, kPalette, {kRight}, 0, kSettings, 0, kSelected + "|swap_palette()", kPalette, "2", "2", ""},
        {"select right at the end", kSettings, kRotation, {kRight}, 0, kSettings, kRotation,
         kSelected + "|update_screen_rotation()", kRotation, "0", "0", ""},
        {"select left at 0", kSettings, kZoom, {kLeft}, 0, kSettings, kZoom, kSelected, kZoom, "1", "1", ""},
        {"down then right on the new row", kSettings, kScript, {kDown, kRight}, 0, kSettings, kZoom, kMoved + "|" + kSelected,
         kZoom, "1", "1", ""},
        {"confirm on the palette row", kSettings, kPalette, {kConfirm}, 0, kSettings, 0, "apply_palette()|" + kSelected,
         kPalette, "1", "1", ""},
        {"confirm on another select", kSettings, kZoom, {kConfirm}, 0, kSettings, kZoom, "", kZoom, "0", "0", ""},
        {"confirm on a slider", kSettings, kVolume, {kConfirm}, 0, kSettings, kVolume, "", kVolume, "0.50", "0.50", ""},
        {"left and right on a slider", kSettings, kVolume, {kLeft, kRight}, 0, kSettings, kVolume, "", kVolume, "0.50",
         "0.50", ""},
        {"full screen on", kSettings, kFullscreen, {kConfirm}, 0, kSettings, kFullscreen, kSelected, kFullscreen, "1", "1",
         "1"},
        {"full screen on, the window already", kSettings, kFullscreen, {kLeft}, 1, kSettings, kFullscreen, kSelected,
         kFullscreen, "1", "1", ""},
        {"another toggle, the window differing", kSettings, kFlashing, {kRight}, 1, kSettings, kFlashing, kSelected,
         kFlashing, "1", "1", "0"},
        {"a page turn", kSettings, kToGameplay, {kConfirm}, 0, kGameplay, 0, kSelected + "|apply_palette()", kPalette, "1",
         "1", ""},
        {"a script", kSettings, kScript, {kConfirm}, 0, kSettings, kScript, kSelected + "|entry_script(x)", kPalette, "1",
         "1", ""},
        {"confirm before cancel", kSettings, kScript, {kConfirm, kCancel}, 0, kSettings, kScript,
         kSelected + "|entry_script(x)", kPalette, "1", "1", ""},
        {"cancel", kSettings, kZoom, {kCancel}, 0, kMainMenu, 0, kBack, kPalette, "1", "1", ""},
        {"esc", kSettings, kZoom, {kEsc}, 0, kMainMenu, 0, kBack, kPalette, "1", "1", ""},
        {"a sub-page's cancel", kEffects, 0, {kCancel}, 0, kSettings, 0, kBack, kPalette, "1", "1", ""},
        {"no parent", kNoParentPage, 0, {kEsc}, 0, kNoParentPage, 0, "save_settings()", kPalette, "1", "1", ""},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Log(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            // Puts back what the previous case changed. The first pair gives the type, and the
            // braces after it convert to it.
            for (const auto& [slot, value] : {std::pair{kPaletteSlot, Value(1)}, {kFullscreenSlot, Value(0)},
                                              {kRotationSlot, Value(3)}, {kVolumeSlot, Value(0.5)}, {kZoomSlot, Value(0)},
                                              {kFlashingSlot, Value(0)}})
                Call(c, "get_set_setting", slot, value);
            // Must follow the writes above, because the entries take their values from the slots
            // when they are added.
            Build(c);
            fullscreenNow->answer = k.window;
            // 0.125 is 0.5 cubed, the gain that belongs to the volume of 0.5, so the slider cases
            // have no reason to set it.
            gainNow->answer = 0.125;
            Show(c, k.page, 0, k.row);
            Input(c, k.pressed);
            EXPECT_EQ(Menu("page").i32(), k.atPage);
            // The selection is a pair whose second number is the row. Changing the page brings the
            // row back to 0, as the cancel cases starting on the zoom row show.
            EXPECT_EQ(Menu("selected").str(), "[ 0," + std::to_string(k.atRow) + " ]");
            EXPECT_EQ(LogLine(), k.log);
            // Read from page 15 even when the case acts on another page, to show that its values
            // were left as they were.
            const Value entry = Entry(kSettings, k.valueRow);
            EXPECT_EQ(Value(entry[3]).str(), k.value);
            EXPECT_EQ(Slot(c, Value(entry[2]).i32()).str(), k.slot);
            // Calls empties the recorder as it reads it, so a call made in one case is not counted
            // again in the next.
            EXPECT_EQ(Calls(*fullscreenSet), k.fullscreen);
            EXPECT_EQ(Calls(*gainSet), "") << "the gain is the volume's cube already";
        }
        Show(c, 0, 0, 0);
    });
}

TEST_F(SettingsPageTest, ASliderStepsByItsRangeHeldFasterAndStaysInIt)
{
    const double step = 4.0 / 256;  // of the bloom's range 2 to 6
    // With a step of 0.015625, a long hold to the left takes 3 to 2.96875. At the top, two steps
    // from 5.984375 would give 6.015625 and are cut to 6; at the bottom, a press from 2 stays at
    // 2.
    const struct {
        const char* what;
        double start;
        std::vector<int> pressed;
        double left, right;  // hold times
        double value;
    } cases[] = {
        {"a press of move_right", 3, {kMoveRight}, 0, 0, 3 + step},
        {"a press of move_left", 3, {kMoveLeft}, 0, 0, 3 - step},
        {"a short hold", 3, {}, 0, 0.1, 3},
        {"a hold", 3, {}, 0, 0.2, 3 + step},
        {"a long hold", 3, {}, 0, 0.7, 3 + 2 * step},
        {"a long hold to the left", 3, {}, 0.7, 0, 3 - 2 * step},
        {"at the top", 6 - step, {}, 0, 0.7, 6},
        {"at the bottom", 2, {kMoveLeft}, 0, 0, 2},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Log(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            Call(c, "get_set_setting", kBloomSlot, k.start);
            Build(c);
            Show(c, kSettings, 0, kBloom);
            // Set just before the input, since the hold times are read in that round. A case with
            // no pressed verbs is moved by the hold alone.
            Hold(c, k.left, k.right);
            Input(c, k.pressed);
            // The entry's own value and the stored setting are compared separately, so one cannot
            // change without the other.
            EXPECT_DOUBLE_EQ(Value(Entry(kSettings, kBloom)[3]).real(), k.value);
            EXPECT_DOUBLE_EQ(Slot(c, kBloomSlot).real(), k.value);
            EXPECT_EQ(LogLine(), "") << "sliders are silent";
        }
        // Releases both verbs, as the last case's hold times would otherwise stay on input_obj.
        Hold(c, 0, 0);
        Show(c, 0, 0, 0);
    });
}

// The volume is 0.5 throughout, so the gain wanted is 0.5 × 0.5 × 0.5 = 0.125. No verb is pressed:
// standing on a slider is enough for the comparison to be made.
TEST_F(SettingsPageTest, TheMasterGainFollowsTheVolumesCubeOnlyWhenItDiffers)
{
    Run(1, [&](ksl::Frame& c, int) {
        Log(c);
        Call(c, "get_set_setting", kVolumeSlot, 0.5);
        Build(c);
        Show(c, kSettings, 0, kVolume);
        gainNow->answer = 1;
        Input(c, {});
        // The first argument, 0, is the audio listener; the second is the gain.
        EXPECT_EQ(Calls(*gainSet), "0 " + Value(0.125).str());
        gainNow->answer = 0.125;
        Input(c, {});
        // The mixer already reports 0.125, so the call is not repeated.
        EXPECT_EQ(Calls(*gainSet), "");
        // Any slider re-applies it.
        gainNow->answer = 1;
        // The highlight is on the bloom here, yet the gain set comes from the volume's slot and
        // not from the highlighted slider.
        Show(c, kSettings, 0, kBloom);
        Input(c, {});
        EXPECT_EQ(Calls(*gainSet), "0 " + Value(0.125).str());
        Show(c, 0, 0, 0);
    });
}

// Adds recorders for the drawing calls, so that a pass can be compared as text with exact
// positions, colours and order. The page is built by BuildRows, and its last step clears the
// recorders before anything is drawn.
class SettingsDrawTest : public SettingsPageTest {
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        sprites = &ReplaceBuiltin("draw_sprite_ext");
        colour = &ReplaceBuiltin("draw_set_colour");
        alpha = &ReplaceBuiltin("draw_set_alpha");
        halign = &ReplaceBuiltin("draw_set_halign");
        measure = &ReplaceBuiltin("string_height_ext");
        // The band's height follows from this: 36 + 10 = 46 for the edge and 36 + 8 = 44 for the
        // fill.
        measure->answer = 36;  // three lines 12 apart
        // A view that starts left of 0 and is wider than 320 tells a band placed by the camera
        // from one placed at fixed coordinates.
        ReplaceBuiltin("camera_get_view_x").answer = -5;
        ReplaceBuiltin("camera_get_view_width").answer = 330;
        diamond = &Rebind("draw_menu_diamond");
        preview = &Rebind("draw_palette_preview");
        prompt = &Rebind("draw_menu_btn_prompt");
    }
    // Twelve rows on page 15: a toggle, a select at its third choice, a slider from 2 to 6 at 3,
    // a page turn, a script and seven toggles, each toggle's off text its label's.
    void BuildRows(ksl::Frame& c)
    {
        BindText(c);
        // Written before the page is built so that the entries pick them up. On the range 2 to 6
        // the value 3 lies a quarter along, (3 − 2) / (6 − 2), which fills 16 of the track's 64
        // pixels.
        Call(c, "get_set_setting", kBloomSlot, 3);
        Call(c, "get_set_setting", kZoomSlot, 2);
        Call(c, "create_menu_page", kSettings, Global(c, "settings_page_layout"), kMainMenu);
        // The toggles all share one slot and so show the same state. Their off texts differ, so
        // each row's value can be looked up by its own text.
        Add(c, "add_button_toggle_ext", kSettings, "t0", "d0", kFlashingSlot, "off0", "on0");
        Add(c, "add_button_select_ext", kSettings, "s1", "d1", kZoomSlot, ksl::json_parse(c, "[\"A\",\"B\",\"C\"]"));
        Add(c, "add_button_slider_ext", kSettings, "v2", "d2", kBloomSlot, 2, 6);
        Add(c, "add_button_page_turn_ext", kSettings, "p3", "d3", kGameplay);
        Add(c, "add_button_script_ext", kSettings, "r4", "d4", c.method(ksl_Script_settingstest_entry_script));
        for (int i = 5; i < 12; ++i) {
            const std::string n = std::to_string(i);
            Add(c, "add_button_toggle_ext", kSettings, Value("t" + n), Value("d" + n), kFlashingSlot, Value("off" + n), "on");
        }
        // Palette 0 has no author, and palette 1 has one in square brackets, which shows how a
        // name holding the text renderer's tag character is handled.
        Set(Value(obj::game_obj), "palette_authors", ksl::json_parse(c, "[\"\",\"[me]\"]"));
        Set(Value(Get(Value(obj::game_obj), "localized")), "settings_palette_by", "Palette by");
        Call(c, "get_set_setting", kPaletteSlot, 0);
        Ready(c);
    }
    // The preview's colours 100 to 105; nothing drawn yet.
    void Ready(ksl::Frame& c)
    {
        Value colours = ksl::array_create(c, 0);
        for (int k = 0; k < 6; ++k) colours[k] = 100 + k;
        Set(Value(obj::game_obj), "palette_preview", colours);
        // Building the page may already have reached some of these, so they are cleared last and
        // hold only what the next pass draws.
        for (gametest::Recorder* r : {sprites, colour, alpha, halign, measure, diamond, preview, prompt}) r->calls.clear();
    }
    Value Top() const { return Get(Value(Get(Value(obj::game_obj), "screen_area")), "top"); }
    gametest::Recorder *sprites = nullptr, *colour = nullptr, *alpha = nullptr, *halign = nullptr, *measure = nullptr,
                       *diamond = nullptr, *preview = nullptr, *prompt = nullptr;
};

// Light controller colours: colour k is 0x111111 × (k + 1).
const std::string kC[] = {"1118481", "2236962", "3355443", "4473924", "5592405"};

// A number turned into text keeps two decimals, as in "0.50", so expected fractions go through the
// same conversion as the recorded ones.
std::string Alpha(double a) { return Value(a).str(); }

// Row 0 is highlighted first, then row 4. The distance from the highlight decides a row's place
// and alpha, while its kind decides what is drawn in the value column.
TEST_F(SettingsDrawTest, RowsFadeRoundTheHighlightWithValuesByKindUnderTheBand)
{
    Run(1, [&](ksl::Frame& c, int) {
        BuildRows(c);
        Show(c, kSettings, 0, 0);
        Pass(c, false);
        EXPECT_EQ(Calls(*diamond), "1");
        EXPECT_EQ(Calls(*preview), "248 66 100 101 102 103 104 105 " + kC[1]);
        // Row i at 48 + 20 i, alpha 1 − i / 6; rows 6 and later not drawn.
        const std::string a1 = Alpha(5.0 / 6), a2 = Alpha(4.0 / 6), a3 = Alpha(3.0 / 6), a4 = Alpha(2.0 / 6), a5 = Alpha(1.0 / 6);
        // The label ends at 152 and the value starts at 160. Only the highlighted label is asked
        // for its width, which places the marker beside it.
        EXPECT_EQ(TextCalls("t0"), "align(2) blend(" + kC[3] + ", 1) draw(152, 48) get_width()");
        EXPECT_EQ(TextCalls("off0"), "align(0) blend(" + kC[3] + ", 1) draw(160, 48)");
        EXPECT_EQ(TextCalls("s1"), "align(2) blend(" + kC[2] + ", " + a1 + ") draw(152, 68)");
        EXPECT_EQ(TextCalls("C"), "align(0) blend(" + kC[2] + ", " + a1 + ") draw(160, 68)");
        // Row 5 is the last one visible: 48 + 5 × 20 = 148, with alpha 1 − 5 / 6.
        EXPECT_EQ(TextCalls("t5"), "align(2) blend(" + kC[2] + ", " + a5 + ") draw(152, 148)");
        EXPECT_EQ(TextCalls("off5"), "align(0) blend(" + kC[2] + ", " + a5 + ") draw(160, 148)");
        for (const char* hidden : {"t6", "off6", "t11", "off11"}) EXPECT_EQ(TextCalls(hidden), "") << hidden;
        // The marker left of the 12-pixel label; the slider's track and its quarter filled; the
        // page-turn icon; the band's edge and fill from the view's left, 36 + 10 and 36 + 8 high.
        const std::string top = Top().str();
        // The order matters, since later sprites cover earlier ones: the band comes last and its
        // fill lies over its edge. The label of 12 pixels starts at 140 and the marker stands 10
        // left of it. Row 2 has alpha 4 / 6, and the track takes three quarters of that, 0.5,
        // while the filled part keeps the row's full alpha.
        EXPECT_EQ(Calls(*sprites), "8 3 130 56 1 1 0 " + kC[4] + " 1|"
                                   "27 0 160 95 64 4 0 " + kC[1] + " " + Alpha(0.75 * 4 / 6) + "|"
                                   "27 0 160 95 16 4 0 " + kC[2] + " " + a2 + "|"
                                   "140 0 160 111 1 1 0 " + kC[2] + " " + a3 + "|"
                                   "27 0 -5 " + top + " 330 46 0 " + kC[0] + " " + Alpha(0.5) + "|"
                                   "27 0 -5 " + top + " 330 44 0 " + kC[1] + " 1");
        // Each drawn row sets its alpha and then returns to 1, so no fading reaches the row after
        // it. The first twelve values are the six visible rows.
        EXPECT_EQ(Calls(*alpha), "1|1|" + a1 + "|1|" + a2 + "|1|" + a3 + "|1|" + a4 + "|1|" + a5 + "|1|1|1|1|1|1|1");
        EXPECT_EQ(Calls(*halign), "0|0|0|0|0|0");
        // One brighter colour for the highlighted row, then five plain ones for the other visible
        // rows.
        EXPECT_EQ(Calls(*colour), kC[3] + "|" + kC[2] + "|" + kC[2] + "|" + kC[2] + "|" + kC[2] + "|" + kC[2] + "|16777215")
            << "white at the end";
        // The description is measured with the same line spacing, 12, and wrap width, 304, that it
        // is drawn with; a difference would make the band's height wrong for the text.
        EXPECT_EQ(Calls(*measure), "d0 12 304");
        EXPECT_EQ(TextCalls("d0"), "align(1) line_spacing(12) wrap(304) blend(" + kC[2] + ") draw(160, " +
                                       Value(Top() + 3).str() + ")");
        EXPECT_EQ(Calls(*prompt), "0 1|1 1");

        // The highlight further down: the list moves, the highlighted label stays on its line.
        Show(c, kSettings, 0, 4);
        BindText(c);
        Pass(c, false);
        EXPECT_EQ(TextCalls("r4"), "align(2) blend(" + kC[3] + ", 1) draw(152, 48) get_width()");
        // Row 0 is now four rows above the highlight: 48 − 4 × 20 = −32, with the alpha of
        // distance 4. The fading works alike in both directions.
        EXPECT_EQ(TextCalls("t0"), "align(2) blend(" + kC[2] + ", " + a4 + ") draw(152, -32)");
        EXPECT_EQ(TextCalls("t10"), "") << "six rows below";
        Show(c, 0, 0, 0);
    });
}

TEST_F(SettingsDrawTest, ThePaletteRowNamesTheBrowsedPalettesAuthor)
{
    // The author appears for row 0 of page 15, whatever entry stands there: BuildRows puts a
    // toggle in that row. An empty author leaves the entry's own description, as do another row
    // and another page. The opening bracket of "[me]" is doubled so that the text renderer prints
    // it instead of reading a tag.
    const struct {
        int page, row, palette;
        std::string description;
    } cases[] = {
        {kSettings, 0, 1, "Palette by\n[[me]"},
        {kSettings, 0, 0, "d0"},
        {kSettings, 1, 1, "d1"},
        {kEffects, 0, 1, "d"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.description);
            // Build is needed for page 16. BuildRows must come second: it replaces page 15 with
            // its own rows and clears the recorders.
            Build(c);
            BuildRows(c);
            // After BuildRows, which sets the palette back to 0.
            Call(c, "get_set_setting", kPaletteSlot, k.palette);
            Show(c, k.page, 0, k.row);
            Pass(c, false);
            EXPECT_EQ(Calls(*measure), k.description + " 12 304");
            EXPECT_NE(TextCalls(k.description).find("draw(160, "), std::string::npos);
        }
        Show(c, 0, 0, 0);
    });
}

// The real palette store, settings files and profile "Ann" in the test's save area.
class SettingsFilesTest : public SettingsPageTest {
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        // Only the sound is replaced. Log is not called in this fixture, so the palette and saving
        // scripts do their real work.
        Rebind("play_menu_sfx");
    }
    // Sets up three palettes of six colours, with names and authors of matching length, and makes
    // palette 0 both the browsed and the live one. swap_palette comes before apply_palette, the
    // order the page itself uses.
    void Palettes(ksl::Frame& c)
    {
        Set(Value(obj::game_obj), "palette_preview", ksl::array_create(c, 0));
        Set(Value(obj::game_obj), "palette_previewing", false);
        Set(Value(obj::game_obj), "palettes",
            ksl::json_parse(c, "[[1,2,3,4,5,6],[11,12,13,14,15,16],[21,22,23,24,25,26]]"));
        Set(Value(obj::game_obj), "palette_names", ksl::json_parse(c, "[\"a\",\"b\",\"c\"]"));
        Set(Value(obj::game_obj), "palette_authors", ksl::json_parse(c, "[\"\",\"\",\"\"]"));
        Set(Value(obj::game_obj), "builtin_palette_count", 3);
        Call(c, "get_set_setting", kPaletteSlot, 0);
        Call(c, "swap_palette");
        Call(c, "apply_palette");
    }
    std::string Colours(const char* name) const { return Get(Value(obj::game_obj), name).str(); }
    bool Written(const char* name) const { return savetest::Exists(saveDir + name); }
};

// Follows one visit to the page: three settings are changed and the palette is browsed, with no
// file expected until the cancel. The live palette goes from p0 to p1 on confirm, to p2 on the
// page turn and back to p0 on leaving.
TEST_F(SettingsFilesTest, ChangesAreWrittenOnLeavingAndThePaletteLiveOnConfirmTurnOrLeaving)
{
    const std::string p0 = "[ 1,2,3,4,5,6 ]", p1 = "[ 11,12,13,14,15,16 ]", p2 = "[ 21,22,23,24,25,26 ]";
    Run(1, [&](ksl::Frame& c, int) {
        Set(Value(obj::game_obj), "current_player", "Ann");
        Palettes(c);
        Call(c, "get_set_setting", kVolumeSlot, 1);
        Call(c, "get_set_setting", kBloomSlot, 2);
        Build(c);
        Show(c, kSettings, 0, kBloom);
        // Long enough for two steps of 4 / 256, taking the bloom from 2 to 2.03125.
        Hold(c, 0, 0.7);
        Input(c, {});
        // Without the release, the rounds that follow would go on stepping whichever slider is
        // highlighted.
        Hold(c, 0, 0);
        Show(c, kSettings, 0, kFullscreen);
        Input(c, {kConfirm});
        Show(c, kSettings, 0, kVolume);
        // One step down on the range 0 to 1: 1 becomes 255 / 256.
        Input(c, {kMoveLeft});
        EXPECT_FALSE(Written("game_settings.ini"));
        EXPECT_FALSE(Written("profiles/ann_settings.ini"));

        // Browsing shows the palette in the preview only.
        Show(c, kSettings, 0, kPalette);
        Input(c, {kRight});
        EXPECT_EQ(Colours("palette_preview"), p1);
        EXPECT_EQ(Colours("color"), p0);
        Input(c, {kConfirm});
        EXPECT_EQ(Colours("color"), p1) << "confirmed";
        Input(c, {kRight});
        EXPECT_EQ(Colours("color"), p1);
        Show(c, kSettings, 0, kToGameplay);
        Input(c, {kConfirm});
        EXPECT_EQ(Colours("color"), p2) << "a page turned";
        Show(c, kSettings, 0, kPalette);
        // Right from the last palette, 2, wraps to 0. The live colours stay at p2 until the page
        // is left.
        Input(c, {kRight});
        EXPECT_EQ(Colours("color"), p2);
        EXPECT_FALSE(Written("game_settings.ini"));
        Input(c, {kCancel});
        EXPECT_EQ(Colours("color"), p0) << "left";
        EXPECT_EQ(Menu("page").i32(), kMainMenu);

        // Full screen and volume belong to the machine's file; bloom and palette belong to the
        // player's profile, whose file name has "Ann" in lower case.
        const std::string machine = savetest::ReadFile(saveDir + "game_settings.ini").value_or("");
        EXPECT_NE(machine.find("fullscreen=\"1.000000\""), std::string::npos) << machine;
        EXPECT_NE(machine.find("game_volume=\"" + std::to_string(255.0 / 256) + "\""), std::string::npos) << machine;
        const std::string profile = savetest::ReadFile(saveDir + "profiles/ann_settings.ini").value_or("");
        // Numbers are written with six decimals, as std::to_string writes them, so the text can be
        // compared directly: here 2.031250.
        EXPECT_NE(profile.find("bloom_intensity=\"" + std::to_string(2 + 2 * 4.0 / 256) + "\""), std::string::npos)
            << profile;
        EXPECT_NE(profile.find("color_palette=\"0.000000\""), std::string::npos) << profile;
        Show(c, 0, 0, 0);
    });
}

// Page 19 (back to 15): languages "L0" … as script entries carrying ids "i0" …, a page turn last
// when asked; a page without a parent with one language.
class LanguagePageTest : public SettingsDrawTest {
protected:
    // A page number and a settings slot that happen to be equal; they are not interchangeable.
    static constexpr int kLanguages = 19, kLanguageSlot = 19;
    // Writes n entries, each handing its own id to the script, so the log shows which language was
    // confirmed. All share the description "choose". Ready comes last so that the recorders start
    // empty.
    void Languages(ksl::Frame& c, int n, bool pageTurn = false)
    {
        BindText(c);
        Call(c, "create_menu_page", kLanguages, Global(c, "language_page_layout"), kSettings);
        Call(c, "create_menu_page", kNoParentPage, Global(c, "language_page_layout"));
        for (int i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            Add(c, "add_button_script_ext", kLanguages, Value("L" + k), "choose", c.method(ksl_Script_settingstest_entry_script),
                Value("i" + k));
        }
        if (pageTurn) Add(c, "add_button_page_turn_ext", kLanguages, "turn", "choose", kGameplay);
        Add(c, "add_button_script_ext", kNoParentPage, "L0", "choose", c.method(ksl_Script_settingstest_entry_script), "i0");
        Ready(c);
    }
};

// Three languages and a page turn make four rows, so up from row 0 lands on row 3. Confirming a
// language plays the sound, runs the script with its id and then returns to page 15; confirming
// the page turn does nothing on this layout.
TEST_F(LanguagePageTest, MovesWrapConfirmSwitchesAndBackReturns)
{
    const struct {
        const char* what;
        int page, row;
        std::vector<int> pressed;
        int atPage, atRow;
        std::string log;
    } cases[] = {
        {"up wraps", kLanguages, 0, {kUp}, kLanguages, 3, kMoved},
        {"down wraps", kLanguages, 3, {kDown}, kLanguages, 0, kMoved},
        {"confirm", kLanguages, 1, {kConfirm}, kSettings, 0, kSelected + "|entry_script(i1)"},
        {"down and confirm", kLanguages, 1, {kDown, kConfirm}, kSettings, 0, kMoved + "|" + kSelected + "|entry_script(i2)"},
        {"confirm on a page turn", kLanguages, 3, {kConfirm}, kLanguages, 3, ""},
        {"cancel", kLanguages, 2, {kCancel}, kSettings, 0, kBack},
        {"esc", kLanguages, 2, {kEsc}, kSettings, 0, kBack},
        {"no parent", kNoParentPage, 0, {kCancel}, kNoParentPage, 0, "save_settings()"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Log(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            Languages(c, 3, true);
            // Starts with 1 as the first half of the selection. It stays 1 while the page is kept
            // and becomes 0 when the page changes, so a reset selection can be told from an
            // untouched one.
            Show(c, k.page, 1, k.row);
            Input(c, k.pressed);
            EXPECT_EQ(Menu("page").i32(), k.atPage);
            EXPECT_EQ(Menu("selected").str(), "[ " + std::string(k.atPage == k.page ? "1," : "0,") + std::to_string(k.atRow) + " ]");
            EXPECT_EQ(LogLine(), k.log);
        }
        Show(c, 0, 0, 0);
    });
}

TEST_F(LanguagePageTest, EntriesFadeRoundTheHighlightAndTheLanguageInUseIsMarked)
{
    Run(1, [&](ksl::Frame& c, int) {
        Languages(c, 12);
        Call(c, "get_set_setting", kLanguageSlot, "i2");
        Show(c, kLanguages, 0, 4);
        // A second pass must draw the same again, which would fail if the mark were drawn only
        // once after the page is shown.
        for (int pass = 1; pass <= 2; ++pass) {
            BindText(c);
            Pass(c, false);
            EXPECT_EQ(Calls(*diamond), "1");
            EXPECT_EQ(Calls(*preview), "248 66 100 101 102 103 104 105 " + kC[1]);
            EXPECT_EQ(TextCalls("L4"), "align(2) blend(" + kC[3] + ", 1) draw(152, 48) get_width()");
            EXPECT_EQ(TextCalls("L0"), "align(2) blend(" + kC[2] + ", " + Alpha(2.0 / 6) + ") draw(152, -32)");
            // Five rows below the highlight, the last visible distance: 48 + 5 × 20 = 148.
            EXPECT_EQ(TextCalls("L9"), "align(2) blend(" + kC[2] + ", " + Alpha(1.0 / 6) + ") draw(152, 148)");
            for (const char* hidden : {"L10", "L11"}) EXPECT_EQ(TextCalls(hidden), "") << hidden;
            const std::string top = Get(Value(Get(Value(obj::game_obj), "screen_area")), "top").str();
            // The mark beside "L2", two rows up, at every pass; the marker; the band.
            EXPECT_EQ(Calls(*sprites), "141 0 158 9 1 1 0 " + kC[3] + " " + Alpha(4.0 / 6) + "|8 3 130 56 1 1 0 " + kC[4] +
                                           " 1|27 0 -5 " + top + " 330 46 0 " + kC[0] + " " + Alpha(0.5) + "|27 0 -5 " + top +
                                           " 330 44 0 " + kC[1] + " 1")
                << "pass " << pass;
            EXPECT_EQ(Calls(*measure), "choose 12 304");
            EXPECT_NE(TextCalls("choose").find("align(1) line_spacing(12) wrap(304) blend(" + kC[2] + ") draw(160, "),
                      std::string::npos);
            EXPECT_EQ(Calls(*prompt), "0 1|1 1");
            std::string colours;
            // Rows 0 to 9 are within five rows of the highlight on row 4, so ten colours are set,
            // the fifth being the highlighted one.
            for (int i = 0; i < 10; ++i) colours += (i == 4 ? kC[3] : kC[2]) + "|";
            EXPECT_EQ(Calls(*colour), colours + "16777215");
        }
        Show(c, 0, 0, 0);
    });
}

}  // namespace
}  // namespace screenstest
