// Reading a vector data block into the item and timeline model, the gradient images made at load,
// and the sprite fields the block decides. The block may come from a file in the save area, so
// every count is checked against the bytes left before anything is allocated, and every index
// the drawer follows is checked here, once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runner/Base/DataReader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/VectorSprite.h"

namespace {

// With both sides at most 32767, a 31-bit mask count times the two sides stays below 2^61, so the
// 64-bit total checked against kMaxMaskBytes cannot wrap.
constexpr int32_t kMaxMaskSide = 32767;
// Expanded masks of all frames together; a few header words must not ask for gigabytes.
constexpr uint64_t kMaxMaskBytes = uint64_t(1) << 26;
// One texel for each ratio 0 to 255, so texel i of a linear strip holds the colour at ratio i.
constexpr int kGradientWidth = 256;
constexpr int kRadialSide = 64;

// Room for count records of `words` words each; a miss sticks.
bool Fits(DataFormat::Reader& r, int64_t count, uint64_t words)
{
    // Left() / 4 turns bytes into words. The sign test comes first because a negative count cast
    // to 64 bits would turn into a huge one.
    if (count < 0 || uint64_t(count) * words > r.Left() / 4) r.Miss();
    return r.Ok();
}

// A count that must leave room for that many records of at least `words` words each.
int32_t Count(DataFormat::Reader& r, uint64_t words)
{
    // A failed count comes back as 0, so callers can resize by it without a test of their own.
    // With 40 bytes left after the count, Count(r, 5) accepts 2 and refuses 3.
    const int32_t n = r.NextInt();
    Fits(r, n, words);
    return r.Ok() ? n : 0;
}

Matrix4 ReadMatrix(DataFormat::Reader& r)
{
    float nine[9];
    for (float& f : nine) f = r.NextReal();
    return Vector_MatrixFromWords(nine);
}

// Allocates count * 2 floats with no check, so the caller must already have tested the count with
// Fits.
void ReadPoints(DataFormat::Reader& r, int32_t count, std::vector<float>* out)
{
    out->resize(size_t(count) * 2);
    for (float& f : *out) f = r.NextReal();
}

// Indices are kept as 16 bits; each must name one of `limit` points.
void ReadIndices(DataFormat::Reader& r, int32_t count, int per, int32_t limit, std::vector<uint16_t>* out)
{
    out->resize(size_t(count) * size_t(per));
    for (uint16_t& i : *out) {
        // The comparison is made on the stored 16-bit value, the one that is followed later. A
        // limit of 0 refuses each index, so triangles without points count as damage.
        i = uint16_t(r.NextInt());
        if (i >= limit) r.Miss();
    }
}

// The words taken depend on the type and version; a type outside the three cases takes just its
// type word and is not a miss. `items` holds the items read before the shape that owns this style.
void ReadFillStyle(DataFormat::Reader& r, int32_t version, const std::vector<std::unique_ptr<VectorItem>>& items,
                   int32_t entryCount, VectorFillStyle* s)
{
    s->type = r.NextInt();
    switch (s->type) {
    case VECTOR_FILL_SOLID:
        s->colour = uint32_t(r.NextInt());
        break;
    case VECTOR_FILL_GRADIENT: {
        s->kind = r.NextInt();
        if (version >= 8) {
            s->entryIndex = r.NextInt();
            // -1 is allowed and means no entry: LoadVectorData then makes an image for the
            // gradient itself.
            if (s->entryIndex < -1 || s->entryIndex >= entryCount) r.Miss();
        }
        s->matrix = ReadMatrix(r);
        const int32_t n = Count(r, 2);
        s->stops.resize(size_t(n));
        for (VectorGradientStop& stop : s->stops) {
            stop.ratio = r.NextInt();
            stop.colour = uint32_t(r.NextInt());
        }
        break;
    }
    case VECTOR_FILL_BITMAP:
        s->kind = r.NextInt();
        s->bitmapId = r.NextInt();
        s->matrix = ReadMatrix(r);
        // Only items already read can match, so a bitmap must precede the shapes filled with it.
        // The first item with the id wins, and without a match bitmapItem keeps its initial value.
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->type == VECTOR_ITEM_BITMAP && items[i]->id == s->bitmapId) {
                s->bitmapItem = int32_t(i);
                break;
            }
        }
        break;
    default:
        break;
    }
}

void ReadSubshape(DataFormat::Reader& r, int32_t version, const VectorStyleGroup& g, VectorSubshape* u)
{
    u->word0 = r.NextInt();
    u->fillStyle = r.NextInt();
    u->lineStyle = r.NextInt();
    // -1 is allowed for either style. The group's style lists must be full before this runs, since
    // their sizes are the upper limits.
    if (u->fillStyle < -1 || u->fillStyle >= int32_t(g.fillStyles.size()) || u->lineStyle < -1 ||
        u->lineStyle >= int32_t(g.lineColours.size()))
        r.Miss();
    const int32_t p = r.NextInt(), e = r.NextInt(), t = r.NextInt(), q = r.NextInt(), rt = r.NextInt();
    int32_t fs = 0, fo = 0, ls = 0, lo = 0;
    // Older blocks lack these counts. They stay 0 there, and the reads further down then take
    // nothing for them.
    if (version >= 5) fs = r.NextInt(), fo = r.NextInt();
    if (version >= 6) ls = r.NextInt(), lo = r.NextInt();
    // Every count together must fit in what is left, before any array is made.
    for (auto [n, words] : {std::pair{p, 2}, {e, 2}, {t, 3}, {q, 2}, {rt, 3}, {fs, 2}, {fo, 2}, {ls, 2}, {lo, 2}})
        Fits(r, n, uint64_t(words));
    // Each count has passed alone, so none is negative and the casts are exact. The sum is still
    // needed: with 100 words left, 30 points and 30 edges take 60 words each and pass singly, but
    // together they need 120.
    const uint64_t total = 2ull * (uint64_t(p) + uint64_t(e) + uint64_t(q) + uint64_t(fs) + uint64_t(fo) +
                                   uint64_t(ls) + uint64_t(lo)) +
                           3ull * (uint64_t(t) + uint64_t(rt));
    if (!r.Ok() || !Fits(r, 1, total)) return;
    // The arrays lie in the block in just this order, so the reads cannot be moved around. Each
    // limit given to ReadIndices is a count from above, which lets fringe segments be checked
    // before their offsets are read.
    ReadPoints(r, p, &u->fillPoints);
    u->edges.resize(size_t(e) * 2);
    for (uint16_t& v : u->edges) v = uint16_t(r.NextInt());
    ReadIndices(r, t, 3, p, &u->fillTriangles);
    ReadPoints(r, q, &u->linePoints);
    ReadIndices(r, rt, 3, q, &u->lineTriangles);
    // A fringe's outer point k needs both point k and offset k.
    ReadIndices(r, fs, 2, fo > 0 ? std::min(p, fo) : p, &u->fillFringeSegments);
    ReadPoints(r, fo, &u->fillFringeOffsets);
    ReadIndices(r, ls, 2, lo > 0 ? std::min(q, lo) : q, &u->lineFringeSegments);
    ReadPoints(r, lo, &u->lineFringeOffsets);
}

void ReadShape(DataFormat::Reader& r, int32_t version, const std::vector<std::unique_ptr<VectorItem>>& items,
               int32_t entryCount, VectorItem* shape)
{
    for (int32_t& k : shape->kept) k = r.NextInt();
    // Three words is the least a group can take: its own three counts.
    const int32_t groups = Count(r, 3);
    shape->groups.resize(size_t(groups));
    for (VectorStyleGroup& g : shape->groups) {
        // A style takes at least its type word, a colour one word, and a subshape eight: three
        // leading words and five counts. Each count was tested without regard to the others, hence
        // the joint test that follows.
        const int32_t f = Count(r, 1), s = Count(r, 1), u = Count(r, 8);
        if (!Fits(r, 1, uint64_t(f) + uint64_t(s) + 8ull * uint64_t(u))) return;
        g.fillStyles.resize(size_t(f));
        for (VectorFillStyle& style : g.fillStyles) ReadFillStyle(r, version, items, entryCount, &style);
        g.lineColours.resize(size_t(s));
        for (uint32_t& c : g.lineColours) c = uint32_t(r.NextInt());
        // After a miss the style lists cannot be relied on as limits for the subshapes, so reading
        // stops before those are made.
        if (!r.Ok()) return;
        g.subshapes.resize(size_t(u));
        for (VectorSubshape& sub : g.subshapes) {
            ReadSubshape(r, version, g, &sub);
            if (!r.Ok()) return;
        }
    }
}

void ReadBitmap(DataFormat::Reader& r, int32_t version, int32_t entryCount, const uint8_t* tables, size_t tablesSize,
                VectorItem* bitmap)
{
    bitmap->bitmapKind = r.NextInt();
    bitmap->width = r.NextInt();
    bitmap->height = r.NextInt();
    // From version 8 a bitmap only names an entry, or -1, and carries no image bytes, so there is
    // nothing to decode.
    if (version >= 8) {
        bitmap->entryIndex = r.NextInt();
        if (bitmap->entryIndex < -1 || bitmap->entryIndex >= entryCount) r.Miss();
        return;
    }
    const int32_t d1 = r.NextInt(), d2 = r.NextInt(), d3 = r.NextInt();
    if (!r.Ok() || d1 < 0 || d2 < 0 || d3 < 0) return r.Miss();
    // The image, alpha and palette lengths are summed in 64 bits, as three values near 2^31 would
    // overflow 32. The three parts lie back to back and are taken as one run.
    const uint64_t total = uint64_t(d1) + uint64_t(d2) + uint64_t(d3);
    const uint8_t* data = r.NextBytes(total);
    if (!data) return;
    // An image that cannot be decoded leaves the bitmap without a texture; fills over it draw nothing.
    CSprite::DecodeVectorImage(bitmap, bitmap->bitmapKind, bitmap->width, bitmap->height, d1 > 0 ? data : nullptr,
                               size_t(d1), d2 > 0 ? data + d1 : nullptr, size_t(d2),
                               d3 > 0 ? data + d1 + d2 : nullptr, size_t(d3), tables, tablesSize);
}

// Renders the stops into a texture page: a 256x1 strip for kind 0, a 64x64 disc for kind 1. Other
// kinds get no image, and a page that cannot be made leaves the style's page and texture as they
// were.
void MakeGradientImage(VectorFillStyle* s)
{
    int w, h;
    std::vector<uint32_t> pixels;
    if (s->kind == 0) {
        w = kGradientWidth, h = 1;
        for (int i = 0; i < w; ++i) pixels.push_back(CSprite::GradientColour(s, i));
    } else if (s->kind == 1) {
        w = h = kRadialSide;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The centre is texel (31, 31), and distance 31 maps to ratio 255. Texel (46, 51)
                // is 15 and 20 away, so d is 25 and the ratio 205; corner (63, 63) gives 372,
                // which GradientColour clamps to 255.
                const float d = std::sqrt(float((x - 31) * (x - 31) + (y - 31) * (y - 31)));
                pixels.push_back(CSprite::GradientColour(s, int32_t(d / 31.0f * 255.0f)));
            }
        }
    } else {
        return;
    }
    const int page =
        TexturePage_CreateFromData(w, h, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
    if (page >= 0 && TexturePage_Exists(page)) {
        s->page = page;
        s->texture = TexturePage_GetGPUTexture(page);
    }
}

// Truncated toward zero, saturating where the value lies past an integer's range.
int32_t WholePixels(float v)
{
    // The test is written negated so that NaN, which fails every comparison, also lands here and
    // gives 0. 2147483520 is the largest float below 2^31; casting a float outside the integer
    // range is undefined.
    if (!(v > -2147483520.0f)) return v != v ? 0 : INT32_MIN;
    return v < 2147483520.0f ? int32_t(v) : INT32_MAX;
}

// Each byte b gives (b & 0x7F) + 1 bytes of b >> 7; runs past the mask's end are cut.
void ExpandMask(const uint8_t* runs, size_t length, std::vector<uint8_t>* out)
{
    // The bytes 0x83 0x02 give four 1s and then three 0s. If the runs end early, the rest of the
    // mask keeps what the caller put there, which is zeros in LoadVectorData.
    size_t at = 0;
    for (size_t i = 0; i < length && at < out->size(); ++i) {
        const size_t n = std::min<size_t>((runs[i] & 0x7F) + 1u, out->size() - at);
        std::fill_n(out->begin() + ptrdiff_t(at), n, uint8_t(runs[i] >> 7));
        at += n;
    }
}

}  // namespace

// Takes a 3x3 matrix row by row: the first two rows go to the x and y parts, with nine[2] and
// nine[5] as offsets in m[12] and m[13]. nine[6] to nine[8] are ignored, and nothing is scaled
// from twips here, unlike the bounds.
Matrix4 Vector_MatrixFromWords(const float* nine)
{
    Matrix4 m{};
    m[0] = nine[0], m[4] = nine[1], m[12] = nine[2];
    m[1] = nine[3], m[5] = nine[4], m[13] = nine[5];
    m[10] = m[15] = 1;
    return m;
}

// Returns the texture pages that the items own before dropping them: one for a decoded bitmap, one
// for each gradient image. A negative page means none was made. Bitmap fills refer to their item
// by index and own no page through this loader.
void Vector_FreeItems(std::vector<std::unique_ptr<VectorItem>>& items)
{
    for (const std::unique_ptr<VectorItem>& item : items) {
        if (item->page >= 0) TexturePage_Free(item->page);
        for (VectorStyleGroup& g : item->groups) {
            for (VectorFillStyle& s : g.fillStyles)
                if (s.page >= 0) TexturePage_Free(s.page);
        }
    }
    items.clear();
}

void CSprite::FreeVectorData()
{
    Vector_FreeItems(vectorShapes);
    vectorData.reset();
}

// Finds the first stop at or above the ratio and blends from the one before it. Ratios below the
// first stop or past the last take that stop's colour; no stops gives 0.
uint32_t CSprite::GradientColour(const VectorFillStyle* gradient, int32_t ratio)
{
    if (!gradient || gradient->stops.empty()) return 0;
    const std::vector<VectorGradientStop>& stops = gradient->stops;
    ratio = std::clamp(ratio, 0, 255);
    if (ratio < stops.front().ratio) return stops.front().colour;
    for (size_t i = 1; i < stops.size(); ++i) {
        const VectorGradientStop& stop = stops[i];
        if (stop.ratio < ratio) continue;
        const VectorGradientStop& prev = stops[i - 1];
        const int64_t span = int64_t(stop.ratio) - prev.ratio;
        // t runs from 0 at prev to 256 at stop, so a ratio that hits a stop gives its exact
        // colour. Between stops 51 and 204, ratio 102 gives 51 * 256 / 153 = 85. A zero span
        // arises only when the first two stops share the asked ratio, and prev then wins.
        const int64_t t = span == 0 ? 0 : ((int64_t(ratio) - prev.ratio) * 256) / span;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // With t = 85, blending 10 towards 200 gives 1710 + 17000, which is 73 in the lowest
            // channel. In the others the products are cut to 1536 and 16896 first, and the result
            // is 72.
            const int64_t a = int64_t((prev.colour >> shift) & 0xFF) * (256 - t);
            const int64_t b = int64_t((stop.colour >> shift) & 0xFF) * t;
            // Above the lowest channel each product loses its low byte before the sum.
            const int64_t sum = shift == 0 ? a + b : (a & ~int64_t(0xFF)) + (b & ~int64_t(0xFF));
            out |= uint32_t((sum >> 8) & 0xFF) << shift;
        }
        return out;
    }
    return stops.back().colour;
}

// Parses the whole block into locals and touches the sprite's size, box and masks only once the
// reader has had no miss. A null block leaves the sprite as it was; a damaged one returns false
// with the old vector data already freed.
bool CSprite::LoadVectorData(const uint8_t* block, size_t size, int32_t xorigin, int32_t yorigin)
{
    if (!block) return false;
    FreeVectorData();
    DataFormat::Reader r(block, size);
    const int32_t first = r.NextInt();
    int32_t version = 4;
    uint32_t tablesLength = uint32_t(first);
    // The top bit of the first word says that a version word follows; the other 31 bits are the
    // length of the tables. 0x80000010 then 8 means 16 bytes of tables and version 8, while a
    // plain 16 means the same tables and version 4.
    if (first < 0) {
        tablesLength = uint32_t(first) & 0x7FFFFFFFu;
        version = r.NextInt();
    }
    const uint8_t* tables = tablesLength > 0 ? r.NextBytes(tablesLength) : nullptr;
    const int32_t entryCount = int32_t(entries.size());

    std::vector<std::unique_ptr<VectorItem>> items;
    const int32_t itemCount = Count(r, 2);
    items.reserve(size_t(itemCount));
    for (int32_t i = 0; i < itemCount && r.Ok(); ++i) {
        auto item = std::make_unique<VectorItem>();
        item->type = r.NextInt();
        item->id = r.NextInt();
        if (item->type == VECTOR_ITEM_SHAPE)
            ReadShape(r, version, items, entryCount, item.get());
        else if (item->type == VECTOR_ITEM_BITMAP)
            ReadBitmap(r, version, entryCount, tables, tables ? tablesLength : 0, item.get());
        // Items of other types are kept too, because frame objects and bitmap fills refer to items
        // by position. An item whose read missed is also added, so the failure path can free its
        // page.
        items.push_back(std::move(item));
    }

    auto timeline = std::make_unique<VectorTimeline>();
    timeline->kept = r.NextInt();
    // A frame takes at least five words: its object count and four bounds.
    const int32_t frames = Count(r, 5);
    timeline->frameCount = frames;
    timeline->left = r.NextReal() * VECTOR_TWIPS_TO_PIXELS;
    timeline->right = r.NextReal() * VECTOR_TWIPS_TO_PIXELS;
    timeline->top = r.NextReal() * VECTOR_TWIPS_TO_PIXELS;
    timeline->bottom = r.NextReal() * VECTOR_TWIPS_TO_PIXELS;
    // The box and size come from these: a bound that is no number is damage.
    for (float b : {timeline->left, timeline->right, timeline->top, timeline->bottom})
        if (!std::isfinite(b)) r.Miss();
    const int32_t maskCount = Count(r, 1);
    const int32_t maskWidth = r.NextInt(), maskHeight = r.NextInt();
    // Masks of 1024x1024 take 2^20 bytes each, so 64 of them are accepted and 65 refused.
    if (maskWidth < 0 || maskHeight < 0 || maskWidth > kMaxMaskSide || maskHeight > kMaxMaskSide ||
        uint64_t(maskCount) * uint64_t(maskWidth) * uint64_t(maskHeight) > kMaxMaskBytes)
        r.Miss();
    timeline->frames.resize(r.Ok() ? size_t(frames) : 0);
    for (VectorFrame& f : timeline->frames) {
        const int32_t objects = Count(r, 25);
        for (float& b : f.bounds) b = r.NextReal() * VECTOR_TWIPS_TO_PIXELS;
        // Count made its test before the bounds were read, and those used up some of the words it
        // had counted, so the room is tested again.
        if (!Fits(r, objects, 25)) break;
        f.objects.resize(size_t(objects));
        for (VectorFrameObject& o : f.objects) {
            o.drawFlag = r.NextInt();
            o.item = r.NextInt();
            if (o.item < 0 || o.item >= itemCount) r.Miss();
            o.depth = r.NextInt();
            o.clipDepth = r.NextInt();
            int32_t bgra[8];
            for (int32_t& v : bgra) v = r.NextInt();
            // The block stores each colour as blue, green, red, alpha; the model keeps red, green,
            // blue, alpha. The first four words multiply and the last four add.
            o.multiply[0] = bgra[2], o.multiply[1] = bgra[1], o.multiply[2] = bgra[0], o.multiply[3] = bgra[3];
            o.add[0] = bgra[6], o.add[1] = bgra[5], o.add[2] = bgra[4], o.add[3] = bgra[7];
            std::copy(std::begin(o.add), std::end(o.add), o.fringeAdd);
            for (float& b : o.bounds) b = r.NextReal() * VECTOR_TWIPS_TO_PIXELS;
            o.matrix = ReadMatrix(r);
        }
        if (!r.Ok()) break;
    }

    // Masks are only located and length-checked here. Expansion waits until the whole block has
    // been accepted and `precise` is settled.
    std::vector<std::vector<uint8_t>> runs(r.Ok() ? size_t(maskCount) : 0);
    std::vector<const uint8_t*> runData(runs.size());
    std::vector<size_t> runLength(runs.size());
    for (size_t m = 0; m < runs.size(); ++m) {
        const int32_t length = r.NextInt();
        if (length < 0) r.Miss();
        runData[m] = r.NextBytes(uint64_t(std::max(length, 0)));
        runLength[m] = size_t(std::max(length, 0));
        if (!r.Ok()) break;
    }
    if (!r.Ok()) {
        // Bitmaps decoded so far already hold texture pages, so these must be handed back. No
        // gradient images exist yet at this point.
        Vector_FreeItems(items);
        return false;
    }

    vectorShapes = std::move(items);
    vectorData = std::move(timeline);
    // Gradient images are made only after the last check, so a refused block never creates them.
    // Gradients that name an entry get none.
    for (const std::unique_ptr<VectorItem>& item : vectorShapes)
        for (VectorStyleGroup& g : item->groups)
            for (VectorFillStyle& s : g.fillStyles)
                if (s.type == VECTOR_FILL_GRADIENT && s.entryIndex < 0) MakeGradientImage(&s);

    const VectorTimeline& t = *vectorData;
    // Masks, when present, give the sprite its size; otherwise the timeline's right and bottom do,
    // measured from zero. With vectorFromData set, precise, bboxMode and preload keep the values
    // they had.
    if (maskCount > 0) {
        width = maskWidth;
        height = maskHeight;
        if (!vectorFromData) precise = true;
        FreeMasks();
        if (precise) {
            masks.resize(size_t(maskCount));
            for (size_t m = 0; m < masks.size(); ++m) {
                masks[m].bytes.assign(size_t(width) * size_t(height), 0);
                ExpandMask(runData[m], runLength[m], &masks[m].bytes);
            }
            masksBuilt = true;
        }
        if (!vectorFromData) {
            bboxMode = BBOX_MODE_AUTOMATIC;
            preload = true;
        }
    } else {
        width = WholePixels(t.right);
        height = WholePixels(t.bottom);
        if (!vectorFromData) {
            precise = false;
            bboxMode = BBOX_MODE_AUTOMATIC;
            preload = true;
        }
    }
    // With vectorFromData set and precise off, the box and origin already on the sprite stay, and
    // the arguments are ignored. `precise` may just have been changed above, so this test must
    // come after that.
    if (!vectorFromData || precise) {
        bbox[0] = std::trunc(t.left);
        bbox[1] = std::trunc(t.top);
        bbox[2] = std::trunc(t.right);
        bbox[3] = std::trunc(t.bottom);
        xOrigin = xorigin;
        yOrigin = yorigin;
    }
    frameCount = t.frameCount;
    transparent = true;
    // The distance from the origin to the farthest corner of the box: a box from (0, 0) to (30,
    // 40) with its origin at (0, 0) gives 50. It must follow the box and origin updates.
    float radius = 0;
    for (float cx : {bbox[0], bbox[2]})
        for (float cy : {bbox[1], bbox[3]})
            radius = std::max(radius, std::hypot(cx - float(xOrigin), cy - float(yOrigin)));
    cullRadius = WholePixels(radius);
    return true;
}
