/*
 * Checks the mapping between variable names and numeric ids: a lookup that only searches, a
 * request that adds an unknown name, and the way back from id to name. The functions work on
 * tables shared by all the tests here, so each test that adds names uses its own and compares ids
 * with each other or with VARIABLE_FIRST_USER_ID. The legacy test sets up and frees those tables,
 * so it has to make them again before it ends.
 */
#include "runner/Variable/Variable_Names.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(VariableNames, NewNamesGetTheNextUserIdOnce)
{
    EXPECT_EQ(Variable_FindSlotForName("vn_first"), -1);
    EXPECT_EQ(Variable_FindSlotForName(nullptr), -1);
    const int32_t first = Variable_GetSlotForName("vn_first");
    const int32_t second = Variable_GetSlotForName("vn_second");
    EXPECT_GE(first, VARIABLE_FIRST_USER_ID);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Variable_GetSlotForName("vn_first"), first);
    EXPECT_EQ(Variable_FindSlotForName("vn_first"), first);
    // Names are copied and compared by text.
    std::string name = "vn_second";
    EXPECT_EQ(Variable_FindSlotForName(name.c_str()), second);
    EXPECT_STREQ(Variable_GetName(first), "vn_first");
    EXPECT_STREQ(Variable_GetName(second), "vn_second");
    EXPECT_NE(Variable_GetName(second), name.c_str());
}

TEST(VariableNames, EachLoadNumbersOldFormatNamesAfresh)
{
    // "vn_legacy_a" comes first in one load and second in the next, so an id left over from the
    // first load would fail the second.
    const char* loads[2][2] = {{"vn_legacy_a", "vn_legacy_b"}, {"vn_legacy_c", "vn_legacy_a"}};
    for (int load = 0; load < 2; ++load) {
        Variable_InitNameTables(8, 8);
        EXPECT_EQ(Variable_IdForNameLegacy(loads[load][0]), VARIABLE_FIRST_USER_ID) << load;
        EXPECT_EQ(Variable_IdForNameLegacy(loads[load][1]), VARIABLE_FIRST_USER_ID + 1) << load;
        EXPECT_EQ(Variable_IdForNameLegacy(loads[load][0]), VARIABLE_FIRST_USER_ID) << load;
    }
    Variable_FreeNameTables();
    Variable_MakeNameTables();
}

TEST(VariableNames, IdsWithoutANameSayWhatTheyAre)
{
    struct Case {
        int32_t id;
        const char* name;
    };
    const Case cases[] = {
        {0, "<unknown built-in variable>"},
        {99999, "<unknown built-in variable>"},
        {-5, "<unknown built-in variable>"},
        {VARIABLE_FIRST_USER_ID + 50000000, "<unknown variable>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Variable_GetName(c.id), c.name) << c.id;
}

TEST(VariableNames, ManyNamesKeepTheirIds)
{
    // Ids are looked up only after all 200 names are in, so an entry lost or renumbered while the
    // table fills would show.
    int32_t ids[200];
    for (int i = 0; i < 200; ++i) ids[i] = Variable_GetSlotForName(("vn_many_" + std::to_string(i)).c_str());
    for (int i = 0; i < 200; ++i) {
        const std::string name = "vn_many_" + std::to_string(i);
        EXPECT_EQ(Variable_FindSlotForName(name.c_str()), ids[i]);
        EXPECT_EQ(Variable_GetName(ids[i]), name);
        if (i > 0) {
            EXPECT_EQ(ids[i], ids[i - 1] + 1);
        }
    }
}
}  // namespace
