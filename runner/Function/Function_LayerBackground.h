#pragma once
// Registers the layer_background built-ins in their place among the layer group's rows.
void LayerBackground_AddRows();
