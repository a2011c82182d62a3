#pragma once
// The remote debugger's link: one debug server on loopback whose clients are debuggers, the
// state the frame loop and the interpreter read (connected, paused, step request), the events
// and log text kept for the next frame-data reply, the "CLS:Ping" announcement while no
// debugger is connected, and the "Debugger Thread" that answers while a modal dialog holds the
// main thread. Without a debug server every hook returns without effect.
#include <cstdarg>
#include <cstdint>

class IBuffer;
class qbSocket;
class DebugWriter;

// One request that arrived on the debugger's connection; reply is the connection's packet buffer.
void ProcessDebugPacket(qbSocket* connection, IBuffer* reply, const void* packet, int32_t byteCount);
void Debug_SetConnected(bool connected);
bool Debug_IsConnected();
// Keep the link serviced while a modal dialog holds the main thread.
void Debug_StartServiceThread();
void Debug_StopServiceThread();
bool Debug_ServiceThreadRunning();
// Stops the ping: closes its datagram socket.
void DebuggerDestroyIPSocket();
void Debug_ClearBreakpoints();
void Debug_SetPaused(bool paused);
bool Debug_IsPaused();

// The debug server on 127.0.0.1 at the port; false when it cannot listen there.
bool Debug_StartServer(int port);
bool Debug_HasServer();
// Pause at start until a debugger resumes the game ("-debugwait").
void Debug_SetWaitAtStart(bool wait);
bool Debug_WaitAtStart();
bool Debug_BreakpointsReceived();
// Announce "CLS:Ping" to the host and port every half second while no debugger is connected.
void Debug_StartPing(const char* host, int port);
// Once per frame, and from the interpreter's long runs.
void Debug_Tick();
// Blocks until the pause ends; true when the debugger asked for a step.
bool Debug_WaitWhilePaused();
// The frame loop's call when the game restarts: breakpoints held off by the debugger's restart
// are applied again.
void Debug_ReapplyBreakpoints();
// Set by the debugger's restart until the game has restarted: the game-end command waits.
extern bool Debug_RestartFlag;

// Events for the next frame-data reply (kind 1 messages, 2 game flow, 4 graphics resources).
void Debug_QueueEvent(uint16_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Console text while log capture is on.
void Debug_CaptureLog(const char* text);

// The step the debugger asked for (-1 none, 0 into, 1 over, 2 out) and where it began.
struct DebugStepRequest {
    int32_t kind = -1;
    int32_t line = -1;
    const void* code = nullptr;
    int32_t sourceIndex = 0;
    int32_t depth = 0;
};
// The instance picked with the mouse while paused; -1 for none.
int32_t Debug_SelectedInstance();

// Start-up: the command line's "-debugserver", "-debugwait" and "-debugping" applied, the
// hooks of the lower layers installed.
void Debug_InitRemoteInterface();
// Everything the link holds goes; the state is as at start (tests, shutdown).
void Debug_Shutdown();
// Runner shutdown, before the collector frees every object: the instance watches run as is
// forgotten (the collector takes it), so that a game started later in the process makes
// another instead of rooting a freed one.
void Debug_ReleaseWatchInstance();
