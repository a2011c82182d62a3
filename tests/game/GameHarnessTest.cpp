// The harness the game's tests stand on: frames, the room's layers, variables, rebound globals
// and replaced built-ins, and globals rebound or set before the first room.
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "game/scripts/util/controller.h"
#include "platform/gfx/Gfx.h"
#include "runner/Object/JSObject.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Graphics/Shader.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

// Does nothing; the test of the method prototype needs a script whose function id it can bind.
KSL_SCRIPT(harnesstest_nothing) { return {}; }

KSL_VAR(x)
KSL_VAR(SetX)
KSL_VAR(notify)
KSL_DECLARE_CONSTRUCTOR(Vector2)

// The first room's Create calls a global a global script bound, with a global no script sets.
KSL_OBJECT_EVENT(harnesstest_caller_obj, Create, 0)
{
    // Read so that a global never set fails the check below rather than the whole run.
    ksl::call(c, ksl::Value(c.global()[v::notify]), "level_start", ksl::variable_global_get(c, "harnesstest_level"));
}

namespace gametest {
namespace {

using GameHarnessTest = GameHarness;

// Needs no game, as BindObjectEvents works on names alone. An entry reads ksl_Object_, the object,
// the event and its number, and each object gets its own list in the order the objects were given.
TEST(GameHarnessEvents, BindByCodeNameEachObjectItsOwnEntries)
{
    // Indexes 2, 5, 6 and 8 are near misses. The last one ends in "game_obj_Draw_0", so a search
    // for the object's name anywhere in the text would wrongly take it.
    const std::vector<const char*> code = {
        "ksl_Object_game_obj_Create_0",        "ksl_Object_game_obj_Step_2",
        "ksl_Object_other_test_obj_Create_0",  "ksl_Object_game_obj_Other_10",
        "ksl_Object_menu_obj_Draw_64",         "ksl_Object_game_obj_Sideways_0",
        "ksl_Script_game_obj_Create_0",        "ksl_Object_menu_obj_Alarm_11",
        "ksl_Object_prefix_game_obj_Draw_0",
    };
    const auto events = BindObjectEvents({"game_obj", "menu_obj"}, code);
    // Writes type/number@index: "ksl_Object_menu_obj_Draw_64" at index 4 becomes "8/64@4".
    auto text = [](const std::vector<datawriter::EventDesc>& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(std::to_string(e.type) + "/" + std::to_string(e.number) + "@" + std::to_string(e.codeIndex));
        return out;
    };
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(text(events[0]), (std::vector<std::string>{"0/0@0", "3/2@1", "7/10@3"}))
        << "an unknown event, a script and another object's entry ending in the name bind nothing";
    EXPECT_EQ(text(events[1]), (std::vector<std::string>{"8/64@4", "2/11@7"}));
}

// A test that plays on the headless device and then on the null one (to compare the two) must
// get the null one back.
TEST_F(GameHarnessTest, EachRunPlaysOnTheDeviceItAsksFor)
{
    std::vector<GfxBackend> used;
    // Headless, null, headless: the device has to change in both directions, so one kept from the
    // run before would show.
    for (bool headless : {true, false, true}) {
        headlessDevice = headless;
        // The backend is asked inside the frame, while the run's device is in use.
        EXPECT_EQ(Run(1, [&](ksl::Frame&, int) { used.push_back(GfxGetBackend()); }), 0);
    }
    EXPECT_EQ(used, (std::vector<GfxBackend>{GfxBackend::Headless, GfxBackend::Null, GfxBackend::Headless}));
}

TEST_F(GameHarnessTest, PlaysTheFramesAskedForInTheGamesLayeredRoom)
{
    std::vector<int> frames;
    std::vector<std::string> missingLayers;
    EXPECT_EQ(Run(3,
                  [&](ksl::Frame&, int frame) {
                      frames.push_back(frame);
                      // Looked up on every frame, so a layer that disappears after the first one
                      // is noticed as well.
                      for (const char* name : {"Background", "BackgroundParticles", "Blocks", "ForegroundParticles",
                                               "Instances", "UI", "Notifications", "Transitions"})
                          if (!Layer_FindByName(g_CurrentRoom, name)) missingLayers.push_back(name);
                  }),
              0);
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(missingLayers.empty());
    EXPECT_EQ(std::getenv("PRISMVALE_SAVE_DIR"), saveDir);
}

TEST_F(GameHarnessTest, AnExceptionOfTheTestsOwnCodeFailsTheTestAndEndsTheRun)
{
    int last = 0;
    // Catches the failure the harness reports and passes only if there is exactly one, with this
    // text in it. Unlike the fatal form, this macro may use local variables, so the lambda can
    // write to last.
    EXPECT_NONFATAL_FAILURE(Run(5,
                                [&](ksl::Frame&, int frame) {
                                    last = frame;
                                    if (frame == 2) throw std::out_of_range("no such call");
                                }),
                            "frame 2: no such call");
    // Frames 3 to 5 must not be played after the throw.
    EXPECT_EQ(last, 2);
    // The runner is whole again: the next run plays its frames.
    std::vector<int> frames;
    EXPECT_EQ(Run(2, [&](ksl::Frame&, int frame) { frames.push_back(frame); }), 0);
    EXPECT_EQ(frames, (std::vector<int>{1, 2}));
}

TEST_F(GameHarnessTest, ReadsAndWritesVariablesOfObjectsAndInstances)
{
    const int32_t object = AddObject("harnesstest_obj");
    // Placed before the run; the ids returned are used in the frames to reach each instance.
    const int32_t first = Place(object);
    const int32_t second = Place(object);
    std::vector<std::string> seen;
    Run(2, [&](ksl::Frame&, int frame) {
        // Written on frame 1 and read on frame 2, so the values must outlast the frame. Different
        // scores show that the two instances do not share the variable.
        if (frame == 1) {
            Set(Value(first), "score", 5);
            Set(Value(second), "score", 7);
            return;
        }
        // The third read goes through the object, not an instance: with 5 and 7 stored it gives 5.
        seen = {Get(Value(first), "score").str(), Get(Value(second), "score").str(),
                Get(Value(object), "score").str()};
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"5", "7", "5"})) << "an object reads as its first instance";
}

TEST_F(GameHarnessTest, RecordsCallsOfReboundGlobalsAndReplacedBuiltIns)
{
    // One built-in is replaced before the run and another during it, as both ways have to work.
    Recorder& early = ReplaceBuiltin("show_debug_message");
    // Pointers, because these two recorders come into being only on frame 1. They are read after
    // Run, so the harness must keep its recorders beyond the end of the game.
    Recorder* rebound = nullptr;
    Recorder* late = nullptr;
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            rebound = &Rebind(c, "notify");
            late = &ReplaceBuiltin("string_upper");
            // Frame 1 only installs the stubs; the calls follow on frame 2, which gives each
            // recorder exactly one.
            return;
        }
        Call(c, "notify", "game_end", 3);
        ksl::show_debug_message(c, "shown");
        EXPECT_EQ(ksl::string_upper(c, "a").str(), "undefined") << "the stub answers undefined";
    });
    // The pointers stay null if frame 1 was not played, and the lines below would follow them.
    ASSERT_TRUE(rebound && late);
    ASSERT_EQ(rebound->calls.size(), 1u);
    // Arguments are kept as text, so the number 3 is compared as "3".
    EXPECT_EQ(rebound->calls[0].args, (std::vector<std::string>{"game_end", "3"}));
    EXPECT_EQ(rebound->calls[0].self, 100001) << "an unbound stub runs as its caller";
    ASSERT_EQ(early.calls.size(), 1u);
    EXPECT_EQ(early.calls[0].args, (std::vector<std::string>{"shown"}));
    EXPECT_EQ(late->calls.size(), 1u);
}

TEST_F(GameHarnessTest, AFinishedGameLeavesNoMethodPrototypeBehind)
{
    // The prototype is made on a method's first use and freed with the game's objects; a game
    // after it (a restart, the next test) would otherwise use the freed one.
    bool made = false;
    Run(1, [&](ksl::Frame& c, int) {
        ksl::method(c, Value(), ksl_code_harnesstest_nothing.functionId());
        // Noted inside the frame, since the prototype is gone once Run returns. Without this check
        // the last line would also pass if no prototype had ever been made.
        made = g_FunctionPrototype != nullptr;
    });
    EXPECT_TRUE(made);
    EXPECT_EQ(g_FunctionPrototype, nullptr);
}

TEST_F(GameHarnessTest, StubsAnswerWhatTheTestSetsAndTheClockMovesEachFrame)
{
    Recorder& upper = ReplaceBuiltin("string_upper");
    // An answer can be set before the run, as here, or on a frame, as for notify below; it then
    // holds for every later call.
    upper.answer = 7;
    frameMicros = 40000;
    std::vector<double> times;
    Run(3, [&](ksl::Frame& c, int frame) {
        times.push_back(game::BuiltinVariable(c, "current_time").real());
        if (frame == 1) Rebind(c, "notify").answer = true;
        EXPECT_EQ(ksl::string_upper(c, "a").real(), 7);
        // Rebinding happens once, on frame 1, so frames 2 and 3 show that the stub and its answer
        // last.
        if (frame > 1) {
            EXPECT_TRUE(bool(Call(c, "notify", "game_end")));
        }
    });
    ASSERT_EQ(times.size(), 3u);
    // 40000 microseconds a frame are 40 ms on current_time; three readings give two gaps to check.
    EXPECT_EQ(times[1] - times[0], 40);
    EXPECT_EQ(times[2] - times[1], 40);
}

// A constructor's methods come with every game the program loads from its data file, also with
// the second: the first run of the constructor in each game defines them in that game's statics.
TEST_F(GameHarnessTest, ConstructorMethodsReachTheStructsOfEachGame)
{
    // Each Run is a game of its own, and only the second pass can show statics left over from the
    // first.
    for (int game = 1; game <= 2; ++game) {
        Run(1, [&](ksl::Frame& c, int) {
            const Value point = Vector2(c, 1, 2);
            // The point starts with x at 1, so the 5 below can come only from SetX having been
            // found and run.
            ksl::callMember(c, point, v::SetX, 5);
            EXPECT_EQ(Value(ksl::at(point, v::x)).real(), 5) << "game " << game;
        });
    }
}

TEST_F(GameHarnessTest, CarriesTheGamesAssetsViewAndSteamAppWhenAsked)
{
    if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
    // The three options are set before Run, which builds the game from them.
    gameAssets = true;
    gameView = true;
    steamAppId = 480;
    std::string sprite, font;
    // Starting values that fail the checks below if the hook never runs.
    double camera = -1, app = -1, shaderSlots = -1;
    bool steam = false;
    EXPECT_EQ(Run(1,
                  [&](ksl::Frame& c, int) {
                      sprite = ksl::sprite_get_name(c, spr::white_pixel_spr).str();
                      font = ksl::font_get_name(c, fnt::lanapixel).str();
                      // Counted while the game is alive, then compared with the size of the game's
                      // own shader table.
                      shaderSlots = double(Shader_Count());
                      camera = ksl::view_get_camera(c, 0).real();
                      steam = bool(ksl::steam_initialised(c));
                      app = ksl::steam_get_app_id(c).real();
                  }),
              0);
    EXPECT_EQ(sprite, "white_pixel_spr");
    EXPECT_EQ(font, "lanapixel");
    EXPECT_EQ(shaderSlots, double(std::size(game::kShaders)));
    EXPECT_GE(camera, 0);
    EXPECT_TRUE(steam) << "the local Steam service starts for the app id";
    EXPECT_EQ(app, 480);
}

TEST_F(GameHarnessTest, RunsOnTheHeadlessDeviceForPixelChecks)
{
    headlessDevice = true;
    double pixel = -1;
    EXPECT_EQ(Run(1,
                  [&](ksl::Frame& c, int) {
                      const Value surface = ksl::surface_create(c, 4, 4);
                      ksl::surface_set_target(c, surface);
                      ksl::draw_clear(c, 0x0000FF);
                      // The target is reset before the pixel is read and the surface freed last,
                      // so it is neither drawn to while read nor freed while in use.
                      ksl::surface_reset_target(c);
                      pixel = ksl::surface_getpixel(c, surface, 1, 1).real();
                      ksl::surface_free(c, surface);
                  }),
              0);
    // Colours are 0xBBGGRR, so this is red, and it comes back without an alpha byte. The starting
    // -1 cannot match it.
    EXPECT_EQ(pixel, 0x0000FF) << "the null device reads nothing back";
}

TEST_F(GameHarnessTest, GlobalsReboundOrSetBeforeRunReachTheFirstRoomsCreate)
{
    // Bound without a frame, as no game exists yet. The harness has to apply it after the global
    // scripts have run, or their own notify would replace the stub.
    Recorder& notify = Rebind("notify");
    SetGlobal("harnesstest_level", 4);
    const int32_t caller = Place(AddObject("harnesstest_caller_obj"));
    // No hook is passed: the one recorded call comes from the object's Create event.
    EXPECT_EQ(Run(1), 0);
    ASSERT_EQ(notify.calls.size(), 1u) << "the stub, not the function the util global script bound";
    EXPECT_EQ(notify.calls[0].args, (std::vector<std::string>{"level_start", "4"}));
    // The stub is bound to no instance, so it runs as the one that called it, whose id Place
    // returned.
    EXPECT_EQ(notify.calls[0].self, caller);
}

}  // namespace
}  // namespace gametest
