#pragma once
// The built-ins of the graphics group that describe sprites and fonts to scripts
// (sprite_get_info, font_get_info, sprite_get_uvs, sprite_get_texture).
#include "runner/Function/Function_Draw.h"

DRAW_BUILTIN_DECL(F_SpriteGetInfo);
DRAW_BUILTIN_DECL(F_FontGetInfo);
DRAW_BUILTIN_DECL(F_SpriteGetUVs);
DRAW_BUILTIN_DECL(F_SpriteGetTexture);
