// "-game <file>" through the sample program: a data file the data tool built from assembly plays
// its own code, not the linked sample's; a file whose compiled entries name other routines than
// the program's, and a damaged or unreadable file, end with exit code 1 and one line saying why.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/TestSupport/ShippedProgram.h"

namespace {

// Says its lines from an event and a script, counts its steps and ends with its own exit code.
constexpr char kBytecodeProject[] = R"({
  "header": {"project_name": "Counter", "major": 2, "game_speed": 60},
  "objects": [{"name": "obj_counter", "events": [
    {"type": "Create", "code": [
      "push.s \"counter ready\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
      "call.i scr_greet, 0", "popz.v",
      "pushi.e 0", "conv.i.v", "pop.v.v self.ticks", "exit.i"]},
    {"type": "Step", "code": [
      "push.v self.ticks", "pushi.e 1", "add.i.v", "pop.v.v self.ticks",
      "push.v self.ticks", "pushi.e 3", "set.i.v eq", "bf done",
      "push.s \"three steps\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
      "pushi.e 7", "conv.i.v", "call.i game_end, 1", "popz.v",
      "done:", "exit.i"]},
    {"type": "Destroy", "code": ""}
  ]}],
  "scripts": [{"name": "scr_greet", "code": [
    "push.s \"greetings from scr_greet\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
    "pushi.e 0", "conv.i.v", "ret.v"]}],
  "rooms": [{"name": "rm_only", "instances": [{"object": "obj_counter"}]}]
})";

// The global initialisation script raises a script error: game_set_speed(-1, 0).
constexpr char kFailingInitProject[] = R"({
  "scripts": [{"name": "scr_init", "code": [
    "pushi.e 0", "conv.i.v", "pushi.e -1", "conv.i.v", "call.i game_set_speed, 2", "popz.v", "exit.i"]}],
  "global_init": ["ksl_Script_scr_init"],
  "objects": [{"name": "obj_a", "events": [{"type": "Create", "code": [
    "push.s \"ready\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v", "exit.i"]}]}],
  "rooms": [{"name": "rm_only", "instances": [{"object": "obj_a"}]}]
})";

// Code entry 0 names a compiled routine the sample game does not have at that index.
constexpr char kMixedProject[] = R"({
  "objects": [{"name": "obj_a", "events": [
    {"type": "Create", "code": {"compiled": "ksl_Object_obj_a_Create_0"}},
    {"type": "Step", "code": "exit.i"}
  ]}],
  "rooms": [{"name": "rm_only", "instances": [{"object": "obj_a"}]}]
})";

class MainGameFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!shipped::Built(shipped::Sample())) GTEST_SKIP() << "the prismvale-sample target (which writes its data.win) is not built";
        char dir[] = "/tmp/prismvale_gamefile_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override
    {
        if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    // The project built with the data tool; answers the data file's path.
    std::string Build(const std::string& name, const char* project)
    {
        const std::string json = m_dir + "/" + name + ".json";
        const std::string win = m_dir + "/" + name + ".win";
        std::ofstream(json) << project;
        const ChildResult built = RunProgram(PRISMVALE_DATATOOL, {"build", json, win});
        EXPECT_EQ(0, built.exitCode) << built.err;
        return win;
    }
    std::vector<uint8_t> Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::string m_dir;
};

// Prismvale's own project with no scripts: its global scripts then "new" constructors that are gone.
std::string ShippedWithoutScripts(const std::string& dir)
{
    json_object* project = json_object_from_file((shipped::BuildDir() + "/game/prismvale.json").c_str());
    if (!project) return "";
    json_object_object_add(project, "scripts", json_object_new_array());
    const std::string json = dir + "/noscripts.json", win = dir + "/noscripts.win";
    const bool written = json_object_to_file(json.c_str(), project) == 0;
    json_object_put(project);
    return written && RunProgram(PRISMVALE_DATATOOL, {"build", json, win}).exitCode == 0 ? win : "";
}

TEST_F(MainGameFileTest, ABytecodeGamePlaysItsOwnCode)
{
    const ChildResult run = shipped::Run(shipped::Sample(), {"-game", Build("counter", kBytecodeProject)});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(7, run.exitCode) << "the game's own game_end code\n" << run.out << run.err;
    EXPECT_EQ("", run.err);
    size_t at = 0;
    for (const char* line : {"counter ready\n", "greetings from scr_greet\n", "three steps\n"}) {
        const size_t found = run.out.find(line, at);
        ASSERT_NE(std::string::npos, found) << "missing or out of order: " << line << "\n" << run.out;
        at = found + 1;
    }
    EXPECT_EQ(std::string::npos, run.out.find("director ready")) << "the linked sample's code ran";
}

TEST_F(MainGameFileTest, CompiledEntriesOfOtherNamesAreRefused)
{
    const ChildResult run = shipped::Run(shipped::Sample(), {"-game", Build("mixed", kMixedProject)});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("Error on load: code entry 0 is ksl_Object_obj_a_Create_0 in the data file but "
              "ksl_Object_obj_director_Create_0 in the program's compiled code\n",
              run.err);
    EXPECT_EQ(std::string::npos, run.out.find("director ready"));
}

TEST_F(MainGameFileTest, ADamagedOrEmptyFileExitsWithOneSayingWhy)
{
    const std::vector<uint8_t> good = Read(Build("counter", kBytecodeProject));
    ASSERT_GT(good.size(), 64u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> tag = good;
    tag[8] ^= 0x20;  // "GEN8" becomes "gEN8"
    std::vector<uint8_t> size = good;
    size[15] ^= 0x40;  // the header chunk's size, far past the end
    // The first conversion of a string (conv.s.v) names a type the bytecode does not have.
    std::vector<uint8_t> code = good;
    for (size_t at = 0; at + 4 <= code.size(); at += 4) {
        if (code[at] == 0x00 && code[at + 1] == 0x00 && code[at + 2] == 0x56 && code[at + 3] == 0x07) {
            code[at + 2] = 0x5A;
            break;
        }
    }
    const std::vector<Case> cases = {
        {"truncated", truncated, "Failed to load the game: Data file damaged: the container size does not match the file size"},
        {"a chunk tag", tag, "Failed to load the game: Data file damaged: no header chunk"},
        {"a chunk size", size, "Failed to load the game: Data file damaged: chunk GEN8 at 8 runs"},
        {"a bytecode type", code, "Failed to load the game: Data file damaged: code ksl_Object_obj_counter_Create_0 at 8: an unknown type"},
        {"zero length", {}, "Unable to find game!!: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult run = shipped::Run(shipped::Sample(), {"-game", Write("damaged.win", c.bytes)});
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(1, run.exitCode) << run.out;
        // Once the window is up the box's caption may lead the line.
        EXPECT_NE(std::string::npos, run.err.find(c.reason)) << run.err;
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << "one line: " << run.err;
        EXPECT_EQ(std::string::npos, run.out.find("ready"));
    }
}

// A script error while the global scripts run is reported as any uncaught one: exit code 1 and
// its message, never an abort, with a window shell or without ("-headless").
TEST_F(MainGameFileTest, AScriptErrorWhileTheGlobalScriptsRunEndsStartUpWithOne)
{
    const std::string failingInit = Build("failing_init", kFailingInitProject);
    const std::string noScripts = shipped::Built(shipped::Game()) ? ShippedWithoutScripts(m_dir) : "";
    struct Case {
        std::string program;
        std::string game;
        const char* mode;
        const char* message;
    };
    const char* const kNotAFunction = "Trying to construct something that isn't a function";
    const char* const kBackwards = "game_set_speed() - game time can't run backwards";
    const std::vector<Case> cases = {
        {shipped::Sample(), failingInit, "", kBackwards},
        {shipped::Sample(), failingInit, "-headless", kBackwards},
        {shipped::Game(), noScripts, "", kNotAFunction},
        {shipped::Game(), noScripts, "-headless", kNotAFunction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.mode);
        ASSERT_FALSE(c.game.empty()) << "the data tool did not build the game";
        std::vector<std::string> args = {"-game", c.game};
        if (*c.mode) args.push_back(c.mode);
        const ChildResult run = shipped::Run(c.program, args, {{"PRISMVALE_MAX_FRAMES", "5"}});
        ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(1, run.exitCode) << run.err;
        // Without a window shell the report goes only to the log, on standard output.
        const std::string said = run.out + run.err;
        EXPECT_NE(std::string::npos, said.find(c.message)) << said;
        for (const char* abort : {"terminate called", "Exception detected"})
            EXPECT_EQ(std::string::npos, said.find(abort)) << said;
        EXPECT_EQ(std::string::npos, run.out.find("ready\n")) << "no room starts";
    }
}

}  // namespace
