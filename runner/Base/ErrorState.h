#pragma once
// The run state that error reports and the crash report's script stack read. Each item belongs
// to the part of the runner that sets it (event dispatch, the frame loop, the command line and
// options, the interpreter, the input and window layers, the debugger link); those parts take
// these over.
#include <cstdint>

class CInstance;
class QBObjectBase;

// The event being run, as scripts read it through event_type, event_number, event_object and
// event_action.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
extern int32_t g_EventAction;

// The frame loop's pending-room code: a room index, or one of the codes below (-400: end the
// game after a fatal error).
extern int32_t g_PendingRoom;
constexpr int32_t PENDING_ROOM_NONE = -1;
constexpr int32_t PENDING_ROOM_ABORT = -400;
constexpr int32_t PENDING_ROOM_QUIT = -100;
constexpr int32_t PENDING_ROOM_RESTART = -200;
constexpr int32_t PENDING_ROOM_LOAD = -300;
// The game is ending after an error: later reports are dropped and CleanUp events no longer run.
extern bool g_FatalError;
// Sets the restart code and tells the debugger.
void Command_GameRestart();

// The global object; null until the data file is loaded.
extern QBObjectBase* g_GlobalObject;

// Command line and options.
extern bool g_Headless;            // "-headless"
extern bool g_AbortOnError;        // the options chunk's abort-on-error
extern bool g_ShowErrorDialogs;    // on by default; "-noerrors" clears it

// Where the interpreter is, when it runs bytecode.
struct VMErrorLocation {
    const char* codeName;
    int32_t line;
    bool hasDebugInfo;
    const char* sourceLine;  // the source text of the line, with debug information
    CInstance* self;
    CInstance* other;
};

// The interpreter's failing function, named in crash reports; null when none.
extern const char* volatile g_VMFailingFunction;

// What later parts of the runner provide. A null hook stands for "not there yet": names read
// "<undefined>", nothing is cleared or posted, no interpreter frame exists, no debugger is
// connected.
struct RunStateHooks {
    const char* (*roomName)();                       // the current room
    const char* (*objectName)(int32_t index);
    const char* (*timeLineName)(int32_t index);
    const char* (*shaderName)();                     // the shader last compiled
    bool (*shaderWasFragment)();                     // ... and whether it was a fragment shader
    bool (*vmLocation)(VMErrorLocation* out);        // false: no interpreter frame
    void (*ioClear)();                               // IO_Clear
    void (*postQuit)();                              // posts WM_QUIT to the game window
    bool (*debuggerShowError)(const char* text);     // true: a remote debugger took the report
};
extern RunStateHooks g_RunStateHooks;
