#pragma once
// The data-structure built-ins: precision and existence, stacks, queues, lists, maps, priority
// queues and grids, registered as one group whose order binds compiled code to them.
#include "runner/Code/RValue.h"

class CInstance;

// Registers the group's 136 names in their fixed order.
void Ds_RegisterBuiltins();

// The routines the engine's direct functions call with an argument array, so that the
// built-ins' checks and messages apply, and the grid accessors the release-mode switch swaps.
void F_DsMapCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapDestroy(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapClear(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapAdd(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapAddList(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsListCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsListClear(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsListMarkAsMap(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsGridCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsGridGet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsGridSet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// Release mode: no error and no console line; arguments outside the grid still read undefined
// and store nothing.
void F_DsGridGetUnchecked(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsGridSetUnchecked(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
