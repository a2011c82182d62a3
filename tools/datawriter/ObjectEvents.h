#pragma once
// Object events from the names of compiled code entries ("ksl_Object_<object>_<Event>_<number>"),
// the one rule the game's data file and the game tests' writer-built files both follow.
#include <string>
#include <vector>

#include "tools/datawriter/ChunkWriters.h"

namespace datawriter {

// The events of each object, its "ksl_Object_<object>_<event>_<number>" entries in codeNames'
// order; an entry's code index is its place in codeNames. Entries of objects not listed stay
// unbound.
std::vector<std::vector<EventDesc>> BindObjectEvents(const std::vector<std::string>& objects,
                                                     const std::vector<const char*>& codeNames);

}  // namespace datawriter
