// prismvale-datatool run as a child process: a data file built from a JSON project loads and
// lists back; a bad project names the field, exits with 1 and leaves no output file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/Extension/ExtensionRecords.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Option/Option_Main.h"
#include "runner/Path/Path.h"
#include "runner/Platform/Console.h"
#include "runner/Debug/Debug_SideFile.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceTrack.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/VectorSprite.h"
#include "runner/TimeLine/TimeLine.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Extension/ExtensionTestSupport.h"
#include "tests/Runner/FormatFixture.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/TempDir.h"
#include "tools/datawriter/Image.h"

namespace {

// Gives each test a temporary directory of its own and a way to run the tool on files in it. A
// typical test writes a JSON project, runs build on it, checks what list prints, and then often
// loads the result into the runner inside the test process, so the tool's writer and lister and
// the runner's loader are checked against the same bytes.
class DataToolTest : public LoadLogFixture {
protected:
    std::string Path(const std::string& name) const { return dir.Path(name); }
    void Write(const std::string& name, const std::string& text) const { dir.Write(name, text); }
    std::vector<std::string> Files() const { return dir.Files(); }
    // Static because it needs nothing from the directory: the arguments must already carry full
    // paths, which is why callers wrap file names in Path(). The result keeps standard output and
    // standard error apart, and the tests depend on that split: listings are looked for in out,
    // complaints in err.
    static ChildResult Tool(const std::vector<std::string>& args) { return RunProgram(PRISMVALE_DATATOOL, args); }
    // Checks the exit code and looks for message anywhere in the error text, so a caller may pass
    // just the field path. It doesn't look at the directory, so it can be used after a good build
    // has left its files there. SCOPED_TRACE prints the failing JSON, which matters when this runs
    // in a loop over a table.
    void ExpectBuildFails(const char* json, const char* message) const
    {
        SCOPED_TRACE(json);
        Write("bad.json", json);
        const ChildResult r = Tool({"build", Path("bad.json"), Path("bad.win")});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(message)) << r.err;
    }

    // A fresh directory comes with each test's fixture object, so file names such as bad.json or
    // game.win can be reused between tests without clashing.
    TempDir dir;
};

std::string Project(int32_t version)
{
    return R"({
  "bytecode_version": )" + std::to_string(version) + R"(,
  "header": {"project_name": "Tool test", "window_width": 320, "window_height": 200},
  "objects": [
    {"name": "obj_a", "depth": 5, "events": [
      {"type": "Create", "code": [
        "push.d 7",
        "pop.v.d self.hp",
        "push.s \"ready\"",
        "pop.v.s global.state",
        "call.i scr_a, 0",
        "pop.v.v self.result",
        "exit.i"
      ]}
    ]}
  ],
  "scripts": [{"name": "scr_a", "code": "push.i obj_a\nret.i"}],
  "rooms": [{"name": "room_start", "instances": [{"object": "obj_a", "x": 8, "y": 16}]}]
})";
}

TEST_F(DataToolTest, BuildsAProjectThatLoadsAndListsBack)
{
    // The two versions lie on either side of 15, where the listing gains local counts and variable
    // kinds and ids, so one project covers both forms.
    for (int32_t version : {14, 17}) {
        SCOPED_TRACE(version);
        const bool modern = version >= 15;
        Write("game.json", Project(version));
        const ChildResult built = Tool({"build", Path("game.json"), Path("game.win")});
        ASSERT_TRUE(built.exited);
        ASSERT_EQ(0, built.exitCode) << built.err;
        // Just the project and the data file may be there; a leftover temporary file would raise
        // the count.
        EXPECT_EQ(2u, Files().size());

        const ChildResult listed = Tool({"list", Path("game.win")});
        ASSERT_EQ(0, listed.exitCode) << listed.err;
        // These are searched for as substrings, in no fixed order. Entries that stop at a comma or
        // colon leave the rest of the line open, such as sizes and offsets. The old form of the
        // code 0 line ends in a newline instead, which proves that no local count follows the
        // size.
        const std::string lines[] = {
            "GEN8 at 8,",
            "  bytecode version " + std::to_string(version) + ",",
            "  project name \"Tool test\", version 2.0.0.0",
            "  window 320x200,",
            "  room order (1): 0",
            "  object 0 \"obj_a\": sprite -1, visible 1, solid 0, depth 5,",
            "    event Create,0: code 0",
            "  script 0 \"scr_a\": code 1",
            "  room 0 \"room_start\":",
            "    instance 100001: object 0 at 8,16, creation code -1",
            modern ? "  code 0 \"ksl_Object_obj_a_Create_0\": 56 bytes, 0 locals" : "  code 0 \"ksl_Object_obj_a_Create_0\": 56 bytes\n",
            "  code 1 \"ksl_Script_scr_a\": 12 bytes",
            modern ? "  variable \"hp\": kind -1, id 0, references 1" : "  variable \"hp\": references 1",
            modern ? "  variable \"state\": kind -5," : "  variable \"state\": references 1",
            "  function \"scr_a\": references 1",
            "\"ready\"",
        };
        for (const std::string& line : lines) {
            EXPECT_NE(std::string::npos, listed.out.find(line)) << line << "\n" << listed.out;
        }

        // The file loads, with the event's operands bound.
        std::ifstream in(Path("game.win"), std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named bytes instead of a vector. The same form is used wherever a
        // whole file is read below.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Both passes load into the same process, so the function registry is cleared before each
        // load instead of carrying over what an earlier one registered.
        Function_Clear();
        EXPECT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text << g_LoadFatal;
        {
            CCode code(0, 0);
            ASSERT_NE(nullptr, code.codeBuffer);
            // The length is in bytes: 56 bytes are 14 words, so words[13] is the last one. This
            // has to stop the test on a mismatch, because the checks below index up to that word.
            ASSERT_EQ(56, code.codeBuffer->length);
            const uint32_t* words = code.codeBuffer->words;
            // The lookup has to match the version that was loaded: from 15 on names go through
            // Variable_IdForName, before that through Variable_IdForNameLegacy.
            auto id = [&](const char* name) {
                return uint32_t(modern ? Variable_IdForName(name) : Variable_IdForNameLegacy(name));
            };
            // Word indices follow from the instruction sizes. push.d fills words 0 to 2, pop.v.d
            // is word 3 and its operand word 4; push.s takes 5 and 6, the next pop 7 and 8, the
            // call 9 and 10, the last pop 11 and 12. A bound variable operand keeps 0xA0000000 in
            // its high bits with the id below.
            EXPECT_EQ(0xA0000000u | id("hp"), words[4]);
            EXPECT_EQ(0xA0000000u | id("state"), words[8]);
            // A call operand is bound to FUNCTION_SCRIPT_BASE plus the script's index; scr_a is
            // script 0.
            EXPECT_EQ(uint32_t(FUNCTION_SCRIPT_BASE + 0), words[10]);
            EXPECT_EQ(0xA0000000u | id("result"), words[12]);
            // The closing exit.i must read the same in memory whichever of the two versions was
            // loaded.
            EXPECT_EQ(0x9D020000u, words[13]);
        }
        EXPECT_EQ("", g_LoadFatal);
        // The game has to be released before the next pass loads its own.
        RunnerFreeGame();
        // Without this, a second build that wrote nothing could go unnoticed, because the first
        // pass's file would still be there to be counted, listed and loaded.
        std::remove(Path("game.win").c_str());
    }
}

// Each project holds a single kind of mistake, and the expected text gives the path to the field
// at fault. Beyond what ExpectBuildFails checks, this test also pins the start of the error text
// and the contents of the directory.
TEST_F(DataToolTest, ABadProjectNamesTheFieldAndWritesNothing)
{
    // Holds bare pointers, so the text behind them has to outlive the table. String literals do;
    // the generated case added further down relies on a local string that stays in scope and
    // unchanged.
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"{\"objects\": [{\"name\": \"a\",,}]}", "JSON error on line 1:"},
        {"{\"curves\": [{\"channels\": [{\"type\": \"cubic\"}]}]}",
         "curves[0].channels[0].type: must be linear, catmull_rom or bezier"},
        {"{\"curves\": [{\"channels\": [{\"points\": [[0, 1, 2]]}]}]}", "curves[0].channels[0].points[0]: must hold 2 or 6"},
        {"{\"objects\": [", "the JSON text ends too early"},
        {"{\"sequences\": [{\"name\": \"s\"}], \"rooms\": [{\"name\": \"r\", \"sequences\": [\"t\"]}]}",
         "rooms[0].sequences[0]: names no sequence ('t')"},
        {"{\"sequences\": [{\"name\": \"s\"}], \"rooms\": [{\"name\": \"r\", \"format\": 2, \"sequences\": [0]}]}",
         "rooms[0].sequences: needs format 3"},
        {"[]", "the project must be a JSON object, not an array"},
        {"{\"bytecode_version\": 20}", "bytecode_version: must lie between 7 and 17"},
        {"{\"objects\": [{\"name\": \"a\", \"vissible\": true}]}", "objects[0].vissible: unknown field"},
        {"{\"objects\": [{\"depth\": 1}]}", "objects[0].name: is missing"},
        {"{\"objects\": [{\"name\": \"a b\"}]}", "objects[0].name: must be letters, digits and '_'"},
        {"{\"objects\": [{\"name\": \"a\"}, {\"name\": \"a\"}]}", "objects[1].name: is used twice"},
        {"{\"objects\": [{\"name\": \"a\", \"depth\": \"deep\"}]}", "objects[0].depth: must be an integer, not a string"},
        {"{\"objects\": [{\"name\": \"a\", \"parent\": \"b\"}]}", "objects[0].parent: names no object ('b')"},
        {"{\"objects\": [{\"name\": \"a\", \"events\": [{\"type\": \"Craete\", \"code\": \"exit\"}]}]}",
         "objects[0].events[0].type: unknown event type 'Craete'"},
        {"{\"objects\": [{\"name\": \"a\", \"events\": [{\"type\": 0}]}]}", "objects[0].events[0].code: is missing"},
        {"{\"objects\": [{\"name\": \"a\", \"events\": [{\"type\": 0, \"code\": \"exit\\nfrob\"}]}]}",
         "objects[0].events[0].code: line 2: unknown opcode 'frob'"},
        {"{\"objects\": [{\"name\": \"a\", \"events\": [{\"type\": 0, \"code\": 5}]}]}",
         "objects[0].events[0].code: must be assembly text"},
        {"{\"scripts\": [{\"name\": \"s\", \"code\": [\"exit\", 3]}]}", "scripts[0].code[1]: must be a string, not an integer"},
        {"{\"scripts\": [{\"name\": \"s\", \"code\": [\"exit\", \"b 400\"]}]}",
         "scripts[0].code: line 2: branch target 400 lies outside the code"},
        {"{\"bytecode_version\": 14, \"scripts\": [{\"name\": \"s\", \"code\": \"pushi.e 1\"}]}",
         "scripts[0].code: line 1: this instruction has no form before bytecode version 15"},
        {"{\"scripts\": [{\"name\": \"s\", \"code\": {\"compiled\": \"ksl_Script_s\"}}, {\"name\": \"t\", \"code\": "
         "{\"compiled\": \"ksl_Script_s\"}}]}",
         "code named 'ksl_Script_s' is given twice"},
        {"{\"code\": [\"ksl_Script_s\", \"ksl_Script_s\"]}", "code[1]: names 'ksl_Script_s' twice"},
        {"{\"code\": [\"ksl_Script_s\"], \"global_init\": [\"ksl_GlobalScript_g\"]}",
         "global_init[0]: names no code entry ('ksl_GlobalScript_g')"},
        {"{\"scripts\": [{\"name\": \"s\", \"code\": \"exit\", \"constructor\": 1}]}",
         "scripts[0].constructor: must be"},
        {"{\"rooms\": [{\"name\": \"r\", \"instances\": [{\"object\": \"nobody\"}]}]}",
         "rooms[0].instances[0].object: names no object ('nobody')"},
        {"{\"rooms\": [{\"name\": \"r\", \"instances\": [{\"object\": 0}]}]}",
         "rooms[0].instances[0].object: names no object (there are none)"},
        {"{\"objects\": [{\"name\": \"a\"}], \"rooms\": [{\"name\": \"r\", \"instances\": [{\"object\": 0, \"id\": 5}]}]}",
         "rooms[0].instances[0].id: must lie between 100001 and 2147483647"},
        {"{\"header\": {\"room_order\": [\"r\"]}}", "header.room_order[0]: names no room ('r')"},
        {"{\"options\": {\"volume\": 1}}", "options.volume: unknown field"},
        {"{\"options\": {\"audio\": 1}}", "options.audio: must be true or false"},
    };
    // Nesting is capped.
    const std::string deep = "{\"objects\": " + std::string(70, '[') + std::string(70, ']') + "}";
    // The table is copied into a vector because one more case is built at run time and a fixed
    // array can't grow.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The 70 arrays sit inside the outer object, so the text opens 71 levels. Its brackets are
    // balanced, which leaves the depth as the reason for the refusal and not a text that ends too
    // early.
    all.push_back({deep.c_str(), "JSON error on line 1: nesting too deep"});
    for (const Case& c : all) {
        SCOPED_TRACE(c.json);
        Write("bad.json", c.json);
        const ChildResult r = Tool({"build", Path("bad.json"), Path("bad.win")});
        // Checked apart from the exit code, so that a child which didn't end by exiting isn't
        // taken for one that refused the project.
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(1, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        // Position 0 means the error text opens with the project's path and a colon, before the
        // field path or parser message.
        EXPECT_EQ(0u, r.err.find(Path("bad.json") + ": ")) << r.err;
        // bad.json is overwritten for each case, so a correct run leaves exactly this one name. A
        // bad.win, or a temporary file left by a failed build, would show up here.
        EXPECT_EQ(std::vector<std::string>{"bad.json"}, Files());
    }
}

// Lists a data file that the tool didn't build, so a mistake shared by the writer and the lister
// can't hide itself here.
TEST_F(DataToolTest, ListsTheHandWrittenFixture)
{
    const std::vector<uint8_t> bytes = ReadFormatFixture();
    // Building the string from iterators keeps zero bytes; going through a C string would cut the
    // binary data at the first one.
    Write("fixture.win", std::string(bytes.begin(), bytes.end()));
    const ChildResult listed = Tool({"list", Path("fixture.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // Here the whole output is compared, so any change to the listing's wording, spacing or order
    // shows up. The offsets can be checked by hand, with 8 bytes of header for each chunk: 8 + 8 +
    // 184 = 200 for SCPT, 200 + 8 + 16 = 224 for TPAG, 224 + 8 + 32 = 264 for STRG, and 264 + 8 +
    // 48 = 320, the figure on the FORM line.
    EXPECT_EQ(R"(FORM 320 bytes
GEN8 at 8, 184 bytes
  bytecode version 17, debug flag 0
  file name "g", configuration (none)
  last instance id 100001, last tile id 10000000, game id 42
  project name "Vale", version 2.1.2.3
  window 640x480, info flags 0x20
  display name "Vale"
  steam app id 7
  room order (2): 1 0
  game speed 60
SCPT at 200, 16 bytes
  1 scripts
  script 0 "init": code 3
TPAG at 224, 32 bytes
  1 entries
  entry 0 @240: page 0, at 1,2 3x4, crop 5,6 7x8, full 9x10
STRG at 264, 48 bytes
  3 strings
  string 0: "g"
  string 1: "Vale"
  string 2: "init"
)",
              listed.out);
}

TEST_F(DataToolTest, ADamagedFileListsWithAnErrorAndUsageErrorsSayHow)
{
    Write("game.json", Project(17));
    ASSERT_EQ(0, Tool({"build", Path("game.json"), Path("game.win")}).exitCode);
    std::ifstream in(Path("game.win"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cutting the file in half leaves the size word at its start unchanged, so the header now
    // promises more bytes than there are. That is the mismatch the listing reports.
    Write("cut.win", bytes.substr(0, bytes.size() / 2));
    const ChildResult cut = Tool({"list", Path("cut.win")});
    EXPECT_EQ(1, cut.exitCode);
    // The damage is reported twice: in the listing itself on standard output, and as an error on
    // standard error together with exit code 1.
    EXPECT_NE(std::string::npos, cut.out.find("damaged: the size word says")) << cut.out;
    EXPECT_NE(std::string::npos, cut.err.find("the data file is damaged")) << cut.err;

    // Four ways to misuse the command line: no command, list without a file, build without an
    // output, and an unknown command. They exit with 2, which keeps them apart from the 1 given
    // for bad input. The first element spells out its type because the type of the whole list is
    // deduced from it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"list"}, {"build", "a.json"}, {"frob", "x"}}) {
        const ChildResult usage = Tool(args);
        EXPECT_EQ(2, usage.exitCode);
        EXPECT_NE(std::string::npos, usage.err.find("usage: prismvale-datatool build <project.json> <out.win>"));
    }
    // The command line is well formed here, so a file that can't be opened gives 1 and the
    // system's own error text, not the usage text.
    const ChildResult missing = Tool({"list", Path("none.win")});
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.err.find("No such file or directory")) << missing.err;
}

// Building onto the project itself would destroy the input. The refusal has to hold for any of
// four spellings of the same file, not just for an identical path.
TEST_F(DataToolTest, AnOutputThatIsTheProjectIsRefused)
{
    const std::string project = Project(17);
    Write("game.json", project);
    // The symbolic link and the hard link have names that differ from game.json, so comparing path
    // strings can't reveal them. Both must exist before the loop: without them the tool would see
    // an unused output name and simply build there.
    ASSERT_EQ(0, symlink(Path("game.json").c_str(), Path("linked.json").c_str()));
    ASSERT_EQ(0, link(Path("game.json").c_str(), Path("hard.json").c_str()));
    for (const std::string& out : {Path("game.json"), Path("./game.json"), Path("linked.json"),
                                   Path("hard.json")}) {
        const ChildResult r = Tool({"build", Path("game.json"), out});
        EXPECT_EQ(1, r.exitCode) << out;
        EXPECT_NE(std::string::npos, r.err.find("the output would overwrite the project")) << out << ": " << r.err;
        std::ifstream in(Path("game.json"), std::ios::binary);
        // The project must survive byte for byte. A tool that opened its output for writing before
        // it compared the files would already have emptied it, even if it then reported the error.
        EXPECT_EQ(project, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())) << out;
    }
}

TEST_F(DataToolTest, ARoomListsItsSequencesByNameAndTheListingPrintsThem)
{
    Write("sequences.json", R"({
  "sequences": [{"name": "seq_a", "length": 30}, {"name": "seq_b", "playback": 1, "speed": 2, "speed_type": 1}],
  "rooms": [{"name": "rm", "sequences": ["seq_b", "seq_a", 1]}]
})");
    const ChildResult built = Tool({"build", Path("sequences.json"), Path("sequences.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", Path("sequences.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // A room may give a sequence by name or by number, and the listing prints numbers. "seq_b" is
    // 1, "seq_a" is 0 and the plain 1 is seq_b again, which gives 1, 0, 1: the order is kept and
    // the repeat isn't dropped.
    EXPECT_NE(std::string::npos, listed.out.find("    sequences (3): 1, 0, 1\n")) << listed.out;
}

TEST_F(DataToolTest, TheOptionsBlockKeepsTheRunnersSwitchesAndTurnsTheAudioOn)
{
    // Taken from a default OptionsBlock instead of a written-out number, so the expected values
    // follow the runner if its default switches change.
    const uint64_t defaults = OptionsBlock{}.flags;
    // block says whether the data file should hold an OPTN chunk, flags what the runner should end
    // up with. An absent options field gives no chunk, and an empty one gives a chunk with the
    // default switches. Setting audio to false changes nothing against the defaults; setting it to
    // true adds one bit.
    const struct {
        const char* project;
        bool block;
        uint64_t flags;
    } cases[] = {
        {"{}", false, defaults},
        {R"({"options": {}})", true, defaults},
        {R"({"options": {"audio": false}})", true, defaults},
        {R"({"options": {"audio": true}})", true, defaults | OPTION_AUDIO},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.project);
        Write("options.json", row.project);
        const ChildResult built = Tool({"build", Path("options.json"), Path("options.win")});
        ASSERT_EQ(0, built.exitCode) << built.err;
        std::ifstream in(Path("options.win"), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // FindChunk gives 0 when the chunk isn't there. That value is free for this use, since the
        // first chunk already starts at byte 8.
        EXPECT_EQ(FindChunk(bytes, "OPTN") != 0, row.block);
        // g_Options is shared by all rows and the first row's file carries no options at all, so
        // the options are put back to their defaults before each load. Otherwise a row could pass
        // or fail on what was loaded earlier.
        Options_Reset();
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text << g_LoadFatal;
        EXPECT_EQ(g_Options.flags, row.flags);
        EXPECT_EQ(g_Options.scale, 100);
        EXPECT_EQ(g_Options.windowColour, 0xFFFFFFFFu);
        // The last row turns audio on, so the reset is repeated to keep that switch from reaching
        // later tests in the same process.
        Options_Reset();
    }
}

TEST_F(DataToolTest, CurvesBuildLoadAndListBack)
{
    // Declared first, so it is destroyed last and stays in place for the whole load and the checks
    // on it.
    LoadSandbox sandbox;
    // A point takes two numbers, or six when it has tangents: x, y, the incoming pair and the
    // outgoing pair. So [1, 1, -0.5, 0, 0, 0] lists as (1, 1; in -0.5, 0; out 0, 0). The second
    // channel and the second curve leave out fields on purpose, to show the defaults: no name,
    // linear, 16 iterations.
    Write("curves.json", R"({
  "curves": [
    {"name": "curve_ease", "channels": [
      {"name": "x", "type": "catmull_rom", "iterations": 8, "points": [[0, 0], [0.5, 0.75], [1, 1]]},
      {"points": [[0, 1], [1, 0]]}
    ]},
    {"channels": [{"type": "bezier", "points": [[0, 0, 0, 0, 0.25, 0.5], [1, 1, -0.5, 0, 0, 0]]}]}
  ]
})");
    const ChildResult built = Tool({"build", Path("curves.json"), Path("curves.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", Path("curves.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    const std::string lines[] = {
        "  2 curves\n",
        "  curve 0 \"curve_ease\": 2 channels\n",
        "    channel \"x\" catmull_rom, iterations 8, points: (0, 0; in 0, 0; out 0, 0) (0.5, 0.75; in 0, 0; out 0, 0) "
        "(1, 1; in 0, 0; out 0, 0)\n",
        "    channel (none) linear, iterations 16, points: (0, 1; in 0, 0; out 0, 0) (1, 0; in 0, 0; out 0, 0)\n",
        "  curve 1 (none): 1 channels\n",
        "    channel (none) bezier, iterations 16, points: (0, 0; in 0, 0; out 0.25, 0.5) (1, 1; in -0.5, 0; out 0, 0)\n",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;

    std::ifstream in(Path("curves.win"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure no curve is left from before, so that the count of 2 after the load comes from
    // this file alone.
    ASSERT_EQ(g_AnimCurveTable.live, 0);
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text << g_LoadFatal;
    EXPECT_EQ(g_AnimCurveTable.live, 2);
    EXPECT_EQ(AnimCurve_FindByName("curve_ease"), 0);
    ASSERT_NE(AnimCurve_Get(1), nullptr);
    // The number was the third one given for the second point of the unnamed curve. -0.5 has an
    // exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(AnimCurve_Get(1)->channels[0]->points[1]->inDx, -0.5f);
    // Sets the live count back for whoever loads curves next; this test itself insists on starting
    // from zero.
    AnimCurve_FreeAll();
}

TEST_F(DataToolTest, PhysicsSettingsOfObjectsAndRoomsBuildAndListBack)
{
    // obj_ball moves its fields away from the defaults, while obj_plain gives no physics at all.
    // An object without settings still gets a physics line in the listing, and that line is what
    // pins the default values.
    Write("physics.json", R"({
  "objects": [
    {"name": "obj_ball", "physics": {"enabled": true, "shape": "circle", "density": 0.8, "restitution": 0.25,
      "group": -2, "damping": [0.5, 0.75], "friction": 0.3, "awake": false, "kinematic": true, "sensor": true,
      "points": [[8, 8], [8, 0]]}},
    {"name": "obj_plain"}
  ],
  "rooms": [{"name": "rm_world", "physics": {"enabled": true, "gravity": [0, 20], "pixels_to_metres": 0.05}}]
})");
    const ChildResult built = Tool({"build", Path("physics.json"), Path("physics.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", Path("physics.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // Shape names turn into numbers: "circle" is listed as 0, and the object that names no shape
    // shows 1. The room has a physics line of its own, with gravity and scale instead of body
    // settings.
    const std::string lines[] = {
        "    physics: enabled 1, sensor 1, shape 0, density 0.8, restitution 0.25, group -2, damping 0.5,0.75, "
        "friction 0.3, awake 0, kinematic 1, points 8,8 8,0\n",
        "    physics: enabled 0, sensor 0, shape 1, density 0.5, restitution 0.1, group 0, damping 0.1,0.1, "
        "friction 0.2, awake 1, kinematic 0, points\n",
        "    physics: enabled 1, gravity 0,20, pixels to metres 0.05\n",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;

    ExpectBuildFails(R"({"objects": [{"name": "o", "physics": {"shape": "star"}}]})",
                     "objects[0].physics.shape: must be \"circle\", \"box\" or \"polygon\"");
    ExpectBuildFails(R"({"objects": [{"name": "o", "physics": {"points": [[1]]}}]})",
                     "objects[0].physics.points[0]: must hold 2 numbers");
    // Gravity has to be a pair, as in the good project above, so a single number is refused. Just
    // the field path is checked here, not the wording after it.
    ExpectBuildFails(R"({"rooms": [{"name": "r", "physics": {"gravity": 10}}]})", "rooms[0].physics.gravity");
}

TEST_F(DataToolTest, PathsBuildLoadAndListBack)
{
    LoadSandbox sandbox;
    // A null entry keeps its place in the numbering without being a path. The fields left out show
    // the defaults: precision 4 on the second path and speed 100 on points that give none.
    Write("paths.json", R"({
  "paths": [
    {"name": "pth_loop", "kind": "smooth", "closed": true, "precision": 2,
     "points": [{"x": 0, "y": 0}, {"x": 40, "y": 0, "speed": 50}, {"x": 40, "y": 40}]},
    {"name": "pth_line", "kind": "straight", "closed": false, "points": [{"x": 10, "y": 10}, {"x": 10, "y": 50}]},
    null
  ]
})");
    const ChildResult built = Tool({"build", Path("paths.json"), Path("paths.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", Path("paths.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    const std::string lines[] = {
        "  3 paths\n",
        "  path 0 \"pth_loop\": smooth, closed, precision 2, 3 points\n",
        "    (40, 0) speed 50\n",
        "  path 1 \"pth_line\": straight, open, precision 4, 2 points\n",
        "    (10, 50) speed 100\n",
        "  path 2: (none)\n",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;

    std::ifstream in(Path("paths.win"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text << g_LoadFatal;
    // The null entry counts towards the total, although Path_Exists(2) further down says no path
    // is there. Code that walks the paths by index has to expect such gaps.
    ASSERT_EQ(Path_Count(), 3);
    // "smooth" is stored as kind 1.
    EXPECT_EQ(Path_Get(0)->GetKind(), 1);
    EXPECT_TRUE(Path_Get(0)->GetClosed());
    EXPECT_EQ(Path_Get(0)->GetPrecision(), 2);
    EXPECT_EQ(Path_Get(0)->GetPoint(1).speed, 50);
    EXPECT_FALSE(Path_Get(1)->GetClosed());
    // From (10, 10) to (10, 50) on a straight, open path is 40. A closed one would add the way
    // back.
    EXPECT_EQ(Path_Get(1)->GetLength(), 40);
    EXPECT_FALSE(Path_Exists(2));
    Path_FreeAll();

    // The third row puts a null before the faulty path to show that the index in the message
    // counts the empty slot too: the error is in paths[1], not paths[0]. Its point has a y but no
    // x, and x has no default.
    const struct {
        const char* json;
        const char* message;
    } bad[] = {
        {"{\"paths\": [{\"name\": \"p\", \"kind\": \"curvy\"}]}", "paths[0].kind: must be \"straight\" or \"smooth\""},
        {"{\"paths\": [{\"name\": \"p\", \"precision\": 9}]}", "paths[0].precision: must lie between 0 and 8"},
        {"{\"paths\": [null, {\"name\": \"p\", \"points\": [{\"y\": 1}]}]}", "paths[1].points[0].x: is missing"},
        {"{\"paths\": [{\"name\": \"p\"}, {\"name\": \"p\"}]}", "paths[1].name: is used twice"},
        {"{\"paths\": [{\"name\": \"p\", \"loop\": true}]}", "paths[0].loop: unknown field"},
    };
    for (const auto& c : bad) ExpectBuildFails(c.json, c.message);
}

TEST_F(DataToolTest, ExtensionsBuildLoadAndListBack)
{
    LoadSandbox sandbox;
    ExtensionHooks hooks;
    // "add" spells out its kind and export, while "echo" leaves them out to show the defaults: the
    // export falls back to the function's own name, the kind to 0, and a missing return type, as
    // in "add", to real. The ids 0 and 3 leave a gap, so an id can't be mistaken for a position.
    Write("ext.json", R"({
  "extensions": [
    {"name": "Shapes", "files": [
      {"file_name": "shapes.dll", "initialise": "ext_init", "finalise": "ext_final", "kind": 1, "functions": [
        {"name": "add", "id": 0, "kind": 11, "arguments": ["real", "real"], "export": "shape_111"},
        {"name": "echo", "id": 3, "return": "string", "arguments": ["string"]}
      ]}
    ]}
  ]
})");
    const ChildResult built = Tool({"build", Path("ext.json"), Path("ext.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", Path("ext.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    const std::string lines[] = {
        "  1 packages\n",
        "  package 0 \"Shapes\": 1 files\n",
        "    file \"shapes.dll\": initialise \"ext_init\", finalise \"ext_final\", kind 1, 2 functions\n",
        "      function \"add\" id 0 kind 11 -> real: export \"shape_111\" (real, real)\n",
        "      function \"echo\" id 3 kind 0 -> string: export \"echo\" (string)\n",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;

    std::ifstream in(Path("ext.win"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text << g_LoadFatal;
    ASSERT_EQ(Extension_PackageCount(), 1);
    const CExtensionFile* file = Extension_GetPackage(0)->GetFile(0);
    EXPECT_STREQ(file->GetInitFunction(), "ext_init");
    EXPECT_STREQ(file->GetFinalFunction(), "ext_final");
    // The index is the position in the file's function list: "echo" is at 1 although its id is 3.
    const CExtensionFunction* echo = file->GetFunction(1);
    // Both the return type and the first argument are "string", which loads as 1.
    EXPECT_EQ(echo->GetReturnType(), 1);
    EXPECT_EQ(echo->GetArgumentType(0), 1);
    // Starts at a value that no successful lookup here should give, so the check below can't pass
    // on a leftover number.
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName("echo", &id));
    // The id the function is registered under is 500000 plus the one given in the project: 500000
    // + 3.
    EXPECT_EQ(id, 500003);

    // The rows go one level deeper at a time, from the file to its functions and their types. The
    // long argument list is there to pass the limit of 16. The last row shows that an unknown
    // field is refused at package level too.
    const struct {
        const char* json;
        const char* message;
    } bad[] = {
        {R"({"extensions": [{"name": "E", "files": [{"functions": []}]}]})", "extensions[0].files[0].file_name: is missing"},
        {R"({"extensions": [{"name": "E", "files": [{"file_name": "e.dll", "functions": [{"name": "f"}]}]}]})",
         "extensions[0].files[0].functions[0].id: is missing"},
        {R"({"extensions": [{"name": "E", "files": [{"file_name": "e.dll", "functions": [{"name": "f", "id": 0, "return": "int"}]}]}]})",
         "extensions[0].files[0].functions[0].return: must be \"real\" or \"string\""},
        {R"({"extensions": [{"name": "E", "files": [{"file_name": "e.dll", "functions": [{"name": "f", "id": 0,
            "arguments": ["real","real","real","real","real","real","real","real","real","real","real","real","real","real","real","real","real"]}]}]}]})",
         "extensions[0].files[0].functions[0].arguments: must hold at most 16 types"},
        {R"({"extensions": [{"name": "E", "version": 2}]})", "extensions[0].version: unknown field"},
    };
    for (const auto& c : bad) ExpectBuildFails(c.json, c.message);
}

TEST_F(DataToolTest, SequencesWithTracksAndTimeLinesBuildLoadAndListBack)
{
    LoadSandbox sandbox;
    // One sequence carries messages, nested tracks, a link, event functions and moments, so the
    // writer's sections are tried together. A key names its curve and a track its link by name;
    // both are listed as numbers. The empty text and the empty function name are valid and list as
    // (none).
    Write("seq.json", R"({
  "curves": [{"name": "curve_ease", "channels": [{"points": [[0, 0], [1, 1]]}]}],
  "sequences": [{"name": "seq_walk", "length": 60, "playback": 1,
    "messages": [{"key": 10, "texts": ["hello", ""]}],
    "tracks": [
      {"type": "RealTrack", "name": "x", "interpolation": 0,
       "keys": [{"key": 0, "length": 10, "channels": [{"value": 5, "curve": "curve_ease"}]}],
       "tracks": [{"type": "BoolTrack", "name": "flag", "keys": [{"key": 2, "stretch": true, "channels": [{"value": 1}]}]}]},
      {"type": "RealTrack", "name": "y", "links": ["x"], "invisible": true}
    ],
    "event_functions": [{"event": 3, "function": "scr_step"}],
    "moments": [{"key": 20, "function": "scr_moment"}, {"key": 30, "channel": 1, "function": ""}]}],
  "timelines": [{"name": "tl_intro", "moments": [{"step": 0, "code": "exit.i"}, {"step": 10, "code": "exit.i"}]}]
})");
    const ChildResult built = Tool({"build", Path("seq.json"), Path("seq.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", Path("seq.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // Tracks are numbered depth first over the tree: x is 0, the flag nested in it is 1, and y
    // comes after both as 2. A parent's nested tracks are printed before its own keys. The two
    // timeline moments are the only code in the project, so the one at step 10 is code 1.
    const std::string lines[] = {
        "  sequence 0 \"seq_walk\": length 60, speed 30 per second, playback 1, origin (0, 0), volume 1\n",
        "    message at 10 length 0: channel 0 \"hello\" (none)\n",
        "    track 0 \"GMRealTrack\" \"x\": sub-type 0, traits 0\n",
        "      track 1 \"GMBoolTrack\" \"flag\": sub-type 0, traits 0\n",
        "        key at 2 length 0, stretched: [channel 0 1]\n",
        "      1 keys, interpolation 0\n",
        "      key at 0 length 10: [channel 0 5 curve 0]\n",
        "    track 2 \"GMRealTrack\" \"y\": sub-type 0, traits 0, link to track 0, invisible\n",
        "    event function 3: \"scr_step\"\n",
        "    moment at 20 length 0: channel 0 \"scr_moment\"\n",
        "    moment at 30 length 0: channel 1 (none)\n",
        "  time line 0 \"tl_intro\": 2 moments\n",
        "    moment 10: code 1\n",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;

    std::ifstream in(Path("seq.win"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text << g_LoadFatal;
    ASSERT_NE(Sequence_Get(0), nullptr);
    // The runner keeps a sequence's tracks last first.
    CSequenceBaseTrack* y = Sequence_Get(0)->firstTrack;
    // Because of that order, x, the first track in the project, is the last one here. The nested
    // flag belongs to x and isn't part of this top-level pair.
    CSequenceBaseTrack* x = Sequence_Get(0)->lastTrack;
    ASSERT_NE(y, x);
    // The file stores the link as a track number, 0 for x; after the load it has become a pointer
    // to the track itself.
    EXPECT_EQ(y->GetLinkedTrack(), x);
    // y is given no keys of its own in the project, yet it reports one, the number that the track
    // it links to has.
    EXPECT_EQ(y->GetKeyframeCount(), 1);
    EXPECT_FALSE(y->IsVisible());
    EXPECT_TRUE(x->IsVisible());
    ASSERT_NE(TimeLine_Get(0), nullptr);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_intro");
    EXPECT_EQ(TimeLine_Get(0)->GetCount(), 2);
    // The argument is the moment's position, the result its step: the second moment was set at
    // step 10.
    EXPECT_EQ(TimeLine_Get(0)->GetTime(1), 10);
    // Frees what the load put into the global tables. The sequences go before the curves, since a
    // key of the sequence's first track uses curve_ease.
    TimeLine_FreeAll();
    Sequence_FreeAll();
    AnimCurve_FreeAll();

    // Several rows pin rules that are easy to miss. A link's name is searched through the whole
    // track tree, so a nested track with the same name makes it ambiguous. Moment steps must rise
    // strictly: 5 followed by 5 is refused. Types are written without the GM prefix that the
    // listing shows, and a GroupTrack may hold tracks but no keys, not even an empty list.
    const struct {
        const char* json;
        const char* message;
    } bad[] = {
        {"{\"sequences\": [{\"name\": \"s\", \"tracks\": [{\"type\": \"FloatTrack\"}]}]}",
         "sequences[0].tracks[0].type: unknown track type 'FloatTrack'"},
        {"{\"sequences\": [{\"name\": \"s\", \"tracks\": [{\"type\": \"GroupTrack\", \"tracks\": [{\"type\": "
         "\"BoolTrack\", \"keys\": [{\"key\": 0, \"channels\": [{\"colour\": 1}]}]}]}]}]}",
         "sequences[0].tracks[0].tracks[0].keys[0].channels[0].colour: unknown field"},
        {"{\"sequences\": [{\"name\": \"s\", \"tracks\": [{\"type\": \"GroupTrack\", \"keys\": []}]}]}",
         "sequences[0].tracks[0].keys: a GroupTrack has no keys"},
        {"{\"sequences\": [{\"name\": \"s\", \"tracks\": [{\"type\": \"RealTrack\", \"name\": \"a\"}, "
         "{\"type\": \"RealTrack\", \"links\": [\"b\"]}]}]}",
         "sequences[0].tracks[1].links[0]: names no track of the sequence ('b')"},
        {"{\"sequences\": [{\"name\": \"s\", \"tracks\": [{\"type\": \"RealTrack\", \"name\": \"a\", \"links\": [\"a\"], "
         "\"tracks\": [{\"type\": \"RealTrack\", \"name\": \"a\"}]}]}]}",
         "sequences[0].tracks[0].links[0]: names two tracks ('a')"},
        {"{\"sequences\": [{\"name\": \"s\", \"tracks\": [{\"type\": \"RealTrack\", \"keys\": [{\"key\": 0, "
         "\"channels\": [{\"curve\": \"none\"}]}]}]}]}",
         "sequences[0].tracks[0].keys[0].channels[0].curve: names no curve ('none')"},
        {"{\"sequences\": [{\"name\": \"s\", \"event_functions\": [{\"event\": 7, \"function\": \"f\"}]}]}",
         "sequences[0].event_functions[0].event: must lie between -1 and 6"},
        {"{\"sequences\": [{\"name\": \"s\", \"moments\": [{\"key\": 1}]}]}", "sequences[0].moments[0].function: is missing"},
        {"{\"sequences\": [{\"name\": \"s\", \"messages\": [{\"key\": 1, \"texts\": [2]}]}]}",
         "sequences[0].messages[0].texts[0]: must be a string, not an integer"},
        {"{\"timelines\": [{\"name\": \"t\", \"moments\": [{\"step\": 5, \"code\": \"exit.i\"}, {\"step\": 5, "
         "\"code\": \"exit.i\"}]}]}",
         "timelines[0].moments[1].step: must follow the step before"},
        {"{\"timelines\": [{\"name\": \"t\", \"moments\": [{\"step\": 5}]}]}", "timelines[0].moments[0].code: is missing"},
        {"{\"timelines\": [{\"name\": \"t\"}, {\"name\": \"t\"}]}", "timelines[1].name: is used twice"},
        {"{\"sprites\": [{\"name\": \"s\", \"generate\": {}, \"form\": \"plain\", \"sequence\": {\"name\": \"q\"}}]}",
         "sprites[0].sequence: needs the extended form, version 2 or later"},
        {"{\"sprites\": [{\"name\": \"s\", \"generate\": {}, \"sequence\": {\"name\": \"q\", \"tracks\": [{}]}}]}",
         "sprites[0].sequence.tracks[0].type: is missing"},
    };
    for (const auto& c : bad) ExpectBuildFails(c.json, c.message);
}

TEST_F(DataToolTest, ASpritesSequenceListsUnderItAndItsTracksAreNumberedFirst)
{
    // Track numbers run across the whole file, and tracks in a sprite's own sequence come first: z
    // is 0 and w is 1, then the tracks of seq_b are 2 and 3. z links forward to w, so names can't
    // be resolved until all tracks of that sequence have been numbered.
    Write("sprite.json", R"({
  "sprites": [{"name": "spr_a", "generate": {}, "sequence": {"name": "spr_seq", "tracks": [
    {"type": "RealTrack", "name": "z", "links": ["w"]}, {"type": "RealTrack", "name": "w"}]}}],
  "sequences": [{"name": "seq_b", "tracks": [{"type": "RealTrack", "name": "a"}, {"type": "RealTrack", "links": ["a"]}]}]
})");
    const ChildResult built = Tool({"build", Path("sprite.json"), Path("sprite.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", Path("sprite.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // The second entry joins two lines into one string, which proves that the track stands
    // directly under its sequence. The sprite's sequence prints no index, unlike sequence 0 below
    // it, and the first entry stops at the @ because the offset that follows isn't pinned.
    const std::string lines[] = {
        "    extended version 2, kind 0, speed 30 (type 0), sequence @",
        "  sequence \"spr_seq\": length 60, speed 30 per second, playback 0, origin (0, 0), volume 1\n"
        "    track 0 \"GMRealTrack\" \"z\": sub-type 0, traits 0, link to track 1\n",
        "  sequence 0 \"seq_b\": length 60",
        "    track 2 \"GMRealTrack\" \"a\": sub-type 0, traits 0\n",
        "    track 3 \"GMRealTrack\" (none): sub-type 0, traits 0, link to track 2\n",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;

    // A sprite's sequence needs two things: the sprite's extended form in version 2 or later, and
    // a header major version of 2 or later. Each is broken by itself in its own row. Errors inside
    // the sequence carry the sprite's path in front.
    const struct {
        const char* json;
        const char* message;
    } bad[] = {
        {"{\"sprites\": [{\"name\": \"s\", \"generate\": {}, \"form\": \"plain\", \"sequence\": {\"name\": \"q\"}}]}",
         "sprites[0].sequence: needs the extended form, version 2 or later"},
        {"{\"sprites\": [{\"name\": \"s\", \"generate\": {}, \"sequence\": {\"name\": \"q\", \"tracks\": [{}]}}]}",
         "sprites[0].sequence.tracks[0].type: is missing"},
        {"{\"header\": {\"major\": 1}, \"sprites\": [{\"name\": \"s\", \"generate\": {}, \"sequence\": {\"name\": \"q\"}}]}",
         "sprites[0].sequence: needs header major version 2 or later"},
    };
    for (const auto& c : bad) ExpectBuildFails(c.json, c.message);
}

}  // namespace

namespace {

TEST_F(DataToolTest, VectorSpritesBuildLoadAndListBack)
{
    LoadSandbox sandbox;
    // A solid red square and a linear-gradient square beside it, 20 twips a pixel.
    Write("vector.json", R"({
  "header": {"major": 2},
  "sprites": [
    {"name": "spr_shapes", "origin": [4, 2], "vector": {
      "version": 6, "bounds": [0, 1280, 0, 640],
      "items": [{"id": 3, "shape": {
        "fills": [{"solid": "#FF0000FF"},
                  {"gradient": "linear", "stops": [[0, "#FF0000FF"], [255, "#0000FFFF"]],
                   "matrix": [0.0390625, 0, 960, 0, 0.0390625, 320]}],
        "lines": ["#00FF00FF"],
        "subshapes": [
          {"fill": 0, "line": 0, "points": [0, 0, 640, 0, 640, 640, 0, 640], "triangles": [0, 1, 2, 0, 2, 3],
           "line_points": [0, 0, 640, 0, 640, 20], "line_triangles": [0, 1, 2],
           "fill_fringe": {"segments": [0, 1], "offsets": [0, -20, 0, -20, 0, 20, 0, 20]}},
          {"fill": 1, "points": [640, 0, 1280, 0, 1280, 640, 640, 640], "triangles": [0, 1, 2, 0, 2, 3]}]}}],
      "frames": [{"bounds": [0, 1280, 0, 640], "objects": [{"item": 0, "depth": 1}]}]}},
    {"name": "spr_pictured", "images": ["pic.png"], "vector": {
      "items": [{"id": 7, "bitmap": {"image": 0, "width": 4, "height": 4}},
                {"shape": {"fills": [{"bitmap": 7, "kind": 1}], "subshapes": [{"fill": 0, "points": [0, 0, 80, 0, 0, 80],
                 "triangles": [0, 1, 2]}]}}],
      "frames": [{"objects": [{"item": 1}]}]}}
  ]
})");
    // The size has to agree with the 4 by 4 that the bitmap item declares. The file must be in the
    // directory before the build runs, because the second sprite names it as its image.
    datawriter::Image picture(4, 4);
    picture.Set(1, 1, 0xFF0000FFu);
    dir.Write("pic.png", datawriter::EncodePng(picture));
    const ChildResult built = Tool({"build", Path("vector.json"), Path("vector.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", Path("vector.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // The bounds are in twips: 1280 / 20 = 64 and 640 / 20 = 32 give the 64x32 size. The five
    // triangles are two for each filled square and one for the line. The fringe's two indices make
    // one segment. The second sprite gives no version and so shows the default, 8.
    const std::string lines[] = {
        "  sprite 0 \"spr_shapes\": 64x32, origin 4,2, box 0,0,64,32 (mode 0)",
        "    extended version 1, kind 1, speed 30 (type 0)\n    vector body @",
        "    vector version 6, 0 image entries, tables 0 bytes\n",
        "    1 items (1 shapes, 0 bitmaps), fills 1 solid, 1 gradient, 0 bitmap, 0 other; 2 subshapes, 5 triangles, "
        "1 fringe segments\n",
        "    1 frames, 1 objects (0 clip masks), 0 collision masks of 0x0\n",
        "    vector version 8, 1 image entries, tables 0 bytes\n",
        "    2 items (1 shapes, 1 bitmaps), fills 0 solid, 0 gradient, 1 bitmap, 0 other;",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;

    std::ifstream in(Path("vector.win"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text << g_LoadFatal;
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(s->width, 64);
    // Stops the test if the count is off, since the next line indexes the first shape.
    ASSERT_EQ(s->vectorShapes.size(), 1u);
    const VectorStyleGroup& g = s->vectorShapes[0]->groups[0];
    EXPECT_EQ(g.fillStyles[0].colour, 0xFF0000FFu);
    ASSERT_EQ(g.fillStyles[1].stops.size(), 2u);
    // The project writes colours as red, green, blue, alpha, while the loaded word has alpha on
    // top and red at the bottom. So "#0000FFFF" becomes 0xFFFF0000. Opaque red reads the same in
    // both orders, so this blue stop is what proves the swap.
    EXPECT_EQ(g.fillStyles[1].stops[1].colour, 0xFFFF0000u);
    // The project gives six numbers, and the third, 960, lands in element 12 of the loaded matrix
    // as the shift in x. 960 is the middle of the second square, which spans 640 to 1280.
    EXPECT_FLOAT_EQ(g.fillStyles[1].matrix[12], 960.0f);
    // This counts indices, not segments: the one segment is stored as its two end points.
    EXPECT_EQ(g.subshapes[0].fillFringeSegments.size(), 2u);
    const CSprite* pictured = Sprite_Get(1);
    ASSERT_NE(pictured, nullptr);
    // Together with the null check on the next line, this shows that the picture reached the
    // sprite as its single image entry.
    ASSERT_EQ(pictured->entries.size(), 1u);
    ASSERT_NE(pictured->entries[0], nullptr);
    EXPECT_EQ(pictured->vectorShapes[0]->entryIndex, 0);
    // The project refers to the bitmap by its id, 7; the loader turns that into the item's index,
    // 0. The line before shows the next step, from that item to image entry 0.
    EXPECT_EQ(pictured->vectorShapes[1]->groups[0].fillStyles[0].bitmapItem, 0);
    // Comes after the last use of s, g and pictured, which all lead into the loaded sprites' data.
    Sprite_Init();

    // The version rule has a gap: 4, 5, 6 and 8 are accepted, 7 isn't. Two indices make no
    // triangle, so the third row fails. Fill fringes need version 5, and the fourth row asks for
    // them under 4. In the last row a 2 by 1 mask needs two pixels and gets one.
    const struct {
        const char* json;
        const char* message;
    } bad[] = {
        {R"({"sprites": [{"name": "v", "vector": {"version": 7}}]})", "sprites[0].vector.version: must be 4, 5, 6 or 8"},
        {R"({"sprites": [{"name": "v", "vector": {"items": [{"shape": {"fills": [{"gradient": "conic"}]}}]}}]})",
         "sprites[0].vector.items[0].shape.fills[0].gradient: must be \"linear\" or \"radial\""},
        {R"({"sprites": [{"name": "v", "vector": {"items": [{"shape": {"subshapes": [{"triangles": [0, 1]}]}}]}}]})",
         "sprites[0].vector.items[0].shape.subshapes[0].triangles: must hold a multiple of 3 indices"},
        {R"({"sprites": [{"name": "v", "vector": {"version": 4, "items": [{"shape": {"subshapes": [
            {"fill_fringe": {"segments": [0, 1]}}]}}]}}]})",
         "sprites[0].vector.version: fill fringes need version 5 or later"},
        {R"({"sprites": [{"name": "v", "vector": {"masks": {"width": 2, "height": 1, "frames": [[1]]}}}]})",
         "sprites[0].vector.masks.frames[0]: must hold width x height pixels"},
    };
    for (const auto& c : bad) ExpectBuildFails(c.json, c.message);
}

}  // namespace

namespace {

// A project that asks for the debug side file gets one beside the data file: the assembly texts
// with a line record per line that emits code, and the instances' names. list prints it and the
// loader reads it back.
TEST_F(DataToolTest, TheDebugSideFileBuildsListsAndLoadsBack)
{
    std::string json = Project(17);
    // Replacing zero characters inserts the text before the match. Both edits search for exact
    // text in Project(), so if its wording or spacing changes, find gives npos and replace throws
    // std::out_of_range.
    json.replace(json.find("\"bytecode_version\""), 0, "\"debug_file\": true,\n  ");
    json.replace(json.find("\"x\": 8"), 0, "\"name\": \"the_a\", ");
    Write("game.json", json);
    const ChildResult built = Tool({"build", Path("game.json"), Path("game.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    // The side file takes the data file's name with the extension changed, and the build reports
    // it on standard output.
    EXPECT_NE(std::string::npos, built.out.find(Path("game.qbdebug") + ": ")) << built.out;

    const ChildResult listed = Tool({"list", Path("game.qbdebug")});
    ASSERT_EQ(0, listed.exitCode) << listed.err << listed.out;
    // Each pair is a byte offset in the code and a character position in its source text. After
    // the 12-byte push.d comes offset 12, and its text plus the newline is 9 characters long,
    // giving 12@9. The next instruction takes 8 bytes and 16 characters, giving 20@25. In the
    // script, push.i takes 8 bytes and 13 characters, giving 8@13.
    const std::string lines[] = {
        "DBGI (",
        "  2 code entries, 2 line records",
        "  code 0: slot 0, 7 lines (offset@position): 0@0 12@9 20@25 ",
        "  code 1: slot 1, 2 lines (offset@position): 0@0 8@13\n",
        "SCPT (",
        "  code 1: \"push.i obj_a\\nret.i\"\n",
        "INST (",
        "  instance 100001: \"the_a\"\n",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << "\n" << listed.out;

    // Loads by path instead of from memory as the other tests do, since the debug data lies in a
    // second file next to game.win.
    ASSERT_TRUE(RunnerLoadGame(Path("game.win").c_str())) << log.text;
    const uint32_t* record = Code_GetDebugInfo(1);
    ASSERT_NE(nullptr, record);
    // The first word is the number of words that follow, here 4, and then come the pairs 0, 0 and
    // 8, 13 from the listing. Reading five words relies on that count; a script with more lines
    // would have a longer record.
    EXPECT_EQ((std::vector<uint32_t>{4, 0, 0, 8, 13}), std::vector<uint32_t>(record, record + 5));
    // Goes from the code index to the index of its source text, then to the text. It comes back
    // with its real newline, which the listing prints as an escape.
    EXPECT_STREQ("push.i obj_a\nret.i", LoadGame_DebugText(LoadGame_DebugSourceIndex(1)));
    EXPECT_STREQ("the_a", LoadGame_DebugInstanceName(100001));
    // The project places a single instance, 100001, so the next id has no name and gives a null
    // pointer, not an empty string.
    EXPECT_EQ(nullptr, LoadGame_DebugInstanceName(100002));
    RunnerFreeGame();
    // Freeing the game drops the debug records as well, so record must not be used past this
    // point.
    EXPECT_EQ(nullptr, Code_GetDebugInfo(1));

    // Without the field there is no side file.
    Write("plain.json", Project(17));
    ASSERT_EQ(0, Tool({"build", Path("plain.json"), Path("plain.win")}).exitCode);
    // The stream fails to open when the file isn't there, which is the result wanted here.
    EXPECT_FALSE(std::ifstream(Path("plain.qbdebug")).good());
}

}  // namespace
