#pragma once
// The data-structure built-ins: precision and existence, stacks, queues, lists, maps, priority
// queues and grids, registered as one group whose order binds compiled code to them.
#include "runner/Code/RValue.h"
#include "runner/Object/ScriptRef.h"

class CInstance;

// Registers the group's 136 names in their fixed order.
void Ds_RegisterBuiltins();

// The release-mode switch: sets the data structures' checks switch and puts the matching
// routines behind ds_grid_get and ds_grid_set: with checks, the registered ones; without
// (release mode), no error and no console line, while arguments outside the grid still read
// undefined and store nothing.
void DsGrid_SelectAccessors(bool checks);
