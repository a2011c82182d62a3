#pragma once
// Layer, layer element, tilemap and tile built-ins.

// Registers the group in its fixed order.
void InitLayerFunctions();
