#pragma once
// The debug side file beside a data file: per code index its source text and its line records
// (DBGI, SCPT), and the names of room instances (INST). Texts are pooled as in the data file;
// every reference is an offset from the side file's start.
#include <cstdint>
#include <string>
#include <vector>

namespace datawriter {

// One line record: the bytecode offset of an instruction and the character position in the
// code's source text where its line begins.
struct DebugLineDesc {
    int32_t offset;
    int32_t position;
};

// By code index; an entry without source and lines gets no record.
struct DebugCodeDesc {
    std::string source;
    std::vector<DebugLineDesc> lines;
};

struct DebugInstanceDesc {
    int32_t id;
    std::string name;
};

// DBGI {n; n slots by code index; m; m record offsets}, each record {word count; offset and
// position pairs}; SCPT {n; n source-text offsets by code index, 0 for none}; INST {count;
// count pairs {instance id; name offset}}.
std::vector<uint8_t> WriteDebugFile(const std::vector<DebugCodeDesc>& codes,
                                    const std::vector<DebugInstanceDesc>& instances);

}  // namespace datawriter
