#pragma once
// What game scripts of every area read the same way: the engine's built-in variables and the
// game controller's variables.
#include <cstring>

#include "game/data/Resources.h"
#include "game/ksl/BuiltinVariables.h"
#include "game/ksl/ksl.h"

namespace game {

// A built-in variable of the engine (an entry of it when index is given), read and written as
// compiled code does.
inline ksl::Value BuiltinVariable(ksl::Frame& c, const char* name, int32_t index = ARRAY_NO_INDEX)
{
    ksl::Value out;
    Variable_GetBuiltin(c.selfInstance(), Variable_FindBuiltin(name), index, &out.v);
    return out;
}
// The same, for a name fixed where it is read, on paths read every frame: the index is found
// once and checked by its name at each read (the built-in table is made again at each start, in
// its one fixed order), which costs less than looking the name up by its hash.
template <ksl::BuiltinName Name>
ksl::Value BuiltinVariable(ksl::Frame& c)
{
    static int32_t index = -1;
    if (index < 0 || std::strcmp(Variable_BuiltinName(index), Name.text) != 0) index = Variable_FindBuiltin(Name.text);
    ksl::Value out;
    Variable_GetBuiltin(c.selfInstance(), index, ARRAY_NO_INDEX, &out.v);
    return out;
}
inline void SetBuiltinVariable(ksl::Frame& c, const char* name, int32_t index, ksl::Value value)
{
    Variable_SetBuiltin(c.selfInstance(), Variable_FindBuiltin(name), index, &value.v);
}

inline ksl::Value WorkingDirectory(ksl::Frame& c) { return BuiltinVariable(c, "working_directory"); }

// A variable of the controller instance.
inline ksl::MemberRef Controller(const ksl::Var& name) { return ksl::at(ksl::Value(obj::game_obj), name); }

}  // namespace game
