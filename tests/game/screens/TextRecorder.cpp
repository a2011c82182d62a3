/*
 * Replaces the text library with elements that only remember their text and log what is called on
 * them. BindText empties the log and puts the script in the global "lettering"; from then on each
 * method call adds a line such as "Scores.draw(160, 4)" to the shared g_text. The styling methods
 * return the element so that calls can be chained. TextCalls then picks out the calls made on one
 * text, in order.
 */
#include "game/ksl/ksl.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

KSL_VAR(text)
KSL_VAR(left)
KSL_VAR(right)
KSL_STRUCT(screenstest_bbox, v::left, v::right)

namespace screenstest {
std::vector<std::string> g_text;
}  // namespace screenstest

namespace {
void Log(ksl::Frame& c, const char* name)
{
    std::string line = Value(c.self()[v::text]).str() + "." + name + "(";
    for (int i = 0; i < c.argc(); ++i) line += (i ? ", " : "") + c.arg(i).str();
    screenstest::g_text.push_back(line + ")");
}
}  // namespace

KSL_CONSTRUCTOR(screenstest_Element)
{
    c.self()[v::text] = c.arg(0);
    return {};
}
KSL_METHOD(screenstest_Element, align)
{
    Log(c, "align");
    return Value(c.self());
}
KSL_METHOD(screenstest_Element, blend)
{
    Log(c, "blend");
    return Value(c.self());
}
KSL_METHOD(screenstest_Element, draw)
{
    Log(c, "draw");
    return {};
}
KSL_METHOD(screenstest_Element, get_bbox)
{
    Log(c, "get_bbox");
    // A made-up width of 6 for each byte of the text, markup included: "ab" is 12 wide.
    const double width = 6.0 * double(Value(c.self()[v::text]).str().size());
    return screenstest_bbox(c, c.arg(0), c.arg(0) + width);
}
KSL_METHOD(screenstest_Element, get_width)
{
    Log(c, "get_width");
    return 6.0 * double(Value(c.self()[v::text]).str().size());
}
KSL_METHOD(screenstest_Element, line_spacing)
{
    Log(c, "line_spacing");
    return Value(c.self());
}
KSL_METHOD(screenstest_Element, wrap)
{
    Log(c, "wrap");
    return Value(c.self());
}
KSL_SCRIPT(screenstest_lettering) { return screenstest_Element(c, c.arg(0)); }

namespace screenstest {

void BindText(ksl::Frame& c)
{
    g_text.clear();
    ksl::MemberRef(c.global().get(), Variable_GetSlotForName("lettering")) = c.method(ksl_Script_screenstest_lettering);
}

std::string TextCalls(const std::string& text)
{
    // For "Scores" the line "Scores.draw(160, 4)" gives "draw(160, 4)"; several calls are joined
    // by spaces, and none give an empty string.
    std::string out;
    // The method follows the text's own dot: "..align" is the "." key's, not the empty text's.
    for (const std::string& line : g_text)
        if (line.compare(0, text.size() + 1, text + ".") == 0 && line[text.size() + 1] != '.')
            out += (out.empty() ? "" : " ") + line.substr(text.size() + 1);
    return out;
}

}  // namespace screenstest
