// Prismvale as the README's first command plays it: the real data file through the runner,
// headless, at the fixed step; and a data file that does not fit the program stopped at
// start-up.
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "game/ksl/ksl.h"
#include "game/scripts/util/controller.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"

// Checks the shipped game at three levels. Two tests start the built program as a child process
// and judge it by its exit code, its output and the files it leaves: one runs the real data file,
// the other a data file altered through JSON and rebuilt with the data tool. The last test runs
// the same game inside the test process through GameHarness, where a callback can read instance
// variables, layers and the camera directly. There a probe object records the controller's state
// at creation, and the callback reads it again a frame later.
KSL_VAR(state)
KSL_VAR(foreground_partsys)
KSL_VAR(background_partsys)

namespace gametest {
namespace {

// The controller's state when an instance placed after it is created: what its Create left.
double s_stateAtCreate = -1;
KSL_OBJECT_EVENT(gamedata_probe_obj, Create, 0)
{
    const ksl::Value controller = ksl::instance_find(c, obj::game_obj, 0);
    s_stateAtCreate = ksl::at(controller, v::state).real();
}

// Gives each test its own temporary directory, so that saves and rebuilt data files from different
// runs never meet.
class ShippedGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/prismvale_shippedgame_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed mkdtemp; dir is still empty then and there
        // is nothing to remove.
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
};

TEST_F(ShippedGame, PlaysSixHundredFramesHeadlessAtTheFixedStepAndWritesItsSettings)
{
    const ChildResult run = shipped::Run(shipped::Game(), {},
                                         {{"PRISMVALE_FIXED_STEP", "1"}, {"PRISMVALE_MAX_FRAMES", "600"},
                                          {"PRISMVALE_SAVE_DIR", dir + "/save/"}, {"PRISMVALE_STEAM_DIR", dir + "/steam/"}});
    // The exit code means something only if the child ended by itself, so this check comes first
    // and stops the test.
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* bad : {"not implemented", "unknown Chunk"})
        EXPECT_EQ((run.out + run.err).find(bad), std::string::npos) << bad << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find("###game_end###0"), std::string::npos) << "the frame limit ends the game as game_end does";
    struct stat st;
    // The test makes only dir itself, so both save/ and the file in it must come from the run.
    EXPECT_EQ(stat((dir + "/save/game_settings.ini").c_str(), &st), 0) << "a first start writes the settings";
}

TEST_F(ShippedGame, ADataFileWhoseObjectNineHasAnotherNameStopsAtStartUp)
{
    json_object* project = json_object_from_file((shipped::BuildDir() + "/game/prismvale.json").c_str());
    ASSERT_NE(project, nullptr);
    json_object* objects = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(project, "objects", &objects));
    // The add replaces the existing "name" and hands the new string to the tree. objects is
    // borrowed from project, so the single put below frees everything.
    json_object_object_add(json_object_array_get_idx(objects, 9), "name", json_object_new_string("boards_obj"));
    const std::string json = dir + "/renamed.json", win = dir + "/renamed.win";
    ASSERT_EQ(json_object_to_file(json.c_str(), project), 0);
    json_object_put(project);
    const ChildResult built = RunProgram(PRISMVALE_DATATOOL, {"build", json, win});
    ASSERT_EQ(built.exitCode, 0) << built.err;

    // The frame limit keeps the run short should the program accept the file and start playing.
    const ChildResult run = shipped::Run(shipped::Game(), {"-game", win}, {{"PRISMVALE_MAX_FRAMES", "5"}});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("object 9 is \"boards_obj\" in the data file but \"board_obj\" in the program"), std::string::npos)
        << run.err;
}

using ShippedGameInProcess = GameHarness;

TEST_F(ShippedGameInProcess, TheFirstRoomsControllerStartsTheGameOnItsLayersAndCamera)
{
    // This fixture is the harness, not ShippedGame, so the check for a built game is repeated
    // here.
    if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
    UseShippedGame();
    Place(AddObject("gamedata_probe_obj"));
    // The static outlives a test run; resetting it makes a probe that never ran fail the check for
    // 0.
    s_stateAtCreate = -1;
    std::vector<std::string> errors;
    double state = -1, particleLayers[2] = {}, systems[2] = {}, layers[2] = {}, camera = -1, menus = 0, debug = -1;
    EXPECT_EQ(Run(2,
                  [&](ksl::Frame& c, int frame) {
                      // By frame 2 the first frame has played, so the controller has moved on from
                      // the 0 the probe saw to 1.
                      if (frame != 2) return;
                      const ksl::Value controller = ksl::instance_find(c, obj::game_obj, 0);
                      state = ksl::at(controller, v::state).real();
                      // Both arrays keep the same order, so index k pairs a particle system with
                      // the layer it should be on.
                      const ksl::Var* partsys[] = {&v::foreground_partsys, &v::background_partsys};
                      const char* names[] = {"ForegroundParticles", "BackgroundParticles"};
                      for (int k = 0; k < 2; ++k) {
                          systems[k] = ksl::at(controller, *partsys[k]).real();
                          particleLayers[k] = ksl::part_system_get_layer(c, systems[k]).real();
                          layers[k] = ksl::layer_get_id(c, names[k]).real();
                      }
                      camera = ksl::view_get_camera(c, 0).real();
                      menus = ksl::instance_number(c, obj::menu_obj).real();
                      debug = game::BuiltinVariable(c, "debug_mode").real();
                  }),
              0);
    EXPECT_EQ(s_stateAtCreate, 0) << "the controller's Create starts at state 0";
    EXPECT_EQ(state, 1) << "the title state hands over to the main menu";
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(debug, 0) << "the shipped game is not a debug build (no overlay, no Steam resets)";
    for (int k = 0; k < 2; ++k) {
        EXPECT_GE(systems[k], 0);
        EXPECT_GE(layers[k], 0);
        EXPECT_EQ(particleLayers[k], layers[k]) << k;
    }
    EXPECT_GE(camera, 0) << "view 0 has the game's camera";
}

}  // namespace
}  // namespace gametest
