// A number setting's value from its INI text, checked against what its slot takes: plain C++ on
// the text alone, so that the fuzz target reads what the game reads.
#include <cmath>

#include "game/scripts/save/settings.h"
#include "game/ksl/Formats.h"

namespace {
// Spaces, a sign, digits with at most one point, an exponent and spaces: what ini_write_real
// writes and a hand could; anything else reads as 0 and is no number.
bool NumberForm(const char* p)
{
    auto digits = [&p] {
        const char* from = p;
        while (*p >= '0' && *p <= '9') ++p;
        return p != from;
    };
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') ++p;
    bool any = digits();
    if (*p == '.') {
        ++p;
        any = digits() || any;
    }
    if (!any) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!digits()) return false;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0';
}
}  // namespace

namespace save {
bool ReadSettingText(int slot, const std::string& text, double* value, std::string* problem)
{
    const SettingSlot& s = kSettings[slot];
    const std::string shown = "\"" + text.substr(0, 24) + (text.size() > 24 ? "...\"" : "\"");
    const double read = Ini_ParseReal(text.c_str());
    if (!NumberForm(text.c_str()) || !std::isfinite(read)) {
        *problem = std::string(s.key) + " " + shown + " is not a number";
        return false;
    }
    const bool whole = s.kind == SettingSlot::Boolean || s.whole;
    if (read < s.low || read > s.high || (whole && read != std::floor(read))) {
        *problem = std::string(s.key) + " " + shown + " is out of range";
        return false;
    }
    *value = read;
    return true;
}
}  // namespace save
