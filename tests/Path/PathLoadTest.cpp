// The PATH reader through the chunk walk: slots as stored, names, the table continuing after
// the file's paths, and damaged chunks that fail the load instead of reading outside the image.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runner/Function/Function_Resource.h"
#include "runner/Path/Path.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/PathWriter.h"

namespace {

using namespace datawriter;

// Slot 0 smooth and closed with an out-of-range precision, slot 1 empty, slot 2 straight and
// open with kind 7.
std::vector<PathDesc> Paths()
{
    PathDesc loop;
    loop.name = "pth_loop";
    loop.kind = 1;
    loop.closed = true;
    loop.precision = 12;
    loop.points = {{0, 0, 100}, {40, 0, 50}, {40, 40, 100}};
    PathDesc empty;
    // Takes up a slot in the file without a path in it, so the next path still loads at index 2.
    empty.present = false;
    PathDesc line;
    line.name = "pth_line";
    line.kind = 7;
    line.closed = false;
    line.precision = -2;
    line.points = {{10, 10, 100}, {10, 50, 100}};
    return {loop, empty, line};
}

// A complete image with the header chunk ahead of PATH. The damage test patches copies of it.
std::vector<uint8_t> Build()
{
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    WritePath(w, Paths());
    return w.Finish();
}

class PathLoadTest : public LoadLogFixture {
protected:
    LoadSandbox sandbox;
};

TEST_F(PathLoadTest, SlotsKeepWhatTheFileStores)
{
    const std::vector<uint8_t> bytes = Build();
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal;
    // Counts slots, the empty one included, which is why it differs from the used count below.
    ASSERT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_CountUsed(), 2);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_STREQ(Path_GetName(0), "pth_loop");
    const CPath* loop = Path_Get(0);
    EXPECT_EQ(loop->GetKind(), 1);
    EXPECT_TRUE(loop->GetClosed());
    // The loader stores the number as it is, where path_set_precision would have made it 8.
    EXPECT_EQ(loop->GetPrecision(), 12) << "kept without clamping";
    EXPECT_EQ(loop->GetPoint(1).speed, 50);
    EXPECT_GT(loop->Computed().size(), 3u) << "smooth: subdivided at load";
    const CPath* line = Path_Get(2);
    EXPECT_EQ(line->GetKind(), 7);
    EXPECT_FALSE(line->GetClosed());
    EXPECT_EQ(line->GetPrecision(), -2);
    EXPECT_EQ(line->GetLength(), 40) << "any kind but 1 is straight";
    EXPECT_EQ(Path_FindByName("pth_line"), 2);
    EXPECT_EQ(Path_FindByName("pth_none"), -1);
    // Added paths go after the file's slots.
    EXPECT_EQ(Path_Add(), 3);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    // Freeing the game empties the table through the hook start-up installs.
    const PrepareGameHooks saved = PrepareGame_Hooks();
    // Starts from the installed hooks, so that replacing freePaths leaves the others as they were.
    PrepareGameHooks hooks = saved;
    hooks.freePaths = Path_FreeAll;
    PrepareGame_SetHooks(hooks);
    RunnerFreeGame();
    // The hooks are shared by the whole process, so they are put back for the tests that follow.
    PrepareGame_SetHooks(saved);
    EXPECT_EQ(Path_Count(), 0);
}

TEST_F(PathLoadTest, AStoredPrecisionPastTheFinestSubdividesAsTheFinest)
{
    // Legs this long would take some twelve halvings to flatten.
    const std::vector<PathPointDesc> wide = {{0, 0, 100}, {40000, 0, 100}, {40000, 40000, 100}};
    // The reference is built through the setters at precision 8, the highest they accept. Neither
    // it nor the loaded path sets the closed flag, so the comparison relies on both having the
    // same default.
    CPath finest;
    finest.SetKind(1);
    for (const PathPointDesc& p : wide) finest.AddPoint(p.x, p.y, p.speed);
    finest.SetPrecision(8);
    for (int32_t precision : {9, 12, INT32_MAX}) {
        SCOPED_TRACE(precision);
        PathDesc path;
        path.name = "pth_wide";
        path.kind = 1;
        path.precision = precision;
        path.points = wide;
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        WritePath(w, {path});
        const std::vector<uint8_t> bytes = w.Finish();
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal;
        const CPath* loaded = Path_Get(0);
        // The stored number survives while the polyline matches precision 8, so the limit applies
        // to the subdivision and not to the value kept.
        EXPECT_EQ(loaded->GetPrecision(), precision);
        ASSERT_EQ(loaded->Computed().size(), finest.Computed().size());
        EXPECT_EQ(loaded->GetLength(), finest.GetLength());
        RunnerFreeGame();
        // The next round looks at slot 0 again, so the table must be empty before another load
        // appends to it.
        Path_FreeAll();
    }
}

TEST_F(PathLoadTest, SecondChunkFailsTheLoad)
{
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    WritePath(w, Paths());
    // This chunk holds just pth_line, so slot 0 would change its name if the second chunk replaced
    // the first.
    WritePath(w, {Paths()[2]});
    const std::vector<uint8_t> bytes = w.Finish();
    EXPECT_FALSE(LoadGame_FromMemory(bytes.data(), bytes.size()));
    EXPECT_NE(log.text.find("Data file damaged: a second PATH chunk\n"), std::string::npos) << log.text;
    EXPECT_STREQ(Path_GetName(0), "pth_loop") << "the first copy stays";
    // The failed load leaves the first chunk's paths in the table, so they are released here.
    Path_FreeAll();
}

TEST_F(PathLoadTest, DamagedChunksFailTheLoad)
{
    const std::vector<uint8_t> good = Build();
    // Skips the chunk's eight-byte header, its name and its size. The body begins with the path
    // count, followed by one record offset per slot.
    const size_t body = FindChunk(good, "PATH") + 8;
    // The offset of slot 0's record, counted from the start of the image, so it can be used
    // directly as a patch position.
    const uint32_t record = WordAt(good, body + 4);
    // Far past the end of the image, yet still positive when read as a signed number.
    const uint32_t kFar = 0x7FFFFFF0u;
    using Patch = std::function<void(std::vector<uint8_t>&)>;
    const struct {
        const char* name;
        // Edits a copy of the image in place. A record's first word is the offset of its name, and
        // the word at byte 16 is its point count. The record placed at size - 2 starts inside the
        // image but has two bytes left, too few for even one word.
        Patch patch;
    } cases[] = {
        {"path count", [&](auto& b) { SetWordAt(b, body, 0x00FFFFFFu); }},
        {"record far away", [&](auto& b) { SetWordAt(b, body + 4, kFar); }},
        {"record at the very end", [&](auto& b) { SetWordAt(b, body + 4, uint32_t(b.size() - 2)); }},
        {"no name", [&](auto& b) { SetWordAt(b, record, 0); }},
        {"name far away", [&](auto& b) { SetWordAt(b, record, kFar); }},
        {"point count", [&](auto& b) { SetWordAt(b, record + 16, 0x10000000u); }},
        {"negative point count", [&](auto& b) { SetWordAt(b, record + 16, uint32_t(-1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, so that one kind of damage cannot hide another.
        std::vector<uint8_t> bytes = good;
        c.patch(bytes);
        EXPECT_FALSE(LoadGame_FromMemory(bytes.data(), bytes.size()));
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a test for the prefix.
        EXPECT_EQ(0u, LoadGame_FailureReason().rfind("PATH chunk: ", 0)) << LoadGame_FailureReason();
        // Slot 2 is undamaged in the cases that patch slot 0, and it must not stay behind either.
        EXPECT_EQ(Path_Count(), 0) << "nothing half-read stays";
        RunnerFreeGame();
    }
}

}  // namespace
