/*
 * Groups compiled code entries by the object they belong to, reading object, event type and number
 * out of each entry's name. Names that do not parse and names of unlisted objects are passed over,
 * yet they still count towards the code index.
 */
#include "tools/datawriter/ObjectEvents.h"

#include <cstdlib>
#include <map>

#include "tools/datawriter/EventTypes.h"

namespace datawriter {
namespace {

// "ksl_Object_<object>_<event>_<number>": the object's name, event type and number.
bool ParseEventName(const std::string& code, std::string* object, int32_t* type, int32_t* number)
{
    static const std::string prefix = "ksl_Object_";
    if (code.compare(0, prefix.size(), prefix) != 0) return false;
    // Splitting from the right lets object names contain underscores: "ksl_Object_o_big_Step_0"
    // gives o_big, type 3, number 0. In "ksl_Object_Step_0" the second underscore found is the
    // prefix's own, so the name is refused.
    const size_t last = code.rfind('_');
    const size_t event = code.rfind('_', last - 1);
    if (last == std::string::npos || event == std::string::npos || event < prefix.size()) return false;
    *type = EventTypeByName(code.substr(event + 1, last - event - 1));
    *number = std::atoi(code.c_str() + last + 1);
    *object = code.substr(prefix.size(), event - prefix.size());
    return *type >= 0;
}

}  // namespace

std::vector<std::vector<EventDesc>> BindObjectEvents(const std::vector<std::string>& objects,
                                                     const std::vector<const char*>& codeNames)
{
    std::map<std::string, size_t> byName;
    // If a name is listed twice, the later object gets the events.
    for (size_t o = 0; o < objects.size(); ++o) byName[objects[o]] = o;
    std::vector<std::vector<EventDesc>> events(objects.size());
    for (size_t i = 0; i < codeNames.size(); ++i) {
        std::string object;
        EventDesc event;
        if (!ParseEventName(codeNames[i], &object, &event.type, &event.number)) continue;
        event.codeIndex = int32_t(i);
        const auto found = byName.find(object);
        if (found != byName.end()) events[found->second].push_back(event);
    }
    return events;
}

}  // namespace datawriter
