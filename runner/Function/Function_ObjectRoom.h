#pragma once
// The object and room built-ins; their rows sit in the resource group's table.
#include "runner/Code/RValue.h"

class CInstance;

#define OBJECT_ROOM_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
OBJECT_ROOM_BUILTIN(F_ObjectExists);
OBJECT_ROOM_BUILTIN(F_ObjectGetName);
OBJECT_ROOM_BUILTIN(F_ObjectGetSprite);
OBJECT_ROOM_BUILTIN(F_ObjectGetSolid);
OBJECT_ROOM_BUILTIN(F_ObjectGetVisible);
OBJECT_ROOM_BUILTIN(F_ObjectGetPersistent);
OBJECT_ROOM_BUILTIN(F_ObjectGetMask);
OBJECT_ROOM_BUILTIN(F_ObjectGetParent);
OBJECT_ROOM_BUILTIN(F_ObjectGetPhysics);
OBJECT_ROOM_BUILTIN(F_ObjectIsAncestor);
OBJECT_ROOM_BUILTIN(F_ObjectSetSprite);
OBJECT_ROOM_BUILTIN(F_ObjectSetSolid);
OBJECT_ROOM_BUILTIN(F_ObjectSetVisible);
OBJECT_ROOM_BUILTIN(F_ObjectSetPersistent);
OBJECT_ROOM_BUILTIN(F_ObjectSetMask);
OBJECT_ROOM_BUILTIN(F_ObjectSetParent);
OBJECT_ROOM_BUILTIN(F_ObjectAdd);
OBJECT_ROOM_BUILTIN(F_ObjectDelete);
OBJECT_ROOM_BUILTIN(F_ObjectEventClear);
OBJECT_ROOM_BUILTIN(F_ObjectEventAdd);
OBJECT_ROOM_BUILTIN(F_RoomExists);
OBJECT_ROOM_BUILTIN(F_RoomGetName);
OBJECT_ROOM_BUILTIN(F_RoomSetWidth);
OBJECT_ROOM_BUILTIN(F_RoomSetHeight);
OBJECT_ROOM_BUILTIN(F_RoomSetCaption);
OBJECT_ROOM_BUILTIN(F_RoomSetPersistent);
OBJECT_ROOM_BUILTIN(F_RoomSetBackgroundColour);
OBJECT_ROOM_BUILTIN(F_RoomSetViewport);
OBJECT_ROOM_BUILTIN(F_RoomGetViewport);
OBJECT_ROOM_BUILTIN(F_RoomSetViewEnabled);
OBJECT_ROOM_BUILTIN(F_RoomAdd);
OBJECT_ROOM_BUILTIN(F_RoomDuplicate);
OBJECT_ROOM_BUILTIN(F_RoomAssign);
OBJECT_ROOM_BUILTIN(F_RoomInstanceAdd);
OBJECT_ROOM_BUILTIN(F_RoomInstanceClear);
OBJECT_ROOM_BUILTIN(F_RoomGetCamera);
OBJECT_ROOM_BUILTIN(F_RoomSetCamera);
#undef OBJECT_ROOM_BUILTIN
