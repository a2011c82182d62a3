#include "runner/Background/Background.h"
#include "runner/Run/StartUp.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_Splash.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

#include "platform/window/Window.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/VM/VM_Exec.h"
#include "runner/VM/VM_Stop.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Path/Motion.h"
#include "runner/Path/Path.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Code/GC.h"
#include "runner/Extension/Extension_Main.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Base/Profiler.h"
#include "runner/Font/Text.h"
#include "runner/Function/Function_Buffer.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Function/Function_Data_Structures.h"
#include "runner/Function/Function_File.h"
#include "runner/Function/Function_Game.h"
#include "runner/Function/Function_Gamepad.h"
#include "runner/Function/Function_Gif.h"
#include "runner/Function/Function_Graphics.h"
#include "runner/Function/Function_Interaction.h"
#include "runner/Function/Function_Layer.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Matrix.h"
#include "runner/Function/Function_Misc.h"
#include "runner/Function/Function_Network.h"
#include "runner/Function/Function_Particle.h"
#include "runner/Particle/Particle.h"
#include "runner/Physics/Physics.h"
#include "runner/Function/Function_Platform.h"
#include "runner/Function/Function_Push.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Resource.h"
#include "runner/Function/Function_Shader.h"
#include "runner/Function/Function_Sound.h"
#include "runner/Function/Function_Steam.h"
#include "runner/Function/Function_VertexBuffer.h"
#include "runner/Function/Function_VertexFormat.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Function/Function_Win8.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/Gesture.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/IO_RawRecord.h"
#include "runner/IO/InputPlayback.h"
#include "runner/Support/LoadSave.h"
#include "runner/IO/OS_Pause.h"
#include "runner/IO/WindowProc.h"
#include "runner/IO/Window_Dialogs.h"
#include "runner/IO/Window_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Window_Message.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Steam/Steam_Bridge.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/CrashHandler.h"
#include "runner/Platform/FullPath.h"
#include "runner/Platform/Timing.h"
#include "runner/Room/Room_Main.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/RunEnvironment.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/Run_Score.h"
#include "runner/Run/Run_Step.h"
#include "runner/Run/StartUp_BuiltinImages.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Run/StartUp_Hooks.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/VM/UnhandledException.h"
#include "runner/Script/Script_Main.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Shader/EffectsManager.h"
#include "runner/Base/Crc32.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Support_FileM.h"
#include "runner/Sequence/Sequence_Load.h"
#include "runner/TimeLine/TimeLine.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "runner/Variable/Variable_Global.h"
#include "runner/Variable/Variable_Names.h"

namespace {
CompiledCodeProvider s_compiledCode = nullptr;
DataFileCheck s_dataFileCheck = nullptr;
std::string s_programPathOverride;
bool s_atFilesMoved = false;
bool s_handleSignals = true;
// The signal whose stop ended the game (the exit code is 128 + it); 0 when none did.
int s_stopSignal = 0;
bool s_restart = false;
bool s_releaseMode = false;
void (*s_vertexReleaseHook)(bool) = nullptr;
// Start-up failed (the game file could not be read, bound or loaded, a preparation step or the
// graphics failed): the reason is on standard error and the exit code is 1.
bool s_loadFatal = false;
bool s_gameStarted = false;
pthread_t s_mainThread;


void OnQuitSignal(int signal) { VM_RequestStop(signal); }

// A stop taken: the game ends like a quit, and the process answers for the signal.
void EndForStop(int signal)
{
    if (signal) {
        s_stopSignal = signal;
        // Nobody is asked any more once the process is told to end: reports go to the logs.
        g_ShowErrorDialogs = false;
    }
    g_Running = false;
    g_Quit = true;
}

void ShowStartUpMessage(const char* text) { Window_ShowMessage(text); }

void OnLoadFatal(const char* message)
{
    ShowStartUpMessage(message);
    s_loadFatal = true;
}

// Only the first reason is shown: a fatal load error has said why already.
void StartUpFailed(const std::string& reason)
{
    if (!s_loadFatal) OnLoadFatal(reason.c_str());
}

// A stop met inside the step ends the step (and the game).
template <class F>
void Guarded(F&& step)
{
    try {
        step();
    } catch (const QBKSLException& e) {
        VM_HandleUncaughtException(&e.value);
    } catch (const VMStopRequest& stop) {
        // The end events expect the drawing state of a finished frame, whichever event the stop left.
        Room_LeaveInterruptedDraw();
        EndForStop(stop.signal);
    }
}

// Start-up's own errors end it with exit code 1 and their message, never an abort: a script error
// (the global scripts run while the game is prepared) as any uncaught one, anything else as a
// failed start-up.
void StartGameGuarded()
{
    try {
        Guarded(Runner_StartGame);
    } catch (const std::exception& e) {
        StartUpFailed(std::string("Failed to start the game: ") + e.what());
    }
}

bool IsSafeStep(const std::string& step) { return !step.empty() && step != "." && step != ".."; }

// The rewritten name, or "" when it would leave the folder.
std::string AtRename(const std::string& name)
{
    if (name.find('@') == std::string::npos || name.front() == '@') return "";
    std::string result;
    size_t start = 0;
    for (;;) {
        const size_t at = name.find('@', start);
        const std::string step = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!IsSafeStep(step)) return "";
        result += step;
        if (at == std::string::npos) break;
        result += '/';
        start = at + 1;
    }
    return result;
}

// Never replaces an existing name, even in a race.
bool MoveNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

void LogSavePrePend()
{
    if (!g_GameHeader.projectName || !*g_GameHeader.projectName) return;
    g_DebugLog->Output("SavePrePend = %s\n", Runner_GetSavePrePend().c_str());
}
}  // namespace

void Runner_SetCompiledCode(CompiledCodeProvider provider) { s_compiledCode = provider; }
void Runner_SetDataFileCheck(DataFileCheck check) { s_dataFileCheck = check; }

void StartUp_SetProgramPath(const char* path) { s_programPathOverride = path ? path : ""; }

void StartUp_SetHandleSignals(bool on) { s_handleSignals = on; }

std::string Runner_GetProgramPath()
{
    if (!s_programPathOverride.empty()) return s_programPathOverride;
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "";
    buffer[length] = '\0';
    return buffer;
}

std::string Runner_GetProgramDir()
{
    const std::string path = Runner_GetProgramPath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

int32_t StartUp_MoveAtFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const std::string base = Path_WithSeparator(folder);
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.find('@') == std::string::npos) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    int32_t moved = 0;
    for (const std::string& name : names) {
        struct stat info;
        const std::string from = base + name;
        // Folders, links, special files and read-only files stay where they are.
        if (::lstat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) continue;
        if (name.size() >= 2048) continue;
        const std::string to = AtRename(name);
        if (to.empty()) continue;
        bool made = true;
        for (size_t slash = to.find('/'); slash != std::string::npos && made; slash = to.find('/', slash + 1)) {
            const std::string sub = base + to.substr(0, slash);
            if (::mkdir(sub.c_str(), 0777) != 0 && errno != EEXIST) made = false;
            struct stat subInfo;
            if (made && (::lstat(sub.c_str(), &subInfo) != 0 || !S_ISDIR(subInfo.st_mode))) made = false;
        }
        if (made && MoveNoReplace(from, base + to)) ++moved;
    }
    return moved;
}

void Runner_ProcessMessages()
{
    if (!pthread_equal(pthread_self(), s_mainThread)) return;
    // A stop signal met between scripts ends the pump as the quit message does.
    if (g_VMPendingStop) {
        EndForStop(VM_TakeStop());
    } else if (Window_PumpMessages()) {
        g_Running = false;
        g_Quit = true;
    }
}

void InitKSLFunctions()
{
    // Rows that only some games get follow the header read by the pre-pass.
    Function_SetRegistrationFormat(g_GameHeader.major > 1, (g_GameHeader.infoFlags & GAME_INFO_NO_EXTERNAL_CALLS) == 0);
    g_DebugLog->Output("HighScore..");
    g_DebugLog->Output("Game..");
    InitGameFunctions();
    g_DebugLog->Output("Math..");
    InitMathFunctions();
    g_DebugLog->Output("Graphic..");
    InitGraphicFunctions();
    g_DebugLog->Output("Action..");
    g_DebugLog->Output("File..");
    InitFileFunctions();
    g_DebugLog->Output("Resource..");
    InitResourceFunctions();
    g_DebugLog->Output("Interaction..");
    Interaction_RegisterBuiltins();
    g_DebugLog->Output("3D..");
    InitMatrixFunctions();
    g_DebugLog->Output("Particle..");
    InitParticleFunctions();
    g_DebugLog->Output("Misc..");
    InitMiscFunctions();
    g_DebugLog->Output("DS..");
    Ds_RegisterBuiltins();
    g_DebugLog->Output("Sound..");
    InitSoundFunctions();
    g_DebugLog->Output("Physics..");
    Physics_RegisterBuiltins();
    g_DebugLog->Output("Gamepad..");
    Gamepad_RegisterBuiltins();
    {
        IOHooks hooks = IO_GetHooks();
        hooks.gamepads = Gamepad_Update;
        hooks.recorder = InputPlayback_Update;
        hooks.gestureFrame = [] {
            if (Game_IsNewFormat()) Gesture_ProcessFrame();
        };
        IO_SetHooks(hooks);
    }
    g_DebugLog->Output("Buffers..");
    InitBufferFunctions();
    VertexBuffer_Register();
    g_DebugLog->Output("Networking..");
    Network_Register();
    g_DebugLog->Output("Shaders..");
    Shader_Register();
    InitVertexFormatFunctions();
    InitSteamFunctions();
    InitPushFunctions();
    g_DebugLog->Output("Quib..");
    OS_RegisterFunctions();
    OS_RegisterWin8Functions();
    InitLayerFunctions();
    g_DebugLog->Output("Fini\n");
}

void Runner_SetVertexReleaseHook(void (*hook)(bool release)) { s_vertexReleaseHook = hook; }

void Runner_SetReleaseMode(bool release)
{
    s_releaseMode = release;
    DsGrid_SelectAccessors(!release);
    if (s_vertexReleaseHook) s_vertexReleaseHook(release);
}

bool Runner_GetReleaseMode() { return s_releaseMode; }

bool Runner_InitSubsystems()
{
    StartUp_InstallHooks();
    Guarded([] {
        Timing_Start();
        Crc32_InitTable();
        // Everything made before this is a big block; from here pool sizes come from the pools.
        MemoryManager::Init();
        // The runner's own images: the particle shapes and both bitmap fonts take their textures from them.
        StartUp_RegisterBuiltinImages();
        Draw_InitCirclePrecision();
        Particle_ResetAll();
        Run_InitGlobals();
        Variable_InitBuiltins();
        HighScore_Clear();
        Run_ClearPendingLists();
        // Cameras register before the data file is read, so they take the first indices.
        Function_Clear();
        InitCameraFunctions();
        Runner_ProcessMessages();
    });
    return true;
}

void Runner_StartGame()
{
    g_DebugLog->Output("Create Error Form\n");
    ErrorForm_Init();
    g_DebugLog->Output("\n***************************************\n*     Quib Games Runner v%d.%d(%d)[r%d]    *\n***************************************\t \n",
                       1, 0, 999, 32908);
    LoadGame_SetDescriptor(s_compiledCode ? s_compiledCode() : nullptr);
    s_loadFatal = false;
    Variable_SetWorkingDirectory(Runner_GameFilePath().c_str());
    if (!RunnerLoadGame(Runner_GameFilePath().c_str())) return;
    // "options.ini" may ask for tracing too.
    if (g_TraceCalls) g_VMTrace = true;

    g_DebugLog->Output("Get Resolution\n");
    const bool prePass = PrepareGame_PrePass();
    // Some groups depend on the header (version, info flags), so registration follows the
    // pre-pass; the second walk binds compiled code to these indices.
    g_DebugLog->Output("InitKSLFunctions\n");
    InitKSLFunctions();
    LogSavePrePend();
    // A save cut short by a kill leaves its temporary beside it; clear those before the game looks.
    File_ClearStaleTemporaries(Runner_GetSavePrePend());
    HighScore_Load();
    g_DebugLog->Output("Create Window\n");
    // "-headless" runs without a window system.
    if (g_Headless) window::Init(window::ShellKind::Headless);
    Window_Create(g_GameHeader.windowWidth, g_GameHeader.windowHeight);
    g_DebugLog->Output("Init Graphics\n");
    g_DebugLog->Output("GR_D3D_Init()\n");
    if (!StartUp_StartGraphics()) {
        StartUpFailed("Failed to start the graphics");
        return;
    }
    g_DebugLog->Output("Background_InitTextures()\n");
    Background_InitTextures();
    g_DebugLog->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    g_DebugLog->Output("IO Init\n");
    Window_ResetInputState();
    OS_ResetPause();
    // Playback wins over recording when both are asked for.
    if (g_RunnerOptions.playbackInput) g_RunnerOptions.recordInput = false;
    IO_SetRawFiles(g_RunnerOptions.recordInput ? g_RunnerOptions.recordFile.c_str() : nullptr,
                   g_RunnerOptions.playbackInput ? g_RunnerOptions.playbackFile.c_str() : nullptr);
    IO_Init();
    IO_Start();
    g_DebugLog->Output("Process Messages\n");
    Runner_ProcessMessages();
    g_DebugLog->Output("Splash!\n");
    if (!g_Headless) Graphics_ShowSplash();
    g_DebugLog->Output("Start Frame\n");
    Start_Frame();
    g_DebugLog->Output("Part Create Textures\n");
    Particle_CreateShapeTextures();
    g_DebugLog->Output("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface();
    g_DebugLog->Output("VM Init\n");
    VM_Init();
    GC_SetMethodCallHook(Method_CallOnSelf);
    g_DebugLog->Output("Create Load Form\n");
    g_DebugLog->Output("Do The Work\n");
    std::srand(unsigned(std::time(nullptr)));
    Crc32_InitTable();
    if (!LoadGameData() || !prePass || s_loadFatal) {
        g_ReleaseLog->Output("Failed to load the game\n");
        StartUpFailed("Failed to load the game: " + LoadGame_FailureReason());
        return;
    }
    if (std::string why; s_dataFileCheck && !s_dataFileCheck(&why)) {
        StartUpFailed(why);
        return;
    }
    Variable_InitGlobalVarFlags();
    Window_SetColour(g_Options.windowColour);
    g_DebugLog->Output("PrepareGame()\n");
    PrepareGameHooks hooks = PrepareGame_Hooks();
    hooks.prepareRunState = Run_PrepareRunState;
    hooks.message = ShowStartUpMessage;
    Audio_SetNoAudio(!g_RunnerOptions.audio);
    hooks.audioInit = Audio_Init;
    hooks.audioFinish = Audio_PrepareSounds;
    hooks.sequences = Sequence_ResolveEventFunctions;
    hooks.timeLines = TimeLine_Prepare;
    // Tests put their own step in.
    if (!hooks.extensions) hooks.extensions = Extension_Prepare;
    hooks.freePaths = Path_FreeAll;
    PrepareGame_SetHooks(hooks);
    if (!PrepareGame()) {
        // The failed step's message is on standard error already.
        s_loadFatal = true;
        return;
    }
    g_DebugLog->Output("Run_Start\n");
    s_gameStarted = true;
    Guarded([] { Run_Start(); });
    // Also with "-noaudio": games wait for it before they touch sound.
    Audio_QueueSystemStatusEvent();
}

void Runner_FinishInput()
{
    Guarded([] {
        IO_End();
        if (!g_RunnerOptions.profileDumpFile.empty()) Profiler::DumpAtExit();
    });
}

void Runner_Shutdown()
{
    Guarded([] {
        Gesture_FreeAll();
        Network_Shutdown();
        Steam_Shutdown();
        HighScore_Save();
        Function_Clear();
        Code_Shutdown();
        Variable_Shutdown();
        // A run that never reached its game end (headless, or stopped) still holds the effects
        // manager's internal instance, which must leave before the object table does.
        EffectsManager_Free();
        Run_FreeRooms();
        Instance_DeleteAll();
        Run_FreeCarriedInstances();
        Object_FreeEventLists();
        ObjectTable_Free();
        GR_Text_Shutdown();
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        Shader_FreeAll();
        Background_FreeTextures();
        TexturePage_FreeAll();
        Script_Free();
        Variable_FreeBuiltins();
        File_CloseAll();
        Gif_FreeAll();
        Sequence_FreeAll();
        Audio_Shutdown();
        RunnerFreeGame();
        Profiler::Free();
        Graphics_Shutdown();
        // A game started after this one in the process (an exit-game restart) begins with an
        // empty state stack, as PrepareGame pushes its entry again.
        while (GPUState_StackDepth() > 0) GPUState_Pop();
        Window_Destroy();
        VM_Shutdown();
        Async_Shutdown();
        Game_DropPendingLoad();
        Buffer_FreeAll();
        GlobalObject_Release();
        DS_FreeAll();
        Grid_FreeAll();
        Debug_ReleaseWatchInstance();
        GC_CollectAll();
        GC_Reset();
        Runner_ForgetCachedPrototypes();
    });
}

void Runner_ForgetCachedPrototypes()
{
    Object_ForgetPrototype();
    Instance_ForgetPrototype();
    SequencePrototypes_Forget();
    NineSlice_ForgetPrototype();
    JS_ForgetFunctionPrototype();
}

bool Runner_PrepareRestart()
{
    if (g_RunnerOptions.exitGame.empty()) return false;
    g_FatalError = false;
    char line[COMMANDLINE_RESTART_BYTES];
    std::snprintf(line, sizeof line, "-game \"%s\"", g_RunnerOptions.exitGame.c_str());
    CommandLine_Set(line);
    g_RunnerOptions.exitGame.clear();
    s_restart = true;
    return true;
}

int Runner_Main(int argc, char** argv)
{
    s_mainThread = pthread_self();
    CommandLine_Set(CommandLine_Build(argc, argv).c_str());
    if (!s_atFilesMoved) {
        s_atFilesMoved = true;
        StartUp_MoveAtFiles(Runner_GetProgramDir());
    }
    struct sigaction quit = {}, oldInt = {}, oldTerm = {};
    if (s_handleSignals) {
        quit.sa_handler = OnQuitSignal;
        sigemptyset(&quit.sa_mask);
        sigaction(SIGINT, &quit, &oldInt);
        sigaction(SIGTERM, &quit, &oldTerm);
    }
    VM_TakeStop();
    s_stopSignal = 0;
    LoadGame_SetFatalHook(OnLoadFatal);
    Runner_SetPhysicsAssertHook(Physics_SetAssertHandler);
    g_ExitCode = 0;
    int exitCode = 0;
    do {
        s_restart = false;
        s_gameStarted = false;
        RunEnvironment_Start();
        Runner_SetGameFilePath("");
        const std::string beside = Runner_GetProgramDir() + "data.win";
        if (LoadSave_CanOpenForReading(beside.c_str())) Runner_SetGameFilePath(beside);
        Runner_ParseCommandLine(CommandLine_Get());
        if (g_CrashHandling) StartUp_InstallCrashHandler();
        if (Runner_GameFilePath().empty()) {
            // There is no file dialog to ask with; say how to name one.
            if (!g_Headless) ShowStartUpMessage("No game file: put data.win beside the program or give -game <file>");
            exitCode = 1;
            break;
        }
        Runner_SetGameFilePath(Path_GetFullPath(Runner_GameFilePath().c_str()));

        Runner_InitSubsystems();
        Timing_SetSchedulerResolution(1);
        StartGameGuarded();
        if (s_loadFatal) g_ExitCode = 1;

        // A stop inside a frame leaves the frame at once.
        Guarded([] {
            while (!g_Headless && g_Running) {
                Run_Frame();
                Runner_ProcessMessages();
            }
        });
        if (!g_Running && s_gameStarted) Guarded([] { Run_GameEnd(); });
        Runner_FinishInput();
        Runner_Shutdown();
        exitCode = s_stopSignal ? 128 + s_stopSignal : g_ExitCode;
        if (!s_stopSignal) Runner_PrepareRestart();
        Run_ResetGlobals();
    } while (s_restart);
    RunEnvironment_Finish();
    if (Timing_GetSchedulerResolution() > 0) Timing_SetSchedulerResolution(0);
    LoadGame_SetFatalHook(nullptr);
    if (s_handleSignals) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    return exitCode;
}
