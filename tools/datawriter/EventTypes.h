#pragma once
// The names of the object event types, as projects and compiled code names
// ("ksl_Object_<object>_<event>_<number>") spell them.
#include <cstdint>
#include <string>

namespace datawriter {

struct EventTypeName {
    const char* name;
    int32_t type;
};

inline constexpr EventTypeName kEventTypes[] = {
    {"Create", 0},   {"Destroy", 1},  {"Alarm", 2},      {"Step", 3},     {"Collision", 4},
    {"Keyboard", 5}, {"Mouse", 6},    {"Other", 7},      {"Draw", 8},     {"KeyPress", 9},
    {"KeyRelease", 10}, {"Trigger", 11}, {"CleanUp", 12}, {"Gesture", 13}, {"PreCreate", 14},
};

// The type of an event name; -1 for none.
inline int32_t EventTypeByName(const std::string& name)
{
    for (const EventTypeName& known : kEventTypes)
        if (name == known.name) return known.type;
    return -1;
}

}  // namespace datawriter
