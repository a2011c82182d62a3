// A chunk whose reader fills a table must appear once: a second OBJT used to enter two objects
// under one index that shared, and both freed, their event handlers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/SoundWriter.h"

using namespace datawriter;

namespace {

// Object 1 names object 0 as its parent and has no events itself, so the parent's two handlers are
// the ones that a second read of the table would put at risk.
std::vector<ObjectDesc> TwoObjects()
{
    std::vector<ObjectDesc> objects(2);
    objects[0].name = "obj_parent";
    objects[0].events = {{0, 0, 0}, {3, 0, 0}};
    objects[1].name = "obj_child";
    objects[1].parent = 0;
    return objects;
}

struct RepeatCase {
    // This becomes the suffix of the generated test name, so it has to be unique in the table and
    // made of letters, digits or underscores, as GoogleTest requires.
    const char* name;
    const char* message;  // empty: the file loads
    // Runs after the test has written its header, OBJT, SCPT and GLOB chunks. A case that repeats
    // one of those therefore adds one chunk, while a case about another tag has to write both
    // copies.
    std::function<void(DataWriter&)> extra;
};
// GoogleTest finds this overload by argument lookup, and PrintToStringParamName turns what it
// prints into the name of the test.
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class LoadRepeatedChunkTest : public ::testing::TestWithParam<RepeatCase> {
protected:
    // A member is built before SetUp and destroyed after TearDown, so the sandbox deletes leftover
    // collector objects only once RunnerFreeGame has run.
    LoadSandbox sandbox;
    void SetUp() override
    {
        m_release = g_ReleaseLog;
        m_debug = g_DebugLog;
        g_ReleaseLog = &log;
        g_DebugLog = &debug;
    }
    void TearDown() override
    {
        // The game is freed while the global consoles still point at this fixture's captures. The
        // saved pointers go back last, because the captures die with the fixture.
        RunnerFreeGame();
        Variable_MakeNameTables();
        g_VariableLegacyNames = false;
        Console_SetNewFormatGame(false);
        g_ReleaseLog = m_release;
        g_DebugLog = m_debug;
    }

    CaptureConsole log;
    CaptureConsole debug;

private:
    tagIConsole* m_release = nullptr;
    tagIConsole* m_debug = nullptr;
};

TEST_P(LoadRepeatedChunkTest, SecondCopyFailsTheLoad)
{
    const RepeatCase& c = GetParam();
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    WriteObjt(w, TwoObjects(), 17);
    WriteScpt(w, {{"scr_a", 0, true}});
    WriteCodeIndexList(w, "GLOB", {0});
    c.extra(w);
    const std::vector<uint8_t> bytes = w.Finish();

    const bool loaded = LoadGame_FromMemory(bytes.data(), bytes.size());
    // An empty message selects the branch for files that must load. There the log is searched for
    // "a second", the wording that the refusal messages in the table share.
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(loaded) << log.text;
        EXPECT_EQ(std::string::npos, log.text.find("a second")) << log.text;
    } else {
        EXPECT_FALSE(loaded);
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
        // The first copy was read; the second entered nothing over it.
        EXPECT_STREQ("obj_parent", Object_GetName(0));
    }
    // A table-filling chunk read twice would hold the records of both.
    EXPECT_LE(g_AnimCurveTable.live, 1);
    // The curve table is global, so it is emptied here; a curve left by this case would otherwise
    // count towards the limit of one in the next.
    AnimCurve_FreeAll();
    // Freeing must not meet a handler twice (the address sanitizer build shows it).
    RunnerFreeGame();
}

const RepeatCase kCases[] = {
    {"Objects", "Data file damaged: a second OBJT chunk\n", 
     [](DataWriter& w) {
         // The second table differs only in the name of object 0. If it were entered over the
         // first, Object_GetName(0) would give "obj_again" and not "obj_parent".
         std::vector<ObjectDesc> again = TwoObjects();
         again[0].name = "obj_again";
         WriteObjt(w, again, 17);
     }},
    {"Scripts", "Data file damaged: a second SCPT chunk\n", [](DataWriter& w) { WriteScpt(w, {{"scr_b", 0, true}}); }},
    {"GlobalList", "Data file damaged: a second GLOB chunk\n", [](DataWriter& w) { WriteCodeIndexList(w, "GLOB", {1}); }},
    // Refused before it is read: the body does not matter.
    {"HeaderUnderAnotherTag", "Data file damaged: a second header chunk\n",
     [](DataWriter& w) { w.RawChunk("GENL", {0, 17, 0, 0}); }},
    {"Curves", "Data file damaged: a second ACRV chunk\n",
     [](DataWriter& w) {
         WriteAcrv(w, {{"curve_a", {}}});
         WriteAcrv(w, {{"curve_b", {}}});
     }},
    {"Sounds", "Data file damaged: a second SOND chunk\n",
     [](DataWriter& w) {
         WriteSond(w, {{"snd_a", 101, "", 1.0f, 0, 0}});
         WriteSond(w, {{"snd_b", 101, "", 1.0f, 0, 0}});
     }},
    {"AudioGroups", "Data file damaged: a second AGRP chunk\n",
     [](DataWriter& w) {
         WriteAgrp(w, {"audiogroup_default"});
         WriteAgrp(w, {"audiogroup_default"});
     }},
    {"AudioData", "Data file damaged: a second AUDO chunk\n",
     [](DataWriter& w) {
         WriteAudo(w, {{{1, 2, 3}}});
         WriteAudo(w, {{{1, 2, 3}}});
     }},
    {"Fonts", "Data file damaged: a second FONT chunk\n",
     [](DataWriter& w) {
         FontDesc font;
         font.name = "fnt_a";
         WriteFont(w, {font}, 17);
         WriteFont(w, {font}, 17);
     }},
    {"ChunksWithoutReaderMayRepeat", "",
     [](DataWriter& w) {
         // The two bodies differ, yet the load is expected to succeed: repeating a tag is refused
         // only where a reader would fill something twice.
         w.RawChunk("DAFL", {1, 0, 0, 0});
         w.RawChunk("DAFL", {2, 0, 0, 0});
     }},
};

INSTANTIATE_TEST_SUITE_P(Chunks, LoadRepeatedChunkTest, ::testing::ValuesIn(kCases),
                         ::testing::PrintToStringParamName());

}  // namespace
