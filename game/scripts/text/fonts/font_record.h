#pragma once
// The font record: one struct per font, owning its glyph data grid (glyph index by property) and
// its glyph map (character code to glyph index), registered under its name.
#include "game/scripts/text/lettering.h"

KSL_DECLARE_CONSTRUCTOR(__lettering_class_font)

KSL_VAR(__name)
KSL_VAR(__glyph_data_grid)
KSL_VAR(__glyphs_map)
KSL_VAR(__is_krutidev)
KSL_VAR(__msdf)
KSL_VAR(__msdf_pxrange)
KSL_VAR(__superfont)
KSL_VAR(__scale)
KSL_VAR(__height)
KSL_VAR(__style_regular)
KSL_VAR(__style_bold)
KSL_VAR(__style_italic)
KSL_VAR(__style_bold_italic)
KSL_VAR(__copy_to)
KSL_VAR(__calculate_font_height)
KSL_VAR(__clear)
KSL_VAR(__destroy)
KSL_VAR(__lettering_default_font)
