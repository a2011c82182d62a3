#pragma once
// Calling a registered built-in by name with script values, for the resource group's tests.
#include <string>
#include <vector>

#include "tests/ksl/KslTestUtil.h"

namespace valuecalls {

inline ksl::Value Call(const char* name, std::vector<ksl::Value> args)
{
    return ksltest::CallBuiltin(name, std::move(args));
}

// The runtime error the call raises, or "".
inline std::string Error(const char* name, std::vector<ksl::Value> args)
{
    return ksltest::BuiltinError(name, std::move(args));
}

}  // namespace valuecalls
