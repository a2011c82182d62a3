#pragma once
// The game's hand-drawn images as pixel tables, one text row per image row: '#' opaque white,
// 'k' opaque black, '.' transparent. The generator draws them; the tests compare against them.
#include <cstdint>

namespace gameassets {

// The thin digit font's characters, one frame each, in this order.
inline constexpr const char kThinNumbersChars[] = "0123456789,:.";
inline constexpr int32_t kThinNumbersWidth = 3, kThinNumbersHeight = 6;
inline constexpr const char* kThinNumbers[13][kThinNumbersHeight] = {
    {"###", "#.#", "#.#", "#.#", "###", "..."},  // 0
    {".#.", "##.", ".#.", ".#.", "###", "..."},  // 1
    {"###", "..#", "###", "#..", "###", "..."},  // 2
    {"###", "..#", ".##", "..#", "###", "..."},  // 3
    {"#.#", "#.#", "###", "..#", "..#", "..."},  // 4
    {"###", "#..", "###", "..#", "###", "..."},  // 5
    {"###", "#..", "###", "#.#", "###", "..."},  // 6
    {"###", "..#", "..#", ".#.", ".#.", "..."},  // 7
    {"###", "#.#", "###", "#.#", "###", "..."},  // 8
    {"###", "#.#", "###", "..#", "###", "..."},  // 9
    {"...", "...", "...", "...", "#..", "#.."},  // ,
    {"...", "#..", "...", "#..", "...", "..."},  // :
    {"...", "...", "...", "...", "#..", "..."},  // .
};

// The mouse pointer: its tip is the top-left pixel, the sprite's origin.
inline constexpr int32_t kPointerWidth = 8, kPointerHeight = 12;
inline constexpr const char* kPointer[kPointerHeight] = {
    "k.......", "kk......", "k#k.....", "k##k....", "k###k...", "k####k..",
    "k#####k.", "k######k", "k###kkkk", "k#k#k...", "kk.k#k..", "k...kk..",
};

// The decrement arrow, pointing left; the increment arrow is the same image mirrored.
inline constexpr int32_t kArrowSize = 12;
inline constexpr const char* kArrow[kArrowSize] = {
    ".......####.", "......#####.", ".....######.", "....#######.", "...########.", "..#########.",
    "..#########.", "...########.", "....#######.", ".....######.", "......#####.", ".......####.",
};

// The menus' left arrow, a chevron with its tip at the left; its origin is the middle of the
// image, so the mirrored right arrow spans the same width about its own position.
inline constexpr int32_t kMenuArrowWidth = 8, kMenuArrowHeight = 15, kMenuArrowOriginX = 4, kMenuArrowOriginY = 7;
inline constexpr const char* kMenuArrow[kMenuArrowHeight] = {
    "......##", ".....###", "....###.", "...###..", "..###...", ".###....", "###.....", "##......",
    "###.....", ".###....", "..###...", "...###..", "....###.", ".....###", "......##",
};

// Label glyphs of the button icons, 3 x 5 each; '-' is the minus sign.
inline constexpr int32_t kLabelWidth = 3, kLabelHeight = 5;
struct LabelGlyph {
    char c;
    const char* rows[kLabelHeight];
};
inline constexpr LabelGlyph kLabelGlyphs[] = {
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'L', {"#..", "#..", "#..", "#..", "###"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}}, {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
    {'Z', {"###", "..#", ".#.", "#..", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}}, {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}}, {'-', {"...", "...", "###", "...", "..."}},
    {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}}, {'E', {"###", "#..", "##.", "#..", "###"}},
    {'W', {"#.#", "#.#", "#.#", "###", "#.#"}},
};

// The board's cell sprite, 8 x 8 with its origin at the centre: the empty cell's dot, then the
// four block kinds (solid, inner diamond, ring with a centre dot, hatch), each lit at (4, 4).
inline constexpr int32_t kCellShapeSize = 8, kCellShapeCount = 5;
inline constexpr const char* kCellShapes[kCellShapeCount][kCellShapeSize] = {
    {"........", "........", "........", "...##...", "...##...", "........", "........", "........"},
    {"...##...", "..####..", ".######.", "########", "########", ".######.", "..####..", "...##..."},
    {"...##...", "..#..#..", ".#.##.#.", "#.####.#", "#.####.#", ".#.##.#.", "..#..#..", "...##..."},
    {"...##...", "..#..#..", ".#....#.", "#..##..#", "#..##..#", ".#....#.", "..#..#..", "...##..."},
    {"...##...", "..#.##..", ".##..##.", "#..#..##", "##..#..#", ".##..##.", "..##.#..", "...##..."},
};

// The title logo: the game's name in 5 x 7 letters one column apart, each pixel drawn as a
// square of kTitleLogoScale pixels, white so that the drawing tints it; its origin is its centre.
// The demo picture: its word in the same letters, unscaled, inside a frame.
inline constexpr const char kTitleLogoWord[] = "PRISMVALE";
inline constexpr const char kDemoWord[] = "DEMO";
inline constexpr int32_t kLogoGlyphWidth = 5, kLogoGlyphHeight = 7, kTitleLogoScale = 3;
struct LogoGlyph {
    char c;
    const char* rows[kLogoGlyphHeight];
};
inline constexpr LogoGlyph kLogoGlyphs[] = {
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
};

}  // namespace gameassets
