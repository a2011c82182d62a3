#pragma once
// Registers tileset_get_texture, tileset_get_uvs and tileset_get_name in their place among the
// layer group's rows.
void Tileset_AddRows();
