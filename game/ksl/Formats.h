#pragma once
// The engine's readers of the text forms the game's own files use (JSON, INI) and the save area's
// path rule, for files the game reads in plain C++.
#include "runner/Base/IniFile.h"
#include "runner/Platform/MemoryManager.h"  // the save area's reads hand back the engine's memory
#include "runner/Support/Json_Codec.h"
#include "runner/Support/Json_Syntax.h"
#include "runner/Support/LoadSave.h"
