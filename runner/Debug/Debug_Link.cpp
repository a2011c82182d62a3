/*
 * Runs the game's end of the debugger connection: the listening server, the pings sent until a
 * debugger connects, the pause loop, and the data gathered between replies. Nearly all state sits
 * in s_link; captured console text is kept apart under its own lock. Debug_StartServer opens the
 * port and installs the hooks, Debug_Tick services the server while the game runs, and
 * Debug_WaitWhilePaused does so while it is stopped. Errors, events, log text and frame samples
 * pile up until the matching write function sends and clears them. Debug_Shutdown takes it all
 * down again.
 */
#include "runner/Debug/Debug_Link.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "runner/VM/VM_Breakpoints.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Debug/Debug_LinkState.h"
#include "runner/Debug/Debug_Wire.h"
#include "runner/Base/Profiler.h"
#include "runner/Base/DebugMessages.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/WindowProc.h"
#include "runner/IO/Window_Main.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Networking/qbServer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Thread.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/FrameLoopState.h"
#include "runner/Base/RunnerOptions.h"
#include "runner/Base/ErrorState.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_BuiltinTable.h"

// Set when the debugger asks for a restart and cleared once Debug_ReapplyBreakpoints puts the
// breakpoints back, or at shutdown.
bool Debug_RestartFlag = false;

namespace {

// In microseconds, so at most about two pings a second.
constexpr int64_t kPingInterval = 500000;
constexpr char kPingText[] = "CLS:Ping";

DebugLink s_link;

// Console text arrives from any thread; the capture is its own lock's.
std::mutex s_captureLock;
char* s_capture = nullptr;
// Does not count the terminating zero, which is always kept behind the text.
int32_t s_captureLength = 0;

std::unique_ptr<Thread> s_service;
// True only on the service thread, so code reached from a request can tell which thread it runs
// on; image replies use it to avoid touching the device.
thread_local bool t_onServiceThread = false;

void ServiceServer()
{
    if (s_link.server) s_link.server->Process();
}

// Breakpoint words are out of the bytecode while requests may change the table.
void ServiceWithWordsRestored()
{
    VM_RestoreBreakpointWords();
    ServiceServer();
    VM_ApplyBreakpoints();
}

void ServiceThreadBody(Thread* thread)
{
    t_onServiceThread = true;
    for (;;) {
        // Goes straight to the server and not through Debug_Tick, so this thread sends no pings,
        // picks no instance and takes no frame samples.
        ServiceServer();
        if (thread->StopRequested()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

void Ping()
{
    // Held for the whole call, since DebuggerDestroyIPSocket frees the table entry under the same
    // mutex.
    ScopedLock hold(SocketMutex());
    g_ReleaseLog->Output("PingIP %s Port:%d\n", s_link.pingHost.c_str(), s_link.pingPort);
    SocketTableEntry* entry = s_link.pingSocket >= 0 && s_link.pingSocket < kSocketTableSize
                                  ? Network_Entry(s_link.pingSocket)
                                  : nullptr;
    if (!entry || !entry->socket) return;
    // The size leaves out the terminating zero: the array has 9 bytes and 8 are sent.
    const int sent = entry->socket->SendDatagram(s_link.pingHost.c_str(), s_link.pingPort, kPingText,
                                                 int(sizeof kPingText - 1), true);
    g_ReleaseLog->Output("---sent= %d\n", sent);
}

// No step latches input while paused, so the pick latches it itself.
void PickInstance()
{
    IO_Update();
    s_link.selected = Debug_PickInstanceAtMouse();
}

void TakeFrameSample()
{
    const float sample = g_BuiltinFrame.fpsReal;
    if (Game_IsNewFormat()) {
        // Once the list is full, further samples are dropped until Debug_WriteFrameRate empties
        // it. The older format needs no limit, as it keeps only a sum and a count.
        if (int32_t(s_link.samples.size()) < kDebugFrameSamples) s_link.samples.push_back(sample);
    } else {
        s_link.sampleSum += sample;
        ++s_link.sampleCount;
    }
}

void FreeCapture()
{
    std::lock_guard hold(s_captureLock);
    std::free(s_capture);
    s_capture = nullptr;
    s_captureLength = 0;
}

void QueueMessage(int kind, const char* text) { Debug_QueueEvent(uint16_t(kind), "%s", text); }

// A runtime error while a debugger is connected waits for it instead of showing a dialog.
bool TakeError(const char* text)
{
    DebugLink& link = Debug_Link();
    // False tells the caller that the error was not taken here and is still its to report.
    if (!link.connected) return false;
    link.pendingError = text ? text : "";
    link.hasPendingError = true;
    // A step left over from before the error would make Debug_WaitWhilePaused return after a
    // single pass.
    link.step.kind = -1;
    Debug_WaitWhilePaused();
    // The text may not have been fetched if the wait ended another way, so it is dropped here and
    // cannot turn up in a later reply.
    link.hasPendingError = false;
    link.pendingError.clear();
    return true;
}

void WaitForDebugger()
{
    if (!Debug_WaitAtStart()) return;
    g_ReleaseLog->Output("Waiting for debugger to connect...\n");
    // Debug_Tick clears the wait flag on its first pass unless the game is paused, so what
    // normally holds the loop is the arrival of the breakpoints. Losing the server or quitting
    // also ends it.
    while ((Debug_WaitAtStart() || !Debug_BreakpointsReceived()) && Debug_HasServer() && !g_Quit) {
        Debug_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void DebuggerConnected()
{
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

void DebuggerDisconnected()
{
    // Breakpoints go first, so that resumed code meets no traps that nobody would answer. Clearing
    // the pause then lets the loop in Debug_WaitWhilePaused end.
    Debug_ClearBreakpoints();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

}  // namespace

DebugLink& Debug_Link() { return s_link; }

bool Debug_OnServiceThread() { return t_onServiceThread; }

bool Debug_StartServer(int port)
{
    auto server = std::make_unique<qbServer>(false);
    // The server stays in a local until the port is open. On failure it is destroyed here, and
    // s_link and the hooks are left as they were.
    if (server->Open(eSocketType_tcp, port, 1, true) != 0) {
        g_ReleaseLog->Output("Debug server cannot listen on port %d\n", port);
        return false;
    }
    s_link.server = std::move(server);
    g_VMDebugServer = true;
    qbServer_SetDebuggerHooks({ProcessDebugPacket, DebuggerConnected, DebuggerDisconnected});
    Debug_InstallInterpreterHooks();
    Debug_SetQueueEventHook(QueueMessage);
    g_RunStateHooks.debuggerShowError = TakeError;
    Script_SetPrepareWait(WaitForDebugger);
    return true;
}

bool Debug_HasServer() { return s_link.server != nullptr; }

void Debug_SetWaitAtStart(bool wait) { s_link.waitAtStart = wait; }
bool Debug_WaitAtStart() { return s_link.waitAtStart; }
bool Debug_BreakpointsReceived() { return s_link.breakpointsReceived; }

void Debug_StartPing(const char* host, int port)
{
    // Called before the lock is taken, because it locks the same mutex itself. It also clears
    // pingActive, so running out of sockets below leaves pinging off.
    DebuggerDestroyIPSocket();
    ScopedLock hold(SocketMutex());
    const int32_t index = Network_AllocSocket();
    if (index < 0) return;
    SocketTableEntry* entry = Network_Entry(index);
    entry->socket = std::make_unique<qbSocket>(eSocketType_udp);
    entry->socket->Open();
    entry->socket->id = index;
    s_link.pingHost = host ? host : "127.0.0.1";
    s_link.pingPort = port;
    s_link.pingSocket = index;
    s_link.pingActive = true;
    // Counts as a ping just sent: the first real one goes out from Debug_Tick after a full
    // interval.
    s_link.lastPing = Timing_GetMicros();
}

void DebuggerDestroyIPSocket()
{
    // -1 means no socket, so repeated calls are harmless.
    if (s_link.pingSocket >= 0) {
        g_ReleaseLog->Output("DebuggerDestroyIPSocket %d\n", s_link.pingSocket);
        ScopedLock hold(SocketMutex());
        Network_FreeSocket(s_link.pingSocket);
        s_link.pingSocket = -1;
    }
    s_link.pingActive = false;
}

void Debug_SetConnected(bool connected)
{
    s_link.connected = connected;
    if (connected) {
        g_ReleaseLog->Output("Debugger connected\n");
        Console_SetForward(Debug_CaptureLog);
        return;
    }
    // Forwarding ends before the message is logged, so the line does not land in a capture meant
    // for the debugger that has just left.
    Console_SetForward(nullptr);
    g_ReleaseLog->Output("Debugger disconnected\n");
    g_FrameLoop.frameWait = true;
    Profiler::SetEnabled(false);
}

bool Debug_IsConnected() { return s_link.connected; }

void Debug_ClearBreakpoints()
{
    // The original words must go back while the table still lists the breakpoints; with the table
    // emptied first, break words would stay in the bytecode.
    VM_RestoreBreakpointWords();
    VM_ClearBreakpoints();
}

void Debug_SetPaused(bool paused)
{
    Profiler::SetSuspended(paused);
    g_DebuggerPaused = paused;
    // A pause request left standing would stop the game again at the next interpreter check.
    if (!paused) s_link.pauseRequest = false;
    s_link.step.line = -1;
    s_link.step.code = nullptr;
    if (!paused && !Window_GetFullscreen()) Window_BringToFront();
}

bool Debug_IsPaused() { return g_DebuggerPaused; }

void Debug_Tick()
{
    if (!s_link.server) return;
    // The interpreter's check reads this time and calls Debug_Tick from long-running code only
    // when the last service is more than half a second old.
    s_link.lastServiceTime = Timing_GetMicros();
    ServiceWithWordsRestored();
    if (s_link.waitAtStart && !g_DebuggerPaused) s_link.waitAtStart = false;
    if (s_link.pingActive && Timing_GetMicros() - s_link.lastPing > kPingInterval) {
        s_link.lastPing = Timing_GetMicros();
        Ping();
    }
    if (g_DebuggerPaused) PickInstance();
    else TakeFrameSample();
    // Debug_RequestQuit only sets a flag. The server is destroyed here, after its Process call has
    // returned and the connection has closed, so it is never deleted while it is running.
    if (!s_link.connected && s_link.quitRequested) {
        g_ReleaseLog->Output("Killing debug server\n");
        s_link.quitRequested = false;
        s_link.server.reset();
        g_VMDebugServer = false;
    }
}

// Returns true when a step was requested and false when the game was resumed, is quitting or has
// lost its server.
bool Debug_WaitWhilePaused()
{
    g_DebuggerPaused = true;
    do {
        PickInstance();
        s_link.lastServiceTime = Timing_GetMicros();
        IO_PumpMessages();
        ServiceServer();
        // Tested before the loop condition, because Debug_RequestStep clears the pause flag as
        // well and a step would otherwise look like a plain resume.
        if (s_link.step.kind >= 0) return true;
        if (!s_link.server) break;
        // The debugger answers at human pace; the wait need not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (g_DebuggerPaused && !g_Quit);
    return false;
}

void Debug_ReapplyBreakpoints()
{
    // Acts only after a restart has suspended the breakpoints, so it costs nothing to call at
    // other times.
    if (!s_link.server || !VM_BreakpointsSuspended()) return;
    VM_SetBreakpointsSuspended(false);
    Debug_RestartFlag = false;
    VM_ApplyBreakpoints();
}

void Debug_RequestRestart()
{
    // The words come out of the bytecode and stay suspended across the restart. Unpausing at the
    // end releases a game held in the wait loop, so that it can get as far as restarting.
    VM_RestoreBreakpointWords();
    VM_SetBreakpointsSuspended(true);
    Debug_RestartFlag = true;
    Command_GameRestart();
    if (g_DebuggerPaused) Debug_SetPaused(false);
}

void Debug_RequestQuit()
{
    s_link.quitRequested = true;
    g_ReleaseLog->Output("Got Debugger quit command\n");
}

void Debug_QueueEvent(uint16_t kind, const char* format, ...)
{
    // A full queue drops the new event and keeps the old ones; the overflow mark stays until the
    // queue is sent.
    if (s_link.events.size() >= kDebugMaxEvents) {
        s_link.eventOverflow = true;
        return;
    }
    if (s_link.events.capacity() == 0) s_link.events.reserve(64);
    char text[512];
    va_list ap;
    va_start(ap, format);
    // Longer messages are cut to 511 characters.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    s_link.events.push_back({kind, text});
}

void Debug_CaptureLog(const char* text)
{
    if (!text) return;
    const auto length = int32_t(std::strlen(text));
    std::lock_guard hold(s_captureLock);
    if (!s_capture) {
        s_capture = static_cast<char*>(std::calloc(kDebugLogCaptureSize, 1));
        if (!s_capture) return;
    }
    // Text that does not fit is dropped whole, not cut, though a shorter one may still fit later.
    // The sum is done in 64 bits so that it cannot overflow.
    if (int64_t(s_captureLength) + length > kDebugLogCaptureLimit) return;
    std::memcpy(s_capture + s_captureLength, text, size_t(length));
    s_captureLength += length;
    s_capture[s_captureLength] = '\0';
}

bool Debug_HasLogCapture()
{
    std::lock_guard hold(s_captureLock);
    return s_capture != nullptr;
}

void Debug_WriteCapturedLog(DebugWriter& out)
{
    std::lock_guard hold(s_captureLock);
    if (!s_capture) {
        out.String("");
        return;
    }
    // The length counts the zero: five captured characters send 6 and then six bytes. The buffer
    // is emptied but kept, so Debug_HasLogCapture stays true.
    out.U32(uint32_t(s_captureLength + 1));
    out.Bytes(s_capture, s_captureLength + 1);
    s_captureLength = 0;
    s_capture[0] = '\0';
}

void Debug_WritePendingError(DebugWriter& out)
{
    out.String(s_link.hasPendingError ? s_link.pendingError.c_str() : "");
    // Reading the error consumes it, so a second request gets an empty string even while TakeError
    // is still waiting.
    s_link.hasPendingError = false;
    s_link.pendingError.clear();
}

void Debug_WriteEvents(DebugWriter& out)
{
    out.U16(uint16_t(s_link.events.size()));
    for (const DebugEvent& e : s_link.events) {
        out.U16(e.kind);
        out.String(e.text.c_str());
    }
    s_link.events.clear();
    s_link.eventOverflow = false;
}

void Debug_WriteFrameRate(DebugWriter& out)
{
    if (Game_IsNewFormat()) {
        out.U32(uint32_t(s_link.samples.size()));
        for (float s : s_link.samples) out.F32(s);
        out.S32(g_Fps);
        s_link.samples.clear();
        return;
    }
    // The average loses its fraction: samples of 59.5 and 60.1 give 59.8 and send 59. No samples
    // send 0, which avoids dividing by zero.
    out.S32(s_link.sampleCount > 0 ? int32_t(s_link.sampleSum / float(s_link.sampleCount)) : 0);
    s_link.sampleSum = 0.0f;
    s_link.sampleCount = 0;
}

int32_t Debug_SelectedInstance() { return s_link.selected; }

void Debug_StartServiceThread()
{
    Profiler::SetSuspended(true);
    if (s_service) return;
    s_service = std::make_unique<Thread>();
    s_service->Start(ServiceThreadBody, nullptr, "Debugger Thread", 1);
}

void Debug_StopServiceThread()
{
    Profiler::SetSuspended(false);
    if (!s_service) return;
    s_service->Stop();
    s_service.reset();
}

bool Debug_ServiceThreadRunning() { return s_service != nullptr; }

void Debug_Shutdown()
{
    // The thread must stop first, since it uses the server that the reset of s_link below
    // destroys. The ping socket also goes before that reset, which would lose its index and leave
    // the table slot taken.
    Debug_StopServiceThread();
    DebuggerDestroyIPSocket();
    if (s_link.connected) Console_SetForward(nullptr);
    Debug_ClearBreakpoints();
    VM_SetBreakpointsSuspended(false);
    s_link = DebugLink{};
    Debug_SetQueueEventHook(nullptr);
    g_RunStateHooks.debuggerShowError = nullptr;
    Script_SetPrepareWait(nullptr);
    g_VMDebugServer = false;
    Debug_RemoveInterpreterHooks();
    if (g_DebuggerPaused) Profiler::SetSuspended(false);
    g_DebuggerPaused = false;
    Debug_RestartFlag = false;
    // Comes after forwarding has been switched off; a line logged in between would otherwise
    // allocate the buffer again.
    FreeCapture();
}

void Debug_InitRemoteInterface()
{
    const RunnerOptions& o = g_RunnerOptions;
    // A port of zero or less means no debugging was asked for. The start wait is set only once the
    // server listens, so a failed start cannot hold up the game.
    if (o.debugServerPort <= 0) return;
    if (!Debug_StartServer(o.debugServerPort)) return;
    Debug_SetWaitAtStart(o.debugWait);
    if (o.debugPingPort > 0) Debug_StartPing("127.0.0.1", o.debugPingPort);
}
