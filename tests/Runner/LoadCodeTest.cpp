// The code-binding chunks (CODE, VARI, FUNC, STRG) written with the writer and bound by the
// loader, for the layouts before and from version 15.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Run/StartUp.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

using namespace datawriter;

namespace {

// Fills registry rows that are looked up for their ids. Nothing in these tests calls it.
void NoRoutine(RValue*, CInstance*, CInstance*, int, RValue*) {}

// Reads from a bare pointer, so it serves the loaded image as well as a vector's data. The copy
// allows any alignment; the caller sees to it that four bytes lie there.
uint32_t WordAt(const uint8_t* bytes, size_t at)
{
    uint32_t w;
    std::memcpy(&w, bytes + at, 4);
    return w;
}

// Old-format instruction words (the loader rewrites them before version 15): 0x41 with type 5
// takes a variable operand, 0x5A with type 2 a call operand, 0x11 is a comparison.
constexpr uint32_t kOldPushVariable = 0x41050000u;
constexpr uint32_t kOldCall = 0x5A020001u;
constexpr uint32_t kOldCompare = 0x11000000u;
// What the rewrite makes of them.
constexpr uint32_t kNewPushVariable = 0x45050000u;
// For the call and the variable push just the top byte changes. The comparison also gains 0x0100
// in its lower half: 0x11000000 becomes 0x15000100.
constexpr uint32_t kNewCall = 0x59020001u;
constexpr uint32_t kNewCompare = 0x15000100u;
// Operands before patching: top bits that the variable patch keeps.
constexpr uint32_t kVariableOperandTop = 0xA0000000u;

// Two code entries: entry 0 reads "score" twice and calls "scr_hit"; entry 1 reads "score"
// and "lives" and calls the built-in "h24_builtin" and "scr_hit".
CodeChunksDesc TwoEntries()
{
    // A reference is {entry, word} and names the instruction; the operand to patch is the word
    // after it. So {0, 3} for "score" stands for the push at word 3 of entry 0, and the id arrives
    // in word 4.
    CodeChunksDesc d;
    // Three different counts, so that fields read in the wrong order cannot pass.
    d.globalCount = 1;
    d.instanceCount = 3;
    d.maxLocals = 4;
    d.code.push_back({"gml_Object_obj_a_Create_0",
                      {kOldPushVariable, kVariableOperandTop, kOldCompare, kOldPushVariable, kVariableOperandTop,
                       kOldCall, 0},
                      2,
                      1});
    // The second push has 0 as its operand, without the top bits, to show that the patch keeps
    // what it finds and adds none. The last number, 2, comes back as the entry's argument count.
    d.code.push_back({"gml_Script_scr_hit",
                      {kOldCall, 0, kOldPushVariable, kVariableOperandTop, kOldPushVariable, 0, kOldCall, 0},
                      0,
                      2});
    // The chain runs through both entries, so following it means crossing from one entry's words
    // into the other's.
    d.variables.push_back({"score", -1, 0, {{0, 0}, {0, 3}, {1, 2}}});
    d.variables.push_back({"lives", -5, 0, {{1, 4}}});
    // A name without references gives an empty chain, which the loader has to accept.
    d.variables.push_back({"unused", -1, 0, {}});
    d.functions.push_back({"scr_hit", {{0, 5}, {1, 6}}});
    d.functions.push_back({"h24_builtin", {{1, 0}}});
    return d;
}

// The script scr_hit stands second and belongs to code entry 1, so the id its callers get is
// FUNCTION_SCRIPT_BASE + 1.
std::vector<uint8_t> CodeFile(int32_t version, const CodeChunksDesc& code, uint32_t* constantIndex = nullptr)
{
    DataWriter w;
    GameHeaderDesc header;
    header.bytecodeVersion = uint8_t(version);
    WriteGen8(w, header);
    WriteScpt(w, {{"scr_other", 0, true}, {"scr_hit", 1, true}});
    WriteCodeChunks(w, code, version);
    // Asked for before Finish so that the string is part of the file; no chunk refers to it, and
    // the tests find it by this index alone.
    if (constantIndex) *constantIndex = w.StringIndex("a string constant");
    return w.Finish();
}

class LoadFixture : public LoadLogFixture {
protected:
    LoadSandbox sandbox;
    void SetUp() override
    {
        LoadLogFixture::SetUp();
        // Registered first so that h24_builtin gets id 1. With id 0 a patched call operand would
        // look just like the 0 the writer was given.
        Function_Add("h24_other", NoRoutine, 0, 0);
        Function_Add("h24_builtin", NoRoutine, 1, 0);
        // The entries here are chain fragments, bound and read back but never run.
        Code_SetBytecodeCheck(false);
    }
    void TearDown() override
    {
        // The check is a switch for the whole process, so it is turned on again for the tests that
        // follow.
        Code_SetBytecodeCheck(true);
        LoadLogFixture::TearDown();
    }
    bool Load(const std::vector<uint8_t>& bytes) { return LoadGame_FromMemory(bytes.data(), bytes.size()); }
};

class LoadCodeTest : public LoadFixture, public ::testing::WithParamInterface<int32_t> {
protected:
    int32_t Version() const { return GetParam(); }
    // The one place where the two layouts are told apart: version 14 takes the old branch of each
    // test, version 17 the new one.
    bool Modern() const { return Version() >= 15; }
    // The file offset of a word of a code entry in the loaded image.
    size_t WordOf(int32_t entry, uint32_t word) const
    {
        // Chunk positions come from m_bytes, which a test must set to the very file it loads,
        // while offsets and words are read from the image. The entry table starts 12 bytes into
        // the chunk, after name, length and count, so entry 1's offset is at code + 16.
        const uint8_t* image = LoadGame_Data();
        const uint32_t code = uint32_t(FindChunk(m_bytes, "CODE"));
        const uint32_t at = WordAt(image, code + 12 + uint32_t(entry) * 4);
        // From version 15 the word at +12 of an entry is a distance counted from that word itself
        // to the bytecode; before that the bytecode directly follows an 8-byte header.
        const size_t words = Modern() ? at + 12 + WordAt(image, at + 12) : at + 8;
        return words + size_t(word) * 4;
    }
    uint32_t Word(int32_t entry, uint32_t word) const { return WordAt(LoadGame_Data(), WordOf(entry, word)); }

    std::vector<uint8_t> m_bytes;
};

TEST_P(LoadCodeTest, ChainsArePatchedWithTheBoundIds)
{
    uint32_t constant = 0;
    m_bytes = CodeFile(Version(), TwoEntries(), &constant);
    ASSERT_TRUE(Load(m_bytes)) << log.text << g_LoadFatal;
    EXPECT_EQ("", g_LoadFatal);

    // The ids live in a different name table before version 15, so each layout has its own lookup.
    const int32_t score = Modern() ? Variable_FindSlotForName("score") : Variable_IdForNameLegacy("score");
    const int32_t lives = Modern() ? Variable_FindSlotForName("lives") : Variable_IdForNameLegacy("lives");
    ASSERT_GE(score, VARIABLE_FIRST_USER_ID);
    ASSERT_GE(lives, VARIABLE_FIRST_USER_ID);
    EXPECT_NE(score, lives);
    EXPECT_EQ(!Modern(), g_VariableLegacyNames);

    // Every link of a chain, across entries, holds the id; variable operands keep their top bits.
    EXPECT_EQ(kVariableOperandTop | uint32_t(score), Word(0, 1));
    EXPECT_EQ(kVariableOperandTop | uint32_t(score), Word(0, 4));
    EXPECT_EQ(kVariableOperandTop | uint32_t(score), Word(1, 3));
    // This operand was 0 before the patch, so the id stands alone.
    EXPECT_EQ(uint32_t(lives), Word(1, 5));
    // Call operands are replaced whole: a script is its index above FUNCTION_SCRIPT_BASE, while a
    // built-in is its plain registry index, as the 1 for h24_builtin below shows.
    EXPECT_EQ(uint32_t(FUNCTION_SCRIPT_BASE + 1), Word(0, 6));
    EXPECT_EQ(uint32_t(FUNCTION_SCRIPT_BASE + 1), Word(1, 7));
    EXPECT_EQ(1u, Word(1, 1));

    // Instruction words are rewritten only before version 15.
    EXPECT_EQ(Modern() ? kOldPushVariable : kNewPushVariable, Word(0, 0));
    EXPECT_EQ(Modern() ? kOldCompare : kNewCompare, Word(0, 2));
    EXPECT_EQ(Modern() ? kOldCall : kNewCall, Word(0, 5));
    EXPECT_EQ(Modern() ? kOldCall : kNewCall, Word(1, 0));

    if (Modern()) {
        EXPECT_EQ(1u, LoadGame_VariableCounts().globalCount);
        EXPECT_EQ(3u, LoadGame_VariableCounts().instanceCount);
        EXPECT_EQ(4u, LoadGame_VariableCounts().maxLocals);
    } else {
        // In the old layout the counts given to the writer do not come back: 2 is expected here,
        // not the 3 of TwoEntries.
        EXPECT_EQ(2u, LoadGame_VariableCounts().instanceCount);
    }
    EXPECT_STREQ("a string constant", LoadGame_String(constant));
    // The count itself is the first index past the table and must give null.
    EXPECT_EQ(nullptr, LoadGame_String(LoadGame_StringCount()));

    // The code table makes its entries over the image.
    ASSERT_TRUE(Code_HasBytecode());
    EXPECT_EQ(2, Code_BytecodeCount());
    CCode code(1, 0);
    EXPECT_STREQ("gml_Script_scr_hit", code.name);
    ASSERT_NE(nullptr, code.codeBuffer);
    // Entry 1 has eight words, and the length is in bytes: 8 * 4 = 32.
    EXPECT_EQ(32, code.codeBuffer->length);
    // The buffer points at the words in the image and holds no copy, so a code object must be gone
    // before the game's data is freed.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(LoadGame_Data() + WordOf(1, 0)), code.codeBuffer->words);
    if (Modern()) {
        EXPECT_EQ(2, code.argumentCount);
    }
}

TEST_P(LoadCodeTest, UnknownNamesAreFatal)
{
    CodeChunksDesc missing = TwoEntries();
    // Takes over the call at word 5 of entry 0. The next line takes that call out of scr_hit's
    // list, so that no operand belongs to two chains.
    missing.functions.push_back({"scr_missing", {{0, 5}}});
    missing.functions[0].refs = {{1, 6}};
    EXPECT_FALSE(Load(CodeFile(Version(), missing)));
    // In this fixture a fatal error is collected in g_LoadFatal and the load returns false; the
    // death test at the end covers the real exit.
    EXPECT_EQ("Error on load\nUnable to find function scr_missing\n", g_LoadFatal);
}

TEST_P(LoadCodeTest, ANameOfAnyBuiltInGroupBinds)
{
    // The whole registry, as start-up makes it, with the two test rows the entries call.
    Function_Clear();
    InitCameraFunctions();
    InitKSLFunctions();
    // The registry was emptied above, so the rows added in SetUp are gone, and TwoEntries could
    // not bind its call to h24_builtin without this.
    Function_Add("h24_other", NoRoutine, 0, 0);
    Function_Add("h24_builtin", NoRoutine, 1, 0);
    CodeChunksDesc code = TwoEntries();
    const char* const names[] = {"camera_create", "draw_sprite",        "sprite_get_name", "keyboard_check",
                                 "matrix_get",    "part_system_create", "audio_play_sound", "physics_world_gravity",
                                 "gamepad_is_connected", "vertex_begin", "network_create_socket", "shader_is_compiled",
                                 "steam_initialised", "url_open", "win8_search_disable", "layer_get_id"};
    // No references, so nothing is patched for these names; what counts is that the load goes
    // through without a fatal error.
    for (const char* name : names) code.functions.push_back({name, {}});
    ASSERT_TRUE(Load(CodeFile(Version(), code))) << log.text << g_LoadFatal;
    EXPECT_EQ("", g_LoadFatal);
}

TEST_P(LoadCodeTest, DamagedChainsFailWithAMessage)
{
    struct Case {
        const char* name;
        // Offset of the entry's chain words (count, first) from the chunk body, per layout.
        const char* chunk;
        // From version 15 a VARI body starts with three counts, 12 bytes, and a FUNC body with
        // one, 4 bytes. In the old layout the entries begin at once, hence the 0 in each case.
        uint32_t entryModern;
        uint32_t entryOld;
        // Chooses the word to damage: the number of references if true, the offset of the first
        // one if false.
        bool setCount;
        uint32_t value;
        const char* message;
    };
    // The count 0x40000000 times four bytes is 2^32, which would wrap to 0 in 32 bits, so a size
    // check done that way would let it through. For the chains that run on, "score" has three
    // links, 0 to 2; with a count of 5 the loader gets one link beyond them and has to stop at
    // reference 4. For scr_hit, with two links and a count of 4, that is reference 3.
    const Case cases[] = {
        {"VARI first link past the end", "VARI", 12, 0, false, 0xFFFFFFF0u, "reference 0 of score lies outside"},
        {"VARI first link in the header", "VARI", 12, 0, false, 8, "reference 0 of score lies outside"},
        {"VARI too many links", "VARI", 12, 0, true, 0x40000000u, "references of score are more"},
        {"VARI chain runs on past its last link", "VARI", 12, 0, true, 5, "reference 4 of score lies outside"},
        {"FUNC first link past the end", "FUNC", 4, 0, false, 0x7FFFFFFFu, "reference 0 of scr_hit lies outside"},
        {"FUNC chain runs on", "FUNC", 4, 0, true, 4, "reference 3 of scr_hit lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        std::vector<uint8_t> bytes = CodeFile(Version(), TwoEntries());
        const size_t body = FindChunk(bytes, c.chunk) + 8;
        const size_t entry = body + (Modern() ? c.entryModern : c.entryOld);
        // A modern VARI entry has three words before its chain, the others just the name. The
        // count of "score" thus lies at body + 24 in version 17 and at body + 4 in version 14, and
        // the first link one word later.
        const size_t chain = entry + (std::strcmp(c.chunk, "VARI") == 0 && Modern() ? 12 : 4);
        const uint32_t value = c.value;
        std::memcpy(&bytes[chain + (c.setCount ? 0 : 4)], &value, 4);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
        // Damage is reported through the log and the return value, not as a fatal error like an
        // unknown name.
        EXPECT_EQ("", g_LoadFatal);
    }
}

TEST_P(LoadCodeTest, DamagedCodeEntriesFail)
{
    struct Case {
        // A plain function pointer is enough because the lambdas below capture nothing. Each
        // returns where to write and what, so the loop can damage the file in one place.
        const char* name;
        // (chunk body, CODE body, entry 0, whether the layout is modern) -> (where, value)
        std::pair<size_t, uint32_t> (*damage)(const std::vector<uint8_t>&, size_t, size_t, bool);
        const char* message;
    };
    const Case cases[] = {
        {"entry past the end",
         [](const std::vector<uint8_t>& b, size_t body, size_t, bool) {
             // body + 8 is the offset of entry 1, after the count and entry 0's offset. Four bytes
             // before the end there is no room left for an entry's header.
             return std::make_pair(body + 8, uint32_t(b.size() - 4));
         },
         "CODE chunk: entry 1 lies outside the data file"},
        {"count larger than the chunk",
         [](const std::vector<uint8_t>&, size_t body, size_t, bool) { return std::make_pair(body, 0x10000000u); },
         "CODE chunk: 268435456 entries do not fit"},
        {"bytecode covering the next entry's header",
         [](const std::vector<uint8_t>&, size_t, size_t entry, bool modern) {
             // The word at entry + 4 is the length of the bytecode. Entry 0 has seven words, 28
             // bytes; the length written is 48 or 36, which reaches past its own words.
             return std::make_pair(entry + 4, uint32_t(7 * 4 + (modern ? 20 : 8)));
         },
         "lies inside bytecode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.text.clear();
        std::vector<uint8_t> bytes = CodeFile(Version(), TwoEntries());
        const size_t body = FindChunk(bytes, "CODE") + 8;
        // The word at body + 4 is the offset of entry 0, which the third case needs to find the
        // entry's length.
        const auto [at, value] = c.damage(bytes, body, WordAt(bytes.data(), body + 4), Modern());
        std::memcpy(&bytes[at], &value, 4);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
    }
}

TEST_P(LoadCodeTest, DamagedWordsNeverReachOutsideTheImage)
{
    const std::vector<uint8_t> full = CodeFile(Version(), TwoEntries());
    // Begins after the file's first 8 bytes, then replaces one word at a time in a fresh copy, so
    // that each load meets a single fault.
    for (size_t at = 8; at + 4 <= full.size(); at += 4) {
        // Largest unsigned and signed values, the first offset past the end, an offset inside the
        // file's own header, and zero.
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, uint32_t(full.size()), 4u, 0u}) {
            SCOPED_TRACE(testing::Message() << "word " << at << " = " << value);
            std::vector<uint8_t> bytes = full;
            std::memcpy(&bytes[at], &value, 4);
            // The result is not checked, since a changed word may still give a file that loads.
            // The test passes if each load returns without a crash.
            Load(bytes);
        }
    }
}

TEST(DataWriterTest, CodeReferencesNeedAnOperandWord)
{
    // The entry has two words. {0, 1} names the last one, whose operand would be word 2, past the
    // end; {2, 0} names an entry that does not exist. The writer must throw for both instead of
    // writing a chain that leads nowhere.
    for (CodeRef bad : {CodeRef{0, 1}, CodeRef{2, 0}}) {
        CodeChunksDesc d;
        d.code.push_back({"a", {kOldCall, 0}, 0, 0});
        d.functions.push_back({"f", {bad}});
        DataWriter w;
        EXPECT_THROW(WriteCodeChunks(w, d, 17), std::out_of_range);
    }
}

// One version on each side of the change at 15.
INSTANTIATE_TEST_SUITE_P(Versions, LoadCodeTest, ::testing::Values(14, 17),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Version" + std::to_string(info.param);
                         });

// A compiled game's tables, bound against a data file with two scripts.
struct Compiled {
    // An id of -1 is open and filled in by the load, while 100005 is fixed in advance and must be
    // kept. The tables below point at members of the same object, so a copy would still refer to
    // the one it was made from.
    VariableNameEntry varA{"h24_var_a", -1};
    VariableNameEntry varB{"h24_var_b", 100005};
    VariableNameEntry* variables[3] = {&varA, &varB, nullptr};
    BuiltinSlotEntry slots[3] = {{"h24_builtin", -1}, {"h24_other", -1}, {nullptr, -1}};
    // Two nulls at the end: a test can put slots[2] in the first and the list still has its end
    // mark.
    BuiltinSlotEntry* builtins[4] = {&slots[0], &slots[1], nullptr, nullptr};
    VariableNameEntry scriptPair{"scr_hit", -1};
    VariableNameEntry eventPair{"ksl_Object_obj_a_Create_0", -1};
    CodeTableEntry code[2] = {{"scr_hit", nullptr, &scriptPair}, {"ksl_Object_obj_a_Create_0", nullptr, &eventPair}};
    CompiledCodeDescriptor descriptor{nullptr, 0, 0, 8, 2, variables, builtins, code, nullptr};
};

class DescriptorTest : public LoadFixture {
protected:
    void TearDown() override
    {
        // The tables are local to each test body and gone by now, so the loader must let go of
        // them before anything else is torn down.
        LoadGame_SetDescriptor(nullptr);
        LoadFixture::TearDown();
    }
    std::vector<uint8_t> Scripts()
    {
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        WriteScpt(w, {{"scr_other", 0, true}, {"scr_hit", 1, true}});
        return w.Finish();
    }
};

TEST_F(DescriptorTest, TablesAreBoundByName)
{
    Compiled c;
    LoadGame_SetDescriptor(&c.descriptor);
    EXPECT_TRUE(Code_HasCompiled());
    EXPECT_EQ(2, Code_CompiledCount());
    ASSERT_TRUE(Load(Scripts())) << log.text;
    // Ids follow the order of registration in SetUp, not the order of this table: h24_builtin was
    // added second and gets 1.
    EXPECT_EQ(1, c.slots[0].id);
    EXPECT_EQ(0, c.slots[1].id);
    EXPECT_GE(c.varA.id, VARIABLE_FIRST_USER_ID);
    EXPECT_EQ(c.varA.id, Variable_FindSlotForName("h24_var_a"));
    EXPECT_EQ(100005, Variable_FindSlotForName("h24_var_b"));
    EXPECT_EQ(FUNCTION_SCRIPT_BASE + 1, c.scriptPair.id);
    // The name of an event is not a script's, so its pair stays unbound, and that does not fail
    // the load.
    EXPECT_EQ(-1, c.eventPair.id);
    EXPECT_EQ(&c.code[1], Code_GetCompiledEntry(1));
}

TEST_F(DescriptorTest, NamesMadeLaterGetIdsOfTheirOwnAndTheGivenIdsGoBackWithTheGame)
{
    Compiled c;
    LoadGame_SetDescriptor(&c.descriptor);
    ASSERT_TRUE(Load(Scripts())) << log.text;
    const int32_t given = c.varA.id;
    // Several new names give a counter that ignored the ids already taken more than one chance to
    // hand one of them out again.
    for (int i = 0; i < 8; ++i) {
        const int32_t id = Variable_GetSlotForName(("h24_made_" + std::to_string(i)).c_str());
        EXPECT_NE(100005, id) << "the compiled code's fixed id holds its place: " << i;
        EXPECT_NE(given, id) << i;
    }
    // Freeing the game puts back what the load filled in, so varA returns to -1, but leaves the
    // fixed id of varB alone.
    RunnerFreeGame();
    EXPECT_EQ(-1, c.varA.id) << "the next load binds it against its own tables";
    EXPECT_EQ(100005, c.varB.id);
}

TEST_F(DescriptorTest, AnUnresolvedBuiltinSlotFailsTheLoadNamingIt)
{
    // A name that resolves to a script is no built-in either: its id would index outside the
    // built-in table.
    for (const char* name : {"h24_missing", "scr_hit"}) {
        SCOPED_TRACE(name);
        log.text.clear();
        Compiled c;
        // Uses the spare third slot; the fourth element of builtins remains null and ends the
        // list.
        c.slots[2] = {name, -1};
        c.builtins[2] = &c.slots[2];
        LoadGame_SetDescriptor(&c.descriptor);
        EXPECT_FALSE(Load(Scripts()));
        EXPECT_NE(std::string::npos, log.text.find(std::string("Unable to find built-in ") + name)) << log.text;
        // The two names that do resolve must not stay bound either: a failed load leaves the
        // tables as they were.
        EXPECT_EQ(-1, c.slots[0].id);
        EXPECT_EQ(-1, c.slots[1].id);
        // c ends with this pass of the loop, so the loader must not keep its address.
        LoadGame_SetDescriptor(nullptr);
    }
}

// A file with the two scripts of Scripts() and CODE/VARI/FUNC: entries with words are
// bytecode, entries without are compiled. Entry 1 (when it has words) reads "h24_seen".
std::vector<uint8_t> CodeEntries(const std::vector<std::pair<const char*, bool>>& entries)
{
    CodeChunksDesc d;
    for (const auto& [name, bytecode] : entries) {
        CodeEntryDesc entry{name, {}, 0, 0};
        if (bytecode) entry.words = {kOldPushVariable, kVariableOperandTop};
        d.code.push_back(entry);
    }
    // Needs entry 1 to exist and to have words, since the writer throws for a reference without an
    // operand word.
    if (entries.size() > 1 && entries[1].second) d.variables.push_back({"h24_seen", -1, 0, {{1, 0}}});
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    WriteScpt(w, {{"scr_other", 0, true}, {"scr_hit", 1, true}});
    WriteCodeChunks(w, d, 17);
    return w.Finish();
}

TEST_F(DescriptorTest, AnEntryRunsItsBytecodeOrTheCompiledRoutineOfItsName)
{
    constexpr bool kBytecode = true, kCompiled = false;
    {
        SCOPED_TRACE("bytecode only: the compiled game is not used at all");
        Compiled c;
        LoadGame_SetDescriptor(&c.descriptor);
        ASSERT_TRUE(Load(CodeEntries({{"scr_hit", kBytecode}, {"ksl_Object_obj_a_Create_0", kBytecode}}))) << log.text;
        // With bytecode for each entry the loader drops the descriptor set above, and the slots
        // keep their -1.
        EXPECT_EQ(nullptr, LoadGame_Descriptor());
        EXPECT_FALSE(Code_HasCompiled());
        EXPECT_EQ(-1, c.slots[0].id) << "nothing of it is bound";
        for (int32_t index : {0, 1}) {
            CCode code(uint32_t(index), 0);
            EXPECT_EQ(nullptr, code.compiledEntry);
            ASSERT_NE(nullptr, code.codeBuffer);
            EXPECT_EQ(8, code.codeBuffer->length);
        }
        // Scripts find their code by index, not by name: script 0 is scr_other, yet it runs entry
        // 0, which is called scr_hit here.
        ASSERT_NE(nullptr, Script_Get(0)->code);
        EXPECT_EQ(nullptr, Script_Get(0)->compiledEntry);
        RunnerFreeGame();
    }
    {
        SCOPED_TRACE("both: each entry its own");
        Compiled c;
        LoadGame_SetDescriptor(&c.descriptor);
        ASSERT_TRUE(Load(CodeEntries({{"scr_hit", kCompiled}, {"ksl_Object_obj_a_Create_0", kBytecode}}))) << log.text;
        EXPECT_EQ(&c.descriptor, LoadGame_Descriptor());
        // Held by pointer so that both can be destroyed before RunnerFreeGame, ahead of the end of
        // the block.
        auto compiled = std::make_unique<CCode>(0, 0);
        auto bytecode = std::make_unique<CCode>(1, 0);
        EXPECT_EQ(&c.code[0], compiled->compiledEntry);
        EXPECT_EQ(nullptr, compiled->codeBuffer);
        EXPECT_EQ(nullptr, bytecode->compiledEntry);
        ASSERT_NE(nullptr, bytecode->codeBuffer);
        EXPECT_EQ(8, bytecode->codeBuffer->length);
        // The scripts of entries 0 and 1.
        Script_Prepare();
        EXPECT_EQ(&c.code[0], Script_Get(0)->compiledEntry);
        EXPECT_EQ(nullptr, Script_Get(0)->code);
        EXPECT_EQ(nullptr, Script_Get(1)->compiledEntry);
        ASSERT_NE(nullptr, Script_Get(1)->code);
        EXPECT_NE(nullptr, Script_Get(1)->code->codeBuffer);
        // The compiled game's names join the variables the bytecode was bound to.
        const int32_t seen = Variable_FindSlotForName("h24_seen");
        EXPECT_GE(seen, VARIABLE_FIRST_USER_ID);
        // Entry 1's operand still holds the id of h24_seen under its top bits, so binding the
        // compiled names has not disturbed the patched bytecode.
        EXPECT_EQ(kVariableOperandTop | uint32_t(seen), bytecode->codeBuffer->words[1]);
        EXPECT_EQ(c.varA.id, Variable_FindSlotForName("h24_var_a"));
        EXPECT_NE(seen, c.varA.id);
        // Their words lie in the image.
        compiled.reset();
        bytecode.reset();
        RunnerFreeGame();
    }
}

TEST_F(DescriptorTest, AnEntryWithoutBytecodeAndWithoutItsRoutineFailsTheLoad)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> entries;
        int32_t entry;
        const char* message;
    };
    // In the first case entry 1 matches the compiled table, but entry 0 has another name there,
    // and that alone fails the load. In the second, entries 0 and 1 match while index 2 lies past
    // the table's two rows.
    const Case cases[] = {
        {"another name at its index",
         {{"ksl_Object_obj_b_Create_0", false}, {"ksl_Object_obj_a_Create_0", false}},
         0,
         "Error on load: code entry 0 is ksl_Object_obj_b_Create_0 in the data file but scr_hit in the program's "
         "compiled code"},
        {"past the compiled table",
         {{"scr_hit", false}, {"ksl_Object_obj_a_Create_0", false}, {"ksl_Object_obj_c_Create_0", false}},
         2,
         "Error on load: code entry 2 (ksl_Object_obj_c_Create_0) has no bytecode and the program has no compiled "
         "code for it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_LoadFatal.clear();
        Compiled compiled;
        LoadGame_SetDescriptor(&compiled.descriptor);
        EXPECT_FALSE(Load(CodeEntries(c.entries)));
        EXPECT_EQ(c.message, g_LoadFatal);
        // For the first case the table does have a row 0; it must not be handed out, because its
        // name differs from the data file's.
        EXPECT_EQ(nullptr, Code_GetCompiledEntry(c.entry)) << "nothing is bound by index alone";
        RunnerFreeGame();
    }
    // Without compiled code such an entry is empty code.
    g_LoadFatal.clear();
    // The same entry name that failed above loads here, as there is no compiled table to compare
    // it with.
    EXPECT_TRUE(Load(CodeEntries({{"ksl_Object_obj_b_Create_0", false}}))) << log.text;
    EXPECT_EQ("", g_LoadFatal);
}

// The release log to standard error, where the death test reads it.
struct StderrConsole final : tagIConsole {
    void Output(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
};

TEST(LoadCodeDeathTest, AnUnknownFunctionEndsTheProcessWithCodeOne)
{
    // This style starts the test program anew for the child instead of continuing from a bare
    // fork, so threads left by earlier tests do not matter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes if the child exits with code 1 and its standard error contains the message, which is
    // why the log is sent there. Were the load to return, the statement would end without an exit
    // and the test would fail.
    EXPECT_EXIT(
        {
            static StderrConsole console;
            g_ReleaseLog = &console;
            g_Headless = true;
            Function_Clear();
            CodeChunksDesc d;
            d.code.push_back({"gml_Script_a", {kOldCall, 0}, 0, 0});
            d.functions.push_back({"scr_nowhere", {{0, 0}}});
            DataWriter w;
            WriteGen8(w, GameHeaderDesc{});
            WriteCodeChunks(w, d, 17);
            const std::vector<uint8_t> bytes = w.Finish();
            LoadGame_FromMemory(bytes.data(), bytes.size());
        },
        ::testing::ExitedWithCode(1), "Unable to find function scr_nowhere");
}

}  // namespace
