#pragma once
// What a code keeps on the interpreter's value stack, worked out from its bytecode. The stack
// carries no types (the instruction that consumes an entry gives its width), so this is how
// the entries that own strings, values and with-block lists are found when an exception
// leaves a run with them still pushed (made only then, and not kept), and how the load checks
// each code entry before anything runs.
// Declared here for the load's check of code entries; defined in runner/VM.
#include <cstdint>
#include <memory>
#include <string>

class VMBuffer;

// Where in the code the level of the stack stands.
enum class VMStackPoint {
    // The instruction at the offset failed: its operands are its own (it releases what it
    // took), the entries below them are left.
    Failed,
    // A call that ends at the offset is in progress: its operands belong to the call.
    CallReturnsTo,
    // The instruction at the offset failed and stopped the run after it: it released its
    // operands and left nothing in their place. Also a ret or exit leaving entries below what
    // it took.
    Stopped,
    // Control ran off the end of the code (the offset is not read).
    End,
    // The same, with a value on top that stays (the run's result): the entries below it go.
    EndBelowValue,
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

// While one is alive on the thread, the releases above keep the last code's walk for the next
// one: an unwind releases level after level, and a deep recursion's levels all run one code.
class VMStackMapReuse {
public:
    VMStackMapReuse();
    ~VMStackMapReuse();
    VMStackMapReuse(const VMStackMapReuse&) = delete;
    VMStackMapReuse& operator=(const VMStackMapReuse&) = delete;

private:
    bool m_owner;
};

// The bytecode check of code entries, made once at load so that the interpreter can trust
// what it runs: every instruction decodes (known types, its operand present, inside the code),
// and from the entry's start every path (catch and finally code included) finds on the stack
// the entries each instruction takes, of the kinds it reads, and reaches only instructions,
// with the same stack wherever paths meet.
struct VMVerdict {
    bool ok = true;
    int32_t offset = 0;      // of the instruction at fault
    const char* fault = "";  // what is wrong there
    uint32_t stackBytes = 0; // the most the entry's own level holds
};

// Checks the bytecode of every CODE entry, once the scripts and built-ins its calls name are
// known, and gives the entries their stack needs (Code_SetStackBytes). False with failure set to
// "code <name> at <offset>: <what>" for the first entry that fails.
bool VM_VerifyBytecode(std::string* failure);

// One checker per bytecode buffer; entries that share the buffer are checked from their starts.
// Calls are judged by the scripts and built-ins registered when Check runs.
class VMVerifier {
public:
    VMVerifier(const uint32_t* words, int32_t length);
    ~VMVerifier();
    VMVerifier(const VMVerifier&) = delete;
    VMVerifier& operator=(const VMVerifier&) = delete;

    VMVerdict Check(int32_t start);

private:
    struct Words;
    std::unique_ptr<Words> m_words;
};
