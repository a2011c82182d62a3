// The game's data file as the build writes it (build/default/data.win): the project generated
// from the game library (every code entry at its compiled index, script records, global-code
// list, each object's events), the pinned resources, and the program that plays it.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/Resources.h"
#include "game/ksl/Names.h"
#include "runner/Option/Option_Main.h"
#include "runner/Script/Script_Main.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tools/datawriter/EventTypes.h"
#include "tools/datawriter/ObjectEvents.h"
#include "tools/gameproject/GameProject.h"

namespace gametest {
namespace {

std::string DataFile() { return shipped::BuildDir() + "/data.win"; }

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What a listing says of scripts, the global-code list and objects' events.
struct Listed {
    std::map<std::string, int64_t> scripts;                  // name: code word
    std::vector<int32_t> globals;                            // GLOB
    std::map<std::string, std::vector<std::string>> events;  // object: "Type,n: code k"
    // The whole listing, for tests that look for exact lines in it.
    std::string text;
};

// Text without an opening quote comes back unchanged; with one, the last character is dropped
// unchecked.
std::string Unquoted(const std::string& s) { return s.size() >= 2 && s.front() == '"' ? s.substr(1, s.size() - 2) : s; }

// Runs the data tool's list command and sorts its lines by the chunk they stand under. The same
// word can begin lines in different chunks, so a line counts only when both chunk and first word
// match.
Listed List(const std::string& win)
{
    Listed listed;
    const ChildResult r = RunProgram(PRISMVALE_DATATOOL, {"list", win});
    // Not fatal, as a function that returns a value can't use ASSERT; after a failure the caller
    // compares whatever was printed.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    listed.text = r.out;
    std::string object, chunk;
    for (const std::string& line : SplitLines(r.out)) {
        // An unindented line opens a chunk and its first four characters are the tag; indented
        // lines belong to the chunk last opened.
        if (line.size() > 4 && line[0] != ' ') chunk = line.substr(0, 4);
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (chunk == "OBJT" && first == "object") {
            std::string index, name;
            words >> index >> name;
            // The colon goes first, then the quotes: "probe_obj": becomes probe_obj. Event lines
            // that follow are filed under this name until the next object line.
            object = Unquoted(name.substr(0, name.size() - (name.back() == ':' ? 1 : 0)));
        } else if (chunk == "OBJT" && first == "event") {
            std::string rest;
            std::getline(words, rest);
            // The rest of the line still begins with the space after "event"; without it the text
            // has the form EventText makes, such as Create,0: code 2.
            listed.events[object].push_back(rest.substr(1));
        } else if (chunk == "SCPT" && first == "script") {
            std::string index, name, code;
            int64_t word = 0;
            words >> index >> name >> code >> word;
            listed.scripts[Unquoted(name.substr(0, name.size() - 1))] = word;
        } else if (chunk == "GLOB" && first == "code") {
            // "code indices (n): i j ..."
            std::string skip;
            words >> skip >> skip;
            for (int32_t index = 0; words >> index;) listed.globals.push_back(index);
        }
    }
    return listed;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// Spells an event as the listing does, so that expected and listed events compare as plain
// strings. A type that kEventTypes doesn't know keeps its number.
std::string EventText(const datawriter::EventDesc& e)
{
    std::string type = std::to_string(e.type);
    for (const datawriter::EventTypeName& known : datawriter::kEventTypes)
        if (known.type == e.type) type = known.name;
    return type + "," + std::to_string(e.number) + ": code " + std::to_string(e.codeIndex);
}

// A project of the generated part alone, built and listed.
struct Scratch {
    Scratch()
    {
        char pattern[] = "/tmp/prismvale_gamedata_XXXXXX";
        // mkdtemp writes the unique name into pattern itself; on failure dir stays empty and the
        // destructor removes nothing.
        dir = mkdtemp(pattern) ? pattern : "";
    }
    ~Scratch()
    {
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Writes the project as JSON, has the data tool build it and returns the path of the result.
    // The project stays the caller's to release.
    std::string Build(json_object* project, const std::string& name)
    {
        const std::string json = dir + "/" + name + ".json", win = dir + "/" + name + ".win";
        EXPECT_EQ(json_object_to_file(json.c_str(), project), 0);
        const ChildResult built = RunProgram(PRISMVALE_DATATOOL, {"build", json, win});
        EXPECT_EQ(built.exitCode, 0) << built.err;
        return win;
    }
    std::string dir;
};

// Bodies for the probe's code entries; the test looks only at their names, indices and kind.
void NoEvent() {}
RValue* NoScript(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }

TEST(GameProject, AnObjectBindsItsOwnEventsAndEveryEntryKeepsItsIndex)
{
    const char* library = "gamedata_probe";
    // Entries are found by their library name, not handed over, so a name of its own keeps the
    // probe apart from the game's code. The compiled game holds pointers to them, so they must
    // live as long as it is used.
    const auto event = [&](const char* name) { return std::make_unique<ksl::CodeDef>(name, NoEvent, nullptr, library); };
    // Made in another order than the table's, so the indices expected below can't come from the
    // order of creation.
    const auto create = event("ksl_Object_probe_obj_Create_0"), step = event("ksl_Object_probe_obj_Step_0"),
               global = event("ksl_GlobalScript_probe"), script = event("ksl_Script_probe_helper"),
               unbound = event("ksl_Object_nobody_obj_Draw_0");
    ksl::ConstructorDef maker("ksl_Script_ProbeMaker", NoScript, nullptr, library);
    ksl::CompiledGame game;
    std::string error;
    ASSERT_TRUE(ksl::BuildCompiledGame(ksl::LibraryProvider({library}), &game, &error)) << error;
    ASSERT_EQ(game.code.size(), 6u);

    // Only probe_obj is declared as an object, so the Draw entry of nobody_obj binds to nothing
    // yet still takes index 1 and shifts the ones after it.
    json_object* project = gameproject::GeneratedPart(game, {"probe_obj"});
    Scratch scratch;
    const Listed listed = List(scratch.Build(project, "probe"));
    json_object_put(project);
    // ksl_GlobalScript_probe 0, ksl_Object_nobody_obj_Draw_0 1, ksl_Object_probe_obj_Create_0 2,
    // ksl_Object_probe_obj_Step_0 3, ksl_Script_ProbeMaker 4, ksl_Script_probe_helper 5: the
    // table's order, unbound entries included.
    EXPECT_EQ(listed.events.at("probe_obj"), (std::vector<std::string>{"Create,0: code 2", "Step,0: code 3"}));
    // A script's word is its code index, with the constructor bit added for ProbeMaker; the cast
    // makes it a signed 32-bit number before it widens to the map's 64 bits. Event entries are no
    // scripts and don't appear.
    EXPECT_EQ(listed.scripts, (std::map<std::string, int64_t>{{"ksl_GlobalScript_probe", 0},
                                                             {"ksl_Script_ProbeMaker", int32_t(4 | SCRIPT_CONSTRUCTOR_BIT)},
                                                             {"ksl_Script_probe_helper", 5}}));
    EXPECT_EQ(listed.globals, std::vector<int32_t>{0});
}

// For tests that read the built data file; they are skipped when it isn't there. The probe test
// above builds its own file and does without this fixture.
class GameDataFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
    }
};

// Without the audio switch the runner plays no sound at all.
TEST_F(GameDataFile, ItsOptionsBlockTurnsTheAudioOn)
{
    std::ifstream in(DataFile(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first 8 bytes are the outer header, a tag and a size; the chunks follow, each with the
    // same kind of header.
    size_t at = 8;
    while (at + 8 <= bytes.size() && std::memcmp(&bytes[at], "OPTN", 4) != 0) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        // On to the next header: a chunk at 8 with 100 bytes of content is followed by one at 116.
        at += 8 + size;
    }
    // Tells the loop's two ends apart: a found block has its header within the file, while a
    // search that ran out leaves at too near the end.
    ASSERT_LE(at + 8, bytes.size()) << "no options block";
    uint32_t size = 0;
    std::memcpy(&size, &bytes[at + 4], 4);
    // The options are global to the process, so they are reset before loading, and again
    // afterwards for the tests that follow.
    Options_Reset();
    ASSERT_TRUE(Options_Load(&bytes[at + 8], size, bytes.data(), bytes.size(), 17));
    EXPECT_TRUE(g_Options.Has(OPTION_AUDIO));
    Options_Reset();
}

TEST_F(GameDataFile, ListsEveryPinnedIndexWithItsName)
{
    const Listed listed = List(DataFile());
    const std::string& text = listed.text;
    std::vector<std::string> missing;
    const auto expect = [&](const std::string& line) {
        // The newline and indent tie the match to the start of a line. Misses are collected so
        // that one failure names them all.
        if (text.find("\n  " + line) == std::string::npos) missing.push_back(line);
    };
    for (const game::Resource& o : game::kObjects) expect("object " + std::to_string(o.index) + " \"" + o.name + "\":");
    for (const game::Resource& s : game::kSprites) expect("sprite " + std::to_string(s.index) + " \"" + s.name + "\":");
    for (const game::Resource& f : game::kFonts) expect("font " + std::to_string(f.index) + " \"" + f.name + "\":");
    // A shader slot with an empty name must still be listed at its index, as (none).
    for (const game::Resource& s : game::kShaders)
        expect("shader " + std::to_string(s.index) + (*s.name ? std::string(" \"") + s.name + "\": kind 4" : ": (none)"));
    // The sprite fonts' frames: the digits and their marks, U+3041 to U+3096, four kanji.
    for (const auto& [index, frames] : {std::pair{spr::thin_numbers_spr, 13}, {spr::zelvokana_spr, 86}, {spr::special_kanji_spr, 4}}) {
        // The space after the index keeps sprite 1 from matching sprite 12.
        const size_t at = text.find("\n  sprite " + std::to_string(index) + " ");
        const size_t line = text.find('\n', at + 1);
        // The frame count must stand on the very next line. The 14 is the fixed text, 12
        // characters before the number and 2 after it, so a count of 13 compares 16 characters.
        if (at == std::string::npos || text.compare(line + 1, 14 + std::to_string(frames).size(),
                                                    "    frames (" + std::to_string(frames) + "):") != 0)
            missing.push_back("sprite " + std::to_string(index) + " with " + std::to_string(frames) + " frames");
    }
    EXPECT_EQ(missing, std::vector<std::string>{}) << text.substr(0, 4000);
    EXPECT_EQ(text.find("damaged"), std::string::npos);
}

TEST_F(GameDataFile, ScriptsGlobalCodeAndEventsFollowTheGameLibrarysCodeTable)
{
    // The expected side comes from the game library linked into this test, the listed side from
    // the file on disk, so a file built from a different code table fails here.
    ksl::CompiledGame game;
    std::string error;
    ASSERT_TRUE(ksl::BuildCompiledGame(ksl::LibraryProvider({"game"}), &game, &error)) << error;
    std::map<std::string, int64_t> scripts;
    std::vector<int32_t> globals;
    std::vector<const char*> names;
    for (size_t i = 0; i < game.code.size(); ++i) {
        const ksl::CodeDef* code = game.code[i];
        names.push_back(code->name);
        // Global code goes into both lists, scripts into one, and object events into neither;
        // those are checked through their objects below.
        const bool global = StartsWith(code->name, "ksl_GlobalScript_");
        if (global) globals.push_back(int32_t(i));
        if (global || StartsWith(code->name, "ksl_Script_"))
            scripts[code->name] = int32_t(uint32_t(i) | (code->constructor ? SCRIPT_CONSTRUCTOR_BIT : 0));
    }
    std::vector<std::string> objects;
    for (const game::Resource& o : game::kObjects) objects.push_back(o.name);
    // The result runs parallel to objects, so bound[o] holds the events of objects[o].
    const auto bound = datawriter::BindObjectEvents(objects, names);

    const Listed listed = List(DataFile());
    EXPECT_EQ(listed.scripts, scripts);
    EXPECT_EQ(listed.globals, globals);
    for (size_t o = 0; o < objects.size(); ++o) {
        std::vector<std::string> expected;
        for (const datawriter::EventDesc& e : bound[o]) expected.push_back(EventText(e));
        // An object without events has no entry in the listing's map, which counts as an empty
        // list.
        const auto found = listed.events.find(objects[o]);
        std::vector<std::string> have = found == listed.events.end() ? std::vector<std::string>{} : found->second;
        // The file keeps them by event type.
        std::sort(have.begin(), have.end());
        // Both sides are sorted as text, where Alarm,10 comes before Alarm,2; the order doesn't
        // matter as long as it is the same for both.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(have, expected) << objects[o];
    }
    // Two empty lists would compare equal above, so one object is required to have events.
    EXPECT_FALSE(listed.events.at("game_obj").empty());
}

}  // namespace
}  // namespace gametest
