/*
 * Puts recording elements in place of the text library's, so a drawing test can compare what was
 * drawn as plain strings. RecordTexts binds the global and empties the log; from then on each text
 * asked for becomes an element holding its string, and its blend, align and draw calls append to
 * the one shared log. Call it before the drawing under test.
 */
#include "tests/game/menu/TextLog.h"

#include "runner/Variable/Variable_Names.h"

using ksl::Value;

KSL_VAR(text)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
KSL_VAR(width)
KSL_VAR(height)
KSL_STRUCT(menutest_bbox, v::left, v::top, v::right, v::bottom, v::width, v::height)

namespace {
// Needs the frame of the element's own method, as it reads both the text and the arguments there:
// blend(5, 1) on "Hi" gives "Hi.blend(5, 1)".
std::string Note(ksl::Frame& c, const char* name)
{
    std::string out = Value(c.self()[v::text]).str() + "." + name + "(";
    for (int i = 0; i < c.argc(); ++i) out += (i > 0 ? ", " : "") + c.arg(i).str();
    return out + ")";
}
}  // namespace

KSL_CONSTRUCTOR(menutest_TextElement)
{
    c.self()[v::text] = c.arg(0);
    return {};
}
KSL_METHOD(menutest_TextElement, blend)
{
    menutest::TextLog().push_back(Note(c, "blend"));
    // Returns the element so that calls can be chained.
    return Value(c.self());
}
KSL_METHOD(menutest_TextElement, align)
{
    menutest::TextLog().push_back(Note(c, "align"));
    return Value(c.self());
}
KSL_METHOD(menutest_TextElement, draw)
{
    menutest::TextLog().push_back(Note(c, "draw"));
    return {};
}
// Nothing is measured: an element is empty where it would start.
KSL_METHOD(menutest_TextElement, get_width) { return 0; }
KSL_METHOD(menutest_TextElement, get_height) { return 0; }
KSL_METHOD(menutest_TextElement, get_bbox) { return menutest_bbox(c, c.arg(0), c.arg(1), c.arg(0), c.arg(1), 0, 0); }
KSL_SCRIPT(menutest_lettering) { return menutest_TextElement(c, c.arg(0)); }

namespace menutest {

std::vector<std::string>& TextLog()
{
    // Lives as long as the program, so notes carry over between tests until cleared.
    static std::vector<std::string> log;
    return log;
}

void RecordTexts(ksl::Frame& c)
{
    ksl::MemberRef(c.global().get(), Variable_GetSlotForName("lettering")) = c.method(ksl_Script_menutest_lettering);
    TextLog().clear();
}

}  // namespace menutest
