#pragma once
// The built-ins that describe sprites and fonts to scripts (sprite_get_uvs, font_get_info,
// sprite_get_texture, sprite_get_info), in the three runs the graphics group registers in their
// places among the page queries.
void SpriteInfo_AddUVRows();
void SpriteInfo_AddFontInfoRows();
void SpriteInfo_AddRows();
