#pragma once
// The per-step layer upkeep of a room with layers: scrolling and element animation.

class CRoom;

// Each layer's speeds are added to its offsets, then its background, sprite and tilemap elements
// advance their frames; a layer's walk ends at its first deactivated instance.
void Room_UpdateLayerAnimations(CRoom* room);
