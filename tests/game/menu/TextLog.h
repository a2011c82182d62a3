#pragma once
// A recording stand-in for the text library's elements, for the menu pages' drawing tests:
// `lettering` hands out elements that note every blend, align and draw as
// "<text>.<method>(<arguments>)", in order; they measure nothing.
#include <string>
#include <vector>

#include "game/ksl/ksl.h"

namespace menutest {

// The notes so far.
std::vector<std::string>& TextLog();
// The global `lettering` bound to the recording elements; the notes emptied.
void RecordTexts(ksl::Frame& c);

}  // namespace menutest
