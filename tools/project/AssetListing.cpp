// The listing of the asset chunks and of a room's views, backgrounds and layers. Every record is
// checked against the file before it is read; a damaged one is reported and skipped.
#include <algorithm>
#include <cinttypes>
#include <set>
#include <string>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "tools/project/ListingContext.h"

using namespace DataFormat;

namespace project {
namespace {

// Prints count offsets that stand one after the other from at. The caller checks beforehand that
// the list fits.
std::string Offsets(const ListingContext& c, uint64_t at, uint32_t count)
{
    std::string s;
    for (uint32_t i = 0; i < count; ++i) s += " @" + std::to_string(c.r.U32Or(at + uint64_t(i) * 4));
    return s;
}

// Like Offsets but signed. Each number brings its own leading space, so an empty list adds nothing
// to the line.
std::string Numbers(const ListingContext& c, uint64_t at, uint32_t count)
{
    std::string s;
    for (uint32_t i = 0; i < count; ++i) s += " " + std::to_string(c.Int(at + uint64_t(i) * 4));
    return s;
}

// Tile words whole and unsigned, as a project gives them: flags and bit 31 included.
std::string Words(const ListingContext& c, uint64_t at, uint32_t count)
{
    std::string s;
    for (uint32_t i = 0; i < count; ++i) s += " " + std::to_string(c.r.U32Or(at + uint64_t(i) * 4));
    return s;
}

// A {count; values} list of integers, with its count; "(bad list)" when it does not fit.
std::string IntList(const ListingContext& c, uint32_t at)
{
    uint32_t n = 0;
    // The count is widened before it is multiplied: 0x40000001 entries would otherwise wrap round
    // to 4 bytes and pass the test.
    if (!c.r.U32(at, &n) || !c.r.Has(uint64_t(at) + 4, uint64_t(n) * 4)) return " (bad list)";
    return "(" + std::to_string(n) + ")" + Numbers(c, uint64_t(at) + 4, n);
}

// Names an image's format and size from its first bytes. Each format is tried only when both the
// image's own length and the file have room for its header, so a short image falls through to the
// plain tag at the end.
std::string ImageKind(const ListingContext& c, uint32_t at, uint64_t bytes)
{
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes >= 24 && c.r.Has(at, 24) && std::memcmp(c.r.Data() + at, png, 8) == 0) {
        auto big = [&](uint32_t k) {
            const uint8_t* p = c.r.Data() + at + k;
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        // A PNG starts with 8 signature bytes and the 8-byte head of its first chunk, so the
        // big-endian width is at byte 16 and the height at byte 20. This is why 24 bytes are asked
        // for.
        return "PNG " + std::to_string(big(16)) + "x" + std::to_string(big(20));
    }
    // The engine's own formats: "fioq" and "2zoq" give their sides as two u16, "RAW " as two u32.
    auto little = [&](uint32_t k, uint32_t n) {
        // Puts n bytes together with the lowest first: bytes 00 01 give 256.
        uint32_t v = 0;
        for (uint32_t b = 0; b < n; ++b) v |= uint32_t(c.r.Data()[at + k + b]) << (8 * b);
        return v;
    };
    for (const char* tag : {"fioq", "2zoq"})
        if (bytes >= 8 && c.r.Has(at, 8) && std::memcmp(c.r.Data() + at, tag, 4) == 0)
            return std::string("\"") + tag + "\" " + std::to_string(little(4, 2)) + "x" + std::to_string(little(6, 2));
    if (bytes >= 16 && c.r.Has(at, 16) && std::memcmp(c.r.Data() + at, "RAW ", 4) == 0)
        return "\"RAW \" " + std::to_string(little(4, 4)) + "x" + std::to_string(little(8, 4));
    // For an unknown format the first bytes themselves are shown. An image of no bytes gives just
    // a pair of quotes.
    std::string tag = "\"";
    for (uint32_t k = 0; k < 4 && k < bytes && c.r.Has(uint64_t(at) + k, 1); ++k) {
        const char ch = char(c.r.Data()[at + k]);
        // Bytes from 0x80 up become '?' whether char is signed or not: they are either negative or
        // above 0x7E.
        tag += ch >= 0x20 && ch < 0x7F ? ch : '?';
    }
    return tag + "\"";
}

}  // namespace

// Works in two passes, because the records hold no image sizes: all image offsets are gathered
// first, and each size then follows from the distance to the next image.
void ListTexturePages(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u pages", count);
    // The image offset is the last word of a record. The new format has the mip level count before
    // it, so the offset is at byte 8 there and at byte 4 otherwise.
    const uint32_t words = c.newFormat ? 3 : 2;
    std::vector<uint32_t> images(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        // A record that cannot be read keeps the offset 0 and is reported in the second pass.
        if (c.r.Has(rec, words * 4)) images[i] = c.r.U32Or(uint64_t(rec) + (words - 1) * 4);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        // An offset equal to end passes and gives an image of 0 bytes.
        if (!c.r.Has(rec, words * 4) || images[i] < body || images[i] > end) {
            c.Damaged("a texture page record lies outside its chunk");
            continue;
        }
        // An image reaches to the next one, or to the end of the chunk.
        uint64_t stop = end;
        // The images need not be stored in page order. With offsets 100, 400 and 250 and an end of
        // 900, the first image stops at 250 and so has 150 bytes, the second has 500 and the third
        // 150. Offsets past the chunk's end never win, since stop starts at end.
        for (uint32_t next : images)
            if (next > images[i] && next < stop) stop = next;
        const uint32_t flags = c.r.U32Or(rec);
        std::string mips = c.newFormat ? ", mip levels " + std::to_string(c.r.U32Or(uint64_t(rec) + 4)) : "";
        c.Line("  page %u: flags 0x%X%s, image @%u, %" PRIu64 " bytes, %s", i, flags, mips.c_str(), images[i],
               stop - images[i], ImageKind(c, images[i], stop - images[i]).c_str());
    }
}

void ListPageEntries(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u entries", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = c.Entry(body, i);
        // An entry is eleven 16-bit values, which makes 22 bytes.
        if (!c.r.Has(e, 22)) {
            c.Damaged("a page entry lies outside the file");
            continue;
        }
        // Reads the k-th 16-bit value. The page number is the last one, s(10), at byte 20, though
        // it is printed first.
        auto s = [&](uint32_t k) { return int(c.Short(uint64_t(e) + 2 * k)); };
        c.Line("  entry %u @%u: page %d, at %d,%d %dx%d, crop %d,%d %dx%d, full %dx%d", i, e, s(10), s(0), s(1),
               s(2), s(3), s(4), s(5), s(6), s(7), s(8), s(9));
    }
}

void ListSprites(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u sprites", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        // An offset of 0 marks a slot without a sprite. It is listed so that the numbers stay
        // visible, and is not counted as damage.
        if (rec == 0) {
            c.Line("  sprite %u: (none)", i);
            continue;
        }
        // The record with the extended form's version and kind, which a plain one overlaps with its body.
        if (!c.r.Has(rec, SPRITE_KIND + 4)) {
            c.Damaged("a sprite record lies outside the file");
            continue;
        }
        // Reads one signed field of the record by its byte offset.
        auto w = [&](size_t at) { return c.Int(uint64_t(rec) + at); };
        c.Line("  sprite %u %s: %dx%d, origin %d,%d, box %d,%d,%d,%d (mode %d), collision %d, transparent %d, "
               "smooth %d, preload %d",
               i, c.Text(c.r.U32Or(rec + SPRITE_NAME)).c_str(), w(SPRITE_WIDTH), w(SPRITE_HEIGHT),
               w(SPRITE_X_ORIGIN), w(SPRITE_Y_ORIGIN), w(SPRITE_BOX_LEFT), w(SPRITE_BOX_TOP), w(SPRITE_BOX_RIGHT),
               w(SPRITE_BOX_BOTTOM), w(SPRITE_BOX_MODE), w(SPRITE_COLLISION), w(SPRITE_TRANSPARENT), w(SPRITE_SMOOTH),
               w(SPRITE_PRELOAD));
        // The frame count field does double duty: one special value in it says that the record has
        // the extended form.
        const bool extended = w(SPRITE_FRAME_COUNT) == SPRITE_EXTENDED;
        // These are the values for a plain record, a bitmap body right behind the fixed fields.
        // The extended branch replaces all three.
        uint64_t at = uint64_t(rec) + SPRITE_RECORD_BYTES;
        int32_t kind = SPRITE_BODY_BITMAP;
        uint32_t frames = uint32_t(w(SPRITE_FRAME_COUNT));
        if (extended) {
            const int32_t version = w(SPRITE_VERSION);
            kind = w(SPRITE_KIND);
            std::string tail;
            // The extended header grows with the version, so the body's place has to be worked out
            // from it.
            at = uint64_t(rec) + SpriteBodyOffset(c.newFormat, version);
            // The version is tested before the field, because in a lower version those bytes are
            // not taken as a sequence offset.
            const bool sequence = c.newFormat && version >= SPRITE_SEQUENCE_SINCE && w(SPRITE_SEQUENCE);
            if (c.newFormat) {
                char speed[64];
                std::snprintf(speed, sizeof speed, ", speed %g (type %d)", double(c.Float(uint64_t(rec) + SPRITE_SPEED)),
                              w(SPRITE_SPEED_TYPE));
                tail = speed;
                if (sequence) tail += ", sequence @" + std::to_string(w(SPRITE_SEQUENCE));
            }
            c.Line("    extended version %d, kind %d%s", version, kind, tail.c_str());
            // As with the sequence, the version decides whether the field is looked at, and 0
            // means that there is no nine-slice.
            if (c.newFormat && version >= SPRITE_NINE_SLICE_SINCE && w(SPRITE_NINE_SLICE)) {
                const uint32_t n = uint32_t(w(SPRITE_NINE_SLICE));
                if (!c.r.Has(n, NINE_SLICE_RECORD_BYTES)) {
                    c.Damaged("a nine-slice record lies outside the file");
                } else {
                    c.Line("    nine-slice %d,%d,%d,%d, enabled %d, tile modes%s", c.Int(n + NINE_SLICE_LEFT),
                           c.Int(n + NINE_SLICE_TOP), c.Int(n + NINE_SLICE_RIGHT), c.Int(n + NINE_SLICE_BOTTOM),
                           c.Int(n + NINE_SLICE_ENABLED),
                           Numbers(c, n + NINE_SLICE_TILE_MODES, uint32_t(NINE_SLICE_TILE_MODE_COUNT)).c_str());
                }
            }
            // The cast to unsigned comes before the widening, so that an offset of 2 GiB or more
            // is not turned into a huge one by sign extension. The listing starts
            // SPRITE_SEQUENCE_SKIPPED bytes into what the offset points to.
            if (sequence)
                ListSequenceRecord(c, uint64_t(uint32_t(w(SPRITE_SEQUENCE))) + SPRITE_SEQUENCE_SKIPPED, "  sequence");
            // The field held the marker and not a count, so it is cleared here and the count is
            // looked for in the body.
            frames = 0;
        }
        // Vector and skeletal bodies have no frame list, and an unknown kind cannot be read, so
        // the bitmap part below is skipped for all of them.
        if (kind != SPRITE_BODY_BITMAP) {
            c.Line("    %s body @%" PRIu64,
                   kind == SPRITE_BODY_VECTOR ? "vector" : kind == SPRITE_BODY_SKELETAL ? "skeletal" : "unknown", at);
            if (kind == SPRITE_BODY_VECTOR) ListVectorBody(c, at);
            if (kind == SPRITE_BODY_SKELETAL) ListSkeletalBody(c, at);
            continue;
        }
        // In the new format a count of 0 at this point means that the body begins with the real
        // count. The frame list then starts 4 bytes later.
        if (frames == 0 && c.newFormat) {
            frames = c.r.U32Or(at);
            at += 4;
        }
        uint32_t masks = 0;
        // The additional 4 bytes are the mask count that follows the frame offsets.
        if (!c.r.Has(at, uint64_t(frames) * 4 + 4)) {
            c.Damaged("a sprite's frame list lies outside the file");
            continue;
        }
        // With 3 frames the offsets fill bytes 0 to 11 from at, the mask count is at 12 and the
        // masks start at 16.
        masks = c.r.U32Or(at + uint64_t(frames) * 4);
        const uint64_t maskBytes = SpriteMaskBytes(w(SPRITE_WIDTH), uint32_t(w(SPRITE_HEIGHT)));
        const bool fits = c.r.Has(at + uint64_t(frames) * 4 + 4, uint64_t(masks) * maskBytes);
        c.Line("    frames (%u):%s, masks %u of %" PRIu64 " bytes%s", frames, Offsets(c, at, frames).c_str(), masks,
               maskBytes, fits ? "" : " (past the end)");
        // The line above has already told of the overrun, so the listing is only marked as failed
        // here.
        if (!fits) c.ok = false;
    }
}

void ListFonts(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u fonts", count);
    const bool ascender = c.version >= int32_t(FONT_ASCENDER_SINCE);
    // The fields before the glyph list depend on the file's version, so the offset of its count
    // also serves as the size of the fixed part in the check below.
    const uint32_t glyphCount = FontGlyphCountOffset(c.version);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        if (rec == 0) {
            c.Line("  font %u: (none)", i);
            continue;
        }
        if (!c.r.Has(rec, glyphCount + 4)) {
            c.Damaged("a font record lies outside the file");
            continue;
        }
        auto w = [&](uint32_t at) { return c.Int(uint64_t(rec) + at); };
        // One word packs three values: the first character in the low 16 bits, the charset in the
        // next 8 and the antialias level in the top 8. 0x01000020 is first 32, charset 0,
        // antialias 1.
        const uint32_t range = uint32_t(w(FONT_RANGE));
        // The same four bytes hold a float in versions with an ascender and an integer before
        // that, so reading them the wrong way would print nonsense.
        char size[32];
        if (ascender)
            std::snprintf(size, sizeof size, "%g", double(c.Float(uint64_t(rec) + FONT_SIZE)));
        else
            std::snprintf(size, sizeof size, "%d", w(FONT_SIZE));
        c.Line("  font %u %s: %s, size %s, bold %d, italic %d, first %u, last %d, charset %u, antialias %u, "
               "entry @%u, scale %g,%g%s",
               i, c.Text(c.r.U32Or(rec + FONT_NAME)).c_str(),
               c.Text(c.r.U32Or(uint64_t(rec) + FONT_DISPLAY_NAME)).c_str(), size, w(FONT_BOLD), w(FONT_ITALIC),
               range & 0xFFFF, w(FONT_LAST), (range >> 16) & 0xFF, range >> 24, uint32_t(w(FONT_ENTRY)),
               double(c.Float(uint64_t(rec) + FONT_SCALE_X)), double(c.Float(uint64_t(rec) + FONT_SCALE_Y)),
               ascender ? (", ascender " + std::to_string(w(FONT_ASCENDER))).c_str() : "");
        uint32_t glyphs;
        if (!c.List(uint64_t(rec) + glyphCount, &glyphs, "a font's glyph list lies outside the file")) continue;
        for (uint32_t g = 0; g < glyphs; ++g) {
            const uint32_t at = c.Entry(uint64_t(rec) + glyphCount, g);
            // -1 stands for a glyph that does not fit the file. The test below then covers both
            // cases, and it looks at the sign first so that a negative count is never widened to a
            // huge unsigned one.
            const int16_t pairs =
                c.r.Has(at, FONT_GLYPH_BYTES) ? c.Short(uint64_t(at) + FONT_GLYPH_KERNING_COUNT) : -1;
            if (pairs < 0 || !c.r.Has(uint64_t(at) + FONT_GLYPH_BYTES, uint64_t(pairs) * FONT_KERNING_BYTES)) {
                c.Damaged("a glyph record lies outside the file");
                // Gives up the remaining glyphs of this font only; the next font is still listed.
                break;
            }
            auto s = [&](uint32_t k) { return int(c.Short(uint64_t(at) + 2 * k)); };
            std::string kerning;
            // The pairs follow the glyph's first eight 16-bit values. Pair 0 is values 8 and 9,
            // pair 1 is 10 and 11, each printed as first:second.
            for (int16_t k = 0; k < pairs; ++k)
                kerning += " " + std::to_string(s(8 + 2 * uint32_t(k))) + ":" + std::to_string(s(9 + 2 * uint32_t(k)));
            // The character code is unsigned in the listing: 0xFFFD is shown as 65533 and not as
            // -3.
            c.Line("    glyph %u: at %d,%d %dx%d, shift %d, offset %d%s%s", uint32_t(uint16_t(s(0))), s(1), s(2), s(3),
                   s(4), s(5), s(6), pairs ? ", kerning" : "", kerning.c_str());
        }
    }
}

void ListBackgrounds(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u tilesets", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        if (rec == 0) {
            c.Line("  tileset %u: (none)", i);
            continue;
        }
        // In the new format the fixed part reaches up to the tile ids, so all fields printed below
        // are covered by this one check.
        if (!c.r.Has(rec, c.newFormat ? BACKGROUND_TILE_IDS : BACKGROUND_RECORD_BYTES)) {
            c.Damaged("a tileset record lies outside the file");
            continue;
        }
        auto w = [&](size_t at) { return c.Int(uint64_t(rec) + at); };
        c.Line("  tileset %u %s: entry @%u, transparent %d, smooth %d, preload %d", i,
               c.Text(c.r.U32Or(rec + BACKGROUND_NAME)).c_str(), uint32_t(w(BACKGROUND_ENTRY)),
               w(BACKGROUND_TRANSPARENT), w(BACKGROUND_SMOOTH), w(BACKGROUND_PRELOAD));
        // A tileset in the old format, or with a lower tile version, ends with the line above.
        if (!c.newFormat || w(BACKGROUND_TILE_VERSION) < BACKGROUND_TILES_SINCE) continue;
        // Each tile has one id for every frame. Both counts are widened before the product, as
        // 70000 * 70000 would not fit in 32 bits.
        const uint64_t ids =
            uint64_t(uint32_t(w(BACKGROUND_TILE_COUNT))) * uint64_t(uint32_t(w(BACKGROUND_FRAMES_PER_TILE)));
        if (!c.r.Has(uint64_t(rec) + BACKGROUND_TILE_IDS, ids * 4)) {
            c.Damaged("a tileset's tile ids lie outside the file");
            continue;
        }
        // The frame length is a 64-bit number read as two words, the low one first.
        const uint64_t frameLength = uint64_t(c.r.U32Or(uint64_t(rec) + BACKGROUND_FRAME_LENGTH)) |
                                     uint64_t(c.r.U32Or(uint64_t(rec) + BACKGROUND_FRAME_LENGTH + 4)) << 32;
        c.Line("    tiles version %d, %dx%d, border %d,%d, %d columns, %d frames a tile, frame length %llu, %d tiles, ids%s",
               w(BACKGROUND_TILE_VERSION), w(BACKGROUND_TILE_WIDTH), w(BACKGROUND_TILE_HEIGHT), w(BACKGROUND_BORDER_X),
               w(BACKGROUND_BORDER_Y), w(BACKGROUND_COLUMNS), w(BACKGROUND_FRAMES_PER_TILE),
               static_cast<unsigned long long>(frameLength), w(BACKGROUND_TILE_COUNT),
               Numbers(c, uint64_t(rec) + BACKGROUND_TILE_IDS, uint32_t(ids)).c_str());
    }
}

void ListTextureGroups(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    c.Line("  version %u", c.r.U32Or(body));
    // The table does not start at the chunk's body but behind the version.
    if (!c.Table(body + TEXTURE_GROUP_TABLE, end, &count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body + TEXTURE_GROUP_TABLE, i);
        if (rec == 0) {
            c.Line("  group %u: (none)", i);
            continue;
        }
        if (!c.r.Has(rec, TEXTURE_GROUP_RECORD_BYTES)) {
            c.Damaged("a texture group record lies outside the file");
            continue;
        }
        // The record holds five file offsets in a row, one for each list. IntList checks each list
        // by itself, so a bad one shows as such and the others are still printed.
        auto list = [&](uint32_t k) { return IntList(c, c.r.U32Or(uint64_t(rec) + TEXTURE_GROUP_LISTS + 4 * k)); };
        c.Line("  group %u %s: textures %s, sprites %s, skeletal sprites %s, fonts %s, tilesets %s", i,
               c.Text(c.r.U32Or(rec + TEXTURE_GROUP_NAME)).c_str(), list(0).c_str(), list(1).c_str(), list(2).c_str(),
               list(3).c_str(), list(4).c_str());
    }
}

// The records stand directly one after the other, without a table of offsets, so there are no
// empty slots to handle.
void ListEmbeddedImages(ListingContext& c, uint64_t body, uint64_t end)
{
    const uint32_t count = c.r.U32Or(body + EMBEDDED_IMAGE_COUNT);
    c.Line("  version %u, %u images", c.r.U32Or(body), count);
    // One check covers the whole array, which is why the loop reads its records without testing
    // each.
    if (body + EMBEDDED_IMAGE_LIST + uint64_t(count) * EMBEDDED_IMAGE_BYTES > end) {
        c.Damaged("the image list does not fit its chunk");
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = body + EMBEDDED_IMAGE_LIST + uint64_t(i) * EMBEDDED_IMAGE_BYTES;
        c.Line("  image %u %s: entry @%u", i, c.Text(c.r.U32Or(at + EMBEDDED_IMAGE_NAME)).c_str(),
               c.r.U32Or(at + EMBEDDED_IMAGE_ENTRY));
    }
}

void ListEffects(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body + EFFECT_TABLE, end, &count)) return;
    c.Line("  %u effects", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body + EFFECT_TABLE, i);
        if (rec == 0) {
            c.Line("  effect %u: (none)", i);
            continue;
        }
        if (!c.r.Has(rec, EFFECT_RECORD_BYTES)) {
            c.Damaged("an effect record lies outside the file");
            continue;
        }
        c.Line("  effect %u %s: %s", i, c.Text(c.r.U32Or(rec + EFFECT_NAME)).c_str(),
               c.Text(c.r.U32Or(uint64_t(rec) + EFFECT_TEXT)).c_str());
    }
}

void ListCurves(ListingContext& c, uint64_t body, uint64_t end)
{
    // Indexed by the type number in the file. A number outside the table is printed as it is.
    static const char* const kTypes[] = {"linear", "catmull_rom", "bezier"};
    uint32_t count;
    if (!c.Table(body + CURVE_TABLE, end, &count)) return;
    c.Line("  %u curves", count);
    for (uint32_t i = 0; i < count; ++i) {
        // A running position: the channels follow the curve's record and the points follow their
        // channel, with no offsets to jump by.
        uint64_t at = c.Entry(body + CURVE_TABLE, i);
        uint32_t channels;
        if (!c.r.Has(at, CURVE_RECORD_BYTES) || !c.r.U32(at + CURVE_CHANNEL_COUNT, &channels)) {
            c.Damaged("a curve record lies outside the file");
            continue;
        }
        c.Line("  curve %u %s: %u channels", i, c.Text(c.r.U32Or(at)).c_str(), channels);
        at += CURVE_RECORD_BYTES;
        for (uint32_t k = 0; k < channels; ++k) {
            const uint32_t points = c.r.U32Or(at + CURVE_CHANNEL_POINT_COUNT);
            if (!c.r.Has(at, CURVE_CHANNEL_BYTES) || !c.r.Has(at + CURVE_CHANNEL_BYTES, uint64_t(points) * CURVE_POINT_BYTES)) {
                c.Damaged("a curve channel lies outside the file");
                // Where the next channel starts depends on this one's point count, so the rest of
                // the curve cannot be found once a channel is bad.
                break;
            }
            const int32_t type = c.Int(at + CURVE_CHANNEL_TYPE);
            std::string line = "    channel " + c.Text(c.r.U32Or(at)) + " " +
                               (type >= 0 && type < 3 ? kTypes[type] : std::to_string(type)) + ", iterations " +
                               std::to_string(c.Int(at + CURVE_CHANNEL_ITERATIONS)) + ", points:";
            at += CURVE_CHANNEL_BYTES;
            for (uint32_t p = 0; p < points; ++p, at += CURVE_POINT_BYTES) {
                // A %g takes at most 13 characters, so six of them and the 20 fixed characters
                // make 98, which fits.
                char point[160];
                std::snprintf(point, sizeof point, " (%g, %g; in %g, %g; out %g, %g)", c.Float(at), c.Float(at + 4),
                              c.Float(at + 8), c.Float(at + 12), c.Float(at + 16), c.Float(at + 20));
                line += point;
            }
            // The line is gathered in a string because the number of points has no fixed limit. It
            // goes through "%s" so that a '%' in a name is not taken as a format.
            c.Line("%s", line.c_str());
        }
    }
}

void ListTags(ListingContext& c, uint64_t body, uint64_t end)
{
    const uint32_t tags = c.r.U32Or(body + TAGS_TAG_COUNT);
    const uint64_t list = body + TAGS_TAG_LIST;
    // The last 4 bytes are the count of the asset table, which stands right behind the tag list.
    if (list + uint64_t(tags) * 4 + 4 > end) {
        c.Damaged("the tag list does not fit its chunk");
        return;
    }
    std::string named;
    // Holds the offsets of the tags' texts and not the texts. An asset's tag counts as listed only
    // when it points to the same text, so equal wording at another offset is marked as not in the
    // list.
    std::set<uint32_t> listed;
    for (uint32_t i = 0; i < tags; ++i) {
        listed.insert(c.r.U32Or(list + uint64_t(i) * 4));
        named += " " + c.Text(c.r.U32Or(list + uint64_t(i) * 4));
    }
    c.Line("  version %u, %u tags:%s", c.r.U32Or(body), tags, named.c_str());
    // With 3 tags the table begins 12 bytes after the start of the list.
    const uint64_t table = list + uint64_t(tags) * 4;
    uint32_t count;
    if (!c.Table(table, end, &count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(table, i);
        uint32_t n;
        if (rec == 0) {
            c.Line("  asset %u: (none)", i);
            continue;
        }
        if (!c.r.Has(rec, 4) ||
            !c.List(uint64_t(rec) + TAG_ASSET_TAG_COUNT, &n, "an asset's tags lie outside the file"))
            continue;
        // One word holds both the kind of the asset and its index, and the two helpers take it
        // apart.
        const uint32_t key = c.r.U32Or(rec + TAG_ASSET_KEY);
        std::string assetTags;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t ref = c.r.U32Or(uint64_t(rec) + TAG_ASSET_TAG_LIST + uint64_t(k) * 4);
            assetTags += " " + c.Text(ref) + (listed.count(ref) ? "" : " (not in the tag list)");
        }
        c.Line("  asset kind %d index %u:%s", TagAssetKind(key), TagAssetIndex(key), assetTags.c_str());
    }
}

void ListLanguages(ListingContext& c, uint64_t body, uint64_t end)
{
    const uint32_t languages = c.r.U32Or(body + LANG_LANGUAGE_COUNT), entries = c.r.U32Or(body + LANG_ENTRY_COUNT);
    // Each count alone must fit before their product is formed.
    const uint64_t room = end - std::min(end, body + LANG_ENTRY_NAMES);
    // The room is what is left of the chunk after the fixed fields, and 0 when these already pass
    // the end, since the subtraction would wrap otherwise. LanguageAt for one past the last
    // language gives the end of the table, counted from the body, hence the subtraction of the
    // part before the names.
    const bool fits = uint64_t(entries) * 4 <= room && uint64_t(languages) * LANGUAGE_TEXTS <= room &&
                      LanguageAt(entries, languages) - LANG_ENTRY_NAMES <= room;
    if (!fits) {
        c.Damaged("the language table does not fit its chunk");
        return;
    }
    std::string names;
    for (uint32_t i = 0; i < entries; ++i)
        names += " " + c.Text(c.r.U32Or(body + LANG_ENTRY_NAMES + uint64_t(i) * 4));
    c.Line("  %u languages, %u entries:%s", languages, entries, names.c_str());
    for (uint32_t l = 0; l < languages; ++l) {
        // Every language has one text for each entry, so all languages are equally long and the
        // l-th can be reached directly. Text i belongs to entry name i.
        const uint64_t at = body + LanguageAt(entries, l);
        std::string texts;
        for (uint32_t i = 0; i < entries; ++i) texts += " " + c.Text(c.r.U32Or(at + LANGUAGE_TEXTS + uint64_t(i) * 4));
        c.Line("  language %u %s %s:%s", l, c.Text(c.r.U32Or(at + LANGUAGE_NAME)).c_str(),
               c.Text(c.r.U32Or(at + LANGUAGE_REGION)).c_str(), texts.c_str());
    }
}

namespace {

// Sprites and sequences on a layer share this record layout, so the caller passes the word to
// print.
void ListAsset(ListingContext& c, const char* what, uint32_t a)
{
    if (!c.r.Has(a, LAYER_ASSET_BYTES)) {
        c.Damaged("a layer's asset record lies outside the file");
        return;
    }
    c.Line("        %s %s: index %d at %d,%d, scale %g,%g, colour 0x%08X, speed %g (type %d), position %g, angle %g",
           what, c.Text(c.r.U32Or(a + LAYER_ASSET_NAME)).c_str(), c.Int(a + LAYER_ASSET_INDEX),
           c.Int(a + LAYER_ASSET_X), c.Int(a + LAYER_ASSET_Y), double(c.Float(a + LAYER_ASSET_XSCALE)),
           double(c.Float(a + LAYER_ASSET_YSCALE)), c.r.U32Or(a + LAYER_ASSET_COLOUR),
           double(c.Float(a + LAYER_ASSET_SPEED)), c.Int(a + LAYER_ASSET_SPEED_TYPE),
           double(c.Float(a + LAYER_ASSET_POSITION)), double(c.Float(a + LAYER_ASSET_ANGLE)));
}

// A layer is three parts in a row: a fixed head, the effect parameters and the data of its type.
// Each part is checked before it is read, and the first one that does not fit ends the layer.
void ListLayer(ListingContext& c, uint32_t l)
{
    if (!c.r.Has(l, LAYER_HEAD_BYTES)) {
        c.Damaged("a layer record lies outside the file");
        return;
    }
    const int32_t type = c.Int(l + LAYER_KIND);
    const uint32_t params = c.r.U32Or(l + LAYER_EFFECT_COUNT);
    c.Line("      layer %d %s: type %d, depth %d, at %g,%g, speed %g,%g, visible %u, effect %s (enabled %u)",
           c.Int(l + LAYER_ID), c.Text(c.r.U32Or(l + LAYER_NAME)).c_str(), type, c.Int(l + LAYER_DEPTH),
           double(c.Float(l + LAYER_X)), double(c.Float(l + LAYER_Y)), double(c.Float(l + LAYER_HSPEED)),
           double(c.Float(l + LAYER_VSPEED)), c.r.U32Or(l + LAYER_VISIBLE),
           c.Text(c.r.U32Or(l + LAYER_EFFECT_TYPE)).c_str(), c.r.U32Or(l + LAYER_EFFECT_ON));
    if (!c.r.Has(uint64_t(l) + LAYER_HEAD_BYTES, uint64_t(params) * LAYER_EFFECT_BYTES)) {
        c.Damaged("a layer's effect parameters lie outside the file");
        return;
    }
    for (uint32_t k = 0; k < params; ++k) {
        const uint64_t p = uint64_t(l) + LAYER_HEAD_BYTES + uint64_t(k) * LAYER_EFFECT_BYTES;
        c.Line("        parameter %s: type %d, %s", c.Text(c.r.U32Or(p + LAYER_EFFECT_NAME)).c_str(),
               c.Int(p + LAYER_EFFECT_VALUE_TYPE), c.Text(c.r.U32Or(p + LAYER_EFFECT_VALUE)).c_str());
    }
    // The data moves with the number of parameters, so this offset is worth something only after
    // the parameter check above.
    const uint64_t b = uint64_t(l) + LayerDataAt(params);
    // Inside the switch, break leads to the damage report at the end of the function, while return
    // means that the layer is done or has been dealt with already.
    switch (type) {
    case ROOM_LAYER_BACKGROUND:
        if (!c.r.Has(b, LAYER_BACKGROUND_BYTES)) break;
        c.Line("        background: visible %d, foreground %d, sprite %d, tiled %d,%d, stretch %d, colour 0x%08X, "
               "image %g, speed %g (type %d)",
               c.Int(b + LAYER_BACKGROUND_VISIBLE), c.Int(b + LAYER_BACKGROUND_FOREGROUND),
               c.Int(b + LAYER_BACKGROUND_SPRITE), c.Int(b + LAYER_BACKGROUND_HTILED),
               c.Int(b + LAYER_BACKGROUND_VTILED), c.Int(b + LAYER_BACKGROUND_STRETCH),
               c.r.U32Or(b + LAYER_BACKGROUND_COLOUR), double(c.Float(b + LAYER_BACKGROUND_IMAGE_INDEX)),
               double(c.Float(b + LAYER_BACKGROUND_IMAGE_SPEED)), c.Int(b + LAYER_BACKGROUND_SPEED_TYPE));
        return;
    case ROOM_LAYER_INSTANCES: {
        uint32_t n;
        // The failure text is handed to List, so this returns instead of breaking, which would add
        // a second report.
        if (!c.List(b + LAYER_INSTANCE_COUNT, &n, "a layer's instance list lies outside the file")) return;
        c.Line("        instances (%u):%s", n, Numbers(c, b + LAYER_INSTANCE_IDS, n).c_str());
        return;
    }
    case ROOM_LAYER_ASSETS: {
        if (!c.r.Has(b, LAYER_ASSET_LISTS * 4)) break;
        // In the order in which the list offsets stand in the data. The first kind has a record
        // layout of its own and is printed below instead of by ListAsset.
        const char* kinds[] = {"tile", "sprite", "sequence"};
        for (uint32_t k = 0; k < LAYER_ASSET_LISTS; ++k) {
            const uint32_t list = c.r.U32Or(b + LAYER_TILE_LIST + 4 * k);
            uint32_t n;
            // An offset of 0 means that the layer has no list of this kind. A list that does not
            // fit is skipped in the same way and the next kind is still tried.
            if (list == 0 || !c.List(list, &n, "a layer's asset list lies outside the file")) continue;
            for (uint32_t e = 0; e < n; ++e) {
                const uint32_t a = c.Entry(list, e);
                if (k > 0) {
                    ListAsset(c, kinds[k], a);
                } else if (!c.r.Has(a, LAYER_TILE_BYTES)) {
                    // The loop goes on afterwards, since the entries are found through offsets and
                    // do not depend on each other.
                    c.Damaged("a layer's tile record lies outside the file");
                } else {
                    c.Line("        tile at %d,%d: sprite %d, source %d,%d %dx%d, scale %g,%g, colour 0x%08X",
                           c.Int(a + LAYER_TILE_X), c.Int(a + LAYER_TILE_Y), c.Int(a + LAYER_TILE_SPRITE),
                           c.Int(a + LAYER_TILE_SOURCE_X), c.Int(a + LAYER_TILE_SOURCE_Y), c.Int(a + LAYER_TILE_WIDTH),
                           c.Int(a + LAYER_TILE_HEIGHT), double(c.Float(a + LAYER_TILE_XSCALE)),
                           double(c.Float(a + LAYER_TILE_YSCALE)), c.r.U32Or(a + LAYER_TILE_COLOUR));
                }
            }
        }
        return;
    }
    case ROOM_LAYER_TILES: {
        if (!c.r.Has(b, LAYER_TILEMAP_CELLS)) break;
        const int32_t tileset = c.Int(b + LAYER_TILEMAP_TILESET), width = c.Int(b + LAYER_TILEMAP_WIDTH),
                      height = c.Int(b + LAYER_TILEMAP_HEIGHT);
        const uint64_t cells = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height));
        // A negative tileset means that there is no map, so the cells are neither checked nor
        // printed.
        if (tileset < 0) {
            c.Line("        tilemap: none");
            return;
        }
        // A map of 20 x 15 has 300 cells and needs 1200 bytes.
        if (!c.r.Has(b + LAYER_TILEMAP_CELLS, cells * 4)) break;
        c.Line("        tilemap: tileset %d, %dx%d cells:%s", tileset, width, height,
               Words(c, b + LAYER_TILEMAP_CELLS, uint32_t(cells)).c_str());
        return;
    }
    // Other types have no data that is listed, so the head and the parameters are all that is
    // shown.
    default:
        return;
    }
    c.Damaged("a layer's data lies outside the file");
}

}  // namespace

void ListRoomWorld(ListingContext& c, uint32_t rec)
{
    uint32_t n;
    const uint32_t flags = c.r.U32Or(uint64_t(rec) + ROOM_FLAGS);
    const uint32_t views = c.r.U32Or(uint64_t(rec) + ROOM_VIEWS);
    const uint32_t backgrounds = c.r.U32Or(uint64_t(rec) + ROOM_BACKGROUNDS);
    // One word holds both: the high half is the room's format, which decides below what else is
    // read, and the low half the flags. 0x00020001 is format 2 with flags 0x1.
    c.Line("    format %u, flags 0x%X", flags >> 16, flags & 0xFFFF);
    if (c.List(backgrounds, &n, "a room's background list lies outside the file")) {
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t b = c.Entry(backgrounds, k);
            if (!c.r.Has(b, ROOM_BACKGROUND_BYTES)) {
                c.Damaged("a background entry lies outside the file");
                // Ends the background list only; the views and layers are still listed.
                break;
            }
            // The entry is ten 32-bit values, read here at bytes 0 to 36.
            c.Line("    background %u: visible %d, foreground %d, index %d, at %d,%d, tiled %d,%d, speed %d,%d, "
                   "stretch %d",
                   k, c.Int(b), c.Int(b + 4), c.Int(b + 8), c.Int(b + 12), c.Int(b + 16), c.Int(b + 20), c.Int(b + 24),
                   c.Int(b + 28), c.Int(b + 32), c.Int(b + 36));
        }
    }
    if (c.List(views, &n, "a room's view list lies outside the file")) {
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t v = c.Entry(views, k);
            if (!c.r.Has(v, ROOM_VIEW_BYTES)) {
                c.Damaged("a view entry lies outside the file");
                break;
            }
            // Fourteen 32-bit values, at bytes 0 to 52, in the order in which they are printed.
            c.Line("    view %u: visible %d, view %d,%d %dx%d, port %d,%d %dx%d, border %d,%d, speed %d,%d, object %d", k,
                   c.Int(v), c.Int(v + 4), c.Int(v + 8), c.Int(v + 12), c.Int(v + 16), c.Int(v + 20), c.Int(v + 24),
                   c.Int(v + 28), c.Int(v + 32), c.Int(v + 36), c.Int(v + 40), c.Int(v + 44), c.Int(v + 48),
                   c.Int(v + 52));
        }
    }
    // Both the room's own format and the file's version must be recent enough before the record is
    // taken to have the layer fields.
    if ((flags >> 16) < ROOM_FORMAT_LAYERS || c.version < int32_t(ROOM_PHYSICS_SINCE)) return;
    // This longer check stands here and not at the top, so that an older, shorter record is not
    // reported as damaged.
    if (!c.r.Has(rec, ROOM_SEQUENCE_DATA + 4)) {
        c.Damaged("a room record lies outside the file");
        return;
    }
    const uint32_t layers = c.r.U32Or(uint64_t(rec) + ROOM_LAYER_DATA);
    // 0 means no layers. The offset is tested first so that List is not asked to read at the start
    // of the file.
    if (layers && c.List(layers, &n, "a room's layer list lies outside the file")) {
        c.Line("    %u layers", n);
        for (uint32_t k = 0; k < n; ++k) ListLayer(c, c.Entry(layers, k));
    }
    if ((flags >> 16) < ROOM_FORMAT_SEQUENCES) return;
    const uint32_t sequences = c.r.U32Or(uint64_t(rec) + ROOM_SEQUENCE_DATA);
    if (sequences && c.List(sequences, &n, "a room's sequence list lies outside the file")) {
        std::string ids;
        // The list holds the numbers themselves behind its count and not offsets to records, so
        // they are read in place from byte 4 on.
        for (uint32_t k = 0; k < n; ++k) ids += (k ? ", " : "") + std::to_string(c.Int(sequences + 4 + uint64_t(k) * 4));
        c.Line("    sequences (%u): %s", n, ids.c_str());
    }
}

}  // namespace project
