#pragma once
// The text library's elements as a recording stub: `lettering`(text, key) answers an element
// whose blend, align, wrap, draw and get_width log their calls, in order, beside the call that
// made the element. get_width answers the width the test sets; get_bbox, not logged, a box of
// that width and the height the test sets at the position asked.
#include <string>
#include <vector>

#include "game/ksl/ksl.h"

namespace texttest {

// One line per call: "lettering <text> <key>", "blend <colour> <alpha>", "align <h>",
// "wrap <width>", "draw <x> <y>", "get_width".
extern std::vector<std::string> g_calls;
extern double g_width;
extern double g_height;

// The global `lettering` bound to the stub; the log emptied.
void Bind(ksl::Frame& c);

// The log lines from each "lettering" line whose text starts with prefix up to the next
// "lettering" line, one string per element, calls joined by " | ".
std::vector<std::string> Elements(const std::string& prefix = "");

}  // namespace texttest
