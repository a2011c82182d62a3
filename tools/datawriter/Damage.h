#pragma once
// Damaged copies of a well-formed data file for the readers' fuzz corpora and failure tests: cut at
// every record boundary, with an offset pointing past the end, with a table count inflated.
// Records and tables are found by shape: a word inside a chunk body whose value is a 4-aligned
// place inside a chunk body is taken for a reference, and a small count followed by that many
// references (or zeros) for a table. A few false finds only add harmless variants.
#include <cstdint>
#include <string>
#include <vector>

namespace datawriter {

struct DamagedFile {
    // What was done and where, such as "cut-1132" or "past-end-220"; usable as a file name.
    std::string name;
    std::vector<uint8_t> bytes;
};

// Chunk headers, chunk bodies and every referenced place, ascending, without repeats.
std::vector<uint32_t> RecordBoundaries(const std::vector<uint8_t>& file);
// For each boundary two cuts: the container size word made to fit ("cut-N"), and also the cut
// chunk's size word clipped to what remains, so that the walk reaches the records ("cut-N-fitted").
std::vector<DamagedFile> Truncations(const std::vector<uint8_t>& file);
// Each reference in turn pointing at the file's end ("past-end-N", N the word's place).
std::vector<DamagedFile> OffsetsPastEnd(const std::vector<uint8_t>& file);
// Each table count in turn one larger ("count-plus-N") and huge ("count-huge-N").
std::vector<DamagedFile> InflatedCounts(const std::vector<uint8_t>& file);
// All three.
std::vector<DamagedFile> DamageVariants(const std::vector<uint8_t>& file);

}  // namespace datawriter
