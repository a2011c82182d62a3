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

// Plain integers rather than enumerators: a game value made from an enumerator is a bool.
namespace glyph {
// The rows of a font's glyph data grid, one column per glyph.
inline constexpr int32_t character = 0;
inline constexpr int32_t unicode = 1;
inline constexpr int32_t bidi = 2;
inline constexpr int32_t x_offset = 3;
inline constexpr int32_t y_offset = 4;
inline constexpr int32_t width = 5;
inline constexpr int32_t height = 6;
inline constexpr int32_t font_height = 7;
inline constexpr int32_t separation = 8;
inline constexpr int32_t left_offset = 9;
inline constexpr int32_t scale = 10;
inline constexpr int32_t texture = 11;
inline constexpr int32_t u0 = 12;
inline constexpr int32_t u1 = 13;
inline constexpr int32_t v0 = 14;
inline constexpr int32_t v1 = 15;
inline constexpr int32_t msdf_pxrange = 16;
inline constexpr int32_t bilinear = 17;
inline constexpr int32_t kPropertyCount = 18;
}  // namespace glyph

namespace control {
// The kinds of row of the generator's control grid, written as 64-bit integers.
inline constexpr int64_t event = 0;
inline constexpr int64_t halign = 1;
inline constexpr int64_t colour = 2;
inline constexpr int64_t effect_flags = 3;
inline constexpr int64_t cycle = 4;
inline constexpr int64_t region = 5;
}  // namespace control
