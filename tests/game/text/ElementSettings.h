#pragma once
// What the tests of the element's setters share: flags lowered and read back, and the text of
// the error a call raises.
#include <functional>
#include <string>

#include "tests/game/text/ElementGame.h"

namespace elementtest {

class ElementSettings : public ElementGame {
protected:
    // The name, matrix and box flags as "1 0 1", then all three lowered.
    static std::string TakeFlags(const ksl::Value& element);
    // The message of the error the call raises, without the library's heading and closing line;
    // "" when it raises none.
    static std::string ErrorOf(ksl::Frame& c, const std::function<void()>& call);
    // The element's model look-up, which rebuilds its model cache name when flagged.
    static ksl::Value ElementModel(ksl::Frame& c, const ksl::Value& element, bool create)
    {
        return Method(c, element, "__get_model", create);
    }
};

}  // namespace elementtest
