#pragma once
// The process-wide settings of a game the runner plays inside the test program: the given
// clock, which only the test's thread (the frame loop's) moves by sleeping, frames without
// waiting, the program's path, no signal handlers, no collector thread and the compiled code.
// Everything is put back when it goes, with what a run leaves behind
// (the console, the allocation-failure handler, the error flag scripts read). Audio plays on a
// device that mixes only when asked: opening the machine's own output is slow and may fail.
// The window is the headless shell's unless the test asked for another.
#include <cstdlib>
#include <string>

#include "platform/os/FrameThreadClock.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/Audio_Main.h"

// The device the in-process game's audio opened last (tests render from it); null before.
inline ALCdevice_test* g_InProcessAudioDevice = nullptr;

class InProcessRunner {
public:
    InProcessRunner(os::Clock* clock, const std::string& programPath, CompiledCodeProvider compiled)
        : m_clock(clock), m_errorOccurred(g_ErrorOccurred)
    {
        Timing_SetClock(&m_clock);
        g_FrameLoop.frameWait = false;
        StartUp_SetProgramPath(programPath.c_str());
        StartUp_SetHandleSignals(false);
        LoadGame_SetCollectorThreadAllowed(false);
        Runner_SetCompiledCode(compiled);
        Audio_SetDeviceOpener([]() -> ALCdevice* {
            g_InProcessAudioDevice = new ALCdevice_test(AL_FORMAT_STEREO16, 44100);
            return g_InProcessAudioDevice;
        });
        if (!std::getenv("PRISMVALE_WINDOW_BACKEND")) {
            setenv("PRISMVALE_WINDOW_BACKEND", "headless", 1);
            m_setShell = true;
        }
    }
    ~InProcessRunner()
    {
        Runner_SetCompiledCode(nullptr);
        Audio_SetDeviceOpener(nullptr);
        g_InProcessAudioDevice = nullptr;
        Audio_SetNoAudio(false);
        LoadGame_SetCollectorThreadAllowed(false);
        StartUp_SetHandleSignals(true);
        StartUp_SetProgramPath(nullptr);
        g_FrameLoop = FrameLoopTiming{};
        g_DrawEventsEnabled = true;
        Timing_SetClock(nullptr);
        Console_Reset();
        // Start-up routes allocation failures to script errors; other suites expect a null.
        MemoryManager::SetFailureHandler(nullptr);
        // A game's runtime errors raise the flag scripts read as error_occurred.
        g_ErrorOccurred = m_errorOccurred;
        if (m_setShell) unsetenv("PRISMVALE_WINDOW_BACKEND");
    }
    InProcessRunner(const InProcessRunner&) = delete;
    InProcessRunner& operator=(const InProcessRunner&) = delete;

private:
    os::FrameThreadClock m_clock;
    bool m_errorOccurred;
    bool m_setShell = false;
};
