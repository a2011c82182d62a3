#pragma once
// Font and sprite assets of a text test, written into the harness's small file: fonts whose
// glyphs all lie in one white block, and sprites whose frames are packed, trimmed unless kept
// whole, with their bounding box the union of the frames' opaque pixels.
#include <string>
#include <vector>

#include "game/ksl/ksl.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/Image.h"

namespace texttest {

struct FixtureFont {
    std::string name = {};
    float size = 16;
    // Placed within the 32 x 32 block; sorted by code when written.
    std::vector<datawriter::GlyphDesc> glyphs = {};
    std::vector<std::string> tags = {};
    // False leaves the font's slot empty.
    bool present = true;
};

struct FixtureSprite {
    std::string name = {};
    std::vector<datawriter::Image> frames = {};
    int originX = 0, originY = 0;
    bool trim = true;
    std::vector<std::string> tags = {};
};

// A frame width x height, opaque over the columns left..right and rows top..bottom (both ends
// included).
datawriter::Image Block(int width, int height, int left, int top, int right, int bottom);

// Fonts and sprites at indices 0, 1, ... in list order, their tags, and the pages.
void WriteFontAssets(datawriter::DataWriter& w, const std::vector<FixtureFont>& fonts,
                     const std::vector<FixtureSprite>& sprites);

// The font record registered under the name (undefined when there is none), and one property
// of its glyph for the code.
ksl::Value FontRecord(ksl::Frame& c, const ksl::Value& name);
ksl::Value GlyphProperty(ksl::Frame& c, const ksl::Value& font, int code, int property);

}  // namespace texttest
