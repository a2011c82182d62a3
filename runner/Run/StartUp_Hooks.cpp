/*
 * Joins modules by handing them each other's functions, so that lower layers can look up names,
 * pump messages, draw text or reach rooms and cameras through pointers. StartUp_InstallHooks does
 * nearly all of it in one pass and also copies two settings of the present run, the game path and
 * the extension option. It therefore has to run after the command line is parsed, and again when a
 * restart changes them. The small adapters here fit functions to the signature a hook expects, and
 * they read the current room when called, not when installed.
 */
#include "runner/Run/StartUp_Hooks.h"

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Base/Profiler.h"
#include "runner/Extension/Extension_DLL.h"
#include "runner/Extension/Extension_Main.h"
#include "runner/Font/Text.h"
#include "runner/Function/Function_Extension.h"
#include "runner/Function/Function_HighScore.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/IO/IO_Input.h"
#include "runner/Platform/SaveArea.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/WindowProc.h"
#include "runner/IO/Window_Dialogs.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/CrashHandler.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Room/Room_Main.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_CommandsInstance.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Object/Event_Names.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/StartUp.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Script/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/TimeLine/TimeLine.h"

namespace {
const char* CurrentRoomName() { return Room_GetName(g_CurrentRoomIndex); }

// Passes the room that is current when the event arrives, so the hook needs no renewal when the
// room changes.
void SequenceAsyncEvent(int32_t eventNumber) { Sequence_PerformRoomEvent(g_CurrentRoom, EVENT_OTHER, eventNumber); }

// The profiler counts with unsigned indexes while the code table takes signed ones; the cast only
// bridges the two.
const char* CodeName(uint32_t index) { return Code_GetName(static_cast<int32_t>(index)); }

const char* BuiltinName(uint32_t index)
{
    // The unsigned comparison rejects a negative index too, since it turns into a very large
    // number. Null stands for no such function.
    return index < static_cast<uint32_t>(Function_Count()) ? Function_Entries()[index].Name() : nullptr;
}

}  // namespace

// Answers false for an unknown camera and leaves the output untouched, so callers must check the
// answer before using the matrices.
bool StartUp_CameraMatrices(int32_t cameraId, bool update, CameraMatrices* out)
{
    CCamera* camera = Camera_FindById(cameraId);
    if (!camera) return false;
    // The rebuild has to come before the two reads below. Without update, a camera with pending
    // changes hands out its matrices as they stand.
    if (update && camera->IsDirty()) camera->RebuildView();
    camera->GetViewProjMat(out->viewProj);
    camera->GetInvViewProjMat(out->invViewProj);
    return true;
}

namespace {
// A failed allocation becomes the script's runtime error instead of a null the caller may miss.
void RaiseMemoryFailure(const char* text, int /*flag*/) { VM_Error("%s", text); }
}  // namespace

// Stores pointers and settings in the modules; repeating it sets the same hooks again with the
// options of the new run.
void StartUp_InstallHooks()
{
    g_RunStateHooks.objectName = Object_GetName;
    g_RunStateHooks.timeLineName = TimeLine_GetName;
    g_RunStateHooks.roomName = CurrentRoomName;
    g_RunStateHooks.shaderName = Shader_LastFailedName;
    g_RunStateHooks.shaderWasFragment = Shader_LastFailedWasFragment;
    // The event names use the same object lookup as the run-state hooks, so both report an object
    // under one name.
    Event_SetObjectNameLookup(Object_GetName);
    g_RunStateHooks.ioClear = IO_Clear;
    g_RunStateHooks.postQuit = Window_PostQuit;
    Window_InstallMessageHooks();
    ErrorForm_SetShow(Window_ShowErrorForm);
    ViewMapping_SetCameraLookup(StartUp_CameraMatrices);
    // Script execution, timing and input share one pump, so a quit signal can be noticed from each
    // of them and not just from the frame loop.
    VM_SetMessagePump(Runner_ProcessMessages);
    Timing_SetMessagePump(Runner_ProcessMessages);
    IO_SetMessagePump(Runner_ProcessMessages);
    // From here on a failed allocation is raised as a script error through VM_Error.
    MemoryManager::SetFailureHandler(RaiseMemoryFailure);
    Profiler::SetNameLookups(CodeName, BuiltinName);
    // The path is this run's: a restart may name another game.
    Profiler::SetGameFilePath(Runner_GameFilePath().c_str());
    LoadGame_SetTexturePageHooks({TexturePage_CreateForLoad, TexturePage_FinishLoad});
    TextureEntry_SetLoadedSource(LoadGame_TexturePageEntryCount, LoadGame_TexturePageEntry);
    StartUp_InstallSurfaceHooks();
    Extension_InstallHooks();
    Extension_SetNativeCalls({DLL_Define, DLL_Call, DLL_Free});
    Async_SetSequenceEventHook(SequenceAsyncEvent);
    StartUp_InstallSequenceHooks();
    // The "-ext" option sets this flag, and a set flag is passed on as calls disabled; without the
    // option they stay enabled.
    DLL_SetCallsDisabled(g_RunnerOptions.extensions);
    // Drawing and measuring pass the same -1 for both trailing arguments, so the measured width
    // fits the text as drawn.
    HighScore_SetTextHooks({[](float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); },
                            [](const char* text) { return float(GR_Text_Width(text, -1, -1)); }});
}

void StartUp_InstallSequenceHooks()
{
    // The values are matched to the struct's fields by position, so their order must follow its
    // declaration.
    g_SequenceRoomHooks = {Room_FindSequenceElement, SequenceElement_Layer, Room_SequenceElementPlaying,
                           Command_CreateInstanceDepth, Command_CreateInstanceLayer};
}

// The save path is read at this call, so the save area must be settled beforehand.
void StartUp_InstallCrashHandler() { Crash_Install(SaveArea_GetPath(), Error_WriteCrashStack); }
