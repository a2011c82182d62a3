#pragma once
// The runner started as the program starts it, with a save area and Steam folder of its own, at
// the fixed step, on the null device or on the headless shell and Mesa device; shut down in order
// when it goes.
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "bench/game/ParkedScene.h"
#include "runner/Platform/FullPath.h"
#include "runner/Run/RunEnvironment.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Runner/Runner_Load.h"

namespace gamebench {

class RunnerSession {
public:
    enum class Device { Null, Headless };

    RunnerSession(const std::string& gameFile, CompiledCodeProvider code, Device device = Device::Null)
        : m_dir((EndParkedScene(), TempDir()))
    {
        for (const auto& [name, value] :
             {std::pair<const char*, std::string>{"PRISMVALE_GFX_BACKEND", device == Device::Null ? "null" : "headless"},
              {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"PRISMVALE_SAVE_DIR", m_dir + "/save/"},
              {"PRISMVALE_STEAM_DIR", m_dir + "/steam/"},
              // The clock moves by whole frames, so the game's fades and timers see frames of 1/60 s.
              {"PRISMVALE_FIXED_STEP", "1"}})
            setenv(name, value.c_str(), 1);
        // The headless device goes with the headless window shell, whose window the bench may resize.
        if (device == Device::Headless)
            for (const auto& [name, value] : {std::pair{"PRISMVALE_WINDOW_BACKEND", "headless"}, {"EGL_PLATFORM", "surfaceless"},
                                              {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"GALLIUM_DRIVER", "llvmpipe"}})
                setenv(name, value, 1);
        g_FrameLoop.frameWait = false;
        StartUp_SetHandleSignals(false);
        LoadGame_SetCollectorThreadAllowed(false);
        Runner_SetCompiledCode(code);
        const std::string line = "bench -game \"" + gameFile + "\"";
        CommandLine_Set(line.c_str());
        RunEnvironment_Start();
        Runner_ParseCommandLine(CommandLine_Get());
        Runner_SetGameFilePath(Path_GetFullPath(gameFile.c_str()));
        Runner_InitSubsystems();
        Runner_StartGame();
        m_started = g_Running;
    }
    ~RunnerSession()
    {
        if (m_started) Run_GameEnd();
        Runner_FinishInput();
        Runner_Shutdown();
        Run_ResetGlobals();
        RunEnvironment_Finish();
        Runner_SetCompiledCode(nullptr);
        unsetenv("PRISMVALE_WINDOW_BACKEND");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    RunnerSession(const RunnerSession&) = delete;
    RunnerSession& operator=(const RunnerSession&) = delete;
    bool started() const { return m_started; }

private:
    static std::string TempDir()
    {
        char pattern[] = "/tmp/prismvale_framebench_XXXXXX";
        return mkdtemp(pattern) ? pattern : "/tmp";
    }
    std::string m_dir;
    bool m_started = false;
};

}  // namespace gamebench
