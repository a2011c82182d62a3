// The EXTN chunk in a listing: each package, its library files and their functions.
#include "runner/Base/DataFormat.h"
#include "tools/project/ListingContext.h"

namespace project {

namespace {

const char* TypeName(int32_t type) { return type == 1 ? "string" : type == 2 ? "real" : "other"; }

void ListFunction(ListingContext& c, uint32_t rec)
{
    const uint32_t args = c.r.U32Or(uint64_t(rec) + 20, UINT32_MAX);
    if (!c.r.Has(rec, 24) || args > DataFormat::EXTENSION_MAX_ARGUMENTS || !c.r.Has(uint64_t(rec) + 24, uint64_t(args) * 4)) {
        c.Damaged("a function record lies outside the file");
        return;
    }
    std::string types;
    for (uint32_t k = 0; k < args; ++k) types += std::string(k ? ", " : "") + TypeName(c.Int(uint64_t(rec) + 24 + k * 4));
    c.Line("      function %s id %d kind %d -> %s: export %s (%s)", c.Text(c.r.U32Or(rec)).c_str(), c.Int(rec + 4),
           c.Int(rec + 8), TypeName(c.Int(rec + 12)), c.Text(c.r.U32Or(rec + 16)).c_str(), types.c_str());
}

void ListFile(ListingContext& c, uint32_t rec)
{
    uint32_t count;
    if (!c.r.Has(rec, 16) || !c.List(uint64_t(rec) + 16, &count, "a file record lies outside the file")) return;
    c.Line("    file %s: initialise %s, finalise %s, kind %d, %u functions", c.Text(c.r.U32Or(rec)).c_str(),
           c.Text(c.r.U32Or(rec + 8)).c_str(), c.Text(c.r.U32Or(rec + 4)).c_str(), c.Int(rec + 12), count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t f = c.Entry(uint64_t(rec) + 16, i);
        if (f == 0)
            c.Line("      function %u: (none)", i);
        else
            ListFunction(c, f);
    }
}

}  // namespace

void ListExtensions(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u packages", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        uint32_t files;
        if (rec == 0) {
            c.Line("  package %u: (none)", i);
            continue;
        }
        if (!c.r.Has(rec, 12) || !c.List(uint64_t(rec) + 12, &files, "a package record lies outside the file")) continue;
        c.Line("  package %u %s: %u files", i, c.Text(c.r.U32Or(rec)).c_str(), files);
        for (uint32_t k = 0; k < files; ++k) ListFile(c, c.Entry(uint64_t(rec) + 12, k));
    }
}

}  // namespace project
