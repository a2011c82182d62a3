// The PATH chunk in a listing: each slot's record with its control points.
#include "runner/Base/DataFormat.h"
#include "tools/project/ListingContext.h"

using namespace DataFormat;

namespace project {

void ListPaths(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u paths", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        if (rec == 0) {
            c.Line("  path %u: (none)", i);
            continue;
        }
        // A record outside the file gets -1 and so joins negative stored counts in the one damage
        // branch. Testing the sign first matters because -1 widened to 64 bits would be an
        // enormous count.
        const int32_t points = c.r.Has(rec, PATH_RECORD_BYTES) ? c.Int(rec + PATH_POINT_COUNT) : -1;
        if (points < 0 || !c.r.Has(uint64_t(rec) + PATH_RECORD_BYTES, uint64_t(points) * PATH_POINT_BYTES)) {
            c.Damaged("a path record lies outside the file");
            continue;
        }
        const int32_t kind = c.Int(rec + PATH_KIND);
        // Kinds other than 0 and 1 are still listed, as "kind other", without being called damage.
        c.Line("  path %u %s: %s, %s, precision %d, %d points", i, c.Text(c.r.U32Or(rec + PATH_NAME)).c_str(),
               kind == 1 ? "smooth" : kind == 0 ? "straight" : "kind other",
               c.Int(rec + PATH_CLOSED) ? "closed" : "open", c.Int(rec + PATH_PRECISION), points);
        for (int32_t k = 0; k < points; ++k) {
            // Points follow the fixed record directly, each with x, y and speed as floats at bytes
            // 0, 4 and 8.
            const uint64_t at = uint64_t(rec) + PATH_RECORD_BYTES + uint64_t(k) * PATH_POINT_BYTES;
            c.Line("    (%g, %g) speed %g", double(c.Float(at)), double(c.Float(at + 4)), double(c.Float(at + 8)));
        }
    }
}

}  // namespace project
