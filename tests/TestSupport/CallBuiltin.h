#pragma once
// Calls a registered built-in by name as the runtime does: the result arrives undefined and
// the built-in's name is current while it runs.
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline int32_t BuiltinIndexByName(const char* name)
{
    const BuiltinFunctionEntry* entries = Function_Entries();
    for (int32_t i = 0; i < Function_Count(); ++i)
        if (std::strcmp(entries[i].Name(), name) == 0) return i;
    ADD_FAILURE() << "no built-in " << name;
    return -1;
}

inline void CallBuiltinByName(const char* name, RValue* result, CInstance* self, CInstance* other, int argc,
                              RValue* args)
{
    const int32_t index = BuiltinIndexByName(name);
    if (index < 0) return;
    CurrentBuiltinNameScope current(name);
    Function_Entries()[index].routine(result, self, other, argc, args);
}

// The same with a list of plain values; the result is the caller's to free.
inline RValue CallBuiltinWith(const char* name, std::vector<RValue> args)
{
    RValue result = RValue_Undefined();
    CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
    return result;
}
