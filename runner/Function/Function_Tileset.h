#pragma once
// tileset_get_texture, tileset_get_uvs and tileset_get_name, named in the layer group's table.
#include "runner/Function/Function_Draw.h"

DRAW_BUILTIN_DECL(F_TilesetGetTexture);
DRAW_BUILTIN_DECL(F_TilesetGetUVs);
DRAW_BUILTIN_DECL(F_TilesetGetName);
