#pragma once
// The frame profiler: instrumented places push and pop (category, id) entries that nest into
// a call tree counting calls and microseconds. The tree goes to the remote debugger with each
// frame-data reply, or is summed into the "-profiledump" text report. Main thread only.
#include <cstdint>
#include <vector>

enum ProfilerCategory : uint32_t {
    kProfileBuiltin = 0,  // id: index in the built-in registry
    kProfileCode = 1,     // id: code index
    kProfilePhase = 6,    // id: ProfilerPhase
};

enum ProfilerPhase : uint32_t {
    kPhase_HandleCollision,
    kPhase_Collision_Instance,
    kPhase_Compute_BoundingBox,
    kPhase_PreciseCollision,
    kPhase_HandleStep,
    kPhase_HandleInstanceMovement,
    kPhase_PhysicsWorldUpdate,
    kPhase_UpdateActiveLists,
    kPhase_HandleAlarm,
    kPhase_HandleMouse,
    kPhase_HandleOther,
    kPhase_ParticleSystem_UpdateAll,
    kPhase_DrawRoom,
    kPhase_DrawTheRoom,
    kPhase_GraphicsFlush,
    kPhase_SpriteDraw,
    kPhase_SpriteDrawSimple,
    kPhase_SoundTick,
    kPhase_ProcessMessages,
    kPhase_Mainloop_Process,
    kPhase_RoomSpeedSync,
    kPhase_DoAStep,
    kPhase_RoundTrip,
    kPhase_ProfileCode,
    kPhase_TickDebugger,
    kPhase_Start_Frame,
    kPhase_End_Frame,
    kProfilerPhaseCount
};

extern const char* const g_ProfilerPhaseNames[kProfilerPhaseCount];

struct ProfilerNode {
    uint32_t key;  // category << 28 | (id & 0x0FFFFFFF)
    uint64_t calls;
    uint64_t time;  // µs, children included
    int32_t firstChild;
    int32_t nextSibling;
    uint32_t frameTime;  // µs in the current frame; cleared when the frame is recorded
};

// Where the profiler writes its part of a debugger reply, little-endian. The engine's reply
// buffer adapts to this.
class ProfilerReplyWriter {
public:
    virtual ~ProfilerReplyWriter() = default;
    virtual void WriteU32(uint32_t value) = 0;
    virtual void WriteS32(int32_t value) = 0;
    virtual void WriteF32(float value) = 0;
};

class ByteVectorReplyWriter final : public ProfilerReplyWriter {
public:
    explicit ByteVectorReplyWriter(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    void WriteU32(uint32_t value) override;
    void WriteS32(int32_t value) override;
    void WriteF32(float value) override;

private:
    std::vector<uint8_t>& m_bytes;
};

// Answers the name for an id, or null when it has none.
using ProfilerNameFn = const char* (*)(uint32_t id);

class Profiler {
public:
    // A dump file (null or empty for none) switches profiling on from the first frame; a
    // name without a folder part goes into the save area. intervalSeconds > 0 also dumps
    // periodically.
    static void Init(const char* dumpFile, int32_t intervalSeconds);
    static void BeginFrame();
    static void EndFrame();
    static void BeginStep();
    static void EndStep();
    // Switching off or suspending takes effect at once for the current frame.
    static void SetEnabled(bool enabled);
    static void SetSuspended(bool suspended);
    // Writes the frames recorded since the last call and starts over; 0 while a frame is
    // open or before any frame was profiled.
    static void WriteDebugData(ProfilerReplyWriter& out);
    static void Dump();
    static void DumpAtExit();
    static void Free();

    static int32_t FindOrAddChild(int32_t parent, uint32_t key);
    // µs spent inside the profiler in the current frame; the frame wait leaves it out.
    static uint64_t GetOverhead();

    // Code and built-in names come from their registries once they exist; "<?>" until then.
    static void SetNameLookups(ProfilerNameFn codeName, ProfilerNameFn builtinName);
    // The game file's path shown in the report's first line.
    static void SetGameFilePath(const char* path);
};

// True between the start and end of a profiled frame; instrumented places test it before
// pushing.
extern bool g_ProfilingThisFrame;

void Profiler_Push(uint32_t category, uint32_t id);
void Profiler_Pop();

// An instrumented section: pushed for the scope's lifetime when the frame is profiled, and
// popped also when an exception leaves it.
class ProfilerScope {
public:
    ProfilerScope(uint32_t category, uint32_t id) : m_on(g_ProfilingThisFrame)
    {
        if (m_on) Profiler_Push(category, id);
    }
    ~ProfilerScope()
    {
        if (m_on) Profiler_Pop();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool m_on;
};
