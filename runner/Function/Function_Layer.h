#pragma once
// Layer, layer element, tilemap and tile built-ins.
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;
class CRoom;
struct CLayer;

// Registers the group in its fixed order.
void InitLayerFunctions();

// What every layer built-in starts with: the result set to its default, then the count checked
// against the expected one (a mismatch raises the error text). False when the count is wrong.
bool Layer_BuiltinStart(RValue* result, RValue defaultValue, int argc, int expected, const char* countError);

// A layer argument: a string names a layer (first in depth order, ignoring case); anything else
// is read as an int32 id. Null when the room or the layer is missing.
CLayer* Layer_FindFromArg(CRoom* room, RValue* args, int index);

// The layer-effect built-ins, named in the resource group's table.
void F_LayerSetFx(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetFx(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerClearFx(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerEnableFx(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerFxIsEnabled(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
