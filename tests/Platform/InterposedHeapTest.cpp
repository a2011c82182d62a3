// The shipped game with a C heap preloaded in front of the C library's whose malloc and free
// call the program's new and delete, as a heap profiler's preload does: the memory manager's
// calls into the C heap (for pool pages, its page table, its big blocks) then come back into it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/TestSupport/BuiltPrograms.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/ShippedProgram.h"

namespace {

// AddressSanitizer's runtime interposes the C heap itself and refuses to start unless it comes
// first among the program's libraries, so no heap can be preloaded in front of it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif

TEST(InterposedHeap, TheShippedGamePlaysToItsEndUnderAPreloadedHeapThatCallsNew)
{
    if (kAddressSanitized) GTEST_SKIP() << "AddressSanitizer's runtime must be the first library, before any preloaded heap";
    if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
    char steam[] = "/tmp/prismvale_interposed_XXXXXX";
    ASSERT_NE(mkdtemp(steam), nullptr);
    const ChildResult run = shipped::Run(shipped::Game(), {},
                                         {{"LD_PRELOAD", kBuiltInterposedHeap}, {"PRISMVALE_FIXED_STEP", "1"},
                                          {"PRISMVALE_MAX_FRAMES", "300"}, {"PRISMVALE_STEAM_DIR", std::string(steam) + "/"}});
    std::system((std::string("rm -rf '") + steam + "'").c_str());
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("###game_end###0"), std::string::npos) << run.out << run.err;
}

}  // namespace
