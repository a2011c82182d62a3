// The console object's system events through the runner: discovered gamepads and their
// descriptions, the operation-mode change, events it leaves alone, the screen area's preset
// applied again, and a joystick plugged in on the headless device; the game's own rooms place
// none.
#include <string>
#include <utility>
#include <vector>

#include "runner/Networking/Async_Requests.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/board/ScreenGame.h"
#include "tests/game/input/InputGame.h"

using ksl::Value;

// Posts system-event maps to nintendo_obj and reads the outcome from input_obj's gamepad_num and
// joycon_single and from the screen area. The object handles a posted event in the following
// frame, so a check sits one frame after its post. One test counts description requests and zoom
// calls with recorders, the next lets the real preset set the size, and a third plugs in a
// joystick instead of posting a map. The last loads the shipped game and counts the object's
// instances.
KSL_VAR(UpdateZoom)
KSL_VAR(nintendotest_zoom)

namespace gametest {
namespace {

constexpr int kSystemEvent = 75;
using Pairs = std::vector<std::pair<const char*, Value>>;

// Fills a new map with one entry per pair and passes its id on with the event number. The map is
// not destroyed here, because the event is handled after this function has returned and its
// entries are read then.
void Post(ksl::Frame& c, const Pairs& pairs)
{
    const Value map = ksl::ds_map_create(c);
    for (const auto& [key, value] : pairs) ksl::ds_map_set(c, map, key, value);
    Async_PostMapEvent(map.i32(), kSystemEvent);
}

using NintendoObjectTest = GameHarness;

// The rows run in order on the same two instances, so an expected text includes what earlier rows
// left behind. The two events of one frame end at "3 1" because the later pad 3 wins over pad 0,
// and the rows that must change nothing repeat the "3 1, 1" reached by the operation-mode row.
TEST_F(NintendoObjectTest, SystemEventsSetTheActiveGamepadOrTheScreenPreset)
{
    struct Case {
        const char* what;
        std::vector<Pairs> events;  // posted in one frame
        const char* description;
        const char* after;  // gamepad_num joycon_single, UpdateZoom calls
    };
    const Value discovered = "gamepad discovered";
    const Case cases[] = {
        {"left Joy-Con", {{{"event_type", discovered}, {"pad_index", 2}}}, "Joy-Con (L)", "2 1, 0"},
        {"right Joy-Con", {{{"event_type", discovered}, {"pad_index", 2}}}, "Joy-Con (R)", "2 1, 0"},
        {"another pad", {{{"event_type", discovered}, {"pad_index", 3}}}, "Pro Controller", "3 0, 0"},
        {"no description", {{{"event_type", discovered}, {"pad_index", 1}}}, "", "1 0, 0"},
        {"lower case", {{{"event_type", discovered}, {"pad_index", 2}}}, "joy-con (r)", "2 0, 0"},
        {"trailing blank", {{{"event_type", discovered}, {"pad_index", 2}}}, "Joy-Con (R) ", "2 0, 0"},
        {"two in a frame",
         {{{"event_type", discovered}, {"pad_index", 0}}, {{"event_type", discovered}, {"pad_index", 3}}},
         "Joy-Con (L)",
         "3 1, 0"},
        {"operation mode", {{{"event_type", "operation mode changed"}}}, "Pro Controller", "3 1, 1"},
        {"no event type", {{{"pad_index", 0}}}, "Pro Controller", "3 1, 1"},
        {"gamepad lost", {{{"event_type", "gamepad lost"}, {"pad_index", 0}}}, "Pro Controller", "3 1, 1"},
        {"other case", {{{"event_type", "Gamepad Discovered"}, {"pad_index", 0}}}, "Pro Controller", "3 1, 1"},
    };
    // Eleven rows need twelve frames: row 0 is posted in frame 1 and checked in frame 2, row 10 is
    // posted in frame 11 and checked in frame 12.
    const int n = int(std::size(cases));
    PlaceLightController();
    Place(obj::input_obj);
    Place(obj::nintendo_obj);
    Recorder& description = ReplaceBuiltin("gamepad_get_description");
    // Null until frame 1 makes the recorder; the checks that read it begin in frame 2.
    Recorder* zoom = nullptr;
    std::vector<std::string> got, want;
    size_t asked = 0;
    // Case k posts in frame k + 1; the next frame's asynchronous phase delivers it.
    Run(n + 1, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            zoom = &Rebind(c, "nintendotest_zoom");
            // Puts the recorder's function in place of the screen area's own UpdateZoom, so
            // zoom->calls counts the calls made through that member. This comes after the Rebind,
            // since it reads the global of that name.
            Set(Get(Value(obj::game_obj), "screen_area"), "UpdateZoom", c.global()[v::nintendotest_zoom]);
        }
        if (frame > 1) {
            const Case& k = cases[frame - 2];
            const Value input = obj::input_obj;
            got.push_back(std::string(k.what) + ": " + Get(input, "gamepad_num").str() + " " +
                          Get(input, "joycon_single").str() + ", " + std::to_string(zoom->calls.size()));
            want.push_back(std::string(k.what) + ": " + k.after);
            // Row 7 is the operation-mode change. From there on no event may ask for a
            // description, so a count that differs from the previous frame's adds a suffix that
            // makes the row fail by name.
            if (frame - 2 >= 7 && description.calls.size() != asked)
                got.back() += " (asked for a description)";
            asked = description.calls.size();
        }
        if (frame <= n) {
            // Set after this frame's check and before the post, so the answer is still in place
            // when the next frame delivers the event.
            description.answer = cases[frame - 1].description;
            for (const Pairs& event : cases[frame - 1].events) Post(c, event);
        }
    });
    EXPECT_EQ(got, want);
}

using NintendoScreenTest = ScreenGame;

// No recorder replaces UpdateZoom here, so the sizes come from the real preset. Frames 1 and 3
// post, frames 2 and 4 read: state 1 gives 72x136, state 0 gives 320x180.
TEST_F(NintendoScreenTest, AnOperationModeChangeAppliesThePresetAgain)
{
    constexpr int kBoardZoomSetting = 17;
    PlaceLightController();
    Place(obj::input_obj);
    Place(obj::nintendo_obj);
    std::vector<std::string> sizes;
    Run(4, [&](ksl::Frame& c, int frame) {
        if (frame == 2 || frame == 4) sizes.push_back(Get(Area(), "width").str() + "x" + Get(Area(), "height").str());
        if (frame == 1 || frame == 3) {
            // The preset asked for is recorded in state; the size follows only when applied.
            SetSetting(kBoardZoomSetting, 1);
            Set(Area(), "state", frame == 1 ? ksl::Value::Int64(1) : ksl::Value::Int64(0));
            // A width of 1 spoils the current size, so 72 or 320 one frame later shows that the
            // event had the preset applied.
            Set(Area(), "width", 1);
            Post(c, {{"event_type", "operation mode changed"}});
        }
    });
    EXPECT_EQ(sizes, (std::vector<std::string>{"72x136", "320x180"}));
}

using NintendoPadTest = inputtest::InputGame;

TEST_F(NintendoPadTest, APluggedJoystickIsDiscoveredThroughTheRunner)
{
    Place(obj::input_obj);
    Place(obj::nintendo_obj);
    for (const auto& [name, single] : {std::pair{"Joy-Con (R)", "1"}, {"Wireless Gamepad", "0"}}) {
        SCOPED_TRACE(name);
        std::string seen, slot;
        RunWithPads(3, {}, {Joystick(name)}, [&](ksl::Frame& c, int step) {
            // The runner chooses the slot, so the test looks it up and expects gamepad_num to
            // match instead of assuming a number.
            for (int i = 0; i < 12; ++i)
                if (bool(ksl::gamepad_is_connected(c, i))) slot = std::to_string(i);
            if (step == 2) seen = Text("gamepad_num") + " " + Text("joycon_single");
        });
        EXPECT_EQ(seen, slot + " " + single);
    }
}

TEST_F(NintendoObjectTest, TheGamesOwnRoomPlacesNone)
{
    if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
    UseShippedGame();
    // Starts at -1 so that a callback that never ran cannot pass for a count of 0.
    int placed = -1;
    Run(1, [&](ksl::Frame& c, int) { placed = ksl::instance_number(c, obj::nintendo_obj).i32(); });
    EXPECT_EQ(placed, 0);
}

}  // namespace
}  // namespace gametest
