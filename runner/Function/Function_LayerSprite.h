#pragma once
// Registers the layer_sprite built-ins in their place among the layer group's rows.
void LayerSprite_AddRows();
