#pragma once
// The link's state shared by its files (the link, its commands and its writers).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/Debug/Debug_Link.h"

class qbServer;
class DebugWriter;
class DebugReader;

constexpr uint32_t kDebugMaxEvents = 4096;
constexpr int32_t kDebugLogCaptureSize = 32768;
constexpr int32_t kDebugLogCaptureLimit = 32766;
constexpr int32_t kDebugFrameSamples = 128;

struct DebugEvent {
    uint16_t kind;
    std::string text;
};

struct DebugLink {
    std::unique_ptr<qbServer> server;
    bool connected = false;
    bool waitAtStart = false;
    bool breakpointsReceived = false;
    bool quitRequested = false;
    // Set by the pause command: running code stops at its next instruction.
    bool pauseRequest = false;
    int64_t lastServiceTime = 0;
    DebugStepRequest step;
    int32_t selected = -1;
    std::string pendingError;
    bool hasPendingError = false;
    std::vector<DebugEvent> events;
    bool eventOverflow = false;
    std::vector<float> samples;
    float sampleSum = 0.0f;
    int32_t sampleCount = 0;
    std::string pingHost;
    int32_t pingPort = 0;
    int32_t pingSocket = -1;
    int64_t lastPing = 0;
    bool pingActive = false;
};

DebugLink& Debug_Link();
// Frame data and the paused state carry these; each empties what it sent.
void Debug_WriteCapturedLog(DebugWriter& out);
void Debug_WritePendingError(DebugWriter& out);
void Debug_WriteEvents(DebugWriter& out);
void Debug_WriteFrameRate(DebugWriter& out);
// The interpreter's debugger hooks (the debug loop's checks, the trap's questions, the watch
// instance's root), in place while the server exists.
void Debug_InstallInterpreterHooks();
void Debug_RemoveInterpreterHooks();
// Request kind 10: per watch its id and value.
void Debug_EvaluateWatches(DebugWriter& out, DebugReader& in);
// A breakpoint's condition block: true when the trap pauses (evaluation failed or the value is
// above 0.5).
bool Debug_EvaluateCondition(const uint8_t* condition, int32_t size);
// Runs watch bytecode (the words become the run's, freed with it) as the current frame's self
// and other, or the watch instance without one, errors held back. False, with out "Unable to
// evaluate", when it raised or fails the bytecode check.
struct RValue;
bool Debug_RunWatchCode(const char* codeName, uint32_t* words, int32_t size, RValue* out);
// The game-data reply's body after its head.
void Debug_WriteGameData(DebugWriter& out);
// Whether log capture holds a buffer (its bytes count against the memory figure).
bool Debug_HasLogCapture();
// The game's restart asked for by the debugger (breakpoints held off until it happens).
void Debug_RequestRestart();
// The step command: the kind, taken from the interpreter's current frame.
void Debug_RequestStep(int32_t kind);
void Debug_RequestQuit();
// On the "Debugger Thread": data-structure locks are only tried (the main thread may hold them
// inside a modal dialog).
bool Debug_OnServiceThread();
