/*
 * Lowers an element's three dirty flags while reading them into one string, so each read reports
 * only what was raised since the last, and passes error capture on to LetteringErrorOf.
 */
#include "tests/game/text/ElementSettings.h"

#include "tests/game/text/LetteringError.h"

using ksl::Value;

namespace elementtest {

std::string ElementSettings::TakeFlags(const Value& element)
{
    std::string flags;
    for (const char* flag : {"__model_cache_name_dirty", "__matrix_dirty", "__bbox_dirty"}) {
        flags += flags.empty() ? "" : " ";
        flags += bool(Member(element, flag)) ? "1" : "0";
        SetMember(element, flag, false);
    }
    return flags;
}

std::string ElementSettings::ErrorOf(ksl::Frame& c, const std::function<void()>& call)
{
    return texttest::LetteringErrorOf(c, call);
}

}  // namespace elementtest
