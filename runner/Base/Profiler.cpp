/*
 * Turns nested push and pop calls into a tree of call paths that carry call counts and
 * microseconds, held in one shared state object. BeginFrame and EndFrame bracket a frame and the
 * step is timed between them; a push finds or adds the child under the current node, and the
 * matching pop charges the elapsed time to it. The bookkeeping time of pushes is gathered as
 * overhead and subtracted from clock readings. Results leave through WriteDebugData, which empties
 * the tree, or through Dump, which merges nodes by key into a text report and leaves the tree to
 * go on accumulating.
 */
#include "runner/Base/Profiler.h"

#include "runner/Platform/SaveArea.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Indexed by ProfilerPhase, so the order has to follow that enum: id 21, kPhase_DoAStep, is
// reported as "[DoAStep]".
const char* const g_ProfilerPhaseNames[kProfilerPhaseCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision",
    "HandleStep", "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",
    "HandleAlarm", "HandleMouse", "HandleOther", "ParticleSystem_UpdateAll",
    "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process",
    "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode",
    "TickDebugger", "Start_Frame", "End_Frame",
};

bool g_ProfilingThisFrame = false;

namespace {
constexpr size_t kTimingStackInitial = 10;
constexpr size_t kNodeTableInitial = 128;
constexpr size_t kSampleBufferInitial = 32768;
constexpr size_t kDumpLineSize = 1022;  // 1021 characters and the terminator
// os_type is always 0 in this runner; this is that kind's name.
constexpr const char* kOsName = "Win32";

// One open push. It holds the node's index, not its address, because the node table can move when
// it grows; start is clock time with the overhead already taken off.
struct TimingEntry {
    uint32_t category;
    uint32_t id;
    int32_t node;
    uint64_t start;
};

struct ProfilerState {
    uint64_t overhead = 0;
    std::vector<TimingEntry> stack;
    // Nodes link to each other by index, with -1 for no link. Index 0 is the root, which stands
    // for the frame itself and gets no calls or time.
    std::vector<ProfilerNode> nodes;
    bool initialised = false;
    bool enabled = false;
    bool suspended = false;
    bool frameOpen = false;
    bool sampleMode = false;
    bool dumpMode = false;
    std::string dumpFile;
    uint64_t lastDumpTime = 0;
    int32_t dumpInterval = 0;
    int32_t frames = 0;
    // A raw clock reading, unlike stepStart. 0 means that the previous frame was not profiled.
    uint64_t frameStart = 0;
    uint64_t frameTimeTotal = 0;
    uint64_t framePeriodTotal = 0;
    uint64_t stepStart = 0;
    uint64_t stepTime = 0;
    uint64_t stepTimeTotal = 0;
    int32_t current = 0;
    std::vector<uint32_t> samples;
};

ProfilerState g_profiler;
// The name lookups and the game path stay outside ProfilerState, so Init and Free leave them set.
ProfilerNameFn g_codeName = nullptr;
ProfilerNameFn g_builtinName = nullptr;
std::string g_gameFilePath;

uint64_t Now() { return static_cast<uint64_t>(Timing_GetMicros()); }
// A clock that leaves out the time pushes have spent on their own bookkeeping in this frame.
uint64_t ProfilerTime() { return Now() - g_profiler.overhead; }

// The category sits in the top four bits: phase 21 gives 0x60000015, which WireId turns into 21 +
// 6 * 100000 = 600021.
uint32_t MakeKey(uint32_t category, uint32_t id) { return (category << 28) | (id & 0x0FFFFFFFu); }
uint32_t KeyCategory(uint32_t key) { return key >> 28; }
uint32_t KeyId(uint32_t key) { return key & 0x0FFFFFFFu; }
// How the debugger names a node.
uint32_t WireId(uint32_t key) { return KeyId(key) + KeyCategory(key) * 100000u; }

// Needs an empty node table, because the rest of the code expects the root at index 0.
void AddRoot()
{
    g_profiler.nodes.push_back({0, 0, 0, -1, -1, 0});
    g_profiler.current = 0;
}

// Appends one frame as words: frame time, step time, node count, then three words per node unless
// the root is alone. Five nodes take 3 + 15 = 18 words, a lone root 3.
void RecordSample(uint32_t frameTime)
{
    ProfilerState& s = g_profiler;
    std::vector<uint32_t>& out = s.samples;
    const size_t count = s.nodes.size();
    const size_t need = out.size() + 3 + (count > 1 ? count * 3 : 0);
    // Doubling keeps long recordings from reallocating on every frame, as reserving the exact need
    // would.
    if (need > out.capacity()) {
        size_t capacity = std::max(out.capacity(), kSampleBufferInitial);
        while (capacity < need) capacity *= 2;
        out.reserve(capacity);
    }
    out.push_back(frameTime);
    out.push_back(static_cast<uint32_t>(s.stepTime));
    out.push_back(static_cast<uint32_t>(count));
    if (count <= 1) return;
    for (ProfilerNode& n : s.nodes) {
        out.push_back(WireId(n.key));
        out.push_back(n.frameTime);
        n.frameTime = 0;
        // Both links share a word, and a missing link becomes 0xFFFF: next sibling 5 without a
        // child gives 0x0005FFFF.
        out.push_back((static_cast<uint32_t>(n.nextSibling) << 16) | (static_cast<uint32_t>(n.firstChild) & 0xFFFFu));
    }
}

std::string NodeName(uint32_t key)
{
    const uint32_t id = KeyId(key);
    const char* name = nullptr;
    switch (KeyCategory(key)) {
    case kProfilePhase:
        if (id < kProfilerPhaseCount) return std::string("[") + g_ProfilerPhaseNames[id] + "]";
        break;
    case kProfileCode:
        if (g_codeName) name = g_codeName(id);
        break;
    case kProfileBuiltin:
        if (g_builtinName) name = g_builtinName(id);
        break;
    default:
        break;
    }
    return name ? name : "<?>";
}

void WriteLine(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLine(FILE* f, const char* format, ...)
{
    char line[kDumpLineSize];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // After a formatting error the buffer's content can't be relied on, so an empty line is
    // written. Text that is too long is merely cut, with its terminator in place.
    if (n < 0) line[0] = '\0';
    std::fputs(line, f);
    std::fputc('\n', f);
}

// Averages over no frames or no calls are reported as 0 rather than divided by zero.
double PerCount(double value, uint64_t count) { return count ? value / double(count) : 0.0; }
}  // namespace

void ByteVectorReplyWriter::WriteU32(uint32_t value)
{
    // Shifting gives the low byte first whatever the host's byte order: 0x01020304 is stored as 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void ByteVectorReplyWriter::WriteS32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }

void ByteVectorReplyWriter::WriteF32(float value)
{
    uint32_t bits;
    // Copies the bit pattern; converting the value would turn 1.0f into 1 instead of 0x3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(bits);
}

void Profiler::Init(const char* dumpFile, int32_t intervalSeconds)
{
    ProfilerState& s = g_profiler;
    s = ProfilerState{};
    s.initialised = true;
    s.dumpMode = dumpFile && dumpFile[0];
    // Per-frame samples are for the debugger, so a dump run does without them, as do new-format
    // games.
    s.sampleMode = !s.dumpMode && !Game_IsNewFormat();
    s.dumpInterval = intervalSeconds;
    s.stack.reserve(kTimingStackInitial);
    s.nodes.reserve(kNodeTableInitial);
    g_ProfilingThisFrame = false;
    AddRoot();
    if (s.sampleMode) s.samples.reserve(kSampleBufferInitial);
    if (s.dumpMode) {
        s.enabled = true;
        const bool hasFolder = std::strchr(dumpFile, '/') || std::strchr(dumpFile, '\\');
        s.dumpFile = hasFolder ? std::string(dumpFile) : SaveArea_GetPath() + dumpFile;
    }
}

void Profiler::BeginFrame()
{
    ProfilerState& s = g_profiler;
    g_ProfilingThisFrame = s.initialised && s.enabled && !s.suspended;
    if (!g_ProfilingThisFrame) {
        // Forgets the old start, so that the unprofiled gap isn't counted as a frame period once
        // profiling resumes.
        s.frameStart = 0;
        return;
    }
    s.frameOpen = true;
    s.overhead = 0;
    // Entries left open by an earlier frame were timed against that frame's overhead and can't be
    // closed correctly after the reset.
    s.stack.clear();
    s.current = 0;
    // A frame without a step records a step time of 0, not the last step's.
    s.stepTime = 0;
    const uint64_t now = Now();
    // The period runs from start to start and so includes any wait between frames; the frame time
    // in EndFrame does not.
    if (s.frameStart) s.framePeriodTotal += now - s.frameStart;
    s.frameStart = now;
}

void Profiler::EndFrame()
{
    ProfilerState& s = g_profiler;
    // Cleared before the test below: when profiling is switched off in mid-frame, the flag would
    // otherwise stay set and WriteDebugData would go on answering 0.
    s.frameOpen = false;
    if (!g_ProfilingThisFrame) return;
    g_ProfilingThisFrame = false;

    ++s.frames;
    const uint64_t now = Now();
    // The overhead was 0 at frameStart, so all of it belongs to this frame: start 1000, now 17000
    // and overhead 200 give 15800.
    const uint64_t frameTime = now - s.overhead - s.frameStart;
    s.frameTimeTotal += frameTime;
    if (s.sampleMode) RecordSample(static_cast<uint32_t>(frameTime));

    if (s.dumpMode && s.dumpInterval > 0) {
        // The first profiled frame to end starts the interval, so the first periodic dump comes a
        // full interval later.
        if (s.lastDumpTime == 0) s.lastDumpTime = now;
        if (now - s.lastDumpTime >= uint64_t(s.dumpInterval) * 1000000u) {
            Dump();
            s.lastDumpTime = now;
        }
    }
}

void Profiler::BeginStep()
{
    if (!g_ProfilingThisFrame) return;
    g_profiler.stepStart = ProfilerTime();
    g_profiler.stepTime = 0;
    Profiler_Push(kProfilePhase, kPhase_DoAStep);
}

void Profiler::EndStep()
{
    // If profiling was switched off during the step, its entry stays on the stack until the next
    // profiled BeginFrame clears it.
    if (!g_ProfilingThisFrame) return;
    ProfilerState& s = g_profiler;
    // Closes whatever entry is on top, so sections opened inside the step must be closed by now.
    Profiler_Pop();
    s.stepTime = ProfilerTime() - s.stepStart;
    s.stepTimeTotal += s.stepTime;
}

void Profiler::SetEnabled(bool enabled)
{
    // Switching on waits for the next BeginFrame, which sets up the frame's start, overhead and
    // stack.
    g_profiler.enabled = enabled;
    if (!enabled) g_ProfilingThisFrame = false;
}

void Profiler::SetSuspended(bool suspended)
{
    g_profiler.suspended = suspended;
    if (suspended) g_ProfilingThisFrame = false;
}

// Walks the parent's children in order of first use and appends a new one at the end. The same key
// under two parents gets two nodes, which keeps call paths apart.
int32_t Profiler::FindOrAddChild(int32_t parent, uint32_t key)
{
    std::vector<ProfilerNode>& nodes = g_profiler.nodes;
    int32_t last = -1;
    for (int32_t child = nodes[parent].firstChild; child != -1; child = nodes[child].nextSibling) {
        if (nodes[child].key == key) return child;
        last = child;
    }
    const int32_t added = static_cast<int32_t>(nodes.size());
    nodes.push_back({key, 0, 0, -1, -1, 0});
    if (last == -1) nodes[parent].firstChild = added;
    else nodes[last].nextSibling = added;
    return added;
}

uint64_t Profiler::GetOverhead() { return g_profiler.overhead; }

void Profiler::WriteDebugData(ProfilerReplyWriter& out)
{
    ProfilerState& s = g_profiler;
    // Emptying the tree inside an open frame would pull the nodes away from under the open
    // entries.
    if (s.frameOpen || s.frames == 0) {
        out.WriteS32(0);
        return;
    }
    out.WriteS32(s.frames);
    out.WriteF32(float(double(s.frameTimeTotal) / 1000.0));
    out.WriteF32(float(double(s.stepTimeTotal) / 1000.0));
    out.WriteF32(float(double(s.framePeriodTotal) / 1000.0));
    const int32_t count = static_cast<int32_t>(s.nodes.size());
    out.WriteS32(count);
    // A lone root sends the count 1 and no node records.
    if (count > 1) {
        for (const ProfilerNode& n : s.nodes) {
            out.WriteU32(WireId(n.key));
            out.WriteU32(static_cast<uint32_t>(n.calls));
            out.WriteU32(static_cast<uint32_t>(n.time));
            out.WriteS32(n.firstChild);
            out.WriteS32(n.nextSibling);
        }
    }
    if (s.sampleMode) {
        out.WriteU32(1);
        // No total length is sent: the frame count above and the node count inside each sample
        // tell a reader where the samples end.
        for (uint32_t word : s.samples) out.WriteU32(word);
        s.samples.clear();
    } else {
        out.WriteU32(0);
    }
    s.frames = 0;
    s.frameTimeTotal = 0;
    s.stepTimeTotal = 0;
    s.framePeriodTotal = 0;
    // The entries hold indexes into the node table, so both are emptied together; AddRoot then
    // points current back at the root.
    s.stack.clear();
    s.nodes.clear();
    AddRoot();
}

void Profiler::Dump()
{
    ProfilerState& s = g_profiler;
    FILE* f = std::fopen(s.dumpFile.c_str(), "w");
    g_ReleaseLog->Output("Dumping profile data to %s\n", s.dumpFile.c_str());
    if (!f) {
        g_ReleaseLog->Output("...FAILED to open file\n");
        return;
    }

    struct Row {
        uint32_t key;
        uint64_t calls;
        uint64_t time;
    };
    std::vector<Row> rows;
    rows.reserve(s.nodes.size());
    // Skips the root, whose key 0 would otherwise merge with built-in 0.
    for (size_t i = 1; i < s.nodes.size(); ++i) rows.push_back({s.nodes[i].key, s.nodes[i].calls, s.nodes[i].time});
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    size_t merged = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Sorting made equal keys neighbours, so they fold in place: 2 calls in 300 µs and 1 call
        // in 100 µs become 3 calls in 400 µs. Times include children, so rows overlap and don't
        // add up to the frame total.
        if (merged > 0 && rows[merged - 1].key == rows[i].key) {
            rows[merged - 1].calls += rows[i].calls;
            rows[merged - 1].time += rows[i].time;
        } else {
            rows[merged++] = rows[i];
        }
    }
    rows.resize(merged);
    // Equal times keep key order, so a report is reproducible.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });

    const uint64_t frames = s.frames > 0 ? uint64_t(s.frames) : 0;
    WriteLine(f, "%s (%s)\n", g_gameFilePath.c_str(), kOsName);
    WriteLine(f, "%-30s %d", "Frame Count:", s.frames);
    WriteLine(f, "%-30s %d", "Frame total ms:", static_cast<int>(s.frameTimeTotal / 1000));
    WriteLine(f, "%-30s %.2f", "Average frame time(ms):", PerCount(double(s.frameTimeTotal) / 1000.0, frames));
    WriteLine(f, "%-30s %.2f", "Average step time(ms):", PerCount(double(s.stepTimeTotal) / 1000.0, frames));
    WriteLine(f, "%s", "");
    WriteLine(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& r : rows) {
        // Turns µs into ms: 3 calls taking 6000 µs over 2 frames print 3.000, 2.000 and 1.500.
        WriteLine(f, "%-50s %-12.3f %-12.3f %.3f", NodeName(r.key).c_str(), PerCount(double(r.time), frames) * 0.001,
                  PerCount(double(r.time), r.calls) * 0.001, PerCount(double(r.calls), frames));
    }
    std::fclose(f);
}

void Profiler::DumpAtExit()
{
    // Has to run before Free, which clears these fields.
    if (g_profiler.initialised && g_profiler.dumpMode && !g_profiler.dumpFile.empty()) Dump();
}

void Profiler::Free()
{
    if (!g_profiler.initialised) return;
    g_profiler = ProfilerState{};
    g_ProfilingThisFrame = false;
}

void Profiler::SetNameLookups(ProfilerNameFn codeName, ProfilerNameFn builtinName)
{
    g_codeName = codeName;
    g_builtinName = builtinName;
}

void Profiler::SetGameFilePath(const char* path) { g_gameFilePath = path ? path : ""; }

void Profiler_Push(uint32_t category, uint32_t id)
{
    ProfilerState& s = g_profiler;
    if (!s.initialised) return;
    const uint64_t t0 = Now();
    const int32_t node = Profiler::FindOrAddChild(s.current, MakeKey(category, id));
    s.current = node;
    // The start is filled in after the clock is read again, so that the time this append takes
    // counts as overhead.
    s.stack.push_back({category, id, node, 0});
    const uint64_t t1 = Now();
    s.overhead += t1 - t0;
    // With t0 1000, t1 1030 and an earlier overhead of 50, the overhead becomes 80 and start 950.
    // A pop at 1500 then yields 1500 - 80 - 950 = 470, exactly the time since t1; nested pushes
    // raise the overhead and so lower the result.
    s.stack.back().start = t1 - s.overhead;
}

void Profiler_Pop()
{
    ProfilerState& s = g_profiler;
    // An unmatched pop (stack emptied by a new frame or a reply) is ignored.
    if (!s.initialised || s.stack.empty()) return;
    const uint64_t t = Now();
    const TimingEntry entry = s.stack.back();
    s.stack.pop_back();
    // The signed cast and the clamp turn a negative difference into 0 instead of a huge unsigned
    // time.
    const int64_t elapsed = std::max<int64_t>(0, int64_t(t - s.overhead - entry.start));
    ProfilerNode& node = s.nodes[entry.node];
    node.calls += 1;
    node.time += uint64_t(elapsed);
    node.frameTime += static_cast<uint32_t>(elapsed);
    s.current = s.stack.empty() ? 0 : s.stack.back().node;
}
