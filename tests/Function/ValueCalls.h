#pragma once
// Calling a registered built-in by name with script values, for the resource group's tests.
#include <string>
#include <vector>

#include "tests/TestSupport/CallBuiltin.h"
#include "tests/ksl/KslTestUtil.h"

namespace valuecalls {

inline ksl::Value Call(const char* name, std::vector<ksl::Value> args)
{
    ksl::Value result;
    CallBuiltinByName(name, &result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
    return result;
}

// The runtime error the call raises, or "".
inline std::string Error(const char* name, std::vector<ksl::Value> args)
{
    return ksltest::ErrorOf([&] { Call(name, std::move(args)); });
}

}  // namespace valuecalls
