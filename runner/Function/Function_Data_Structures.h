#pragma once
// The data-structure built-ins: precision and existence, stacks, queues, lists, maps, priority
// queues and grids, registered as one group whose order binds compiled code to them.
#include "runner/Code/RValue.h"
#include "runner/Object/ScriptRef.h"

class CInstance;

// Registers the group's 136 names in their fixed order.
void Ds_RegisterBuiltins();

// The engine's direct functions (DS_Direct) run these built-ins on an argument array, so that
// their checks and messages apply; each runs the routine of the built-in it names.
void DsMap_RunCreate(RValue* result, int argc, RValue* args);   // ds_map_create
void DsMap_RunDestroy(RValue* result, int argc, RValue* args);  // ds_map_destroy
void DsMap_RunClear(RValue* result, int argc, RValue* args);    // ds_map_clear
void DsMap_RunAdd(RValue* result, int argc, RValue* args);      // ds_map_add
void DsMap_RunAddList(RValue* result, int argc, RValue* args);  // ds_map_add_list
void DsList_RunCreate(RValue* result, int argc, RValue* args);  // ds_list_create
void DsList_RunClear(RValue* result, int argc, RValue* args);   // ds_list_clear
void DsList_RunMarkAsMap(RValue* result, int argc, RValue* args);  // ds_list_mark_as_map

// The routines the release-mode switch puts behind ds_grid_get and ds_grid_set: with checks,
// the registered ones; without (release mode), no error and no console line, while arguments
// outside the grid still read undefined and store nothing.
BuiltinRoutine DsGrid_GetRoutine(bool checks);
BuiltinRoutine DsGrid_SetRoutine(bool checks);
