// Atlas text: pages, each a name line followed by "key: values" lines, and regions, each a name
// line followed by its (usually indented) "key: values" lines. A blank line ends a page.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/skeleton/Skeleton.h"

namespace {

// Shared by all atlases in the process. Either hook may be null, in which case that step is
// skipped.
spPageTextureCreate g_createTexture = nullptr;
spPageTextureDispose g_disposeTexture = nullptr;

constexpr int kMaxValues = 4;
constexpr int kMaxDimension = 1 << 16;

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Splits "a, b, c" into at most kMaxValues trimmed parts.
int SplitValues(std::string_view s, std::string_view* out)
{
    // Empty text gives one empty part rather than none; ParseInt then rejects it.
    int n = 0;
    while (n < kMaxValues) {
        size_t comma = s.find(',');
        out[n++] = Trim(s.substr(0, comma));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return n;
}

bool ParseInt(std::string_view s, int* out)
{
    // The view has no terminator of its own, so it is copied for strtol. Eleven characters and the
    // zero fit the buffer.
    if (s.empty() || s.size() > 11) return false;
    char buffer[16];
    std::memcpy(buffer, s.data(), s.size());
    buffer[s.size()] = 0;
    char* end = nullptr;
    long value = std::strtol(buffer, &end, 10);
    // Text left after the number, as in "12x", is an error. The range of -65536 to 65536 keeps
    // later sums such as x plus width far from int overflow.
    if (*end || value < -kMaxDimension || value > kMaxDimension) return false;
    *out = int(value);
    return true;
}

// Lets a half-read atlas be released through spAtlas_dispose, with its pages and regions, on
// failure.
struct AtlasDeleter {
    void operator()(spAtlas* atlas) const { spAtlas_dispose(atlas); }
};

// The parser's state between lines. `page` and `region` tell which kind of key is expected: with a
// region open, keys belong to it, otherwise to the page. `regionTail` points at the link where the
// next region goes, which keeps file order without walking the list.
struct Reader {
    spAtlas* atlas;
    const char* dir;
    spAtlasRegion** regionTail;
    spAtlasPage* page = nullptr;
    spAtlasRegion* region = nullptr;
    bool pageOpened = false;
    spString error = {};

    // Returns false so that callers can record the error and leave in one statement. Text beyond
    // the buffer is cut off.
    bool Fail(int line, const char* what)
    {
        char text[160];
        std::snprintf(text, sizeof text, "atlas line %d: %s", line, what);
        error = text;
        return false;
    }

    bool Ints(std::string_view values, int want, int* out, int line)
    {
        std::string_view parts[kMaxValues];
        int n = SplitValues(values, parts);
        // `out` must have room for `want` numbers. A count mismatch is refused before anything is
        // written.
        if (n != want) return Fail(line, "wrong number of values");
        for (int i = 0; i < n; ++i)
            if (!ParseInt(parts[i], &out[i])) return Fail(line, "bad number");
        return true;
    }

    bool PageKey(std::string_view key, std::string_view value, int line)
    {
        if (key == "size") {
            int v[2];
            if (!Ints(value, 2, v, line)) return false;
            if (v[0] < 0 || v[1] < 0) return Fail(line, "negative page size");
            page->width = v[0];
            page->height = v[1];
        } else if (key == "pma") {
            // Anything other than "true" means false.
            page->pma = value == "true";
        }
        // format, filter and repeat choose nothing here: the engine's textures decide.
        return true;
    }

    bool RegionKey(std::string_view key, std::string_view value, int line)
    {
        int v[4];
        if (key == "rotate") {
            // Accepts the words or a number: "true" and "90" both mean a quarter turn, "false" and
            // "0" none.
            if (value == "true") region->degrees = 90;
            else if (value == "false") region->degrees = 0;
            else if (!ParseInt(value, &region->degrees)) return Fail(line, "bad rotation");
            if (region->degrees != 0 && region->degrees != 90) return Fail(line, "rotation must be 0 or 90");
            region->rotate = region->degrees == 90;
        } else if (key == "xy") {
            if (!Ints(value, 2, v, line)) return false;
            region->x = v[0], region->y = v[1];
        } else if (key == "size") {
            if (!Ints(value, 2, v, line)) return false;
            // "bounds" carries the same four numbers as "xy" and "size" together; likewise
            // "offsets" combines "offset" and "orig". A later line overwrites an earlier one.
            region->width = v[0], region->height = v[1];
        } else if (key == "bounds") {
            if (!Ints(value, 4, v, line)) return false;
            region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
        } else if (key == "orig") {
            if (!Ints(value, 2, v, line)) return false;
            region->originalWidth = v[0], region->originalHeight = v[1];
        } else if (key == "offset") {
            if (!Ints(value, 2, v, line)) return false;
            region->offsetX = float(v[0]), region->offsetY = float(v[1]);
        } else if (key == "offsets") {
            if (!Ints(value, 4, v, line)) return false;
            region->offsetX = float(v[0]), region->offsetY = float(v[1]);
            region->originalWidth = v[2], region->originalHeight = v[3];
        } else if (key == "index") {
            if (!ParseInt(value, &region->index)) return Fail(line, "bad index");
        }
        // split and pad (nine-patch data) are not used.
        return true;
    }

    // Derives what depends on several keys, so it must wait until the region's lines are read.
    // With no region open it does nothing, which lets Read call it at every boundary.
    void FinishRegion()
    {
        if (!region) return;
        spAtlasRegion* r = region;
        // No original size was given, so the image counts as untrimmed and its own size is used.
        if (r->originalWidth == 0 && r->originalHeight == 0) {
            r->originalWidth = r->width;
            r->originalHeight = r->height;
        }
        // A page without a size divides by 1, which avoids a division by zero and leaves the
        // coordinates in pixels.
        float w = float(r->page->width > 0 ? r->page->width : 1);
        float h = float(r->page->height > 0 ? r->page->height : 1);
        // The stored width and height are those of the upright image. A rotated 30 by 10 region
        // covers 10 across and 30 down on the page.
        int packedW = r->rotate ? r->height : r->width, packedH = r->rotate ? r->width : r->height;
        // Pixels become fractions of the page: x 64 on a page 256 wide gives u 0.25, and a packed
        // width of 32 gives u2 0.375.
        r->u = float(r->x) / w;
        r->v = float(r->y) / h;
        r->u2 = float(r->x + packedW) / w;
        r->v2 = float(r->y + packedH) / h;
        region = nullptr;
    }

    void StartPage(std::string_view name)
    {
        // The new page is linked into the atlas at once, so the atlas frees it if reading fails
        // later.
        page = spAtlasPage_create(atlas, spString(name).c_str());
        pageOpened = false;
    }

    // After a failure: a page whose texture was never made gets no dispose call either.
    void DropUnopenedPage()
    {
        if (!page || pageOpened) return;
        // Pages are appended at the tail and this is the newest, so cutting the link to it loses
        // no other page.
        spAtlasPage** link = &atlas->pages;
        while (*link != page) link = &(*link)->next;
        *link = nullptr;
        spDelete(page);
        page = nullptr;
    }

    // The texture is made once the page's own lines are read.
    void OpenPage()
    {
        if (!page || pageOpened) return;
        // Set even without a create hook. Calls for later regions of the same page then return
        // early, and the texture is requested once.
        pageOpened = true;
        if (!g_createTexture) return;
        // The directory and page name are joined as they are, so `dir` has to end with its own
        // separator.
        spString path(dir ? dir : "");
        path += page->name;
        g_createTexture(page, path.c_str());
    }

    // Reads line by line, telling names from values by the colon. After a blank line or at the
    // start, a name opens a page; after that, names open regions until the next blank line.
    // Reading stops at the first error, with its line number counted from 1.
    bool Read(std::string_view text)
    {
        bool betweenPages = true;
        int line = 0;
        while (!text.empty()) {
            ++line;
            size_t end = text.find('\n');
            std::string_view raw = text.substr(0, end);
            // The last line may lack a newline; the rest of the text is then consumed.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            std::string_view s = Trim(raw);
            if (s.empty()) {
                // The region is finished while its page is still set. Several blank lines in a row
                // have no further effect.
                FinishRegion();
                if (page) OpenPage();
                if (page) page = nullptr;
                betweenPages = true;
                continue;
            }
            size_t colon = s.find(':');
            if (colon == std::string_view::npos) {
                FinishRegion();
                if (betweenPages) {
                    StartPage(s);
                    betweenPages = false;
                } else {
                    // The first region name ends the page's own lines, so its size and pma are
                    // known when the texture is made.
                    OpenPage();
                    region = spAtlasRegion_create();
                    region->name = spString(s);
                    region->page = page;
                    *regionTail = region;
                    // The region is already in the atlas list before its values are read, so an
                    // error in them does not leak it.
                    regionTail = &region->next;
                }
                continue;
            }
            if (betweenPages) return Fail(line, "value before a page name");
            std::string_view key = Trim(s.substr(0, colon)), value = Trim(s.substr(colon + 1));
            if (!(region ? RegionKey(key, value, line) : PageKey(key, value, line))) return false;
        }
        // Text need not end in a blank line, so the last region and a page without regions are
        // completed here.
        FinishRegion();
        OpenPage();
        return true;
    }
};

} // namespace

void spAtlas_setTextureHooks(spPageTextureCreate create, spPageTextureDispose dispose)
{
    g_createTexture = create;
    g_disposeTexture = dispose;
}

spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject)
{
    if (!text || length < 0) {
        spLastError_set("atlas: no text");
        return nullptr;
    }
    // Owns the atlas until release() below; the error return frees it automatically.
    std::unique_ptr<spAtlas, AtlasDeleter> atlas(spNew<spAtlas>());
    atlas->rendererObject = rendererObject;
    Reader reader{atlas.get(), dir, &atlas->regions};
    if (!reader.Read(std::string_view(text, size_t(length)))) {
        // Must run before the atlas is released, since it unlinks the page from the atlas's list.
        reader.DropUnopenedPage();
        spLastError_set(reader.error.c_str());
        return nullptr;
    }
    return atlas.release();
}

void spAtlas_dispose(spAtlas* atlas)
{
    if (!atlas) return;
    for (spAtlasPage* page = atlas->pages; page;) {
        // The next pointer is taken before the node is deleted. The hook runs first, while the
        // page can still be read.
        spAtlasPage* next = page->next;
        if (g_disposeTexture) g_disposeTexture(page);
        spDelete(page);
        page = next;
    }
    for (spAtlasRegion* region = atlas->regions; region;) {
        spAtlasRegion* next = region->next;
        spDelete(region);
        region = next;
    }
    spDelete(atlas);
}

spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name)
{
    // The first region wins where names repeat, and a null atlas finds nothing.
    for (spAtlasRegion* region = atlas ? atlas->regions : nullptr; region; region = region->next)
        if (region->name == name) return region;
    return nullptr;
}

spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name)
{
    spAtlasPage* page = spNew<spAtlasPage>();
    page->atlas = atlas;
    page->name = name ? name : "";
    // Without an atlas the page is linked nowhere, and freeing it is up to the caller.
    if (atlas) {
        spAtlasPage** tail = &atlas->pages;
        while (*tail) tail = &(*tail)->next;
        *tail = page;
    }
    return page;
}

spAtlasRegion* spAtlasRegion_create() { return spNew<spAtlasRegion>(); }
