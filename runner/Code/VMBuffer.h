#pragma once
// The bytecode of one code entry and the interpreter's tables over it. Entries that share
// bytecode share the tables too: the buffer that entered them in the share map owns them.
#include <cstdint>

// One routine per instruction; the interpreter gives it its real signature.
using VMHandler = void (*)();
struct VMFastOp;

class VMBuffer {
public:
    VMBuffer() = default;
    // Frees the tables it owns, then the instruction words unless they lie in the data file.
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Frees the handler table and word map when this buffer owns them, else only forgets them.
    // The interpreter builds them (VM_ResolveHandlers).
    void FreeHandlers();

    int32_t length = 0;
    int32_t localsCount = 0;
    int32_t argumentWord = 0;
    uint32_t* words = nullptr;
    VMHandler* handlers = nullptr;  // one per instruction, plus one spare
    int32_t* wordMap = nullptr;     // per 32-bit word: the instruction starting there, or -1
    VMFastOp* fastOps = nullptr;    // the fast loop's form, one per instruction plus the spare
};

// Marks where each instruction of the words starts: map (bytes / 4 + 1 entries) gets the
// instruction's index at its first word, -1 elsewhere, and the count at bytes / 4. Answers the
// count. The last instruction may claim operand words past bytes; the verifier refuses that.
int32_t VM_MarkInstructions(const uint32_t* words, int32_t bytes, int32_t* map);

// The buffer that first resolved these instruction words, or null.
VMBuffer* VMBuffer_FindByCode(const uint32_t* words);
// Enters the buffer as the owner of the tables for its words; false when another buffer
// already owns them.
bool VMBuffer_EnterShared(VMBuffer* buffer);
// Engine start-up and program exit: the share map (8 elements at first). The buffers in it
// are their owners'.
void VMBuffer_MakeShareMap();
void VMBuffer_FreeShareMap();
