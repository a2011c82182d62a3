/*
 * Drives the game one frame at a time. Run_Start starts the game if needed and sets the clocks;
 * each Run_Frame then measures the time since the last frame, sleeps out the rest of the period,
 * runs the step between Start_Frame and End_Frame, and acts on g_PendingRoom. A room change
 * therefore waits until the frame has been drawn. Once g_Running is clear, Run_Frame answers 60.
 * Run_InitGlobals clears the flag that Run_Start tests, so it belongs before it.
 */
#include "runner/IO/Display_Mode.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/Window_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Run/Run_Main.h"

#include <cmath>

#include "runner/Code/GC.h"
#include "runner/Code/RefString.h"
#include "runner/Debug/DebugOverlay.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Base/Profiler.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_Vsync.h"
#include "runner/IO/IO_Input.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Timing.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/RunEnvironment.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Step.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTable.h"

bool g_Running = false;
bool g_DrawEventsEnabled = true;
int64_t g_DeltaTime = 0;
int32_t g_FrameCounter = 0;
int64_t g_StepStartTime = 0;

namespace {
// Taken after the wait of the last frame, in µs, so the time spent on the step and on drawing
// shortens the next wait.
int64_t s_lastFrameTime = 0;
int64_t s_windowStart = 0;
int32_t s_framesThisWindow = 0;

// Runs after the step and drawing, when no event code is walking the room's lists. The code is
// copied first because ending and starting rooms overwrite g_PendingRoom.
void HandlePendingRoom()
{
    const int32_t code = g_PendingRoom;
    if (code == PENDING_ROOM_NONE) return;
    if (code == PENDING_ROOM_QUIT || code == PENDING_ROOM_ABORT) {
        g_Running = false;
    } else if (code == PENDING_ROOM_RESTART) {
        Run_GameEnd();
        // Persistent instances leave the ended game with it; the new game makes its own.
        Run_FreeCarriedInstances();
        // Run_RoomEnd puts the restart code back after its events, and Run_GameStart reads that
        // code as a request for the game's first room.
        Run_GameStart();
        Debug_ReapplyBreakpoints();
        Gamepad_AnnounceConnected();
    } else if (code == PENDING_ROOM_LOAD) {
        // The load itself is queued already; the next step carries it out.
        g_PendingRoom = PENDING_ROOM_NONE;
        IO_Clear();
    } else if (code >= 0) {
        Run_GotoRoom(code);
    }
}
}  // namespace

// At a rate of 60 with 10000 µs elapsed, the period is about 16666.7 µs and the wait is 6666. With
// 20000 µs elapsed the difference is negative and becomes 0.
int64_t Run_ComputeWait(int32_t targetRate, int64_t elapsed)
{
    if (targetRate <= 0) return 0;
    float wait = 1000000.0f / float(targetRate) - float(elapsed);
    if (wait < 0.0f) wait = 0.0f;
    if (wait > 1000000.0f) wait = 1000000.0f;
    return int64_t(wait);
}

// Finds the whole number n nearest to the ratio and the distance f to it. 59.94 Hz at a target of
// 30 gives 1.998, so n is 2 and f about 0.002, which snaps to an interval of 2. 144 Hz at 60 gives
// 2.4, and f of 0.4 is too far off.
bool Run_SnapToVsync(float refreshRate, int32_t targetRate, int32_t* swapInterval, int64_t* wait)
{
    if (targetRate <= 0) return false;
    const float ratio = refreshRate / float(targetRate);
    float n = std::floor(ratio);
    float f = ratio - n;
    if (1.0f - f < f) {
        n = std::ceil(ratio);
        f = 1.0f - f;
    }
    if (f < 0.1f && n < 5.0f) {
        // The interval is raised but not lowered, so the caller has to put it back to its base
        // value before each call.
        if (int32_t(n) > *swapInterval) *swapInterval = int32_t(n);
        *wait = 0;
        return true;
    }
    return false;
}

// For new-format games this also ticks the game-speed clock, so it is more than a getter;
// Run_Frame calls it once per frame.
int32_t Run_CurrentTargetRate()
{
    if (Game_IsNewFormat()) {
        g_GameTimer.Tick();
        return g_GameTimer.Target() > 0.0 ? g_GameTimer.WholeFramesPerSecond() : 0;
    }
    return Run_RoomSpeedAtLeastOne();
}

int32_t Run_Frame()
{
    ArgScratch_Reset();
    Profiler::BeginFrame();
    MemoryManager::NewFrame();

    // A fixed step moves the clock by the last frame's target rate before anything reads it.
    RunEnvironment_BeginFrame(g_FrameLoop.targetRate);
    int64_t now = Timing_GetMicros();
    // If the clock has gone backwards, elapsed becomes 0 instead of a negative number that would
    // lengthen the wait.
    if (now < s_lastFrameTime) s_lastFrameTime = now;
    const int32_t target = Run_CurrentTargetRate();
    g_FrameLoop.targetRate = target;
    int64_t elapsed = now - s_lastFrameTime;
    // The profiler's own cost is taken off the elapsed time, which makes the wait longer by the
    // same amount.
    if (g_ProfilingThisFrame) elapsed -= int64_t(Profiler::GetOverhead());
    int64_t wait = Run_ComputeWait(target, elapsed);

    // While the device is not ready, the values of an earlier frame stay in use.
    if (Display_DeviceReady()) {
        g_FrameLoop.refreshRate = Display_Vsync().refreshRate;
        g_FrameLoop.presentPaces = Display_PresentPaces();
    }
    if (g_FrameLoop.frameWait && !RunEnvironment_Get().fixedStep) {
        if (g_FrameLoop.presentPaces && !g_FrameLoop.snapForbiddenA && !g_FrameLoop.snapForbiddenB) {
            // Started afresh each frame: Run_SnapToVsync can only raise it, so a multiple from an
            // earlier target rate would otherwise stick.
            g_FrameLoop.swapInterval = g_FrameLoop.vsyncSnap ? 1 : 0;
            Run_SnapToVsync(g_FrameLoop.refreshRate, target, &g_FrameLoop.swapInterval, &wait);
        }
        const DebugOverlayScope marker(0xff804040, "TimingWait");
        if (g_ProfilingThisFrame) Profiler_Push(kProfilePhase, kPhase_RoomSpeedSync);
        // Spare time goes to freeing pooled objects first, and the value that comes back is what
        // is slept. A snapped frame has a wait of 0 and skips this.
        if (wait != 0) wait = Run_FreePooledObjects(wait);
        Timing_Sleep(wait, true);
        if (g_ProfilingThisFrame) Profiler_Pop();
    }

    // The profiler's frame was opened above, so it is closed here before leaving without a step.
    if (!g_Running) {
        Profiler::EndFrame();
        return 60;
    }

    // Read again because the sleep has moved the clock on.
    now = Timing_GetMicros();
    if (now < s_windowStart) s_windowStart = now;
    s_lastFrameTime = now;
    // Compares whole seconds, not a span of one second: a window begun at 1900000 µs closes at
    // 2000000. The first window after Run_Start can thus be shorter than a second.
    if (now / 1000000 > s_windowStart / 1000000) {
        g_Fps = s_framesThisWindow;
        s_framesThisWindow = 0;
        s_windowStart = now;
    }
    ++s_framesThisWindow;

    Display_SetFramePacing(g_FrameLoop.frameWait ? g_FrameLoop.swapInterval : 0, target);
    IO_CopyTouchPoints();
    {
        // Released however the step ends, a script error that leaves it included.
        ScopedLock hold(Runner_GameLock());
        Audio_Tick();
        // While the debugger holds the game, the step, drawing and room changes stop, but audio
        // and Debug_Tick go on.
        if (!g_DebuggerPaused) {
            Display_FrameCountdown();
            Start_Frame();
            if (g_ProfilingThisFrame) Profiler::BeginStep();
            DoAStep();
            if (g_ProfilingThisFrame) Profiler::EndStep();
            IO_DrawVirtualKeys();
            End_Frame(g_PendingRoom == PENDING_ROOM_NONE && g_DrawEventsEnabled);
            HandlePendingRoom();
        }
        Profiler::EndFrame();
        if (!g_Running) return 60;
        if (RunEnvironment_FrameDone()) Game_End(0, nullptr);
        Debug_Tick();
    }

    // Asked after the step, so a speed change or a new room already counts in the answer.
    if (Game_IsNewFormat()) return g_GameTimer.WholeFramesPerSecond();
    return Run_RoomSpeedAtLeastOne();
}

// On a game that is already running this starts nothing again; it lifts the debugger pause and
// restarts the frame clock and the fps window.
void Run_Start()
{
    if (!g_Running) {
        g_Running = true;
        Run_GameStart();
    }
    g_DebuggerPaused = false;
    if (Debug_WaitAtStart()) {
        g_ReleaseLog->Output("...Waiting for debugger to connect...\n");
        Debug_SetPaused(true);
    }
    // Taken after Run_GameStart, so the time spent starting the first room does not count as the
    // first frame's elapsed time.
    const int64_t now = Timing_GetMicros();
    s_lastFrameTime = now;
    s_windowStart = now;
    s_framesThisWindow = 0;
    g_Fps = 0;
    g_MemoryLog->Output("**********************************.\n");
    g_MemoryLog->Output("Entering main loop.\n");
    g_MemoryLog->Output("**********************************.\n");
    g_StepStartTime = Timing_GetMicros();
    if (g_GameHeader.debugFlag == 0) {
        const std::string& dump = g_RunnerOptions.profileDumpFile;
        Profiler::Init(dump.empty() ? nullptr : dump.c_str(), g_RunnerOptions.profileDumpCount);
    }
}

void Run_InitGlobals()
{
    BuiltinGame_Reset();
    g_BuiltinGame.captionScore = RefCountedString_Create("Score: '");
    g_BuiltinGame.captionLives = RefCountedString_Create("Lives: ");
    g_BuiltinGame.captionHealth = RefCountedString_Create("Health: ");
    g_BuiltinGame.score = 0;
    g_BuiltinGame.lives = -1;
    g_BuiltinGame.health = 100;
    g_BuiltinGame.cursorSprite = -1;
    g_BuiltinGame.transitionKind = 0;
    g_BuiltinGame.showScore = true;
    g_BuiltinGame.showScoreSecond = false;
    g_BuiltinGame.showLives = false;
    g_BuiltinGame.showHealth = false;
    g_Running = false;
    g_Quit = false;
    g_DebuggerPaused = false;
    g_DrawEventsEnabled = true;
    g_FrameCounter = 0;
    g_PendingRoom = PENDING_ROOM_NONE;
    GameTimer_Set(0.0);
}

void Run_ResetGlobals()
{
    BuiltinGame_Reset();
    Variable_ResetWorkingDirectory();
    g_Running = false;
    g_FrameCounter = 0;
    g_PendingRoom = PENDING_ROOM_NONE;
    Room_ResetDrawSettings();
}

// A new-format game whose header has no game speed keeps the clock as it is. Run_InitGlobals
// leaves it at 0, for which Run_CurrentTargetRate answers 0 and the loop does not wait.
void Run_PrepareRunState()
{
    if (Game_IsNewFormat()) Draw_SetColour(int32_t(g_Options.drawColour));
    if (Game_IsNewFormat() && g_GameHeader.hasGameSpeed) GameTimer_Set(g_GameHeader.gameSpeed);
    g_BuiltinGame.score = 0;
    g_BuiltinGame.lives = -1;
    g_BuiltinGame.cursorSprite = -1;
    g_BuiltinGame.transitionKind = 0;
    g_FrameCounter = 0;
    Window_SetCursor(g_Options.Has(OPTION_SHOW_CURSOR) ? 0 : -1);
    Command_ResetGameEndCode();
}
