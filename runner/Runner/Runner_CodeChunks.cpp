// The code-binding chunks: CODE (the old-bytecode rewrite), VARI and FUNC with their reference
// chains. Every link of a chain must name a word inside some entry's bytecode, so a damaged
// chain can neither write outside the image nor change an entry's header after it was checked.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/Code_Opcodes.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Code/ScriptError.h"
#include "runner/VM/UnhandledException.h"
#include "runner/Variable/Variable_CodeLocals.h"
#include "runner/Variable/Variable_Names.h"

using namespace DataFormat;

namespace {

// A half-open interval of byte offsets into the data file: end is the first byte past it. The
// 64-bit fields keep an offset plus a 32-bit length from wrapping.
struct Range {
    uint64_t begin;
    uint64_t end;
};
// Disjoint, in ascending order.
std::vector<Range> s_codeRanges;
// Set by VARI_Load and reset by LoadGame_ClearCodeChunks. The pre-pass takes maxLocals from it
// when it hands the constants to the code.
VariableCounts s_variableCounts;

// The hook in force until another is set; it does not return. _Exit skips destructors and exit
// handlers, so the open streams are flushed by hand first or the logged message could be lost.
void DefaultFatal(const char* message)
{
    g_ReleaseLog->Output("%s", message);
    try {
        // Showing the message can itself throw a script exception. No script handler is there to
        // take it, so it is reported as uncaught here and the process still reaches its exit.
        VM_ErrorMessage(message);
    } catch (const QBKSLException& e) {
        VM_HandleUncaughtException(&e.value);
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

LoadFatalHook s_fatal = DefaultFatal;

// The format must hold exactly one %s, for the name. A hook that returns makes this answer false,
// so a caller can return the result directly and the load fails in the ordinary way. Overlong text
// is cut to the buffer.
bool Fatal(const char* format, const char* name)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, name);
    s_fatal(text);
    return false;
}

void WriteU32(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

// Offset 0 counts as no name. The search for a zero byte before the end of the file is what lets
// callers use the result as a C string. The pointer leads into the image and lives as long as it;
// on failure *name stays unset.
bool NameAt(const uint8_t* file, size_t fileSize, uint32_t offset, const char** name)
{
    if (offset == 0 || offset >= fileSize || !std::memchr(file + offset, 0, fileSize - offset)) return false;
    *name = reinterpret_cast<const char*>(file + offset);
    return true;
}

// The first interval that ends after at.
std::vector<Range>::const_iterator EndingAfter(uint64_t at)
{
    // The binary search compares ends, which ascend only because the intervals are sorted and
    // disjoint. With 100-140 and 200-240, offset 139 finds the first and offset 140 already the
    // second.
    return std::upper_bound(s_codeRanges.begin(), s_codeRanges.end(), at,
                            [](uint64_t value, const Range& r) { return value < r.end; });
}

bool InBytecode(uint64_t at)
{
    auto it = EndingAfter(at);
    // The whole word must fit, not just its first byte: in 100-140 a word at 136 passes and one at
    // 137 does not.
    return it != s_codeRanges.end() && at >= it->begin && at + 4 <= it->end;
}

// Follows count links from first. At each link the word at link + wordOffset goes to patch,
// which rewrites it and answers the distance to the next link. budget bounds the links of a
// whole chunk: a sound file never names one word twice.
template <typename Patch>
bool PatchChain(const char* chunk, const char* name, uint8_t* file, uint32_t first, uint32_t count,
                uint32_t wordOffset, uint64_t* budget, Patch&& patch)
{
    // The count is charged before a link is followed, and the budget is shared by the chunk's
    // chains. With 10 words of bytecode, a chain of 6 leaves 4, so a following chain of 5 is
    // refused untouched.
    if (count > *budget) {
        LoadGame_Fail("%s chunk: the %u references of %s are more than the bytecode holds\n", chunk, count, name);
        return false;
    }
    *budget -= count;
    // Signed, because a distance may lead backwards. The test for a negative offset has to come
    // before the cast to unsigned below.
    int64_t at = first;
    for (uint32_t k = 0; k < count; ++k) {
        if (at < 0 || !InBytecode(uint64_t(at) + wordOffset)) {
            LoadGame_Fail("%s chunk: reference %u of %s lies outside the bytecode\n", chunk, k, name);
            return false;
        }
        uint8_t* word = file + at + wordOffset;
        // The last link's distance is added too, but the loop ends before that offset is tested or
        // used, so the last word may hold any distance.
        at += patch(word);
    }
    return true;
}

int32_t IdForVariable(const char* name, int32_t kind, int32_t /*storedId*/)
{
    return kind == VM_SCOPE_LOCAL ? Variable_IdForLocal(name) : Variable_IdForName(name);
}

// After the FUNC entries of version 15 and later: {count; count code-locals records}. A body
// that ends with the entries has no table.
bool ReadCodeLocals(const uint8_t* at, size_t left, const uint8_t* file, size_t fileSize)
{
    // Records of an earlier load go first, so a body without a table leaves none behind.
    CodeLocals_Free();
    if (left < 4) return true;
    const uint32_t count = ReadU32(at);
    at += 4;
    left -= 4;
    for (uint32_t i = 0; i < count; ++i) {
        // The answer is the number of bytes the record took, with 0 meaning it did not fit. It
        // moves the cursor and shrinks the remainder together; on failure the records already read
        // are dropped as well.
        const size_t used = CodeLocals_Load(at, left, file, fileSize);
        if (used == 0) {
            LoadGame_Fail("FUNC chunk: code-locals record %u does not fit in the chunk\n", i);
            CodeLocals_Free();
            return false;
        }
        at += used;
        left -= used;
    }
    return true;
}

uint64_t LinkBudget()
{
    // The intervals are already merged, so bytecode shared by several entries counts once.
    uint64_t words = 0;
    for (const Range& r : s_codeRanges) words += (r.end - r.begin) / 4;
    return words;
}

}  // namespace

// Null brings back the default, so s_fatal can be called without a test.
void LoadGame_SetFatalHook(LoadFatalHook hook) { s_fatal = hook ? hook : DefaultFatal; }

void LoadGame_Fatal(const char* message) { s_fatal(message ? message : ""); }

const VariableCounts& LoadGame_VariableCounts() { return s_variableCounts; }

// Has to run before VARI_Load and FUNC_Load, whose links are tested against these ranges. It
// checks each entry, merges the bytecode intervals, then looks for headers inside them. Any
// failure leaves the list empty, so no link could pass afterwards.
bool LoadGame_SetCodeRanges(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize,
                            int32_t version)
{
    s_codeRanges.clear();
    if (bodySize < 4) return true;
    const uint32_t count = ReadU32(body);
    // Dividing the space instead of multiplying the count avoids overflow: a body of 12 bytes
    // holds at most 2 entries.
    if (count > (bodySize - 4) / 4) {
        LoadGame_Fail("CODE chunk: %u entries do not fit its %zu bytes\n", count, bodySize);
        return false;
    }
    const uint64_t header = CodeEntryBytes(version);
    std::vector<Range> headers;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(body + 4 + size_t(i) * 4);
        if (entry == 0) continue;
        const char* name;
        bool fits =
            uint64_t(entry) + header <= fileSize && NameAt(file, fileSize, ReadU32(file + entry + CODE_NAME), &name);
        // Signed, since a negative answer from CodeBytecodeAt is refused below. The length and
        // position are read only once the header is known to lie inside the file.
        int64_t words = 0;
        uint32_t length = 0;
        if (fits) {
            length = ReadU32(file + entry + CODE_LENGTH);
            words = CodeBytecodeAt(file, uint32_t(entry), version);
            fits = length % 4 == 0 && words >= 0 && words % 4 == 0 && uint64_t(words) + length <= fileSize;
        }
        if (!fits) {
            LoadGame_Fail("CODE chunk: entry %u lies outside the data file\n", i);
            s_codeRanges.clear();
            return false;
        }
        headers.push_back({entry, entry + header});
        // An entry without bytecode still has its header checked, but adds no interval.
        if (length) s_codeRanges.push_back({uint64_t(words), uint64_t(words) + length});
    }
    // Entries may share bytecode: the ranges become disjoint intervals of their union.
    std::sort(s_codeRanges.begin(), s_codeRanges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    // Merges in place: kept counts the finished intervals and cannot pass the one being read.
    // Touching intervals join too, and max keeps the longer end when one lies inside another:
    // 100-140, 140-180 and 160-170 become 100-180.
    size_t kept = 0;
    for (const Range& r : s_codeRanges) {
        if (kept && r.begin <= s_codeRanges[kept - 1].end)
            s_codeRanges[kept - 1].end = std::max(s_codeRanges[kept - 1].end, r.end);
        else
            s_codeRanges[kept++] = r;
    }
    s_codeRanges.resize(kept);
    for (const Range& h : headers) {
        // One lookup per header is enough. If the first interval ending after the header's start
        // does not begin before the header's end, the later ones begin further on still.
        auto it = EndingAfter(h.begin);
        if (it != s_codeRanges.end() && it->begin < h.end) {
            LoadGame_Fail("CODE chunk: an entry header at %u lies inside bytecode\n", uint32_t(h.begin));
            s_codeRanges.clear();
            return false;
        }
    }
    return true;
}

// Rewrites the old instructions in place, so it must run once per image: a second pass would map
// new opcodes again, turning 0x01 into 0x05 and then 0x09.
bool CODE_Load(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize, int32_t version)
{
    if (NewCodeLayout(version) || bodySize < 4) return true;
    // New opcode of each old low five bits.
    static const uint8_t kOpcode[32] = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                        0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                        0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F};
    const uint32_t count = ReadU32(body);
    if (count > (bodySize - 4) / 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(body + 4 + size_t(i) * 4);
        // The pre-pass checked every entry against the file.
        const size_t header = CodeEntryBytes(version);
        if (entry == 0 || uint64_t(entry) + header > fileSize) continue;
        const uint64_t length = ReadU32(file + entry + CODE_LENGTH);
        if (uint64_t(entry) + header + length > fileSize) return false;
        uint8_t* words = file + entry + header;
        const uint64_t n = length / 4;
        for (uint64_t k = 0; k < n; ++k) {
            const uint32_t w = ReadU32(words + k * 4);
            const uint8_t op = uint8_t(w >> 24);
            const uint8_t opcode = kOpcode[op & 0x1F];
            // The top three bits of the old opcode byte and the lower 24 bits of the word are
            // kept, so 0x41 becomes 0x45.
            uint32_t rewritten = (uint32_t((op & 0xE0) | opcode) << 24) | (w & 0x00FFFFFFu);
            // Old opcodes 0x11 to 0x16 share the new 0x15, and which one it was moves into the
            // second-lowest byte as 1 to 6. The word 0x13000000 becomes 0x15000300.
            if (opcode == 0x15) rewritten = (rewritten & 0xFFFF00FFu) | (uint32_t((op & 0x1F) - 0x10) << 8);
            WriteU32(words + k * 4, rewritten);
            // Operand words following the instruction are data and must be stepped over, or they
            // would be rewritten as opcodes. The type comes from the old word: 0 and 3 skip two
            // words, 1, 2 and 4 to 6 skip one, others none.
            if (op & 0x40) {
                const uint32_t type = (w >> 16) & 0xF;
                if (type == 0 || type == 3) k += 2;
                else if (type == 1 || type == 2 || (type >= 4 && type <= 6)) k += 1;
            }
        }
    }
    return true;
}

// Gives each name its id and writes that id over the references in its chain. It needs the ranges
// from LoadGame_SetCodeRanges and destroys the stored distances, so a chain can be followed once.
bool VARI_Load(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize, int32_t version)
{
    s_variableCounts = VariableCounts{};
    s_variableCounts.instanceCount = 2;
    // Set before the early return, because LoadGame_BindDescriptor picks its name lookup by this
    // flag even when the chunk holds no entries.
    g_VariableLegacyNames = !NewCodeLayout(version);
    if (bodySize < 32) {
        Variable_InitNameTables(0, 0);
        return true;
    }
    const bool modern = NewCodeLayout(version);
    const size_t entrySize = VariableEntryBytes(version);
    size_t at = 0;
    if (modern) {
        s_variableCounts.globalCount = ReadU32(body);
        const uint32_t instances = ReadU32(body + 4);
        s_variableCounts.instanceCount = instances ? instances : 2;
        s_variableCounts.maxLocals = ReadU32(body + 8);
        // The global count only sizes a list that grows; a damaged one must not reserve the world.
        const uint32_t globals = std::min<uint64_t>(s_variableCounts.globalCount, bodySize / entrySize);
        Variable_InitNameTables(int32_t(globals), int32_t((bodySize + 7) / entrySize));
        at = VARIABLE_HEAD_BYTES;
    } else {
        Variable_InitNameTables(0, 0);
    }
    uint64_t budget = LinkBudget();
    for (; at + entrySize <= bodySize; at += entrySize) {
        const uint8_t* e = body + at;
        const char* name;
        if (!NameAt(file, fileSize, ReadU32(e), &name)) {
            LoadGame_Fail("VARI chunk: the name of entry %zu lies outside the data file\n", at / entrySize);
            return false;
        }
        int32_t id;
        if (modern) {
            // The stored kind and id go with the name; the name decides the id here (a stored
            // id of -6 marks the kind as -6 too).
            const int32_t storedId = int32_t(ReadU32(e + VARIABLE_STORED_ID));
            const int32_t kind = storedId == -6 ? -6 : int32_t(ReadU32(e + VARIABLE_KIND));
            id = IdForVariable(name, kind, storedId);
        } else {
            id = Variable_IdForNameLegacy(name);
        }
        // A negative id must stop here: masked to 27 bits below, -1 would turn into the
        // valid-looking 0x07FFFFFF.
        if (id < 0) return Fatal("Error on load\nUnable to find variable %s\n", name);
        const uint8_t* chain = e + VariableChainOffset(version);
        const uint32_t distanceBits = VariableDistanceBits(version);
        const bool patched = PatchChain(CHUNK_VARI.text, name, file, ReadU32(chain + 4), ReadU32(chain),
                                        OPERAND_OFFSET, &budget,
                                        [&](uint8_t* word) -> int64_t {
                                            const uint32_t old = ReadU32(word);
                                            // The top five bits stay and the id fills the lower
                                            // 27. With id 100000 (0x186A0), 0xA0000010 becomes
                                            // 0xA00186A0, and the distance 0x10 comes from the
                                            // value read before the write.
                                            WriteU32(word, (old & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu));
                                            const uint32_t low = old & ((1u << distanceBits) - 1);
                                            if (!modern) return low;
                                            // Shifting up by four and back makes bit 27 the sign,
                                            // so 0x0FFFFFF8 gives -8. The older layout's distances
                                            // are unsigned and lead forward only.
                                            return int32_t(low << 4) >> 4;
                                        });
        if (!patched) return false;
    }
    return true;
}

// Works as VARI_Load does, but the id replaces the whole operand word. An unknown function goes to
// the fatal hook, while damage to the chunk fails the load with a logged reason.
bool FUNC_Load(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize, int32_t version)
{
    const bool modern = NewCodeLayout(version);
    size_t at = 0;
    // The older layout has no count: its entries fill the body, and a remainder too short for one
    // is ignored.
    size_t end = bodySize - bodySize % FUNCTION_ENTRY_BYTES;
    if (modern) {
        if (bodySize < 4) {
            LoadGame_Fail("FUNC chunk: too short for its count\n");
            return false;
        }
        const uint32_t count = ReadU32(body);
        if (count > (bodySize - 4) / FUNCTION_ENTRY_BYTES) {
            LoadGame_Fail("FUNC chunk: %u entries do not fit in the chunk\n", count);
            return false;
        }
        at = 4;
        // Also marks where the code-locals table begins, which is read once the entries are done.
        end = 4 + size_t(count) * FUNCTION_ENTRY_BYTES;
    }
    uint64_t budget = LinkBudget();
    for (; at + FUNCTION_ENTRY_BYTES <= end; at += FUNCTION_ENTRY_BYTES) {
        const uint8_t* e = body + at;
        const char* name;
        if (!NameAt(file, fileSize, ReadU32(e), &name)) {
            LoadGame_Fail("FUNC chunk: the name of entry %zu lies outside the data file\n", at / FUNCTION_ENTRY_BYTES);
            return false;
        }
        int32_t id = -1;
        if (!Function_FindByName(name, &id) || id < 0) return Fatal("Error on load\nUnable to find function %s\n", name);
        const uint8_t* chain = e + FUNCTION_CHAIN_OFFSET;
        const bool patched = PatchChain(CHUNK_FUNC.text, name, file, ReadU32(chain + 4), ReadU32(chain),
                                        FunctionReferenceToOperand(version), &budget,
                                        [&](uint8_t* word) -> int64_t {
                                            // The full 32 bits are a signed distance, so
                                            // 0xFFFFFFF0 leads 16 bytes back. It must be read
                                            // before the id overwrites it.
                                            const int32_t distance = int32_t(ReadU32(word));
                                            WriteU32(word, uint32_t(id));
                                            return distance;
                                        });
        if (!patched) return false;
    }
    if (modern) return ReadCodeLocals(body + end, bodySize - end, file, fileSize);
    return true;
}

// With the ranges gone, InBytecode refuses every offset until LoadGame_SetCodeRanges has run
// again.
void LoadGame_ClearCodeChunks()
{
    CodeLocals_Free();
    s_codeRanges.clear();
    s_variableCounts = VariableCounts{};
}
