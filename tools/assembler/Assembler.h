#pragma once
// Assembles bytecode text into code entries of the CODE/VARI/FUNC description that the data
// writer turns into chunks. Named variables and functions become references of the VARI and
// FUNC chains (the loader binds them by name); string constants take their STRG index from a
// string pool. The syntax is documented in tools/README.md.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

namespace assembler {

struct AssembleOptions {
    // 15 and later write the current opcode numbers; before 15 the old numbering, which has no
    // form of pushloc, pushglb, pushbltn, pushi, popz and the script-semantics comparisons.
    int32_t bytecodeVersion = 17;
    // The code entry's name ("ksl_Script_<name>", "ksl_Object_<object>_<event>_<number>", ...).
    std::string name;
    // Version 15 and later: the entry's argument word (argument count and flags, 16 bits).
    uint16_t argumentWord = 0;
    // Gives a string constant its index in the string table; StringPool() adapts a writer.
    // Without it, string constants are an error.
    std::function<uint32_t(const std::string&)> stringIndex;
    // Names that stand for numbers wherever an integer is written (object indices, rooms...).
    std::map<std::string, int32_t> constants;
    // When set, receives a record per source line that emits words: the bytecode offset of its
    // first instruction and the character position where the line begins in the source.
    std::vector<std::pair<int32_t, int32_t>>* lineRecords = nullptr;
};

// String constants pooled by the writer that will write the file (their index is their
// place in its pool).
std::function<uint32_t(const std::string&)> StringPool(datawriter::DataWriter& writer);

struct AssembleError {
    int line = 0;  // 1-based; 0 when the error concerns the whole text
    std::string message;
    // "line <n>: <message>"
    std::string Text() const;
};

// Appends one code entry to desc and the references its instructions make to the variable and
// function lists (a name already listed gains references; new names are added). Updates the
// VARI header counts (globals, instance variables, largest local count). Answers the new
// entry's index in desc.code, or -1 with error filled, in which case desc is unchanged.
int32_t Assemble(const std::string& source, const AssembleOptions& options, datawriter::CodeChunksDesc& desc,
                 AssembleError* error);

}  // namespace assembler
