#pragma once
// The text, text-measuring, alignment, font-state and font-page built-ins, in the runs the
// graphics group registers in their places: font_get_uvs, font_cache_glyph and font_get_texture
// among the page queries, then the text drawing and font state.
struct TexturePageEntry;
class CFontCL;

void DrawText_AddUVRows();
void DrawText_AddGlyphCacheRows();
void DrawText_AddTextureRows();
void DrawText_AddRows();

// The font's page entry when it is a live one; null otherwise (font_get_info shares the test).
TexturePageEntry* Font_LivePageEntry(const CFontCL* font);
