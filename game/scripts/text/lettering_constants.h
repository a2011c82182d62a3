#pragma once
// The text library's switches, fixed when the game is built, and the numbering its tables share.
#include <cstdint>

// Folder, relative to the included files, of external font files.
inline constexpr char LETTERING_FONT_DIRECTORY[] = "";
inline constexpr bool LETTERING_VERBOSE = false;
inline constexpr bool LETTERING_ALLOW_GLYPH_DATA_GETTER = false;
inline constexpr bool LETTERING_ALLOW_TEXT_GETTER = false;
inline constexpr bool LETTERING_WARNING_LEGACY_TYPEWRITER = true;

// Bidirectional classes; the strong ones are L2R and above. Stored as 64-bit integers.
inline constexpr int64_t BIDI_WHITESPACE = 0;
inline constexpr int64_t BIDI_SYMBOL = 1;
inline constexpr int64_t BIDI_ISOLATED = 2;
inline constexpr int64_t BIDI_L2R = 3;
inline constexpr int64_t BIDI_R2L = 4;
inline constexpr int64_t BIDI_R2L_ARABIC = 5;

namespace glyph {
// The rows of a font's glyph data grid, one column per glyph.
enum Property : int32_t {
    character,
    unicode,
    bidi,
    x_offset,
    y_offset,
    width,
    height,
    font_height,
    separation,
    left_offset,
    scale,
    texture,
    u0,
    u1,
    v0,
    v1,
    msdf_pxrange,
    bilinear,
};
inline constexpr int32_t kPropertyCount = 18;
}  // namespace glyph

namespace control {
// The kinds of row of the generator's control grid, written as 64-bit integers.
enum Type : int64_t {
    event,
    halign,
    colour,
    effect_flags,
    cycle,
    region,
};
}  // namespace control
