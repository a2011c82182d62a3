/*
 * Turns bytecode words into readable text, one line per instruction. VM_Disassemble walks a buffer
 * from offset 0, checks that the next instruction fits, and hands it to VM_DisassembleInstruction,
 * which prints the line and returns the offset to go on from. The line is built left to right with
 * a running column count, the operand last, its form chosen by the word's opcode and first type.
 * VM_SetDisassemble installs the same walk as the interpreter's hook, with the release log as its
 * console.
 */
#include "runner/Debug/Debug_Disassemble.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runner/Code/Code_DebugInfo.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/Code/Code_Opcodes.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Variable/Variable_Access.h"

namespace {

const char* Mnemonic(uint8_t top, int16_t immediate)
{
    switch (top) {
    case 0x05: return "popv";
    case 0x07: return "conv";
    case 0x08: return "mul";
    case 0x09: return "div";
    case 0x0A: return "rem";
    case 0x0B: return "mod";
    case 0x0C: return "add";
    case 0x0D: return "sub";
    case 0x0E: return "and";
    case 0x0F: return "or";
    case 0x10: return "xor";
    case 0x11: return "neg";
    case 0x12: return "not";
    case 0x13: return "shl";
    case 0x14: return "shr";
    case 0x15: return "set";
    case 0x45: return "pop";
    case 0x80: return "pushv";
    case 0x84: return "push.i";
    case 0x86: return "dup";
    case 0x99:
    case 0xD9: return "call";
    case 0x9C: return "ret";
    case 0x9D: return "exit";
    case 0x9E: return "popz";
    case 0xB6: return "b";
    case 0xB7: return "bt";
    case 0xB8: return "bf";
    case 0xBA: return "pushenv";
    case 0xBB: return "popenv";
    case 0xC0: return "push";
    case 0xC1: return "push.l";
    case 0xC2: return "push.g";
    case 0xC3: return "push.b";
    // Opcode 0xFF covers a family of instructions told apart by the signed low half of the word,
    // so 0xFFFF there is -1 and gives "chkindex".
    case 0xFF:
        switch (immediate) {
        case -9: return "restorearef";
        case -8: return "savearef";
        case -7: return "setstatic";
        case -6: return "isstaticok";
        case -5: return "setowner";
        case -4: return "pushac";
        case -3: return "popaf";
        case -2: return "pushaf";
        case -1: return "chkindex";
        default: return "break";
        }
    default: return "unknown";
    }
}

const char* VM_TypeSuffix(uint8_t type)
{
    switch (type) {
    case 0: return ".d";
    case 1: return ".f";
    case 2: return ".i";
    case 3: return ".l";
    case 4: return ".b";
    case 5: return ".v";
    case 6: return ".s";
    case 7: return ".ds";
    case 8: return ".~";
    case 9: return ".u";
    case 15: return ".e";
    default: return "";
    }
}

// Does nothing once the column is at or past the target. "restorearef" started at column 36 ends
// at 47, so its operand gets no padding to 46.
void PadTo(std::string& line, size_t& column, size_t target)
{
    if (column < target) {
        line.append(target - column, ' ');
        column = target;
    }
}

std::string Quoted(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

std::string Operand(uint32_t w, const uint8_t* at, int32_t offset)
{
    const uint8_t top = uint8_t(w >> 24);
    const uint8_t type = VM_WordType1(w);
    const int16_t immediate = VM_WordLow16(w);
    char text[64];
    // This opcode keeps its value in the low 16 bits, so it is settled before any operand bytes
    // are looked for.
    if (top == 0x84) {
        std::snprintf(text, sizeof text, "%d", immediate);
        return text;
    }
    if (VM_WordHasOperand(w)) {
        uint32_t u = 0;
        // Types without operand bytes (15 keeps its value in the word) must not read past
        // the instruction: at the code's end that is past the buffer.
        if (VM_OperandSize(type) >= 4) std::memcpy(&u, at, 4);
        switch (type) {
        case 0: {
            double d;
            // Copied rather than read through a cast pointer, because code is laid out in 4-byte
            // words and the 8-byte value may not be aligned for a double. Very large values print
            // cut to the 63 characters that text can hold.
            std::memcpy(&d, at, 8);
            std::snprintf(text, sizeof text, "%f", d);
            return text;
        }
        case 1: {
            float f;
            std::memcpy(&f, at, 4);
            std::snprintf(text, sizeof text, "%f", double(f));
            return text;
        }
        case 2:
            // Only ids below VM_CALL_SCRIPT_BASE name a built-in function. Ids from there up, and
            // negative ones, fall through and print as numbers; an id past the registry's end
            // prints nothing.
            if (top == 0xD9 && int32_t(u) >= 0 && int32_t(u) < VM_CALL_SCRIPT_BASE) {
                const int32_t id = int32_t(u);
                return id < Function_Count() ? Function_Entries()[id].Name() : "";
            }
            std::snprintf(text, sizeof text, "%d", int32_t(u));
            return text;
        case 3: {
            int64_t l;
            std::memcpy(&l, at, 8);
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(l));
            return text;
        }
        case 4: return u == 1 ? "true" : "false";
        case 5: {
            if (!(u & (1u << 29))) return "$unknown$";
            // The low 27 bits are the id and bit 30 moves it into the user range: 0x20000005 is
            // variable 5, 0x60000005 is VARIABLE_FIRST_USER_ID + 5. Without bit 29 the operand is
            // not taken as a resolved name.
            const int32_t id = int32_t(u & 0x07FFFFFFu) + ((u & (1u << 30)) ? VARIABLE_FIRST_USER_ID : 0);
            return std::string("$") + Variable_GetName(id) + "$";
        }
        case 6: {
            const BytecodeConstants& constants = Code_Constants();
            return Quoted(u < constants.strings.size() ? constants.strings[u] : nullptr);
        }
        // Indexes the table that a running watch swaps in for its own strings, not the game's
        // constants. An index outside it prints as an empty pair of quotes.
        case 7:
            return Quoted(int32_t(u) >= 0 && int32_t(u) < Debug_StringTable.count ? Debug_StringTable.strings[u]
                                                                                  : nullptr);
        case 15: std::snprintf(text, sizeof text, "%d", immediate); return text;
        default: return "";
        }
    }
    if (w & VM_WORD_BRANCH) {
        // Printed as an absolute offset, so it can be matched with the offset column of another
        // line: a branch of -16 at 0x20 shows 0x00000010.
        std::snprintf(text, sizeof text, "0x%08x", uint32_t(offset + VM_WordBranchOffset(w)));
        return text;
    }
    return "";
}

void ToReleaseLog(const char* codeName, const VMBuffer* buffer) { VM_Disassemble(codeName, buffer, g_ReleaseLog); }

}  // namespace

// Does no bounds check: the caller must know that the whole instruction lies in the buffer. With a
// null console nothing is printed, but the next offset is still returned.
int32_t VM_DisassembleInstruction(const char*, const uint8_t* bytecode, int32_t offset, tagIConsole* console)
{
    uint32_t w;
    std::memcpy(&w, bytecode + offset, 4);
    const int32_t size = int32_t(VM_InstructionSize(w));
    char text[64];
    std::snprintf(text, sizeof text, "[%08x] %08x : ", uint32_t(uintptr_t(bytecode + offset)), uint32_t(offset));
    std::string line = text;
    // The count is relative and does not equal the printed width of the prefix. A 4-byte
    // instruction reaches 11 + 8 = 19 and gets 17 spaces; one of 12 bytes reaches 35 and still
    // gets one.
    size_t column = 11;
    for (int32_t i = 0; i < size; ++i) {
        std::snprintf(text, sizeof text, "%02x", bytecode[offset + i]);
        line += text;
        column += 2;
    }
    PadTo(line, column, 36);
    const char* mnemonic = Mnemonic(uint8_t(w >> 24), VM_WordLow16(w));
    line += mnemonic;
    column += std::strlen(mnemonic);
    const bool one = (w & VM_WORD_ONE_TYPE) != 0, branch = (w & VM_WORD_BRANCH) != 0;
    // Branches show no type suffix, since their operand is a target and not a typed value.
    if (one && !branch) {
        line += VM_TypeSuffix(VM_WordType1(w));
        column += 2;
    } else if (!one && !branch) {
        line += VM_TypeSuffix(VM_WordType1(w));
        line += VM_TypeSuffix(VM_WordType2(w));
        column += 4;
    }
    PadTo(line, column, 46);
    line += Operand(w, bytecode + offset + 4, offset);
    line += "\n";
    // The line goes through "%s" because string operands may themselves contain percent signs.
    if (console) console->Output("%s", line.c_str());
    return offset + size;
}

void VM_SetDisassemble(bool on)
{
    g_VMDebugHooks.disassemble = on ? ToReleaseLog : nullptr;
}

void VM_Disassemble(const char* codeName, const VMBuffer* buffer, tagIConsole* console)
{
    if (!buffer || !buffer->words) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer->words);
    // An instruction whose operand would run past the end is not read.
    for (int32_t offset = 0; offset < buffer->length;) {
        // The length is in bytes while words are indexed by offset / 4. With a length of 12, an
        // 8-byte instruction at offset 8 would end at 16, so the walk stops there.
        if (offset + int32_t(VM_InstructionSize(buffer->words[offset / 4])) > buffer->length) break;
        offset = VM_DisassembleInstruction(codeName, bytes, offset, console);
    }
}
