#pragma once
// A text model's build run step by step through the globals the steps' files store, on a
// stand-in element (its defaults) and a stand-in model whose page maker appends plain pages.
#include <string>

#include "game/ksl/ksl.h"

namespace texttest {

// Steps 1 to 8 and 10 over the text in the font; answers the model.
ksl::Value BuildModel(ksl::Frame& c, const std::string& text, const std::string& font);

}  // namespace texttest
