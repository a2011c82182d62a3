#pragma once
// What game scripts of every area read the same way: the engine's built-in variables and the
// game controller's variables.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "runner/Variable/Variable_Access.h"

namespace game {

// A built-in variable of the engine, read as compiled code reads it.
inline ksl::Value BuiltinVariable(ksl::Frame& c, const char* name)
{
    ksl::Value out;
    Variable_GetBuiltin(c.selfInstance(), Variable_FindBuiltin(name), ARRAY_NO_INDEX, &out.v);
    return out;
}

inline ksl::Value WorkingDirectory(ksl::Frame& c) { return BuiltinVariable(c, "working_directory"); }

// A variable of the controller instance.
inline ksl::MemberRef Controller(const ksl::Var& name) { return ksl::at(ksl::Value(obj::game_obj), name); }

}  // namespace game
