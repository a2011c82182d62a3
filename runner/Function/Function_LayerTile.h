#pragma once
// Registers the layer_tile built-ins in their place among the layer group's rows.
void LayerTile_AddRows();
