/*
 * Checks the table of built-in functions and the lookup of names over it. The table, the extension
 * lookup and the scripts are global state, so the fixture resets all three before and after each
 * test. Tests append entries and then look them up by name or read the entry array; an entry's
 * position in that array is the id the lookup reports. Scripts and extensions answer through the
 * same lookup, but their ids start at 100000 and 500000, so the id alone tells which source
 * matched.
 */
#include "runner/Function/Function_Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Resource.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Script/ScriptTables.h"

namespace {
// The two routines differ in address and in result, so a test can tell which registration is in
// force by comparing pointers or by calling it and reading 1 or 2.
void RoutineA(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(1); }
void RoutineB(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(2); }

// The -1 for an unknown name lets the lookup go on to the built-ins. A hit comes back with the
// extension offset added: 7 for ext_only becomes 500007.
int32_t ExtensionNumber(const char* name)
{
    if (std::strcmp(name, "shared") == 0) return 4;
    if (std::strcmp(name, "ext_only") == 0) return 7;
    return -1;
}

class FunctionRegistry : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        Function_Clear();
        Function_SetExtensionLookup(nullptr);
        Script_Init();
    }
};

TEST_F(FunctionRegistry, NamesResolveScriptsFirstThenExtensionsThenTheFirstBuiltin)
{
    // Ids follow the order of these calls from 0 to 4, so builtin_b is 2 and the second builtin_a
    // sits at 3, where no lookup by name reaches it.
    Function_Add("builtin_a", RoutineA, 1, 0);
    Function_Add("shared", RoutineA, 0, 0);
    Function_Add("builtin_b", RoutineB, 2, 1);
    Function_Add("builtin_a", RoutineB, 3, 0);
    Function_Add("ext_only", RoutineB, 0, 0);
    LoadedScripts scripts({{"other", 0}, {"shared", 1}});
    Function_SetExtensionLookup(ExtensionNumber);

    struct Case {
        const char* name;
        bool found;
        int32_t id;
    };
    const Case cases[] = {
        {"shared", true, 100001},   // a script shadows both an extension and a built-in
        {"other", true, 100000},
        {"ext_only", true, 500007}, // an extension shadows a built-in
        {"builtin_a", true, 0},     // registered twice: the first wins
        {"builtin_b", true, 2},
        {"Builtin_a", false, -1},   // names compare case-sensitively
        {"builtin", false, -1},
        {"", false, -1},
        {nullptr, false, -1},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so an output left untouched would show. A failed lookup has to
        // store -1 as well as return false.
        int32_t id = 12345;
        EXPECT_EQ(Function_FindByName(c.name, &id), c.found) << (c.name ? c.name : "(null)");
        EXPECT_EQ(id, c.id) << (c.name ? c.name : "(null)");
    }
}

TEST_F(FunctionRegistry, WithoutTheExtensionLookupExtensionNamesFallToBuiltins)
{
    Function_Add("ext_only", RoutineA, 0, 0);
    int32_t id = -7;
    // Reset has removed the extension lookup, so the name falls through to table index 0.
    EXPECT_TRUE(Function_FindByName("ext_only", &id));
    EXPECT_EQ(id, 0);
}

TEST_F(FunctionRegistry, ReplaceChangesOnlyTheFirstEntryOfTheName)
{
    Function_Add("twice", RoutineA, 2, 0);
    Function_Add("twice", RoutineA, 5, 0);
    Function_Replace("twice", RoutineB);
    // An unknown or null name changes nothing; the count of 2 below shows that replacing never
    // appends here.
    Function_Replace("missing", RoutineB);
    Function_Replace(nullptr, RoutineB);

    ASSERT_EQ(Function_Count(), 2);
    const BuiltinFunctionEntry* entries = Function_Entries();
    EXPECT_EQ(entries[0].routine, RoutineB);
    EXPECT_EQ(entries[0].argc, 2);
    EXPECT_EQ(entries[1].routine, RoutineA);
    EXPECT_EQ(entries[1].argc, 5);
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName("twice", &id));
    EXPECT_EQ(id, 0);
}

TEST_F(FunctionRegistry, Entry501GrowsTheTableBy500AndKeepsEveryIndex)
{
    // 500 entries fill the first block exactly and the capacity stays 500, so the table grows on
    // the add that no longer fits, not on the one that fills it. Using i as argc gives the entries
    // values to compare after the growth.
    for (int i = 0; i < 500; ++i) Function_Add(("f_" + std::to_string(i)).c_str(), RoutineA, i, 0);
    EXPECT_EQ(Function_Capacity(), 500);
    Function_Add("f_500", RoutineB, -1, 0);
    EXPECT_EQ(Function_Count(), 501);
    EXPECT_EQ(Function_Capacity(), 1000);
    for (int i = 0; i <= 500; ++i) {
        const std::string name = "f_" + std::to_string(i);
        EXPECT_STREQ(Function_Entries()[i].Name(), name.c_str());
        int32_t id = -1;
        EXPECT_TRUE(Function_FindByName(name.c_str(), &id));
        EXPECT_EQ(id, i);
    }
    EXPECT_EQ(Function_Entries()[499].argc, 499);
    EXPECT_EQ(Function_Entries()[500].argc, -1);
}

TEST_F(FunctionRegistry, NamesOf64CharactersOrMoreAreKeptWholeInTheirSlot)
{
    // The lengths 63, 64 and 200 lie on both sides of the limit. The 64-character name differs
    // from its own first 63 characters only by the final X, so a shortened copy could not pass for
    // it.
    const std::string exact63(63, 'a');
    const std::string long64 = std::string(63, 'b') + "X";
    const std::string long200(200, 'c');
    Function_Add(exact63.c_str(), RoutineA, 0, 0);
    Function_Add(long64.c_str(), RoutineA, 0, 0);
    Function_Add(long200.c_str(), RoutineA, 0, 0);
    // Index 3 for this entry shows that each long name takes up a single entry.
    Function_Add("after", RoutineA, 0, 0);

    const std::string names[] = {exact63, long64, long200, "after"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Function_Entries()[i].Name(), names[i]);
        int32_t id = -1;
        EXPECT_TRUE(Function_FindByName(names[i].c_str(), &id));
        EXPECT_EQ(id, i);
    }
    // The cut-off form of a long name is no name of its own.
    int32_t id = 0;
    EXPECT_FALSE(Function_FindByName(long64.substr(0, 63).c_str(), &id));
}

TEST_F(FunctionRegistry, TablesRegisterInOrderAndNamesWithoutRoutineRaiseNotImplemented)
{
    const BuiltinFunctionRow rows[] = {
        {"ready", 1, RoutineA},
        {"later", 2, nullptr},
        {"also_later", -1, nullptr},
    };
    // This entry takes index 0 and pushes the three rows to 1, 2 and 3, hence the i + 1 in the
    // loop.
    Function_Add("first", RoutineB, 0, 0);
    Function_AddTable(rows, 3);
    ASSERT_EQ(Function_Count(), 4);

    const BuiltinFunctionEntry* entry = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    for (int32_t i = 0; i < 3; ++i) {
        Function_GetInfo(i + 1, &entry, &routine, &argc);
        EXPECT_STREQ(entry->Name(), rows[i].name);
        EXPECT_EQ(argc, rows[i].argc);
        EXPECT_EQ(entry->reserved, -1);
    }

    Function_GetInfo(2, &entry, &routine, &argc);
    // The placeholder routine is not passed a name, so the one in its message comes from this
    // global. A direct call therefore has to set it first and put the old value back afterwards.
    const char* saved = g_CurrentBuiltinName;
    g_CurrentBuiltinName = entry->Name();
    Value result;
    EXPECT_EQ(ErrorOf([&] { routine(&result.v, nullptr, nullptr, 0, nullptr); }), "not implemented: later");
    g_CurrentBuiltinName = saved;

    Function_Replace("later", RoutineB);
    // The local routine still points to the placeholder; only a new GetInfo call picks up the
    // replacement.
    Function_GetInfo(2, &entry, &routine, &argc);
    routine(&result.v, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.v.val, 2);
}

// The group's runs from other files (textures, time lines, animation curves, effects) bring
// their routines with their rows: registering the group alone leaves no placeholder.
TEST_F(FunctionRegistry, EveryRowOfTheResourceGroupCarriesItsRoutine)
{
    Function_SetRegistrationFormat(true, true);
    InitResourceFunctions();
    // With an empty table the loop below would pass without checking anything.
    ASSERT_GT(Function_Count(), 0);
    for (int32_t i = 0; i < Function_Count(); ++i)
        EXPECT_NE(Function_Entries()[i].routine, &Function_NotImplemented) << Function_Entries()[i].Name();
}

TEST_F(FunctionRegistry, GetInfoOutsideTheTableLeavesTheOutputs)
{
    Function_Add("only", RoutineA, 3, 0);
    // With one entry only index 0 is valid, so -1 and 1 are the nearest misses on both sides. The
    // start values differ from the stored RoutineA and 3, so any write would be noticed.
    for (int32_t index : {-1, 1, 100000}) {
        const BuiltinFunctionEntry* entry = nullptr;
        BuiltinRoutine routine = RoutineB;
        int32_t argc = 99;
        Function_GetInfo(index, &entry, &routine, &argc);
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(routine, RoutineB);
        EXPECT_EQ(argc, 99);
    }
}

TEST_F(FunctionRegistry, ClearEmptiesTheTable)
{
    Function_Add(std::string(80, 'n').c_str(), RoutineA, 0, 0);
    Function_Clear();
    EXPECT_EQ(Function_Count(), 0);
    // Clearing drops the capacity to 0 instead of keeping a block of 500, so the next add has to
    // allocate again, and ids restart at 0.
    EXPECT_EQ(Function_Capacity(), 0);
    Function_Add("again", RoutineA, 0, 0);
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName("again", &id));
    EXPECT_EQ(id, 0);
}
}  // namespace
