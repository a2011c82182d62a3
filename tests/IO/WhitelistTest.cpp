/*
 * Checks an allow list that holds folder entries, which admit whatever lies below them, and file
 * entries, which admit one path. The fixture adds two folders and a file, and a table then runs
 * its paths through both queries. Paths are made canonical before they are compared, so separators
 * and dot-dot parts do not affect the outcome.
 */
#include "runner/Support/Whitelist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WhitelistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Whitelist_Add(&list, "/games/Prismvale", true);
        Whitelist_Add(&list, "/workshop/items/", true);
        Whitelist_Add(&list, "/games/Other/Chosen.TXT", false);
    }
    void TearDown() override { Whitelist_Clear(&list); }

    FileAllowList list;
};

// hasDirectory is true just for a folder match, so a path matched by a file entry has contains
// alone.
struct AllowCase {
    const char* path;
    bool contains;
    bool hasDirectory;
};

// "/games/Prismvale/../x.txt" becomes "/games/x.txt", which no entry covers.
const AllowCase kCases[] = {
    {"/games/Prismvale/x.txt", true, true},              // below a folder entry
    {"/games/Prismvale", true, true},                    // the folder itself
    {"/games/Prismvale/deep/er/x", true, true},
    {"/workshop/items/123/a.bin", true, true},           // entry written with a trailing separator
    {"/games/prismvale/x.txt", false, false},            // folder entries keep case
    {"/games/PrismvaleOld/x.txt", false, false},         // a sibling that merely begins alike
    {"/games/Prismvale/../x.txt", false, false},         // made canonical first
    {"/games/Prismvale/sub/../y.txt", true, true},
    {"\\games\\Prismvale\\x.txt", true, true},           // either separator
    {"/games/other/chosen.txt", true, false},            // file entries ignore ASCII case
    {"/games/Other/Chosen.TXT", true, false},
    {"/games/Other/Chosen.TXT.bak", false, false},       // a longer path is another file
    {"/games/Other/Chosen.TX", false, false},
    {"/games/Other", false, false},
    {"", false, false},
};

TEST_F(WhitelistTest, MatchesFoldersByPrefixAndFilesWhole)
{
    for (const AllowCase& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Whitelist_Contains(&list, c.path), c.contains);
        EXPECT_EQ(Whitelist_HasDirectory(&list, c.path), c.hasDirectory);
    }
    EXPECT_FALSE(Whitelist_Contains(&list, nullptr));
}

// SetUp has already added three entries, so finding the new one at the head shows that it goes in
// front. Empty and null paths are refused with null.
TEST_F(WhitelistTest, AddKeepsTheCanonicalCopyNewestFirst)
{
    const char* copy = Whitelist_Add(&list, "/a/b/../c\\d/", true);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "/a/c/d");
    EXPECT_EQ(list.head->path, copy);
    EXPECT_EQ(list.head->directory, 1);
    EXPECT_EQ(Whitelist_Add(&list, "", false), nullptr);
    EXPECT_EQ(Whitelist_Add(&list, nullptr, false), nullptr);
}

TEST(WhitelistEmptyTest, MatchesNothing)
{
    FileAllowList empty;
    EXPECT_FALSE(Whitelist_Contains(&empty, "/x"));
    EXPECT_FALSE(Whitelist_HasDirectory(&empty, "/x"));
}

}  // namespace
