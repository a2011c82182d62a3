// The EXTN chunk in a listing: each package, its library files and their functions.
#include "runner/Base/DataFormat.h"
#include "tools/project/ListingContext.h"

namespace project {

namespace {

// Lists the extension chunk as a tree: ListExtensions walks the packages, ListFile the functions
// of each library file, and ListFunction prints one signature with its types named here. Every
// level tests that the fixed part of its record lies in the file before printing its fields. A
// damaged record is passed over, and the walk goes on with the next one.
const char* TypeName(int32_t type) { return type == 1 ? "string" : type == 2 ? "real" : "other"; }

void ListFunction(ListingContext& c, uint32_t rec)
{
    using namespace DataFormat;
    // An unreadable count becomes UINT32_MAX, which fails the limit test below instead of passing
    // for a function without arguments.
    const uint32_t args = c.r.U32Or(uint64_t(rec) + EXTENSION_FUNCTION_ARGUMENT_COUNT, UINT32_MAX);
    // The fixed fields are tested first, then the count, then the argument types that follow the
    // fields. The limit on the count also bounds the loop below.
    if (!c.r.Has(rec, EXTENSION_FUNCTION_ARGUMENTS) || args > EXTENSION_MAX_ARGUMENTS ||
        !c.r.Has(uint64_t(rec) + EXTENSION_FUNCTION_ARGUMENTS, uint64_t(args) * 4)) {
        c.Damaged("a function record lies outside the file");
        return;
    }
    std::string types;
    for (uint32_t k = 0; k < args; ++k)
        types += std::string(k ? ", " : "") + TypeName(c.Int(uint64_t(rec) + EXTENSION_FUNCTION_ARGUMENTS + k * 4));
    c.Line("      function %s id %d kind %d -> %s: export %s (%s)", c.Text(c.r.U32Or(rec + EXTENSION_FUNCTION_NAME)).c_str(),
           c.Int(rec + EXTENSION_FUNCTION_ID), c.Int(rec + EXTENSION_FUNCTION_KIND),
           TypeName(c.Int(rec + EXTENSION_FUNCTION_RETURN)), c.Text(c.r.U32Or(rec + EXTENSION_FUNCTION_EXTERNAL)).c_str(),
           types.c_str());
}

void ListFile(ListingContext& c, uint32_t rec)
{
    using namespace DataFormat;
    const uint64_t functions = uint64_t(rec) + EXTENSION_FILE_FUNCTIONS;
    uint32_t count;
    // The count is set by List, so it may be used just when both tests pass; the order also keeps
    // List from being called on a record that does not fit.
    if (!c.r.Has(rec, EXTENSION_FILE_FUNCTIONS) || !c.List(functions, &count, "a file record lies outside the file")) return;
    c.Line("    file %s: initialise %s, finalise %s, kind %d, %u functions", c.Text(c.r.U32Or(rec + EXTENSION_FILE_NAME)).c_str(),
           c.Text(c.r.U32Or(rec + EXTENSION_FILE_INIT)).c_str(), c.Text(c.r.U32Or(rec + EXTENSION_FILE_FINAL)).c_str(),
           c.Int(rec + EXTENSION_FILE_KIND), count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t f = c.Entry(functions, i);
        // A zero offset is an empty place in the list; it is printed with its index so that the
        // numbering of the others still matches the file.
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
        const uint64_t list = uint64_t(rec) + DataFormat::EXTENSION_PACKAGE_FILES;
        // The file list starts right after the package's fixed fields, so this covers the name
        // read below as well.
        if (!c.r.Has(rec, DataFormat::EXTENSION_PACKAGE_FILES) ||
            !c.List(list, &files, "a package record lies outside the file"))
            continue;
        c.Line("  package %u %s: %u files", i, c.Text(c.r.U32Or(rec + DataFormat::EXTENSION_PACKAGE_NAME)).c_str(), files);
        for (uint32_t k = 0; k < files; ++k) ListFile(c, c.Entry(list, k));
    }
}

}  // namespace project
