#include "runner/Platform/EngineGlobals.h"

#include "runner/Platform/Hash.h"
#include "runner/Platform/RobinHoodMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// Test-only globals of the kinds the engine makes at start-up, reached only through
// pointers, so a missed release shows as a leak at exit.
constinit Hash<int>* g_instances = nullptr;
constinit RobinHoodMap<const char*, int>* g_names = nullptr;

void Say(const char* text) { std::fprintf(stderr, "%s\n", text); }

void MakeInstances()
{
    Say("make instances");
    g_instances = new Hash<int>(512);
    g_instances->Insert(100000, static_cast<int*>(MEM_ALLOC(sizeof(int))));
}
void ReleaseInstances()
{
    Say("release instances");
    g_instances->Clear(HashDeletion::Free);
    delete g_instances;
    g_instances = nullptr;
}
void MakeNames()
{
    Say("make names");
    g_names = new RobinHoodMap<const char*, int>(128);
    g_names->Insert("x", 1);
}
void ReleaseNames()
{
    Say("release names");
    delete g_names;
}
void MakeClock() { Say("make clock"); }
void ReleaseConsoles() { Say("release consoles"); }

// Rows with no release, and a release-only row, as the engine's table has them.
constexpr EngineGlobalRow kRows[] = {
    {"instances", MakeInstances, ReleaseInstances},
    {"clock", MakeClock, nullptr},
    {"names", MakeNames, ReleaseNames},
    {"consoles", nullptr, ReleaseConsoles},
};
constexpr EngineGlobalRow kLaterRows[] = {
    {"late", [] { Say("make late"); }, [] { Say("release late"); }},
};

// Runs in a child process, so the real exit handlers (and LeakSanitizer, in the Asan
// build) see the end of the program; a leak there fails the exit code.
TEST(EngineGlobalsDeathTest, MadeInOrderAndReleasedAtExitInReverseAfterShutdown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EngineGlobals::Make(kRows, std::size(kRows));
            EngineGlobals::Make(kLaterRows, std::size(kLaterRows));
            Say(g_instances && g_names && g_names->Find("x") ? "running" : "missing");
            Say("shutdown");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "make instances\nmake clock\nmake names\nmake late\nrunning\nshutdown\n"
        "release late\nrelease consoles\nrelease names\nrelease instances\n");
}

TEST(EngineGlobalsDeathTest, ReleasesEachRowOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EngineGlobals::Make(kRows, std::size(kRows));
            EngineGlobals::ReleaseAll();
            Say("after");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "release instances\nafter\n$");
}

}  // namespace
