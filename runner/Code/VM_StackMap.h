#pragma once
// What a code keeps on the interpreter's value stack, worked out from its bytecode. The stack
// carries no types (the instruction that consumes an entry gives its width), so this is how
// the entries that own strings, values and with-block lists are found when an exception
// leaves a run with them still pushed. It is made only then, and not kept.
#include <cstdint>

class VMBuffer;

// Where in the code the level of the stack stands.
enum class VMStackPoint {
    // The instruction at the offset failed: its operands are its own (it releases what it
    // took), the entries below them are left.
    Failed,
    // A call that ends at the offset is in progress: its operands belong to the call.
    CallReturnsTo,
};

// Releases what the entries between top and bottom own, as the code that starts at `start`
// in the buffer left them at that point. Nothing is released unless those entries, walked from
// top, fill the region exactly: a leak is better than releasing what is not there. Answers
// whether they did.
bool VM_ReleasePendingEntries(const VMBuffer* buffer, int32_t start, int32_t offset, VMStackPoint point, uint8_t* top,
                              uint8_t* bottom);
// The same for the entries from top down to stop only (a try block's stack level, below which
// the entries stay): stop must fall between two of them.
bool VM_ReleaseEntriesAbove(const VMBuffer* buffer, int32_t start, int32_t offset, VMStackPoint point, uint8_t* top,
                            uint8_t* stop);
