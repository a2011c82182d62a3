// The PATH chunk in a listing: each slot's record with its control points.
#include "tools/project/ListingContext.h"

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
        const int32_t points = c.r.Has(rec, 20) ? c.Int(rec + 16) : -1;
        if (points < 0 || !c.r.Has(uint64_t(rec) + 20, uint64_t(points) * 12)) {
            c.Damaged("a path record lies outside the file");
            continue;
        }
        const int32_t kind = c.Int(rec + 4);
        c.Line("  path %u %s: %s, %s, precision %d, %d points", i, c.Text(c.r.U32Or(rec)).c_str(),
               kind == 1 ? "smooth" : kind == 0 ? "straight" : "kind other", c.Int(rec + 8) ? "closed" : "open",
               c.Int(rec + 12), points);
        for (int32_t k = 0; k < points; ++k) {
            const uint64_t at = uint64_t(rec) + 20 + uint64_t(k) * 12;
            c.Line("    (%g, %g) speed %g", double(c.Float(at)), double(c.Float(at + 4)), double(c.Float(at + 8)));
        }
    }
}

}  // namespace project
