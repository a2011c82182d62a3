#pragma once
// Instance life beyond the cores of Run_Commands.h: creation on a layer, copying, changing
// object, destroying and changing by position, activation and deactivation, and the room
// requests that step through the room order.
#include <cstdint>

#include "runner/Object/Instance_Commands.h"

class CInstance;
class QBObjectBase;

// A missing layer id only logs "Specified layer does not exist\n"; a missing name raises
// "instance_create_layer :: specified layer \"<name>\" does not exist". Null then, or for an
// object that does not exist.
CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId, QBObjectBase* sequence);
// Command_CreateInstanceLayer with the layer named.
CInstance* Command_CreateInstanceLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             QBObjectBase* sequence);
// instance_copy: the copy's id, or -1 without a current room. PreCreate and Create run only
// with runEvents.
int32_t Command_CopyInstance(CInstance* self, bool runEvents);
// Into its own object: nothing. With runEvents, Destroy and CleanUp run first (unless the
// instance is being destroyed), PreCreate and Create after.
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool runEvents);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool runEvents);
void Command_PositionDestroy(float x, float y);

// The live instances of the current room, counting those reactivated in this phase; with a
// visitor each is handed to it instead of being kept.
using InstanceVisitor = void (*)(CInstance* instance);
CInstance** Instance_GetActiveList(InstanceVisitor visitor, int32_t* count);
// The deactivated, not destroyed instances, counting those deactivated in this phase; the
// visitor, when given, sees each and the list keeps them too.
CInstance** Instance_GetDeactivatedList(InstanceVisitor visitor, int32_t* count);

// Target -1 self, -2 other, -3 all, an id or an object index (with descendants).
void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target);
void Instance_DeactivateTarget(CInstance* self, CInstance* other, int32_t target);
void Instance_DeactivateAll(CInstance* self, bool notMe);
void Instance_ActivateAll();
// The region is left..left + width by top..top + height, edges inside. inside true acts on
// the instances meeting it, false on those wholly outside it.
void Instance_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                               bool notMe);
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);

// "Moving to next room after the last room." / "Moving to previous room before the first
// room." at the ends of the room order; the game then ends once errors are suppressed.
void Command_GotoNextRoom();
void Command_GotoPreviousRoom();
void Command_RestartRoom();
