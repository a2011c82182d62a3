#pragma once
// Asset and resource built-ins: sprites, fonts, scripts, paths, time lines, objects, rooms, sequences, animation curves, effects and tags.
#include "runner/Object/ScriptRef.h"

// Registers the group in its fixed order.
void InitResourceFunctions();

// script_execute's own routine: compiled game code that finds it still in the registry row runs a
// script id straight away instead of calling the built-in.
extern const BuiltinRoutine g_ScriptExecuteRoutine;
