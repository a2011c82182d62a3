// The listing of a debug side file: its line records by code index, the source texts and the
// instance names.
#include <string>

#include "tools/project/ListingContext.h"
#include "tools/project/Project.h"

namespace project {
namespace {

// Prints the chunks of a debug side file as text through a ListingContext, which gathers both the
// lines and the damage found. ListDebugFile checks the container head, then walks the chunks and
// hands the body of each known one to its lister; a chunk with another tag gets just its heading.
void ListLines(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t n = 0;
    if (!c.Table(body, end, &n)) return;
    // The second table follows the first one's count and its n slots of 4 bytes: with n = 3 it
    // starts at body + 16.
    const uint64_t mAt = body + 4 + uint64_t(n) * 4;
    uint32_t m = 0;
    if (!c.Table(mAt, end, &m)) return;
    c.Line("  %u code entries, %u line records", n, m);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t slot = c.Entry(body, i);
        // A slot past the second table means code without line records and is not reported as
        // damage.
        if (slot >= m) {
            c.Line("  code %u: no lines", i);
            continue;
        }
        const uint32_t record = c.Entry(mAt, slot);
        uint32_t words = 0;
        // The sums are made in 64 bits, so a huge word count cannot wrap round and pass the test.
        if (!c.r.U32(record, &words) || !c.r.Has(uint64_t(record) + 4, uint64_t(words) * 4)) {
            c.Damaged("a line record lies outside the file");
            continue;
        }
        std::string pairs;
        // Testing k + 1 leaves out an odd last word: 5 words give 2 pairs, which agrees with the
        // words / 2 printed below.
        for (uint32_t k = 0; k + 1 < words; k += 2)
            pairs += " " + std::to_string(c.Int(uint64_t(record) + 4 + uint64_t(k) * 4)) + "@" +
                     std::to_string(c.Int(uint64_t(record) + 8 + uint64_t(k) * 4));
        c.Line("  code %u: slot %u, %u lines (offset@position):%s", i, slot, words / 2, pairs.c_str());
    }
}

void ListSources(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t n = 0;
    if (!c.Table(body, end, &n)) return;
    for (uint32_t i = 0; i < n; ++i) c.Line("  code %u: %s", i, c.Text(c.Entry(body, i)).c_str());
}

void ListInstances(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t n = 0;
    if (!c.r.U32(body, &n) || body + 4 + uint64_t(n) * 8 > end) {
        c.Damaged("the instance table does not fit its chunk");
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        c.Line("  instance %d: %s", c.Int(body + 4 + uint64_t(i) * 8),
               c.Text(c.r.U32Or(body + 8 + uint64_t(i) * 8)).c_str());
}

}  // namespace

bool ListDebugFile(const uint8_t* data, size_t size, std::string* listing)
{
    ListingContext c(data, size);
    uint32_t total = 0;
    // The stored size leaves out the 8 bytes of the head, so a file of 100 bytes must say 92.
    // Testing size first keeps the reads of the head inside the data.
    if (size < 8 || std::memcmp(data, "FORM", 4) != 0 || !c.r.U32(4, &total) || total != size - 8) {
        c.Damaged("not a debug side file (its container head does not match its size)");
        *listing = c.out;
        return false;
    }
    for (uint64_t at = 8; at + 8 <= size;) {
        const std::string tag(reinterpret_cast<const char*>(data + at), 4);
        const uint32_t bytes = c.r.U32Or(at + 4);
        const uint64_t body = at + 8, end = body + bytes;
        if (end > size) {
            c.Line("%s", tag.c_str());
            c.Damaged("the chunk runs past the end of the file");
            break;
        }
        c.Line("%s (%u bytes)", tag.c_str(), bytes);
        if (tag == "DBGI") ListLines(c, body, end);
        else if (tag == "SCPT") ListSources(c, body, end);
        else if (tag == "INST") ListInstances(c, body, end);
        // Even an empty chunk moves the walk on by its 8-byte head, so the loop ends.
        at = end;
    }
    *listing = c.out;
    return c.ok;
}

}  // namespace project
