#pragma once
// Loading the compiled game without a data file (tests and benchmarks): the sorted tables are
// bound as the data-file loader binds them (built-in slots and variables by name, scripts and
// their function ids by code name, constructors flagged), then every global-script body runs
// in name order. The script table is built from the same sorted list the data-file writer
// numbers code entries from.
#include <string>

#include "game/ksl/Names.h"

namespace ksl {

// False with a message naming the first name that does not resolve; nothing is bound then.
// The built-ins must be registered first. A global object is made when there is none.
bool LoadGame(std::string* error);
// Unbinds everything LoadGame bound and frees the global object it made.
void UnloadGame();
// The tables of the loaded game; null when none is loaded.
const CompiledGame* LoadedGame();

}  // namespace ksl
