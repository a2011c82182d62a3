#pragma once
// The breakpoint table: bytecode words to overwrite with the break word while the debugger
// wants them. 256 slots; add, remove and lookup use the first 255, so the last stays free.
// The link restores the words before it changes the table and applies them afterwards, so a
// slot always saves the real instruction word. Main thread only.
#include <cstdint>

constexpr int32_t VM_BREAKPOINT_SLOTS = 256;
constexpr int32_t VM_BREAKPOINT_USABLE = 255;
constexpr uint32_t VM_BREAK_WORD = 0xFFFF0000u;
// What the debug loop runs instead of an instruction where a step or a pause request stops.
constexpr uint32_t VM_STEP_BREAK_WORD = 0xFF0F0000u;

struct BreakpointSlot {
    uint32_t savedWord;
    uint32_t* address;  // null: free
    int32_t conditionSize;
    uint8_t* condition;  // owned; null when unconditional
};

void VM_ClearBreakpoints();
// Nothing when the address has a slot already or none is free; the condition bytes are copied.
void VM_AddBreakpoint(uint32_t* address, int32_t conditionSize, const uint8_t* condition);
void VM_RemoveBreakpoint(uint32_t* address);
// Writes the break word at every used slot's address, unless breakpoints are held off.
void VM_ApplyBreakpoints();
void VM_RestoreBreakpointWords();
// Held off: applying writes nothing (the debugger's restart sets it until the game restarts).
void VM_SetBreakpointsSuspended(bool suspended);
bool VM_BreakpointsSuspended();
// The slot of that address, or null.
const BreakpointSlot* VM_FindBreakpoint(const uint32_t* address);
int32_t VM_BreakpointCount();
// Whether the address is the first word of an instruction of some code's bytecode: the
// debugger's addresses are checked before they are written through.
bool VM_IsInstructionAddress(const void* address);

// The string table of the watch being run: push.ds operands index it. Empty outside a watch.
struct DebugStringTable {
    const char* const* strings = nullptr;
    int32_t count = 0;
};
extern DebugStringTable Debug_StringTable;

// The debugger link's part of the debug loop and of the breakpoint trap, installed with its
// server. Null hooks: the loop runs every word as it is and a trap runs on without pausing.
struct VMFrame;
class VMBuffer;
struct VMDebugHooks {
    // Before each instruction: the word to run (VM_STEP_BREAK_WORD where it stops).
    uint32_t (*check)(VMFrame* frame, uint32_t word) = nullptr;
    // Whether the trap pauses at that slot (null: a step break, not in the table).
    bool (*trapPauses)(const BreakpointSlot* slot) = nullptr;
    // The trap paused the game: the link is told, then waits while the debugger holds it.
    void (*paused)() = nullptr;
    void (*waitWhilePaused)() = nullptr;
    // Set (by tests only): each code is disassembled to the release console before it runs.
    void (*disassemble)(const char* codeName, const VMBuffer* buffer) = nullptr;
};
extern VMDebugHooks g_VMDebugHooks;
