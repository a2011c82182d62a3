// Font and sprite assets for the text tests, through the data-file writer.
#include "tests/game/text/FontAssets.h"

#include <algorithm>

#include "game/scripts/text/fonts/font_record.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace texttest {

// Turns lists of fixture fonts and sprites into the chunks of a data file, and reads font records
// back through the game's own maps and grids. Every frame goes through the packer in one list, the
// shared glyph block first, and the entries written for that list are then handed out by position:
// entry 0 to every font, the rest to the sprites in turn. Tags are gathered while sprites and
// fonts are described, so they are written after both.
datawriter::Image Block(int width, int height, int left, int top, int right, int bottom)
{
    datawriter::Image image(width, height);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) image.Set(x, y, 0xFFFFFFFFu);
    return image;
}

void WriteFontAssets(datawriter::DataWriter& w, const std::vector<FixtureFont>& fonts,
                     const std::vector<FixtureSprite>& sprites)
{
    using namespace datawriter;
    // The glyph block first, then every sprite's frames.
    std::vector<Image> frames = {Block(32, 32, 0, 0, 31, 31)};
    // Runs parallel to frames, with one flag for each image, so the two must grow together.
    std::vector<bool> whole = {true};
    for (const FixtureSprite& sprite : sprites)
        for (const Image& frame : sprite.frames) {
            frames.push_back(frame);
            whole.push_back(!sprite.trim);
        }
    PackOptions options;
    options.pageWidth = options.pageHeight = 256;
    options.keepWhole = whole;
    const PackedPages packed = PackFrames(frames, options);
    // Written before sprites and fonts because both refer to these entries; they come in the order
    // of frames.
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);

    std::vector<SpriteDesc> sprts;
    std::vector<AssetTagsDesc> tags;
    // Entry 0 is the glyph block. The counter runs on across sprites, so sprites and frames have
    // to be visited in the same order as when frames was filled.
    size_t next = 1;
    for (const FixtureSprite& sprite : sprites) {
        SpriteDesc& desc = sprts.emplace_back();
        desc.name = sprite.name;
        // The first frame gives the sprite its size; a sprite without frames throws here.
        desc.width = sprite.frames.at(0).width;
        desc.height = sprite.frames.at(0).height;
        desc.xOrigin = sprite.originX;
        desc.yOrigin = sprite.originY;
        // Left and top start at the far edge so that the first opaque pixel pulls them in: in a
        // frame 10 wide with opaque columns 2 to 5, left goes from 10 to 2. The box keeps growing
        // over all frames.
        desc.bboxLeft = desc.width;
        desc.bboxTop = desc.height;
        for (const Image& frame : sprite.frames) {
            desc.frames.push_back(entries[next++]);
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x)
                    if (frame.Alpha(x, y) != 0) {
                        desc.bboxLeft = std::min(desc.bboxLeft, x);
                        desc.bboxRight = std::max(desc.bboxRight, x);
                        desc.bboxTop = std::min(desc.bboxTop, y);
                        desc.bboxBottom = std::max(desc.bboxBottom, y);
                    }
        }
        // The sprite just described is the last in the list, so its index is the size minus one.
        if (!sprite.tags.empty()) tags.push_back({ASSET_SPRITE, int32_t(sprts.size() - 1), sprite.tags});
    }
    WriteSprt(w, sprts, true);

    std::vector<FontDesc> fnts;
    for (const FixtureFont& font : fonts) {
        FontDesc& desc = fnts.emplace_back();
        desc.name = desc.displayName = font.name;
        desc.size = font.size;
        // All fonts share the one white block; their glyph boxes lie within it.
        desc.entry = entries[0];
        desc.present = font.present;
        desc.glyphs = font.glyphs;
        // Sorting puts the lowest and highest codes at the ends, where first and last are read
        // below. A font without glyphs keeps the default range.
        std::sort(desc.glyphs.begin(), desc.glyphs.end(),
                  [](const GlyphDesc& a, const GlyphDesc& b) { return a.code < b.code; });
        if (!desc.glyphs.empty()) {
            desc.first = desc.glyphs.front().code;
            desc.last = desc.glyphs.back().code;
        }
        if (!font.tags.empty()) tags.push_back({ASSET_FONT, int32_t(fnts.size() - 1), font.tags});
    }
    WriteFont(w, fnts, GameHeaderDesc{}.bytecodeVersion);
    WriteTags(w, tags);
    WriteTxtr(w, EncodePages(packed), true);
}

ksl::Value FontRecord(ksl::Frame& c, const ksl::Value& name)
{
    return ksl::ds_map_find_value(c, c.global()[v::__lettering_font_data], name);
}

ksl::Value GlyphProperty(ksl::Frame& c, const ksl::Value& font, int code, int property)
{
    const ksl::Value record = FontRecord(c, font);
    // The map turns a character code into the glyph's column in the grid, and the property picks
    // the row. The font must be registered and must have a glyph for the code.
    const ksl::Value index = ksl::ds_map_find_value(c, ksl::at(record, v::__glyphs_map), code);
    return ksl::ds_grid_get(c, ksl::at(record, v::__glyph_data_grid), index, property);
}

}  // namespace texttest
