/*
 * Drives the frame profiler with a clock that the tests move by hand, then checks what it reports
 * against exact microsecond figures. The fixture resets the profiler's process-wide state around
 * each test, installs the clock and points the save area at a temporary directory. Tests open a
 * frame, push and pop entries, close the frame, then read the results in one of two ways: the
 * binary debug reply, decoded into a struct, or the text dump, read back from disk. Taking a reply
 * also resets the profiler's tree and samples, so one test can check several independent runs.
 */
#include "runner/Base/Profiler.h"

#include "platform/os/Clock.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each reading costs costPerRead µs, as if reading the clock took time; Advance stands for
// work done between readings.
class TickingClock final : public os::Clock {
public:
    // The cost is added before the value is returned: at time 1000 with a cost of 3, the first
    // reading gives 1003 and the next 1006. At the default cost of 0, time stands still unless a
    // test advances it, so measured times are exact.
    int64_t NowMicros() override { return now_ += costPerRead; }
    void SleepMicros(int64_t micros) override { now_ += micros; }
    void Advance(int64_t micros) { now_ += micros; }
    int64_t costPerRead = 0;

private:
    int64_t now_ = 0;
};

// One tree node as the reply sends it, five words long. The links are indices into the reply's
// node list, with -1 for none, and id combines category and id: code 7 arrives as 100007, while
// builtin 3 stays 3.
struct ReplyNode {
    uint32_t id;
    uint32_t calls;
    uint32_t time;
    int32_t firstChild;
    int32_t nextSibling;
};

// A decoded reply. The three times are totals over all frames in the reply, not averages, and
// nodes stays empty when the tree is only its root, although count is then 1.
struct Reply {
    size_t bytes = 0;
    int32_t frames = 0;
    float frameMs = 0, stepMs = 0, periodMs = 0;
    int32_t count = 0;
    std::vector<ReplyNode> nodes;
    uint32_t sampleFlag = 0;
    std::vector<uint32_t> samples;
};

// Takes the profiler's pending data and decodes it in the order it was written. This is not a
// passive look: once frames have been reported, the next call starts from an empty tree, so a test
// must keep the result if it needs it twice.
Reply TakeReply()
{
    std::vector<uint8_t> bytes;
    ByteVectorReplyWriter writer(bytes);
    Profiler::WriteDebugData(writer);

    Reply r;
    r.bytes = bytes.size();
    size_t at = 0;
    auto u32 = [&]() {
        EXPECT_LE(at + 4, bytes.size());
        if (at + 4 > bytes.size()) return 0u;
        // Words are little-endian whatever the host's byte order: the bytes 80 3E 00 00 give
        // 0x3E80, which is 16000.
        uint32_t v = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return v;
    };
    auto f32 = [&]() {
        uint32_t bits = u32();
        float f;
        // Copying the bits reads the word as a float without breaking the aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    r.frames = int32_t(u32());
    // With no finished frame the reply is this single zero word, so there is nothing further to
    // decode.
    if (r.frames == 0) return r;
    r.frameMs = f32();
    r.stepMs = f32();
    r.periodMs = f32();
    r.count = int32_t(u32());
    // A root-only tree sends its count of 1 but no node records; the sample flag follows at once.
    if (r.count > 1) {
        for (int32_t i = 0; i < r.count; ++i) {
            ReplyNode n{};
            n.id = u32();
            n.calls = u32();
            n.time = u32();
            n.firstChild = int32_t(u32());
            n.nextSibling = int32_t(u32());
            r.nodes.push_back(n);
        }
    }
    r.sampleFlag = u32();
    while (at < bytes.size()) r.samples.push_back(u32());
    return r;
}

// A file that cannot be opened gives a marker text, so a comparison fails with a readable message
// instead of looking like an empty file.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The name lookups answer null for ids they don't know, which the dump has to turn into "<?>".
const char* CodeName(uint32_t id) { return id == 0 ? "ksl_Script_boot" : nullptr; }
const char* BuiltinName(uint32_t id) { return id == 3 ? "array_length" : id < 10 ? "other_builtin" : nullptr; }

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Console_Reset();
        // The profiler, console and clock are process-wide, so whatever an earlier test left in
        // them is cleared before this one starts.
        Profiler::Free();
        Profiler::SetNameLookups(nullptr, nullptr);
        Profiler::SetGameFilePath("");
        Timing_SetClock(&clock_);
        clock_.Advance(1000);

        std::string pattern = (fs::temp_directory_path() / "profiler_test_XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string;
        // afterwards it holds the real directory name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // optional keeps "was not set" apart from "was set to an empty text", so TearDown can
        // restore either.
        if (const char* saved = std::getenv("PRISMVALE_SAVE_DIR")) savedSaveDir_ = saved;
        setenv("PRISMVALE_SAVE_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        Profiler::Free();
        Profiler::SetNameLookups(nullptr, nullptr);
        Profiler::SetGameFilePath("");
        // The clock is a member of the fixture and dies with it, so the timing code must let go of
        // it here.
        Timing_SetClock(nullptr);
        Console_Reset();
        if (savedSaveDir_) setenv("PRISMVALE_SAVE_DIR", savedSaveDir_->c_str(), 1);
        else unsetenv("PRISMVALE_SAVE_DIR");
        fs::remove_all(dir_);
    }

    void InitEnabled()
    {
        Profiler::Init(nullptr, 0);
        Profiler::SetEnabled(true);
    }

    // One entry around work of the given length.
    void Timed(uint32_t category, uint32_t id, int64_t micros)
    {
        Profiler_Push(category, id);
        clock_.Advance(micros);
        Profiler_Pop();
    }

    TickingClock clock_;
    fs::path dir_;
    std::optional<std::string> savedSaveDir_;
};

// The same key pushed twice under one parent adds to one node, while the same builtin under two
// code entries gets a node for each.
TEST_F(ProfilerTest, SameKeyReusesANodeUnderOneParentOnly)
{
    InitEnabled();
    for (int frame = 0; frame < 2; ++frame) {
        Profiler::BeginFrame();
        Timed(kProfilePhase, kPhase_HandleStep, 1);
        Timed(kProfilePhase, kPhase_HandleStep, 1);
        Profiler_Push(kProfileCode, 7);
        Timed(kProfileBuiltin, 3, 1);
        Profiler_Pop();
        Profiler_Push(kProfileCode, 8);
        Timed(kProfileBuiltin, 3, 1);
        Profiler_Pop();
        Profiler::EndFrame();
    }

    const Reply r = TakeReply();
    EXPECT_EQ(r.frames, 2);
    ASSERT_EQ(r.count, 6) << "later frames reuse the tree";
    // Nodes stand in order of creation. HandleStep runs twice in each of two frames at 1 µs,
    // giving 4 calls and 4 µs. Builtin 3 appears at index 3 under code 7 and at index 5 under code
    // 8, and each code node's 2 µs is purely the time of its child.
    const ReplyNode expected[] = {
        {0, 0, 0, 1, -1},
        {600004, 4, 4, -1, 2},
        {100007, 2, 2, 3, 4},
        {3, 2, 2, -1, -1},
        {100008, 2, 2, 5, -1},
        {3, 2, 2, -1, -1},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.nodes[i].id, expected[i].id);
        EXPECT_EQ(r.nodes[i].calls, expected[i].calls);
        EXPECT_EQ(r.nodes[i].time, expected[i].time);
        EXPECT_EQ(r.nodes[i].firstChild, expected[i].firstChild);
        EXPECT_EQ(r.nodes[i].nextSibling, expected[i].nextSibling);
    }
}

// Expected times in µs for one price of a clock reading. The first three are node times; stepTime
// and frameTime are the separate step and frame totals.
struct OverheadCase {
    int64_t costPerRead;
    uint32_t inner, outer, step, stepTime, frameTime;
};

// A frame: step { outer { 100 µs, inner { 50 µs }, 30 µs } }. Only the span between a push's
// two clock readings is overhead; every other reading inside an entry is its time. So inner
// holds its own pop reading (+P); outer also inner's first push reading and its own pop (+3P);
// the step node two more of those (+5P); the step time also the step's two own readings
// (+7P); the frame also the readings of BeginStep and EndFrame (+9P).
const OverheadCase kOverheadCases[] = {
    {0, 50, 180, 180, 180, 180},
    {3, 53, 189, 195, 201, 207},
    {1000, 1050, 3180, 5180, 7180, 9180},
};

TEST_F(ProfilerTest, MeasuredTimesExcludePushOverhead)
{
    for (const OverheadCase& c : kOverheadCases) {
        SCOPED_TRACE(c.costPerRead);
        // Each price starts from a fresh profiler, so the reply covers one frame and its totals
        // are that frame's own times.
        Profiler::Free();
        InitEnabled();
        clock_.costPerRead = c.costPerRead;

        Profiler::BeginFrame();
        Profiler::BeginStep();
        Profiler_Push(kProfileCode, 1);
        clock_.Advance(100);
        Timed(kProfileBuiltin, 2, 50);
        clock_.Advance(30);
        Profiler_Pop();
        Profiler::EndStep();
        // Three pushes have happened, the step's own among them, and each spent one reading
        // between its two clock calls: 9 µs at a price of 3.
        EXPECT_EQ(Profiler::GetOverhead(), uint64_t(3 * c.costPerRead));
        Profiler::EndFrame();
        clock_.costPerRead = 0;

        const Reply r = TakeReply();
        ASSERT_EQ(r.count, 4);
        EXPECT_EQ(r.nodes[1].id, 600021u);
        EXPECT_EQ(r.nodes[1].time, c.step);
        EXPECT_EQ(r.nodes[2].id, 100001u);
        EXPECT_EQ(r.nodes[2].time, c.outer);
        EXPECT_EQ(r.nodes[3].id, 2u);
        EXPECT_EQ(r.nodes[3].time, c.inner);
        EXPECT_FLOAT_EQ(r.frameMs, c.frameTime / 1000.0f);
        EXPECT_FLOAT_EQ(r.stepMs, c.stepTime / 1000.0f);
        ASSERT_GE(r.samples.size(), 3u);
        EXPECT_EQ(r.samples[0], c.frameTime);
        EXPECT_EQ(r.samples[1], c.stepTime);
    }
}

TEST_F(ProfilerTest, RootOnlyFrameRecordsOneNodeAndNoTriples)
{
    InitEnabled();
    EXPECT_EQ(TakeReply().bytes, 4u) << "no frame profiled yet";

    Profiler::BeginFrame();
    EXPECT_EQ(TakeReply().bytes, 4u) << "frame still open";
    clock_.Advance(16000);
    Profiler::EndFrame();

    const Reply r = TakeReply();
    EXPECT_EQ(r.frames, 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(r.nodes.empty());
    EXPECT_EQ(r.sampleFlag, 1u);
    // A sample record opens with frame time, step time and node count. The step time is 0 because
    // no step was opened, and a lone root adds no triples.
    EXPECT_EQ(r.samples, (std::vector<uint32_t>{16000, 0, 1}));
    // Six words for frame count, three times, node count and flag, plus three sample words: 9 * 4
    // = 36.
    EXPECT_EQ(r.bytes, 36u);
    EXPECT_EQ(TakeReply().bytes, 4u) << "a reply starts over";
}

TEST_F(ProfilerTest, SampleRecordsCarryEachFramesNodeTimes)
{
    InitEnabled();
    Profiler::BeginFrame();
    Timed(kProfilePhase, kPhase_DrawRoom, 40);
    Profiler::EndFrame();
    Profiler::BeginFrame();
    Timed(kProfilePhase, kPhase_DrawRoom, 25);
    Profiler::EndFrame();

    const Reply r = TakeReply();
    // After the three leading words, each node adds id, time and packed links, with the first
    // child in the low 16 bits and the next sibling in the high 16. So 0xFFFF0001 is the root with
    // child 1 and no sibling, and 0xFFFFFFFF has neither. The times belong to the single frame, 40
    // then 25, while the tree node holds their sum of 65.
    const std::vector<uint32_t> expected = {
        40, 0, 2, 0, 0, 0xFFFF0001u, 600012, 40, 0xFFFFFFFFu,
        25, 0, 2, 0, 0, 0xFFFF0001u, 600012, 25, 0xFFFFFFFFu,
    };
    EXPECT_EQ(r.samples, expected);
    EXPECT_EQ(r.nodes[1].time, 65u);

    Profiler::BeginFrame();
    Profiler::EndFrame();
    const Reply next = TakeReply();
    EXPECT_EQ(next.count, 1) << "the reply reset the tree";
    EXPECT_EQ(next.samples, (std::vector<uint32_t>{0, 0, 1})) << "and emptied the samples";
}

struct SampleModeCase {
    bool newFormat;
    bool dumpFile;
    uint32_t flag;
};

// Per-frame samples are sent only when the game is not of the new format and no dump file is set;
// either one alone turns the flag to 0 and leaves the sample list empty.
TEST_F(ProfilerTest, SamplesOnlyForOlderGamesWithoutDumpFile)
{
    const SampleModeCase cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (const SampleModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "newFormat=" << c.newFormat << " dump=" << c.dumpFile);
        Profiler::Free();
        Console_SetNewFormatGame(c.newFormat);
        const std::string file = (dir_ / "p.txt").string();
        Profiler::Init(c.dumpFile ? file.c_str() : nullptr, 0);
        Profiler::SetEnabled(true);
        Profiler::BeginFrame();
        Profiler::EndFrame();
        const Reply r = TakeReply();
        EXPECT_EQ(r.sampleFlag, c.flag);
        EXPECT_EQ(r.samples.empty(), c.flag == 0);
    }
}

enum class MidFrame { None, Disable, Suspend };

// One combination of switches, with two outcomes: whether the frame counts as profiled right after
// BeginFrame, and how many frames the reply then reports.
struct ProfiledCase {
    const char* name;
    bool init;
    bool dumpFile;
    bool enable;
    bool suspendBefore;
    MidFrame midFrame;
    bool profiling;  // after BeginFrame
    int32_t frames;
};

TEST_F(ProfilerTest, WhichFramesAreProfiled)
{
    // Enabling without Init has no effect, while a dump file given to Init enables profiling by
    // itself. Disabling or suspending inside a frame discards that whole frame, so it starts as
    // profiled yet reports 0 frames.
    const ProfiledCase cases[] = {
        {"not initialised", false, false, true, false, MidFrame::None, false, 0},
        {"not enabled", true, false, false, false, MidFrame::None, false, 0},
        {"enabled", true, false, true, false, MidFrame::None, true, 1},
        {"dump file enables", true, true, false, false, MidFrame::None, true, 1},
        {"suspended", true, false, true, true, MidFrame::None, false, 0},
        {"disabled mid-frame", true, false, true, false, MidFrame::Disable, true, 0},
        {"suspended mid-frame", true, false, true, false, MidFrame::Suspend, true, 0},
    };
    const std::string file = (dir_ / "p.txt").string();
    for (const ProfiledCase& c : cases) {
        SCOPED_TRACE(c.name);
        Profiler::Free();
        // The previous case may have left the profiler suspended.
        Profiler::SetSuspended(false);
        if (c.init) Profiler::Init(c.dumpFile ? file.c_str() : nullptr, 0);
        if (c.enable) Profiler::SetEnabled(true);
        Profiler::SetSuspended(c.suspendBefore);
        Profiler::BeginFrame();
        EXPECT_EQ(g_ProfilingThisFrame, c.profiling);
        if (c.midFrame == MidFrame::Disable) Profiler::SetEnabled(false);
        if (c.midFrame == MidFrame::Suspend) Profiler::SetSuspended(true);
        if (c.midFrame != MidFrame::None) {
            EXPECT_FALSE(g_ProfilingThisFrame);
        }
        Profiler::EndFrame();
        EXPECT_FALSE(g_ProfilingThisFrame);
        EXPECT_EQ(TakeReply().frames, c.frames);
    }
    // The fixture does not touch suspension, so it is lifted here for the tests that follow.
    Profiler::SetSuspended(false);
}

TEST_F(ProfilerTest, FramePeriodCountsOnlyBetweenProfiledFrames)
{
    InitEnabled();
    auto frame = [&](int64_t length, int64_t gap) {
        Profiler::BeginFrame();
        clock_.Advance(length);
        Profiler::EndFrame();
        clock_.Advance(gap);
    };
    frame(4000, 12000);
    frame(4000, 12000);
    frame(4000, 12000);
    Profiler::SetSuspended(true);
    frame(4000, 12000);
    Profiler::SetSuspended(false);
    frame(4000, 12000);

    const Reply r = TakeReply();
    EXPECT_EQ(r.frames, 4);
    // The sum of four profiled frames of 4 ms each; the suspended one adds nothing.
    EXPECT_FLOAT_EQ(r.frameMs, 16.0f);
    // Frames start 16 ms apart. Only the steps from the first to the second and from the second to
    // the third join two profiled neighbours, so the total is 2 * 16 ms; the gap across the
    // suspended frame is left out.
    EXPECT_FLOAT_EQ(r.periodMs, 32.0f) << "the suspended frame broke the chain";
}

TEST_F(ProfilerTest, ProfileDumpWritesHeaderAndRowsIntoTheSaveArea)
{
    // The relative name must end up in the save directory that SetUp chose, which is where the
    // file is looked for.
    Profiler::Init("profile.txt", 1);
    Profiler::SetGameFilePath("/games/prismvale/data.win");
    Profiler::SetNameLookups(CodeName, BuiltinName);
    const fs::path file = dir_ / "profile.txt";
    auto frame = [&] {
        Profiler::BeginFrame();
        Profiler::BeginStep();
        Timed(kProfilePhase, kPhase_DrawRoom, 3000);
        Timed(kProfileCode, 0, 1000);
        Profiler::EndStep();
        // Fills the frame up to exactly one second: 3000 + 1000 + 996000 µs. The filler lies
        // outside the step, so the step averages 4 ms and the frame 1000 ms.
        clock_.Advance(996000);
        Profiler::EndFrame();
    };

    testing::internal::CaptureStdout();
    frame();
    EXPECT_FALSE(fs::exists(file)) << "first dump only after the interval";
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Dumping profile data to " + file.string() + "\n");

    // Rows run from the largest time down, and the root has no row. The step shows up as an entry
    // of its own, [DoAStep], whose 4 ms include the 3 ms and 1 ms of the entries inside it.
    const std::string expected =
        "/games/prismvale/data.win (Win32)\n"
        "\n"
        "Frame Count:                   2\n"
        "Frame total ms:                2000\n"
        "Average frame time(ms):        1000.00\n"
        "Average step time(ms):         4.00\n"
        "\n"
        "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
        "[DoAStep]                                          4.000        4.000        1.000\n"
        "[DrawRoom]                                         3.000        3.000        1.000\n"
        "ksl_Script_boot                                    1.000        1.000        1.000\n";
    EXPECT_EQ(ReadFile(file), expected);
}

// Skips everything through the column header, then takes each row's text up to its first space. A
// report without that header gives an empty list.
std::vector<std::string> RowNames(const std::string& report)
{
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line) && line.rfind("CALL ", 0) != 0) {}
    std::vector<std::string> names;
    while (std::getline(in, line)) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

TEST_F(ProfilerTest, DumpMergesEqualKeysFromDifferentPaths)
{
    const fs::path file = dir_ / "merge.txt";
    Profiler::Init(file.c_str(), 0);
    Profiler::BeginFrame();
    Profiler_Push(kProfileCode, 5);
    Timed(kProfilePhase, kPhase_HandleStep, 10);
    Profiler_Pop();
    Profiler_Push(kProfileCode, 6);
    Timed(kProfilePhase, kPhase_HandleStep, 20);
    Profiler_Pop();
    Profiler::EndFrame();
    testing::internal::CaptureStdout();
    Profiler::DumpAtExit();
    testing::internal::GetCapturedStdout();

    const std::string report = ReadFile(file);
    // The two HandleStep nodes become one row of 30 µs, which sorts ahead of its parents at 20 and
    // 10 µs. Codes 5 and 6 keep separate rows although both print "<?>", because rows are merged
    // by key and not by name; no lookups are set here.
    EXPECT_EQ(RowNames(report), (std::vector<std::string>{"[HandleStep]", "<?>", "<?>"}));
    // 10 + 20 µs in one frame is 0.030 ms, over 2 calls 0.015 ms each.
    EXPECT_NE(report.find("\n[HandleStep]                                       0.030        0.015        2.000\n"),
              std::string::npos)
        << report;
}

struct NameCase {
    uint32_t category;
    uint32_t id;
    const char* withLookups;
    const char* withoutLookups;
};

TEST_F(ProfilerTest, RowNamesByCategory)
{
    // Phase names need no lookup. The phase count is the first id past the valid phases, and
    // category 3 has no names at all, so both must fall back to "<?>" rather than read beyond a
    // table.
    const NameCase cases[] = {
        {kProfilePhase, kPhase_DrawRoom, "[DrawRoom]", "[DrawRoom]"},
        {kProfilePhase, kProfilerPhaseCount, "<?>", "<?>"},
        {kProfileCode, 0, "ksl_Script_boot", "<?>"},
        {kProfileCode, 9, "<?>", "<?>"},
        {kProfileBuiltin, 3, "array_length", "<?>"},
        {kProfileBuiltin, 77, "<?>", "<?>"},
        {3, 1, "<?>", "<?>"},
    };
    for (bool lookups : {true, false}) {
        SCOPED_TRACE(lookups ? "with lookups" : "without lookups");
        const fs::path file = dir_ / "names.txt";
        Profiler::Free();
        Profiler::Init(file.c_str(), 0);
        Profiler::SetNameLookups(lookups ? CodeName : nullptr, lookups ? BuiltinName : nullptr);
        Profiler::BeginFrame();
        // Falling times keep the rows in table order.
        int64_t time = 1000;
        // The entries last 900 down to 300 µs. Since the dump sorts by time, distinct falling
        // values make its order predictable.
        for (const NameCase& c : cases) Timed(c.category, c.id, time -= 100);
        Profiler::EndFrame();
        testing::internal::CaptureStdout();
        Profiler::DumpAtExit();
        testing::internal::GetCapturedStdout();

        std::vector<std::string> expected;
        for (const NameCase& c : cases) expected.push_back(lookups ? c.withLookups : c.withoutLookups);
        EXPECT_EQ(RowNames(ReadFile(file)), expected);
    }
}

TEST_F(ProfilerTest, UnopenableDumpFileIsLoggedAndProfilingGoesOn)
{
    // The parent directory does not exist, so opening the file fails.
    const fs::path file = dir_ / "missing" / "p.txt";
    Profiler::Init(file.c_str(), 0);
    Profiler::BeginFrame();
    Profiler::EndFrame();
    testing::internal::CaptureStdout();
    Profiler::DumpAtExit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Dumping profile data to " + file.string() + "\n...FAILED to open file\n");
    Profiler::BeginFrame();
    EXPECT_TRUE(g_ProfilingThisFrame);
    Profiler::EndFrame();
}

// The exit dump needs both a dump file and a live profiler: the first call has no file, and the
// second comes after Free. Neither may print or create anything.
TEST_F(ProfilerTest, DumpAtExitOnlyInDumpModeWhileInitialised)
{
    const fs::path file = dir_ / "p.txt";
    testing::internal::CaptureStdout();
    Profiler::Init(nullptr, 0);
    Profiler::DumpAtExit();
    Profiler::Init(file.c_str(), 0);
    Profiler::Free();
    Profiler::DumpAtExit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(file));
}

// A dump before any frame has a frame count of 0, and the averages must still print as 0.00.
TEST_F(ProfilerTest, NoFramesGiveZeroAveragesNotADivision)
{
    const fs::path file = dir_ / "p.txt";
    Profiler::Init(file.c_str(), 0);
    testing::internal::CaptureStdout();
    Profiler::DumpAtExit();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(ReadFile(file).find("Average frame time(ms):        0.00\n"), std::string::npos);
}

}  // namespace
