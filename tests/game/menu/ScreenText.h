#pragma once
// A recording stand-in for the text library's elements, for the title-flow screens' tests: each
// element call logged as "text.method(arguments)"; an element is 9 pixels high per line.
#include <string>
#include <vector>

#include "game/ksl/ksl.h"

namespace menutest {

// The global `lettering` bound to the recorder, the log emptied.
void BindScreenText(ksl::Frame& c);
// The log so far, joined by "|"; emptied.
std::string TakeScreenText();

}  // namespace menutest
