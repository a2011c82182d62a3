/*
 * Makes an element struct for each `lettering` call and records the calls on it in one shared log.
 * The methods are bound to the element, so Logged returns that element and calls can be chained,
 * while drawing ends the chain with undefined. Bind comes first in a test, since it empties the
 * log and resets the sizes; Elements afterwards cuts the flat log into one string per element.
 */
#include "tests/game/board/TextStub.h"

using ksl::Value;

KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(wrap)
KSL_VAR(draw)
KSL_VAR(get_width)
KSL_VAR(get_bbox)
KSL_VAR(text)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
KSL_STRUCT(texttest_element, v::text)
KSL_STRUCT(texttest_box, v::left, v::top, v::right, v::bottom)

namespace texttest {
std::vector<std::string> g_calls;
double g_width = 0;
double g_height = 8;
}  // namespace texttest

namespace {
Value Logged(ksl::Frame& c, const char* name)
{
    std::string line = name;
    for (int i = 0; i < c.argc(); ++i) line += " " + c.arg(i).str();
    texttest::g_calls.push_back(line);
    return Value(c.self());
}
}  // namespace

KSL_SCRIPT(texttest_blend) { return Logged(c, "blend"); }
KSL_SCRIPT(texttest_align) { return Logged(c, "align"); }
KSL_SCRIPT(texttest_wrap) { return Logged(c, "wrap"); }
KSL_SCRIPT(texttest_draw)
{
    Logged(c, "draw");
    return {};
}
KSL_SCRIPT(texttest_get_width)
{
    Logged(c, "get_width");
    return texttest::g_width;
}

// Not logged: the box the element would cover at (x, y), g_width wide and g_height tall.
KSL_SCRIPT(texttest_get_bbox)
{
    const Value x = c.arg(0), y = c.arg(1);
    // Edges are inclusive: at x 10 with width 5 the box runs from 10 to 14, and width 0 puts right
    // one below left.
    return texttest_box(c, x, y, x + texttest::g_width - 1, y + texttest::g_height - 1);
}

KSL_SCRIPT(texttest_lettering)
{
    texttest::g_calls.push_back("lettering " + c.arg(0).str() + " " + c.arg(1).str());
    const Value element = texttest_element(c, c.arg(0));
    QBObjectBase* self = element.object();
    ksl::at(element, v::blend) = c.method(ksl_Script_texttest_blend, self);
    ksl::at(element, v::align) = c.method(ksl_Script_texttest_align, self);
    ksl::at(element, v::wrap) = c.method(ksl_Script_texttest_wrap, self);
    ksl::at(element, v::draw) = c.method(ksl_Script_texttest_draw, self);
    ksl::at(element, v::get_width) = c.method(ksl_Script_texttest_get_width, self);
    ksl::at(element, v::get_bbox) = c.method(ksl_Script_texttest_get_bbox, self);
    return element;
}

namespace texttest {

void Bind(ksl::Frame& c)
{
    g_calls.clear();
    g_width = 0;
    g_height = 8;
    c.global()[v::lettering] = c.method(ksl_Script_texttest_lettering);
}

std::vector<std::string> Elements(const std::string& prefix)
{
    std::vector<std::string> out;
    bool taking = false;
    // Call lines don't name their element, so each joins the latest "lettering" line, whichever
    // element it was made on.
    for (const std::string& line : g_calls) {
        if (line.rfind("lettering ", 0) == 0) {
            // Ten is the length of "lettering ", so the comparison starts at the text; a mismatch
            // also drops the calls that follow, until the next element.
            taking = line.compare(10, prefix.size(), prefix) == 0;
            if (taking) out.push_back(line.substr(10));
        } else if (taking) {
            out.back() += " | " + line;
        }
    }
    return out;
}

}  // namespace texttest
