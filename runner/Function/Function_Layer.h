#pragma once
// Layer, layer element, tilemap and tile built-ins.
#include <cstdint>

#include "runner/Code/RValue.h"

class CRoom;
struct CLayer;

// Registers the group in its fixed order.
void InitLayerFunctions();

// A layer argument: a string names a layer (first in depth order, ignoring case); anything else
// is read as an int32 id. Null when the room or the layer is missing.
CLayer* Layer_FindFromArg(CRoom* room, RValue* args, int index);

// Registers the layer-effect built-ins in their place among the resource group's rows.
void Layer_AddFxRows();
