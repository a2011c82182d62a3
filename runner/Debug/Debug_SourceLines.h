#pragma once
// Bytecode positions mapped back to source lines: a code's line records (pairs of bytecode
// offset and character position in its source text) and the lines of a source text as its
// "#line " markers number them.
#include <cstdint>

class VMBuffer;

struct DebugLineEntry {
    int32_t offset;    // bytecode offset
    int32_t position;  // character position in the code's source text
};

// The last entry whose offset is not above the offset; null for no buffer or when the first
// entry is already above it.
const DebugLineEntry* VMBuffer_FindLineEntry(const VMBuffer* lines, int32_t offset);
// The entry's source line, counted from 1 or as a "#line " marker sets it; -1 without an entry
// or text. *name (when asked) gets a copy (MEM_FREE) of the marker's name, or null.
int32_t Debug_ResolveSourceLine(const DebugLineEntry* entry, const char* text, char** name);
// The text of the entry's line (kept until the next call), or "<unknown source line>".
const char* Debug_GetSourceLineText(const DebugLineEntry* entry, const char* text);
// The source line of a frame's current instruction, -1 for none.
struct VMFrame;
int32_t Debug_FrameLine(const VMFrame* frame);
