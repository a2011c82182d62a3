/*
 * Checks environment lookup, the directory part of a path and the byte-order query. The text
 * functions hand back strings that the caller must free through the memory manager, so their
 * results go through Take, which copies and frees them. Null results are compared directly
 * instead.
 */
#include "runner/Platform/Support.h"

#include "runner/Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Takes a memory-manager string and frees it.
std::string Take(char* text)
{
    // This expectation does not end the function, so the return below is needed: building a
    // std::string from null is undefined.
    EXPECT_NE(text, nullptr);
    if (!text) return "<null>";
    std::string copy = text;
    MEM_FREE(text);
    return copy;
}

TEST(Support, EnvironmentVariable)
{
    const char* name = "PRISMVALE_SUPPORT_TEST_VARIABLE";
    // Removes a value inherited from the surrounding environment, which would make the first
    // lookup succeed.
    unsetenv(name);
    EXPECT_EQ(Support_GetEnvironmentVariable(name), nullptr);

    setenv(name, "d\xC3\xA9j\xC3\xA0 vu", 1);
    EXPECT_EQ(Take(Support_GetEnvironmentVariable(name)), "d\xC3\xA9j\xC3\xA0 vu");

    // Set but empty is not the same as unset.
    setenv(name, "", 1);
    EXPECT_EQ(Take(Support_GetEnvironmentVariable(name)), "");

    unsetenv(name);
    EXPECT_EQ(Support_GetEnvironmentVariable(name), nullptr);
    EXPECT_EQ(Support_GetEnvironmentVariable(nullptr), nullptr);
}

TEST(Support, DirectoryOfAPath)
{
    // Either slash separates and the last one wins. With the separator dropped, "music/" gives
    // "music" and "/" gives an empty text.
    const struct {
        const char* path;
        const char* kept;
        const char* dropped;
    } cases[] = {
        {"saves/slot1\\game.sav", "saves/slot1\\", "saves/slot1"},
        {"saves\\slot1/game.sav", "saves\\slot1/", "saves\\slot1"},
        {"C:\\Games\\Prismvale\\options.ini", "C:\\Games\\Prismvale\\", "C:\\Games\\Prismvale"},
        {"options.ini", "", ""},
        {"", "", ""},
        {"/", "/", ""},
        {"music/", "music/", "music"},
        {"/data.win", "/", ""},
        {"ni\xC3\xB1o/\xE6\x97\xA5\xE6\x9C\xAC/file.txt", "ni\xC3\xB1o/\xE6\x97\xA5\xE6\x9C\xAC/",
         "ni\xC3\xB1o/\xE6\x97\xA5\xE6\x9C\xAC"},
        // A sequence cut short by the end of the text must not carry the search past it.
        {"dir/\xF0\x9F", "dir/", "dir"},
        {"dir/x\xE2", "dir/", "dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Take(Filename_GetDirectory(c.path, true)), c.kept);
        EXPECT_EQ(Take(Filename_GetDirectory(c.path, false)), c.dropped);
    }
    // Even a null path must give an allocated empty string, since Take records a failure on null.
    EXPECT_EQ(Take(Filename_GetDirectory(nullptr, true)), "");
}

TEST(Support, ByteOrderMatchesTheMachine)
{
    const uint32_t one = 1;
    unsigned char first;
    // Copies the byte at the lowest address: 1 on a little-endian machine, 0 on a big-endian one.
    std::memcpy(&first, &one, 1);
    EXPECT_EQ(Platform_IsBigEndian(), first == 0);
}

}  // namespace
