/*
 * Checks how a name becomes a full path and how a path is matched against a root folder. Both
 * tests walk a table, one row per rule, and SCOPED_TRACE names the row that failed. Relative names
 * depend on the current folder, which is read once at the start.
 */
#include "runner/Platform/FullPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FullPathCase {
    const char* name;
    const char* full;  // "{C}" stands for the current folder
};

// Steps above the root stay there: in "/a/b/../../../.." two of the four steps use up b and a, and
// the other two change nothing.
const FullPathCase kCases[] = {
    {"", ""},
    {"/", "/"},
    {"/a/b/c.txt", "/a/b/c.txt"},
    {"\\a\\b\\c.txt", "/a/b/c.txt"},
    {"/a//b///c", "/a/b/c"},
    {"/a/./b/.", "/a/b"},
    {"/a/b/../c", "/a/c"},
    {"/a/b/../../../..", "/"},
    {"/../etc/passwd", "/etc/passwd"},
    {"/a/b/", "/a/b"},
    {"/a/b/..\\..\\c", "/c"},
    {"/a/...", "/a/..."},
    {"/a/..b", "/a/..b"},
    {"x.txt", "{C}/x.txt"},
    {"./sub\\x.txt", "{C}/sub/x.txt"},
};

TEST(FullPathTest, FoldsStepsAndSeparators)
{
    const std::string current = Path_GetCurrentDirectory();
    ASSERT_FALSE(current.empty());
    for (const FullPathCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string expected = c.full;
        // A current folder of "/" is dropped, or the expected path would begin with two
        // separators.
        if (expected.rfind("{C}", 0) == 0) expected = (current == "/" ? "" : current) + expected.substr(3);
        EXPECT_EQ(Path_GetFullPath(c.name), expected);
    }
    EXPECT_EQ(Path_GetFullPath(nullptr), "");
}

struct RootCase {
    const char* path;
    const char* root;
    bool has;
    // Null where the path lies outside the root; Path_AfterRoot is not called for those rows.
    const char* after;
};

const RootCase kRoots[] = {
    {"/games/Prismvale/x", "/games/Prismvale", true, "x"},
    {"/games/Prismvale/x", "/games/Prismvale/", true, "x"},
    {"/games/Prismvale", "/games/Prismvale/", true, ""},
    {"/games/PrismvaleOld/x", "/games/Prismvale", false, nullptr},
    {"/games/PrismvaleOld/x", "/games/Prismvale/", false, nullptr},
    {"/games/prismvale/x", "/games/Prismvale", false, nullptr},
    {"/games", "/games/Prismvale", false, nullptr},
    {"/anything/x", "/", true, "anything/x"},
    {"/x", "", false, nullptr},
};

TEST(FullPathTest, RootsEndAtASeparator)
{
    for (const RootCase& c : kRoots) {
        SCOPED_TRACE(std::string(c.path) + " under " + c.root);
        EXPECT_EQ(Path_HasRoot(c.path, c.root), c.has);
        if (c.has) {
            EXPECT_EQ(Path_AfterRoot(c.path, c.root), c.after);
        }
    }
    EXPECT_EQ(Path_WithSeparator("/a"), "/a/");
    EXPECT_EQ(Path_WithSeparator("/a//"), "/a/");
    EXPECT_EQ(Path_WithSeparator("/"), "/");
}

}  // namespace
