#pragma once
// The program's outer shell: the ordered start-up of the engine and the game, the registration
// order of the built-in groups, the hand-over to the frame loop, the ordered shutdown and the
// restart of the whole runner inside the process with a new command line.
#include <cstdint>
#include <string>

struct CompiledCodeDescriptor;

// The whole life of the runner; answers the exit code (game_end's, 1 when start-up failed: no
// game could be read or loaded, or a preparation step or the graphics failed). main stays a thin
// call of this so tests can drive start-up through it.
int Runner_Main(int argc, char** argv);

// The compiled game linked into the program: asked for its descriptor before every load
// (restarts included). Null: the data file runs bytecode only.
using CompiledCodeProvider = CompiledCodeDescriptor* (*)();
void Runner_SetCompiledCode(CompiledCodeProvider provider);
// The program's check of a loaded data file against what its compiled game expects, run once
// the file has loaded and before the game is prepared: false stops start-up (exit code 1) with
// the message. Null: no check.
using DataFileCheck = bool (*)(std::string* message);
void Runner_SetDataFileCheck(DataFileCheck check);

bool Runner_InitSubsystems();
void Runner_StartGame();
// Registers every built-in group in its fixed order.
void InitKSLFunctions();
void Runner_FinishInput();
void Runner_Shutdown();
// Drops the engine's cached shared prototypes (plain structs, instances, sequence classes, nine
// slices, functions) once the objects they may point at are gone; the next use makes them anew.
void Runner_ForgetCachedPrototypes();
// With "-exit": the next run's command line is "-game" and that game; answers whether the
// runner restarts.
bool Runner_PrepareRestart();
// ksl_release_mode: the release or the checked routines of the data-structure accessors.
void Runner_SetReleaseMode(bool release);
// The vertex-buffer writers' half of the switch, installed by the vertex-buffer built-ins.
void Runner_SetVertexReleaseHook(void (*hook)(bool release));
bool Runner_GetReleaseMode();

// The program's own path ("/proc/self/exe") and folder (with a trailing "/"). Tests may
// replace the path; null or empty puts the real one back.
std::string Runner_GetProgramPath();
std::string Runner_GetProgramDir();
void StartUp_SetProgramPath(const char* path);

// Files of the folder whose names hold '@' move to the path the name spells with each '@' a
// folder separator, the folders made as needed. Only names whose result stays inside the
// folder (no "..", "." or empty steps, not absolute) move, hidden files and links stay, and no
// existing file is ever overwritten. Answers the number of files moved.
int32_t StartUp_MoveAtFiles(const std::string& folder);

// One pump of the process's messages: a SIGINT or SIGTERM ends the loop as a quit request.
void Runner_ProcessMessages();
// Whether the SIGINT/SIGTERM handlers are installed by Runner_Main (on by default).
void StartUp_SetHandleSignals(bool on);

// The graphics start-up for the game's window, installed by the graphics module: width, height
// and info flags of the header; false when the device cannot be made, which ends start-up with
// exit code 1. Null (the default) has nothing to start.
using GraphicsStartUp = bool (*)(int32_t width, int32_t height, uint32_t infoFlags);
void StartUp_SetGraphicsStartUp(GraphicsStartUp start);
bool StartUp_StartGraphics();
