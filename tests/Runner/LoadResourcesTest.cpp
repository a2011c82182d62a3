// Texture pages (TXTR/TPAG), code locals, the options block, the collector's set-up during the
// load, PrepareGame and RunnerFreeGame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/Base/IniFile.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Option/OptionsIni.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Variable/Variable_CodeLocals.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/RoomWriter.h"

using namespace datawriter;

namespace {

// The page number is a signed 16-bit value at bytes 20 and 21 of an entry. It is copied out
// because a raw byte pointer promises no alignment.
int16_t PageOf(const uint8_t* entry)
{
    int16_t page;
    std::memcpy(&page, entry + 20, 2);
    return page;
}

// What the texture module was handed.
struct CreatedPage {
    // Holds just the first four bytes of the image, enough to tell "PNG1" from "PNG2".
    std::string image;
    size_t length;
    bool scaled;
    uint32_t mipLevels;
};
std::vector<CreatedPage> s_created;
int s_finished = 0;

// Ids start at 41, well away from the record numbers 0 and 1, so an entry that still holds its
// record number cannot pass for a translated one. Each image must have at least four readable
// bytes, since that many are copied whatever the length says.
int32_t RecordCreate(const uint8_t* image, size_t length, bool scaled, uint32_t mipLevels)
{
    s_created.push_back({std::string(reinterpret_cast<const char*>(image), 4), length, scaled, mipLevels});
    return 40 + int32_t(s_created.size());
}
void RecordFinish() { ++s_finished; }

class LoadResourcesTest : public ::testing::Test {
protected:
    LoadSandbox sandbox;

    void SetUp() override
    {
        m_release = g_ReleaseLog;
        m_debug = g_DebugLog;
        g_ReleaseLog = &log;
        g_DebugLog = &debug;
        // The recorders write to file-level variables that outlive a test, so each test starts by
        // emptying them.
        s_created.clear();
        s_finished = 0;
    }
    void TearDown() override
    {
        // Freeing comes first, while the test's hooks and captured consoles are still installed.
        // Only then are the hooks replaced by empty ones, so that later tests do not call these
        // recorders.
        RunnerFreeGame();
        LoadGame_SetTexturePageHooks(TexturePageHooks{});
        PrepareGame_SetHooks(PrepareGameHooks{});
        Variable_MakeNameTables();
        g_VariableLegacyNames = false;
        Console_SetNewFormatGame(false);
        g_ReleaseLog = m_release;
        g_DebugLog = m_debug;
    }
    bool Load(const std::vector<uint8_t>& bytes) { return LoadGame_FromMemory(bytes.data(), bytes.size()); }

    // Two pages and three entries; the third names page 7, which does not exist.
    static std::vector<uint8_t> Textures(uint32_t major)
    {
        DataWriter w;
        GameHeaderDesc header;
        header.major = major;
        WriteGen8(w, header);
        TexturePageEntryDesc a;
        a.width = 16;
        // Entries 0 and 1 name the pages in swapped order, so a translation that went by entry
        // number instead of page number would give the wrong ids.
        a.page = 1;
        TexturePageEntryDesc b;
        b.page = 0;
        TexturePageEntryDesc c;
        c.page = 7;
        WriteTpag(w, {a, b, c});
        TexturePageDesc first;
        first.flags = 1;
        first.image = {'P', 'N', 'G', '1', 0, 0};
        TexturePageDesc second;
        // Only the layout for major versions above 1 carries a mip count here; the same condition
        // is passed to WriteTxtr, and the tests expect 0 back for major 1.
        second.mipLevels = major > 1 ? 3 : 0;
        second.image = {'P', 'N', 'G', '2'};
        WriteTxtr(w, {first, second}, major > 1);
        return w.Finish();
    }

    CaptureConsole log;
    CaptureConsole debug;

private:
    tagIConsole* m_release = nullptr;
    tagIConsole* m_debug = nullptr;
};

TEST_F(LoadResourcesTest, TexturePageEntriesGetTheTextureIds)
{
    // Both layouts run through the same checks. The recorders and the log are emptied on each pass
    // because they would otherwise add up across versions.
    for (uint32_t major : {1u, 2u}) {
        SCOPED_TRACE(major);
        s_created.clear();
        s_finished = 0;
        log.text.clear();
        LoadGame_SetTexturePageHooks({RecordCreate, RecordFinish});
        const std::vector<uint8_t> bytes = Textures(major);
        ASSERT_TRUE(Load(bytes)) << log.text;
        ASSERT_EQ(2u, s_created.size());
        EXPECT_EQ("PNG1", s_created[0].image);
        EXPECT_TRUE(s_created[0].scaled);
        EXPECT_EQ("PNG2", s_created[1].image);
        EXPECT_FALSE(s_created[1].scaled);
        EXPECT_EQ(major > 1 ? 3u : 0u, s_created[1].mipLevels);
        // The length handed over is the chunk's size.
        EXPECT_EQ(WordAt(bytes, FindChunk(bytes, "TXTR") + 4), s_created[0].length);
        EXPECT_EQ(1, s_finished);

        ASSERT_EQ(3u, LoadGame_TexturePageEntryCount());
        // Entry 0 names page 1, the second page created, so it gets 40 + 2 = 42. Entry 1 names
        // page 0 and gets 41. Entry 2 keeps its 7, since no such page exists, and the load still
        // succeeds.
        EXPECT_EQ(42, PageOf(LoadGame_TexturePageEntry(0)));
        EXPECT_EQ(41, PageOf(LoadGame_TexturePageEntry(1)));
        EXPECT_EQ(7, PageOf(LoadGame_TexturePageEntry(2)));
        EXPECT_EQ(nullptr, LoadGame_TexturePageEntry(3));
        EXPECT_NE(std::string::npos, log.text.find("what!!!!\n"));
        const std::vector<TexturePageRecord>& pages = LoadGame_TexturePages();
        ASSERT_EQ(2u, pages.size());
        EXPECT_EQ(41, pages[0].textureId);
        EXPECT_EQ(1u, pages[0].flags);
        // Freeing inside the loop checks that both tables are emptied and gives the next version a
        // clean start.
        RunnerFreeGame();
        EXPECT_TRUE(LoadGame_TexturePages().empty());
        EXPECT_EQ(0u, LoadGame_TexturePageEntryCount());
    }
}

TEST_F(LoadResourcesTest, WithoutATextureModuleAPageIdIsItsRecordNumber)
{
    // No hooks are set, so the entries keep the numbers they were written with: 1 for the first
    // and 0 for the second.
    ASSERT_TRUE(Load(Textures(2))) << log.text;
    EXPECT_EQ(1, PageOf(LoadGame_TexturePageEntry(0)));
    EXPECT_EQ(0, PageOf(LoadGame_TexturePageEntry(1)));
}

TEST_F(LoadResourcesTest, AnImageNearTheEndIsNeverHandedPastIt)
{
    // The last page's image is put at the last bytes of the file: the chunk's size would
    // reach past the end.
    LoadGame_SetTexturePageHooks({RecordCreate, nullptr});
    std::vector<uint8_t> bytes = Textures(2);
    const size_t txtr = FindChunk(bytes, "TXTR");
    // Past the tag and size (8 bytes) and the page count (4 bytes) come the record offsets, page 0
    // at +12 and page 1 at +16. They count from the start of the file, so they index the bytes
    // directly.
    const uint32_t record = WordAt(bytes, txtr + 16);
    // Exactly four bytes remain from the new image offset to the end of the file, which is the
    // length the hook must receive and also all that RecordCreate reads.
    SetWordAt(bytes, record + 8, uint32_t(bytes.size() - 4));
    ASSERT_TRUE(Load(bytes)) << log.text;
    ASSERT_EQ(2u, s_created.size());
    EXPECT_EQ(4u, s_created[1].length);
}

TEST_F(LoadResourcesTest, DamagedTexturesFailWithAMessage)
{
    struct Case {
        const char* name;
        const char* tag;
        // Word 0 is the count, and the offsets of the records follow it: 4 for record 0, 8 for
        // record 1.
        size_t word;  // from the chunk's body
        uint32_t value;
        const char* message;
    };
    // The large values also probe 32-bit arithmetic: 0x40000000 entries of four bytes each make
    // 2^32, which wraps to 0, and 0xFFFFFFF0 wraps as soon as 16 is added. A bounds check done in
    // 32 bits could let either through.
    const Case cases[] = {
        {"page count", "TXTR", 0, 1000, "TXTR chunk: 1000 pages do not fit"},
        {"page record outside the chunk", "TXTR", 4, 8, "TXTR chunk: page record 0 lies outside the chunk"},
        {"page record past the end", "TXTR", 8, 0xFFFFFFF0u, "TXTR chunk: page record 1 lies outside"},
        {"entry count", "TPAG", 0, 0x40000000u, "TPAG chunk: 1073741824 entries do not fit"},
        {"entry outside the chunk", "TPAG", 8, 12, "TPAG chunk: entry 1 lies outside the chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message left by the previous case could satisfy the search below.
        log.text.clear();
        std::vector<uint8_t> bytes = Textures(2);
        // The 8 skips the chunk's tag and size. For "page record past the end" the patched word is
        // thus at 8 + 8 = 16 from the start of the chunk.
        SetWordAt(bytes, FindChunk(bytes, c.tag) + 8 + c.word, c.value);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
    }
    // The image offset of a record.
    log.text.clear();
    std::vector<uint8_t> bytes = Textures(2);
    const uint32_t record = WordAt(bytes, FindChunk(bytes, "TXTR") + 12);
    // Zero, the first offset past the last byte, and the largest 32-bit value: the same word is
    // overwritten on each pass, so one copy of the file is enough.
    for (uint32_t bad : {0u, uint32_t(bytes.size()), 0xFFFFFFFFu}) {
        SetWordAt(bytes, record + 8, bad);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string::npos, log.text.find("TXTR chunk: the image of page 0 lies outside the data file"));
    }
}

TEST_F(LoadResourcesTest, CodeLocalsAreReadAfterTheFunctions)
{
    CodeChunksDesc code;
    code.code.push_back({"gml_Script_a", {0xC0050000u, 0xA0000000u}, 2, 0});
    // A stored id of -6 and a stored kind do not change the id the name gets.
    code.variables.push_back({"h24_local_var", -7, -6, {{0, 0}}});
    code.codeLocals.push_back({"gml_Script_a", {{0, "arguments"}, {1, "h24_tmp"}}});
    // A record without locals still counts, which is why two records are expected below and this
    // one can be found at index 1.
    code.codeLocals.push_back({"gml_Script_b", {}});
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    WriteCodeChunks(w, code, 17);
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(Load(bytes)) << log.text;
    EXPECT_EQ(2, CodeLocals_Count());
    EXPECT_STREQ("gml_Script_b", CodeLocals_CodeName(1));
    EXPECT_EQ(2, CodeLocals_LocalCount("gml_Script_a"));
    EXPECT_STREQ("h24_tmp", CodeLocals_LocalName("gml_Script_a", 1));
    // The lookup gives null both for an index past the last local (2, where only 0 and 1 exist)
    // and for a code name that has no record.
    EXPECT_EQ(nullptr, CodeLocals_LocalName("gml_Script_a", 2));
    EXPECT_EQ(nullptr, CodeLocals_LocalName("gml_Script_c", 0));
    // The id has to equal the slot of the name in the variable table and lie in the user range, so
    // the -6 stored in the file cannot have been used.
    EXPECT_EQ(Variable_FindSlotForName("h24_local_var"), Variable_IdForName("h24_local_var"));
    EXPECT_GE(Variable_FindSlotForName("h24_local_var"), VARIABLE_FIRST_USER_ID);
    RunnerFreeGame();
    EXPECT_EQ(0, CodeLocals_Count());

    // Damaged: a count that runs past the chunk, and a name outside the file.
    const size_t func = FindChunk(bytes, "FUNC");
    const size_t table = func + 8 + 4;  // no functions: the table follows the count word
    // The first two pairs enlarge counts and the last two spoil name offsets, one past the end of
    // the file and one zero.
    for (auto damage : {std::pair<size_t, uint32_t>{table, 1000}, {table + 4, 0x10000000u},
                        {table + 8, uint32_t(bytes.size() + 4)}, {table + 16, 0}}) {
        SCOPED_TRACE(damage.first - table);
        log.text.clear();
        // Each damage is applied to a fresh copy, so a failure comes from that one word alone.
        std::vector<uint8_t> bad = bytes;
        SetWordAt(bad, damage.first, damage.second);
        EXPECT_FALSE(Load(bad));
        EXPECT_NE(std::string::npos, log.text.find("code-locals record")) << log.text;
        // A load that fails part way must leave no records behind, even if some were read before
        // the damaged one.
        EXPECT_EQ(0, CodeLocals_Count());
    }
}

TEST_F(LoadResourcesTest, TheOptionsBlockIsRead)
{
    // The new layout: {-1; version 2; ...; constant count at 60}.
    std::vector<uint8_t> block(64, 0);
    SetWordAt(block, 0, 0xFFFFFFFFu);
    SetWordAt(block, 4, 2);
    for (size_t cut : {size_t(0), size_t(8)}) {
        SCOPED_TRACE(cut);
        log.text.clear();
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        w.RawChunk("OPTN", std::vector<uint8_t>(block.begin(), block.end() - long(cut)));
        EXPECT_EQ(cut == 0, Load(w.Finish())) << log.text;
        if (cut) {
            EXPECT_NE(std::string::npos, log.text.find("Failed to load chunk OPTN"));
        }
    }
}

TEST_F(LoadResourcesTest, TheLoadSetsUpTheGlobalObject)
{
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    const std::vector<uint8_t> bytes = w.Finish();
    // The sandbox set the global object to null before the test, so the one found after the load
    // was made by that load.
    ASSERT_EQ(nullptr, g_GlobalObject);
    ASSERT_TRUE(Load(bytes));
    QBObjectBase* global = g_GlobalObject;
    ASSERT_NE(nullptr, global);
    ASSERT_NE(nullptr, g_ObjectContainer);
    RValue member;
    JS_GetOwnProperty(global, &member, "ObjectContainer");
    // The cast brings the container to its base type, so that both sides of the comparison are the
    // same kind of pointer.
    EXPECT_EQ(static_cast<QBObjectBase*>(g_ObjectContainer), member.pObj);
    // Made while loading: in the oldest generation; afterwards new objects start young.
    EXPECT_EQ(GC_GENERATIONS - 1, global->generation);
    EXPECT_EQ(0, GC_GetNewObjectGeneration());
    // A second load keeps the global object of the first; freeing the game makes it an
    // ordinary object again.
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(global, g_GlobalObject);
    RunnerFreeGame();
    EXPECT_EQ(nullptr, g_GlobalObject);
    EXPECT_EQ(nullptr, g_ObjectContainer);
}

// The hooks are lambdas without captures, so they need a file-level list to write to. Each test
// clears it just before the calls it wants to watch.
std::vector<std::string> s_steps;
PrepareGameHooks RecordingHooks()
{
    PrepareGameHooks h;
    h.audioInit = [] { s_steps.push_back("audio"); };
    h.prepareRunState = [] { s_steps.push_back("run state"); };
    // The steps that return a bool report success by true; the failure test swaps in a version
    // that returns false.
    h.extensions = [] { s_steps.push_back("extensions"); return true; };
    h.timeLines = [] { s_steps.push_back("time lines"); return true; };
    h.sequences = [] { s_steps.push_back("sequences"); return true; };
    h.audioFinish = [] { s_steps.push_back("audio finish"); };
    h.message = [](const char* text) { s_steps.push_back(std::string("message: ") + text); };
    h.freePaths = [] { s_steps.push_back("free paths"); };
    return h;
}

TEST_F(LoadResourcesTest, PrepareGameRunsItsStepsInOrder)
{
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    ASSERT_TRUE(Load(w.Finish()));
    s_steps.clear();
    PrepareGame_SetHooks(RecordingHooks());
    debug.text.clear();
    while (GPUState_StackDepth() > 0) GPUState_Pop();
    ASSERT_TRUE(PrepareGame());
    EXPECT_EQ((std::vector<std::string>{"audio", "run state", "extensions", "time lines", "sequences", "audio finish"}),
              s_steps);
    // The stack was emptied before the call, so the depth of 1 comes from PrepareGame itself. The
    // pop below removes that state, so it does not stay for later tests.
    EXPECT_EQ(GPUState_StackDepth(), 1);  // the GPU states saved last
    GPUState_Pop();
    // The text is compared whole, which also fixes the place of steps that have no hook here, such
    // as scripts, objects and rooms.
    EXPECT_EQ("Extension_Prepare() \nScript_Prepare() \nTimeLine_Prepare() \nObject_Prepare() \nRoom_Prepare() \n"
              "InitGraphics() \nFinished PrepareGame() \n",
              debug.text);
    // Cleared so that the last comparison sees only what RunnerFreeGame calls.
    s_steps.clear();
    RunnerFreeGame();
    EXPECT_EQ((std::vector<std::string>{"free paths"}), s_steps);
}

TEST_F(LoadResourcesTest, AFailingStepStopsThePreparationWithAMessage)
{
    struct Case {
        const char* name;
        // Replaces one hook with a failing one that records nothing. The failing step is therefore
        // absent from the expected list, which ends with its message; "audio finish" must not
        // appear either.
        void (*fail)(PrepareGameHooks&);
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"extensions", [](PrepareGameHooks& h) { h.extensions = [] { return false; }; },
         {"audio", "run state", "message: Failed to prepare extension packages."}},
        {"time lines", [](PrepareGameHooks& h) { h.timeLines = [] { return false; }; },
         {"audio", "run state", "extensions", "message: Failed to compile the actions in the time lines."}},
        {"sequences", [](PrepareGameHooks& h) { h.sequences = [] { return false; }; },
         {"audio", "run state", "extensions", "time lines", "message: Failed to prepare Sequences"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a full set of hooks each time keeps the failure of one case out of the
        // next.
        PrepareGameHooks hooks = RecordingHooks();
        c.fail(hooks);
        PrepareGame_SetHooks(hooks);
        s_steps.clear();
        EXPECT_FALSE(PrepareGame());
        EXPECT_EQ(c.steps, s_steps);
    }
}

TEST_F(LoadResourcesTest, RunnerFreeGameForgetsTheDescriptor)
{
    BuiltinSlotEntry* builtins[1] = {nullptr};
    VariableNameEntry* variables[1] = {nullptr};
    CompiledCodeDescriptor descriptor{nullptr, 0, 0, 0, 0, variables, builtins, nullptr, nullptr};
    // The descriptor and its arrays are locals of this test, so the engine must drop its pointer
    // before they go out of scope; the RunnerFreeGame call below does that.
    LoadGame_SetDescriptor(&descriptor);
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    // A load keeps the descriptor it was given.
    ASSERT_TRUE(Load(w.Finish()));
    EXPECT_EQ(&descriptor, LoadGame_Descriptor());
    RunnerFreeGame();
    EXPECT_EQ(nullptr, LoadGame_Descriptor());
    EXPECT_FALSE(Code_HasCompiled());
}

TEST_F(LoadResourcesTest, RunnerFreeGameEmptiesTheCodeSlotsOfRooms)
{
    // Each instance record of a room takes two code slots (creation and pre-creation code);
    // the next game must not find them, nor their code pointing into a freed image.
    DataWriter w;
    GameHeaderDesc header;
    // The order list names room 0, the only room written below.
    header.roomOrder = {0};
    WriteGen8(w, header);
    ObjectDesc object;
    object.name = "obj";
    WriteObjt(w, {object}, 17);
    RoomDesc room;
    room.name = "rm";
    room.instances.resize(3);
    // The instances get the distinct ids 100001, 100002 and 100003.
    for (int i = 0; i < 3; ++i) room.instances[size_t(i)].id = 100001 + i;
    WriteRoom(w, {room}, 17);
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(Load(bytes)) << log.text;
    // Three instances with two slots each make 6. If the first game's slots survived the free, the
    // count after the second load would be 12.
    EXPECT_EQ(6, Code_Count());
    RunnerFreeGame();
    EXPECT_EQ(0, Code_Count());
    ASSERT_TRUE(Load(bytes)) << log.text;
    EXPECT_EQ(6, Code_Count());
}

// The options live in globals, so they are reset on both sides of a test: before it against
// leftovers, and after it so that later tests find the defaults.
class OptionsIniDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        g_IniDefaults = IniDefaults{};
        g_DebugMode = false;
        g_DebugOutputFlags = 0;
        g_TraceCalls = false;
        g_PreGraphicsOptions = PreGraphicsOptions{};
        Runner_SetPhysicsAssertHook(nullptr);
    }
};

int s_physicsHandlers = 0;

TEST_F(OptionsIniDefaultsTest, DefaultSectionKeys)
{
    struct Case {
        const char* text;
        // In order: landscape, landscape flipped, portrait, portrait flipped. A missing key leaves
        // its 1.
        int32_t orientations[4];
        bool debug;
        bool trace;
    };
    // "True" and non-zero numbers such as 7 switch a key on; "False", 0 and "x" switch it off. So
    // does lower-case "true": the third case gives 0 for portrait as well as for landscape. The
    // last case shows that these keys have no effect under [Windows].
    const Case cases[] = {
        {"", {1, 1, 1, 1}, false, false},
        {"[DEFAULT]\nOrientLandscape=True\nOrientLandscapeFlipped=False\nOrientPortrait=0\nOrientPortraitFlipped=7\n",
         {1, 0, 0, 1}, false, false},
        {"[DEFAULT]\nOrientPortrait=true\nOrientLandscape=x\n", {0, 1, 0, 1}, false, false},
        {"[DEFAULT]\nDebug=1\nTrace=0\n", {1, 1, 1, 1}, true, false},
        {"[DEFAULT]\nDebug=0\nTrace=12\n", {1, 1, 1, 1}, false, true},
        {"[Windows]\nDebug=1\nTrace=1\nOrientLandscape=False\n", {1, 1, 1, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reset();
        s_physicsHandlers = 0;
        // Installed after Reset, which removes the hook; in the other order the count would stay
        // 0.
        Runner_SetPhysicsAssertHook([] { ++s_physicsHandlers; });
        const IniFile ini(c.text, std::strlen(c.text));
        Options_ApplyIni(&ini);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.orientations[i], g_IniDefaults.orientations[i]) << i;
        EXPECT_EQ(c.debug, g_DebugMode);
        // Debug does more than set its flag: it also sets the output flags to 2 and calls the
        // physics hook once. Trace has neither effect.
        EXPECT_EQ(c.debug ? 2 : 0, g_DebugOutputFlags);
        EXPECT_EQ(c.debug ? 1 : 0, s_physicsHandlers);
        EXPECT_EQ(c.trace, g_TraceCalls);
    }
}

TEST_F(OptionsIniDefaultsTest, ThePreGraphicsKeysStillApply)
{
    const char text[] = "[Windows]\nVertexBufferMethod=1\n[DEFAULT]\nTrace=1\n";
    // The 1 taken off is the terminating zero of the literal, which is not part of the text.
    const IniFile ini(text, sizeof text - 1);
    Options_ApplyIni(&ini);
    // One call has to apply both sections, the vertex buffer method from [Windows] and the trace
    // switch from [DEFAULT].
    EXPECT_EQ(VERTEX_BUFFER_PER_BATCH, g_PreGraphicsOptions.vertexBufferMethod);
    EXPECT_TRUE(g_TraceCalls);
}

}  // namespace
