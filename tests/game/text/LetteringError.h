#pragma once
// The message of the error a text library call raises, as the tests compare it.
#include <functional>
#include <string>

#include "game/ksl/ksl.h"

KSL_VAR(message)

namespace texttest {

// Without the library's heading and closing line; "" when the call raises none.
inline std::string LetteringErrorOf(ksl::Frame& c, const std::function<void()>& call)
{
    std::string caught;
    ksl::Try(c, call, [&](const ksl::Value& error) { caught = ksl::Value(ksl::at(error, v::message)).str(); });
    const std::string heading = "Lettering:\n", closing = "\n ";
    if (caught.rfind(heading, 0) == 0 && caught.size() >= heading.size() + closing.size())
        caught = caught.substr(heading.size(), caught.size() - heading.size() - closing.size());
    return caught;
}

}  // namespace texttest
