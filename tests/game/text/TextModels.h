#pragma once
// What the tests of text models, pages and their vertex buffers share: a stand-in element with
// the element's members at their start values, and the glyph vertex format the start-up makes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/ksl/ksl.h"

namespace texttest {

// A plain struct with every member of a new text element, for the text in the font.
ksl::Value StandInElement(ksl::Frame& c, const std::string& text, const std::string& font);

// The globals of the ten build steps, in the order a model runs them.
const std::array<const ksl::Var*, 10>& StepGlobals();

// The bytes written so far into a vertex buffer.
std::vector<uint8_t> BufferBytes(int buffer);

// One vertex as the text quads lay it out.
struct TextVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
    float scale, cy;
};
std::vector<TextVertex> BufferVertices(int buffer);

}  // namespace texttest
