#pragma once
// The game's project as the build hands it to the data tool: the committed project
// (game/data/prismvale.json), the fragments other build tools write (the generated assets) and
// the part generated from the compiled game: every code entry in the compiled table's order,
// the script records, each object's events and the global-code list.
#include <json-c/json.h>

#include <string>
#include <vector>

#include "game/ksl/Names.h"

namespace gameproject {

// The generated members: "code" (every entry, in code-table order), "scripts" (a record for each
// "ksl_Script_" and "ksl_GlobalScript_" entry, named as its entry, constructors flagged),
// "global_init" (the "ksl_GlobalScript_" entries) and "objects" (the objects in index order, with
// the events datawriter::BindObjectEvents binds). The caller owns the answer.
json_object* GeneratedPart(const ksl::CompiledGame& game, const std::vector<std::string>& objects);

// A fragment's members joined to the project, which owns them afterwards. Entries of "sprites"
// and "fonts" that carry an "index" go to that slot (the member is dropped); free sprite slots
// below the highest get a 1 x 1 transparent sprite, a free font slot is an error. Image paths
// are made absolute against baseDir. Any other member the project has already is an error.
bool AddFragment(json_object* project, json_object* fragment, const std::string& baseDir, std::string* error);

// The shader source and blob paths of the project's "shaders" made absolute against baseDir, the
// project's own folder, so that the joined project can be written elsewhere.
void AbsoluteShaderSources(json_object* project, const std::string& baseDir);

}  // namespace gameproject
