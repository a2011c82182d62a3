// The skeletal body of a sprite record: its version, text lengths and page sizes.
#include "tools/project/ListingContext.h"

namespace project {

// Here at is the start of the body. Versions 0 and 1 keep their single page's size fields in the
// fixed header, while 2 and 3 hold a page count there and the pages after both texts.
void ListSkeletalBody(ListingContext& c, uint64_t at)
{
    const int32_t version = c.Int(at), json = c.Int(at + 8), atlas = c.Int(at + 12);
    if (version < 0 || version > 3) {
        c.Line("      version %d, not read", version);
        return;
    }
    if (version <= 1) {
        c.Line("      version %d, JSON %d bytes, atlas %d bytes, page %dx%d of %d bytes", version, json, atlas,
               c.Int(at + 20), c.Int(at + 24), c.Int(at + 16));
        return;
    }
    const int32_t pages = c.Int(at + 16);
    c.Line("      version %d, JSON %d bytes, atlas %d bytes, %d pages", version, json, atlas, pages);
    // The lengths go through uint32_t so that a negative one moves the position forward instead of
    // back, and the range check in the loop can catch it. With 100 bytes of JSON and 50 of atlas,
    // the first page is at + 170.
    uint64_t page = at + 20 + uint64_t(uint32_t(json)) + uint64_t(uint32_t(atlas));
    for (int32_t i = 0; i < pages; ++i) {
        if (!c.r.Has(page, 12)) {
            c.Damaged("a skeletal page lies outside the file");
            return;
        }
        const int32_t size = c.Int(page + 8);
        c.Line("      page %d: %dx%d, %d bytes", i, c.Int(page), c.Int(page + 4), size);
        // A page is a 12-byte header of width, height and size, followed by that many bytes.
        page += 12 + uint64_t(uint32_t(size));
    }
}

}  // namespace project
