#pragma once
// What the debugger reads of code entries besides their bytecode: the side file's line record
// and source text, attached as entries are made, and the game's string table.
#include <cstdint>

class CCode;
struct BytecodeConstants;

// Attaches the debug side file's line record (the entry's debug buffer, whose words stay the
// side file's) and source text to a bytecode entry as it is made; installed by the loader that
// read the side file. Null: entries get none.
using CodeDebugInfoHook = void (*)(CCode* code);
void Code_SetDebugInfoHook(CodeDebugInfoHook hook);

// A code's source index: 1 + its code index when it has a source text, 0 without (the debugger
// never steps in such code).
int32_t Code_SourceIndex(const CCode* code);

// The game's constants (string table), shared by every entry.
const BytecodeConstants& Code_Constants();
