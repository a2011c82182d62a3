#pragma once
// The text, text-measuring, alignment, font-state and font-page built-ins of the graphics
// group; the group's table names them in their registration places.
#include "runner/Function/Function_Draw.h"

struct TexturePageEntry;
class CFontCL;

DRAW_BUILTIN_DECL(F_DrawGetFont);
DRAW_BUILTIN_DECL(F_DrawSetFont);
DRAW_BUILTIN_DECL(F_DrawGetHAlign);
DRAW_BUILTIN_DECL(F_DrawSetHAlign);
DRAW_BUILTIN_DECL(F_DrawGetVAlign);
DRAW_BUILTIN_DECL(F_DrawSetVAlign);
DRAW_BUILTIN_DECL(F_StringWidth);
DRAW_BUILTIN_DECL(F_StringHeight);
DRAW_BUILTIN_DECL(F_StringWidthExt);
DRAW_BUILTIN_DECL(F_StringHeightExt);
DRAW_BUILTIN_DECL(F_DrawText);
DRAW_BUILTIN_DECL(F_DrawTextExt);
DRAW_BUILTIN_DECL(F_DrawTextTransformed);
DRAW_BUILTIN_DECL(F_DrawTextExtTransformed);
DRAW_BUILTIN_DECL(F_DrawTextColour);
DRAW_BUILTIN_DECL(F_DrawTextTransformedColour);
DRAW_BUILTIN_DECL(F_DrawTextExtColour);
DRAW_BUILTIN_DECL(F_DrawTextExtTransformedColour);
DRAW_BUILTIN_DECL(F_FontGetTexture);
DRAW_BUILTIN_DECL(F_FontGetUVs);
DRAW_BUILTIN_DECL(F_FontCacheGlyph);

// The font's page entry when it is a live one; null otherwise (font_get_info shares the test).
TexturePageEntry* Font_LivePageEntry(const CFontCL* font);
