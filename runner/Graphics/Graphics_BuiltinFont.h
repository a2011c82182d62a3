#pragma once
// The runner's built-in bitmap font image (built-in image 15) and its glyph table: one
// {x, y, advance, height} cell per character from 32 to 136; advances double as glyph widths.
#include <array>
#include <cstdint>
#include <vector>

constexpr int BUILTIN_FONT_IMAGE_WIDTH = 256;
constexpr int BUILTIN_FONT_IMAGE_HEIGHT = 128;
constexpr int BUILTIN_FONT_FIRST = 32;
constexpr int BUILTIN_FONT_LAST = 136;
constexpr int BUILTIN_FONT_COUNT = BUILTIN_FONT_LAST - BUILTIN_FONT_FIRST + 1;

struct BuiltinFontCell {
    uint8_t x, y, width, height;
};

const std::array<BuiltinFontCell, BUILTIN_FONT_COUNT>& BuiltinFont_Table();
// 0xAABBGGRR pixels, white with the glyphs in alpha.
std::vector<uint32_t> BuiltinFont_Image();
