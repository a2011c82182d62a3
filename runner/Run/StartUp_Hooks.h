#pragma once
#include <cstdint>

struct CameraMatrices;

// The hooks through which lower parts of the runner (error reports, event names, the profiler,
// the interpreter) ask the owners above them for names or hand them control. Installed at every
// start-up, before the game loads.
void StartUp_InstallHooks();
// The surface stack's camera, GUI and device-loss hooks (part of StartUp_InstallHooks).
void StartUp_InstallSurfaceHooks();
// The sequences' hooks into the room's elements and the instance creation (part of
// StartUp_InstallHooks).
void StartUp_InstallSequenceHooks();
// The crash handler, with the script stack in its report and the save area as the record's
// folder.
void StartUp_InstallCrashHandler();

// The view mapping's camera lookup as start-up installs it: the camera of the id, its matrices
// brought up to date first when asked and it has changed since.
bool StartUp_CameraMatrices(int32_t cameraId, bool update, CameraMatrices* out);
