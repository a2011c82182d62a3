#include "tests/game/text/ElementSettings.h"

using ksl::Value;

KSL_VAR(message)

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
    std::string caught;
    ksl::Try(c, call, [&](const Value& error) { caught = Value(ksl::at(error, v::message)).str(); });
    const std::string heading = "Lettering:\n", closing = "\n ";
    if (caught.rfind(heading, 0) == 0 && caught.size() >= heading.size() + closing.size())
        caught = caught.substr(heading.size(), caught.size() - heading.size() - closing.size());
    return caught;
}

}  // namespace elementtest
