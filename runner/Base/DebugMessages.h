#pragma once
// The runner's debug options and the debugger link's message queue: the frame loop, the
// overlay, the error dialog and the built-ins read and feed them, and the link, above them,
// installs the queue.
#include <cstdint>

// The runner's debug-option flags; bit 1 (value 2) shows the debug overlay.
constexpr uint32_t DEBUG_OPTION_OVERLAY = 2;
// Value 0x10 shows the audio overlay ("-audiodebug").
constexpr uint32_t DEBUG_OPTION_AUDIO_OVERLAY = 0x10;
extern uint32_t Runner_DebugOptions;
// "BreakOnError": the error dialog stops in an attached system debugger first.
extern bool g_BreakOnError;

// The debugger link's message queue (kind 1: messages and dialogs). Until the link installs
// it, nothing is queued.
using DebugQueueEventFn = void (*)(int kind, const char* text);
void Debug_SetQueueEventHook(DebugQueueEventFn hook);
// Queues the text when a debugger link is installed and the game is a new-format game whose
// header debug flag is 0.
void Debug_QueueMessage(int kind, const char* text);
