#pragma once
// The tilemap, tile word, draw_tilemap and draw_tile built-ins, in the two runs the layer group
// registers around the tileset rows: making and placing tilemaps, then everything after.
void LayerTilemap_AddRows();
void LayerTilemap_AddRowsAfterTilesets();
