#pragma once
// tileset_get_texture and tileset_get_uvs, named in the layer group's table.
#include "runner/Function/Function_Draw.h"

DRAW_BUILTIN_DECL(F_TilesetGetTexture);
DRAW_BUILTIN_DECL(F_TilesetGetUVs);
