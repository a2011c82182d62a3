/*
 * Checks the script table: loading it from SCPT bytes, finding scripts by index, id, name, routine
 * or code index, and running them. LoadedScripts builds the bytes, loads the table and frees it at
 * the end of its scope, so lookups belong inside that scope. Compiled routines are registered with
 * Code_SetCompiled and bound by Script_Prepare, while bytecode is set before the table is loaded.
 * All these tables are global, so the fixture empties them before and after each test.
 */
#include "runner/Script/Script_Main.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/Variable/Variable_Builtin.h"
#include "tests/Script/ScriptTables.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {
// Distinct bodies, so that the linker cannot fold them into one routine.
RValue* AlphaBody(CInstance*, CInstance*, RValue* result, int, RValue**)
{
    *result = RValue_Real(1);
    return result;
}
RValue* MakeBody(CInstance*, CInstance*, RValue* result, int, RValue**)
{
    *result = RValue_Real(2);
    return result;
}
RValue* UnboundBody(CInstance*, CInstance*, RValue* result, int, RValue**)
{
    *result = RValue_Real(3);
    return result;
}

// What the last run of SumBody saw.
struct SeenRun {
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    // A real call passes 0 or more, so -1 means that SumBody has not run since the last reset.
    int argc = -1;
    RValue* area = nullptr;
    int32_t count = -1;
} g_seen;

// The sum of its arguments; notes the current argument area as argument reads see it.
RValue* SumBody(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args)
{
    // Taken during the call, because Script_Run puts the caller's argument area back before it
    // returns.
    g_seen = {self, other, argc, g_ArgumentArea, g_ArgumentCount};
    double sum = 0;
    // The routine receives an array of pointers to values, while Script_Run is given the values
    // themselves in a row.
    for (int i = 0; i < argc; ++i) sum += args[i]->val;
    *result = RValue_Real(sum);
    return result;
}

// A script's code index is a position in this table, so the order matters. Tests that register
// only the first 3 entries leave ksl_Script_sum out of reach. The casts only store the routines
// under one common type; a routine has to be cast back to its real type before it is called.
CodeTableEntry g_compiled[] = {
    {"ksl_Script_alpha", reinterpret_cast<void (*)()>(AlphaBody), nullptr},
    {"ksl_Script_make", reinterpret_cast<void (*)()>(MakeBody), nullptr},
    {"ksl_Script_unbound", reinterpret_cast<void (*)()>(UnboundBody), nullptr},
    {"ksl_Script_sum", reinterpret_cast<void (*)()>(SumBody), nullptr},
};

class ScriptTable : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // The scripts hold pointers to compiled entries, so their table is emptied before the code
        // tables are dropped.
        Script_Init();
        Code_SetCompiled(nullptr, 0);
        Code_ClearBytecode();
    }
};

// Index 2 is a gap; index 3 repeats the name of index 0.
const std::vector<ScriptRow> kRows = {
    {"ksl_Script_alpha", 0},
    {"beta", 1},
    {nullptr, 0},
    {"ksl_Script_alpha", 0},
    {"ksl_Script_make", 0x80000001u},
};

TEST_F(ScriptTable, NamesAndExistenceAnswerAlikeForIndexAndId)
{
    LoadedScripts scripts(kRows);
    ASSERT_EQ(Script_Count(), 5);
    struct Case {
        int32_t index;
        bool exists;
        const char* name;
    };
    // The gap at 2 counts towards the 5 scripts but otherwise answers like an index past the end.
    // A name loses its "ksl_Script_" prefix; "beta" has none and comes back unchanged.
    const Case cases[] = {
        {0, true, "alpha"},      {1, true, "beta"}, {2, false, "<undefined>"}, {3, true, "alpha"},
        {4, true, "make"},       {5, false, "<undefined>"}, {-1, false, "<undefined>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Script_Exists(c.index), c.exists) << c.index;
        EXPECT_STREQ(Script_GetName(c.index), c.name) << c.index;
        if (c.index >= 0) {
            EXPECT_EQ(Script_Exists(SCRIPT_ID_BASE + c.index), c.exists) << c.index;
            EXPECT_STREQ(Script_GetName(SCRIPT_ID_BASE + c.index), c.name) << c.index;
        }
    }
    EXPECT_EQ(Script_Get(2), nullptr);
    EXPECT_EQ(Script_Get(5), nullptr);
    // The table keeps the code index as loaded, top bit included.
    EXPECT_EQ(Script_Get(4)->codeIndex, 0x80000001u);
}

TEST_F(ScriptTable, FindingByNameTakesTheHighestIndexOfTheName)
{
    LoadedScripts scripts(kRows);
    struct Case {
        const char* name;
        int32_t index;
        int32_t id;
    };
    // Script_FindByName wants the full stored name in the same case. Script_FindIdByName also
    // tries the name with "ksl_Script_" in front, so "alpha" finds index 3. The prefix is added
    // but not taken away, so "ksl_Script_beta" does not find "beta".
    const Case cases[] = {
        {"ksl_Script_alpha", 3, SCRIPT_ID_BASE + 3},
        {"alpha", -1, SCRIPT_ID_BASE + 3},  // a plain function name finds its "ksl_Script_" form
        {"beta", 1, SCRIPT_ID_BASE + 1},
        {"ksl_Script_beta", -1, -1},
        {"ALPHA", -1, -1},
        {"alph", -1, -1},
        {"", -1, -1},
        {nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        const char* label = c.name ? c.name : "(null)";
        EXPECT_EQ(Script_FindByName(c.name), c.index) << label;
        EXPECT_EQ(Script_FindIdByName(c.name), c.id) << label;
    }
}

TEST_F(ScriptTable, PrepareBindsCompiledRoutinesWithTheConstructorBitAside)
{
    Code_SetCompiled(g_compiled, 3);
    LoadedScripts scripts(kRows);
    EXPECT_TRUE(Script_Prepare());
    EXPECT_EQ(Script_Get(0)->compiledEntry, &g_compiled[0]);
    // The row's code index is 0x80000001; without the top bit it is 1, the entry of MakeBody.
    EXPECT_EQ(Script_Get(4)->compiledEntry, &g_compiled[1]);
    EXPECT_EQ(Script_Get(0)->GetCode(), nullptr);

    // Several scripts bound to one routine: the lowest index answers.
    EXPECT_EQ(Script_FindByCompiledRoutine(AlphaBody), Script_Get(0));
    // "beta" and "make" both lead to code index 1, so the lower script index, 1, answers for
    // MakeBody.
    EXPECT_EQ(Script_Get(1)->compiledEntry, &g_compiled[1]);
    EXPECT_EQ(Script_FindByCompiledRoutine(MakeBody), Script_Get(1));
    // The routine is registered at position 2, but no row uses that code index.
    EXPECT_EQ(Script_FindByCompiledRoutine(UnboundBody), nullptr);
}

TEST_F(ScriptTable, ACodeIndexBeyondTheCompiledTableBindsNothing)
{
    Code_SetCompiled(g_compiled, 3);
    // Index 3 is the first one past the 3 registered entries, and 0x7FFFFFFF is the largest that
    // can remain once the top bit is set aside.
    LoadedScripts scripts({{"ksl_Script_far", 3}, {"ksl_Script_farther", 0x7FFFFFFFu}});
    Script_Prepare();
    EXPECT_EQ(Script_Get(0)->compiledEntry, nullptr);
    EXPECT_EQ(Script_Get(1)->compiledEntry, nullptr);
}

TEST_F(ScriptTable, RunCallsTheCompiledRoutineWithItsArgumentsCurrent)
{
    Code_SetCompiled(g_compiled, 4);
    LoadedScripts scripts({{"ksl_Script_sum", 3}, {nullptr, 0}});
    Script_Prepare();
    // Plays the part of a script that is already running, whose arguments must be current again
    // after each inner call.
    RValue outerArgs[1] = {RValue_Real(9)};
    g_ArgumentArea = outerArgs;
    g_ArgumentCount = 1;
    // These are no instances, only two distinct addresses. SumBody stores and never dereferences
    // them.
    auto* self = reinterpret_cast<CInstance*>(&outerArgs[0]);
    auto* other = reinterpret_cast<CInstance*>(&g_seen);

    for (int32_t id : {0, SCRIPT_ID_BASE}) {
        SCOPED_TRACE(id);
        RValue args[3] = {RValue_Real(1), RValue_Real(2), RValue_Real(4)};
        RValue result = RValue_Undefined();
        g_seen = {};
        EXPECT_TRUE(Script_Run(id, self, other, 3, &result, args));
        EXPECT_EQ(result.val, 7.0);
        EXPECT_EQ(g_seen.self, self);
        EXPECT_EQ(g_seen.other, other);
        EXPECT_EQ(g_seen.argc, 3);
        EXPECT_EQ(g_seen.area, args);
        EXPECT_EQ(g_seen.count, 3);
        // The caller's arguments are current again, and a compiled routine only borrowed the values.
        EXPECT_EQ(g_ArgumentArea, outerArgs);
        EXPECT_EQ(g_ArgumentCount, 1);
        EXPECT_EQ(args[2].val, 4.0);
    }
    // In turn a gap, an index past the end, a negative index and an id past the end. Script_Run
    // returns false for each, and argc still being -1 shows that no routine was called.
    for (int32_t id : {1, 2, -1, SCRIPT_ID_BASE + 2}) {
        g_seen = {};
        RValue result = RValue_Undefined();
        EXPECT_FALSE(Script_Run(id, self, other, 0, &result, nullptr)) << id;
        EXPECT_EQ(g_seen.argc, -1) << id;
    }
    // outerArgs ends with this test, so the global must not go on pointing at it.
    g_ArgumentArea = nullptr;
    g_ArgumentCount = 0;
}

TEST_F(ScriptTable, BytecodeGamesGiveEachScriptItsCodeEntry)
{
    DataBytes code;
    const uint32_t body = code.Word(0);  // a CODE chunk without entries
    // Comes before the scripts are loaded: their code entries are there right after loading,
    // without a call to Script_Prepare.
    ASSERT_TRUE(Code_SetBytecode(code.Data(), code.Size(), code.Data() + body, code.Size() - body, 15));
    LoadedScripts scripts({{"one", 6}, {"two", 0x80000009u}});
    ASSERT_NE(Script_Get(0)->GetCode(), nullptr);
    // 0x80000009 is split into index 9 and the top bit, which moves to the flags.
    // Script_FindByCodeIndex therefore takes the plain 9.
    EXPECT_EQ(Script_Get(1)->GetCode()->index, 9);
    EXPECT_EQ(Script_Get(1)->GetCode()->flags, 0x80000000u);
    EXPECT_EQ(Script_FindByCodeIndex(6), Script_Get(0));
    EXPECT_EQ(Script_FindByCodeIndex(9), Script_Get(1));
    EXPECT_EQ(Script_FindByCodeIndex(7), nullptr);
}

TEST_F(ScriptTable, ChunksWhoseCountsOrOffsetsLeaveTheFileAreRefused)
{
    struct Case {
        const char* what;
        void (*spoil)(LoadedScripts&);
    };
    // The body starts with the count, followed by one record offset per script, so body + 8 is the
    // offset of script 1. A record is two words, name offset and code index: at Size() - 4 the
    // first still fits and the second does not. A count of 4 claims more offsets than the two that
    // were written.
    const Case cases[] = {
        {"count beyond the body", [](LoadedScripts& s) { s.file.SetWord(s.body, 4); }},
        {"record past the end", [](LoadedScripts& s) { s.file.SetWord(s.body + 8, uint32_t(s.file.Size())); }},
        {"record across the end", [](LoadedScripts& s) { s.file.SetWord(s.body + 8, uint32_t(s.file.Size() - 4)); }},
        {"name past the end",
         [](LoadedScripts& s) {
             // Appending may move the buffer, which is why records are handled as offsets and not
             // as pointers.
             const uint32_t record = s.file.Word(0);
             s.file.Word(0);
             s.file.SetWord(record, uint32_t(s.file.Size()));
             s.file.SetWord(s.body + 8, record);
         }},
        {"name without its zero",
         [](LoadedScripts& s) {
             const uint32_t record = s.file.Word(0);
             s.file.Word(0);
             // This becomes the last byte of the file, so the name starts inside the data but runs
             // out before a zero is found.
             s.file.bytes.push_back('x');
             s.file.SetWord(record, uint32_t(s.file.Size() - 1));
             s.file.SetWord(s.body + 8, record);
         }},
    };
    for (const Case& c : cases) {
        LoadedScripts s({{"first", 0}, {"second", 1}});
        c.spoil(s);
        CaptureConsole log;
        tagIConsole* const saved = g_ReleaseLog;
        g_ReleaseLog = &log;
        // The constructor has already loaded a good table from these bytes. A refused load must
        // leave an empty table, not the earlier one.
        EXPECT_FALSE(Script_Load(s.file.Data() + s.body, s.file.Size() - s.body, s.file.Data(), s.file.Size())) << c.what;
        g_ReleaseLog = saved;
        EXPECT_EQ(Script_Count(), 0) << c.what;
        EXPECT_FALSE(Script_Exists(0)) << c.what;
        // The message names script 1, whose record or name the other cases spoil; the count case
        // is not held to it.
        if (std::string(c.what) != "count beyond the body") {
            EXPECT_EQ(log.text, "SCPT chunk: script 1 lies outside the data file\n") << c.what;
        }
    }
}

TEST_F(ScriptTable, InitAndFreeLogTheCountsAndEmptyTheTable)
{
    CaptureConsole log;
    tagIConsole* const saved = g_DebugLog;
    g_DebugLog = &log;
    Script_Init();  // no table yet: nothing to say
    {
        LoadedScripts scripts({{"a", 0}, {"b", 1}, {nullptr, 0}});
        // Logs the first line and empties the table. The number is 3 because the gap row counts as
        // well.
        Script_Init();
        EXPECT_EQ(Script_Count(), 0);
        // Fills the table again, so that the destructor at the end of this scope has something to
        // free and logs the second line.
        EXPECT_TRUE(Script_Load(scripts.file.Data() + scripts.body, scripts.file.Size() - scripts.body,
                                scripts.file.Data(), scripts.file.Size()));
    }
    // Put back only after the inner scope has closed, because the Script_Free in the destructor
    // still has to reach the capture.
    g_DebugLog = saved;
    EXPECT_EQ(log.text, "Script_Init called with Script_Main_number 3\nScript_Free called with 3 and global 0\n");
    EXPECT_EQ(Script_Count(), 0);
}
}  // namespace
