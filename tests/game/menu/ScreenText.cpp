/*
 * Replaces the global lettering script with a stub element that draws nothing and logs its align,
 * blend, wrap and draw calls, to be read back after the drawing code has run.
 */
#include "tests/game/menu/ScreenText.h"

#include <algorithm>

#include "runner/Variable/Variable_Names.h"

using ksl::Value;

KSL_VAR(text)

namespace {
std::vector<std::string> g_log;

void Log(ksl::Frame& c, const char* name)
{
    std::string line = Value(c.self()[v::text]).str() + "." + name + "(";
    for (int i = 0; i < c.argc(); ++i) line += (i ? ", " : "") + c.arg(i).str();
    g_log.push_back(line + ")");
}
}  // namespace

KSL_CONSTRUCTOR(screentext_Element)
{
    c.self()[v::text] = c.arg(0);
    return {};
}
KSL_METHOD(screentext_Element, align)
{
    Log(c, "align");
    return Value(c.self());
}
KSL_METHOD(screentext_Element, blend)
{
    Log(c, "blend");
    return Value(c.self());
}
KSL_METHOD(screentext_Element, wrap)
{
    Log(c, "wrap");
    return Value(c.self());
}
KSL_METHOD(screentext_Element, draw)
{
    Log(c, "draw");
    return {};
}
KSL_METHOD(screentext_Element, get_height)
{
    const std::string text = Value(c.self()[v::text]).str();
    // Nine per line, counted from newlines: "a\nb" gives 18, and an empty text still 9.
    return 9.0 * double(std::count(text.begin(), text.end(), '\n') + 1);
}
// Arguments after the text are dropped and leave no trace in the log.
KSL_SCRIPT(screentext_lettering) { return screentext_Element(c, c.arg(0)); }

namespace menutest {

void BindScreenText(ksl::Frame& c)
{
    g_log.clear();
    ksl::MemberRef(c.global().get(), Variable_GetSlotForName("lettering")) = c.method(ksl_Script_screentext_lettering);
}

std::string TakeScreenText()
{
    std::string out;
    for (const std::string& line : g_log) out += (out.empty() ? "" : "|") + line;
    // Emptied so that the next take holds only later calls, joined like "A.align(1)|A.draw(3, 4)".
    g_log.clear();
    return out;
}

}  // namespace menutest
