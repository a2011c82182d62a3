#pragma once
// Bytecode as text lines for logs: address, offset and bytes, the mnemonic with its type
// suffixes, and the operand or branch target.
#include <cstdint>

class VMBuffer;
class tagIConsole;

// One line per instruction, to the console.
void VM_Disassemble(const char* codeName, const VMBuffer* buffer, tagIConsole* console);
// The interpreter's disassemble flag: while on, each code goes to the release console before
// it runs. Nothing in the runner sets it; tests do.
void VM_SetDisassemble(bool on);
// The instruction at the offset as one line; the offset of the next instruction.
int32_t VM_DisassembleInstruction(const char* codeName, const uint8_t* bytecode, int32_t offset,
                                  tagIConsole* console);
