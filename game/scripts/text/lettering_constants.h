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

// Columns of the generator's glyph grid. A glyph from a font copies font properties 1 to 17
// into glyph columns 0 to 16 in one region copy: glyph column k is font property k + 1.
inline constexpr int32_t GLYPH_UNICODE = glyph::unicode - 1;
inline constexpr int32_t GLYPH_BIDI = glyph::bidi - 1;
inline constexpr int32_t GLYPH_X = glyph::x_offset - 1;
inline constexpr int32_t GLYPH_Y = glyph::y_offset - 1;
inline constexpr int32_t GLYPH_WIDTH = glyph::width - 1;
inline constexpr int32_t GLYPH_HEIGHT = glyph::height - 1;
inline constexpr int32_t GLYPH_FONT_HEIGHT = glyph::font_height - 1;
inline constexpr int32_t GLYPH_SEPARATION = glyph::separation - 1;
inline constexpr int32_t GLYPH_LEFT_OFFSET = glyph::left_offset - 1;
inline constexpr int32_t GLYPH_FONT_SCALE = glyph::scale - 1;
inline constexpr int32_t GLYPH_TEXTURE = glyph::texture - 1;
inline constexpr int32_t GLYPH_U0 = glyph::u0 - 1;
inline constexpr int32_t GLYPH_U1 = glyph::u1 - 1;
inline constexpr int32_t GLYPH_V0 = glyph::v0 - 1;
inline constexpr int32_t GLYPH_V1 = glyph::v1 - 1;
inline constexpr int32_t GLYPH_MSDF_PXRANGE = glyph::msdf_pxrange - 1;
inline constexpr int32_t GLYPH_BILINEAR = glyph::bilinear - 1;
inline constexpr int32_t GLYPH_CONTROL_COUNT = 17;
inline constexpr int32_t GLYPH_ANIMATION_INDEX = 18;
inline constexpr int32_t GLYPH_SPRITE_INDEX = 19;
inline constexpr int32_t GLYPH_IMAGE_INDEX = 20;
inline constexpr int32_t GLYPH_IMAGE_SPEED = 21;
inline constexpr int32_t GLYPH_COLUMNS = 22;

// Columns of the control grid: what changes, and its new value.
inline constexpr int32_t CONTROL_TYPE = 0;
inline constexpr int32_t CONTROL_DATA = 1;

inline constexpr int32_t WORD_BIDI_RAW = 0;
inline constexpr int32_t WORD_BIDI = 1;
inline constexpr int32_t WORD_GLYPH_START = 2;
inline constexpr int32_t WORD_GLYPH_END = 3;
inline constexpr int32_t WORD_WIDTH = 4;
inline constexpr int32_t WORD_HEIGHT = 5;

inline constexpr int32_t LINE_Y = 0;
inline constexpr int32_t LINE_WORD_START = 1;
inline constexpr int32_t LINE_WORD_END = 2;
inline constexpr int32_t LINE_WIDTH = 3;
inline constexpr int32_t LINE_HEIGHT = 4;
inline constexpr int32_t LINE_HALIGN = 5;
inline constexpr int32_t LINE_FORCE_BREAK = 6;

inline constexpr int32_t STRETCH_WORD_START = 0;
inline constexpr int32_t STRETCH_WORD_END = 1;
inline constexpr int32_t STRETCH_BIDI = 2;

inline constexpr int32_t VBUFF_LEFT = 0;
inline constexpr int32_t VBUFF_TOP = 1;
inline constexpr int32_t VBUFF_RIGHT = 2;
inline constexpr int32_t VBUFF_BOTTOM = 3;
