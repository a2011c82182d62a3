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
