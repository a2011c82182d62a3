// prismvale-datatool's listing of skeletal bodies: version, text lengths and page sizes.
#include <gtest/gtest.h>

#include <string>

#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/SkeletalRecords.h"
#include "tests/tools/TempDir.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SkeletalBodyWriter.h"
#include "tools/datawriter/SpriteWriter.h"

namespace {

using namespace datawriter;

TEST(DataToolSkeletalTest, ListsTheBodysVersionTextLengthsAndPages)
{
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    WriteSprt(w,
              skeletalrecords::Pair(SkeletalBody(1, "{}", "ab", {{16, 8, {1, 2, 3}}}),
                                    SkeletalBody(3, "{\"a\":1}", "", {{4, 4, {1}}, {8, 2, {1, 2}}})),
              true);
    TempDir dir;
    dir.Write("skeletal.win", w.Finish());
    const ChildResult listed = RunProgram(PRISMVALE_DATATOOL, {"list", dir.Path("skeletal.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    for (const char* line : {"      version 1, JSON 2 bytes, atlas 2 bytes, page 16x8 of 3 bytes\n",
                             "      version 3, JSON 7 bytes, atlas 0 bytes, 2 pages\n      page 0: 4x4, 1 bytes\n"
                             "      page 1: 8x2, 2 bytes\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << listed.out;
}

}  // namespace
