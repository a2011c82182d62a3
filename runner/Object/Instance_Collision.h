#pragma once
// Helpers shared by the instance bounding box, the collision tests and the collision tree.
#include "runner/Base/OptionsBlock.h"

class CInstance;

struct InstanceBox {
    float left, top, right, bottom;
};

// The options block's integer-collision switch: boxes are whole pixels and the box
// comparisons allow a margin of one pixel.
inline bool Collision_IntegerBoxes() { return g_Options.Has(OPTION_COLLISION_COMPATIBILITY); }

InstanceBox Instance_GetBox(const CInstance* instance);
// Min and max corners in order, as the tree stores them.
InstanceBox Instance_NormalisedBox(const InstanceBox& box);

// What the collision tree asks of an instance's mask: whether its sprite exists, and whether it
// has more than one frame. Defined with the collision tests in runner/Sprite.
bool Instance_HasMaskSprite(const CInstance* instance);
bool Instance_MaskAnimated(const CInstance* instance);
