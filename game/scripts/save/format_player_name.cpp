// A profile name as the stem of its file names: lower case, and each punctuation key of the
// name-entry keyboard replaced by an upper-case letter, which lower-casing keeps free.
#include <algorithm>
#include <iterator>
#include <string>

#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(format_player_name)

namespace {
// In this order: each replacement runs over the result of the one before.
constexpr const char* kReplacements[][2] = {
    {"!", "A"}, {"@", "B"}, {"#", "C"}, {"$", "D"}, {"%", "E"}, {"^", "F"}, {"&", "G"},  {"*", "H"},
    {"(", "I"}, {")", "J"}, {"_", "K"}, {"+", "L"}, {":", "M"}, {"\"", "N"}, {"<", "O"}, {">", "P"},
    {"?", "Q"}, {"-", "R"}, {"=", "S"}, {";", "T"}, {"'", "U"}, {",", "V"}, {".", "W"},  {"/", "X"},
};
}  // namespace

KSL_SCRIPT_DECLARED(format_player_name)
{
    Value name = ksl::string_lower(c, c.arg(0));
    for (const auto& [character, letter] : kReplacements) name = ksl::string_replace_all(c, name, character, letter);
    return name;
}

namespace save {
std::string NameOfFileStem(const std::string& stem)
{
    std::string name;
    for (const char ch : stem) {
        const auto* row = std::find_if(std::begin(kReplacements), std::end(kReplacements),
                                       [ch](const auto& r) { return r[1][0] == ch; });
        name += row != std::end(kReplacements) ? row[0][0] : std::string(1, ch);
    }
    return name;
}
}  // namespace save

KSL_GLOBAL_SCRIPT(format_player_name)
{
    c.global()[v::format_player_name] = c.method(ksl_Script_format_player_name, c.self().get());
    return {};
}
