/*
 * Turns the numbers of events, keys and mouse events into readable text. Event_GetName picks a
 * phrase by event type and asks the key, mouse, other, async or object helper for the detail.
 * Fixed names come from constant tables, while composed ones are written into two static buffers,
 * one for events and one for keys. Numbers without a name yield a fallback text, not null, so
 * results can go straight into a format string.
 */
#include "runner/Object/Event_Names.h"

#include <cstdio>

namespace {
char s_eventName[512];
// Kept apart from s_eventName because Event_GetName formats a key name into that buffer, and
// snprintf must not read from the buffer it writes.
char s_keyName[64];
EventObjectNameLookup s_objectName = nullptr;

constexpr const char* kUnknown = "<unknown>";

struct NamedNumber {
    int32_t number;
    const char* name;
};

// The table size is deduced from the array, so rows can be added freely. The scan stops at the
// first match, and a number in a gap gives kUnknown.
template <size_t N>
const char* Lookup(const NamedNumber (&table)[N], int32_t number)
{
    for (const NamedNumber& row : table) {
        if (row.number == number) return row.name;
    }
    return kUnknown;
}

// Digits, letters, keypad digits and function keys are left out, since Event_GetKeyName composes
// their names.
constexpr NamedNumber kKeys[] = {
    {0, "<no key>"},     {1, "<any key>"},     {8, "<Backspace>"}, {9, "<Tab>"},     {13, "<Enter>"},
    {16, "<Shift>"},     {17, "<Ctrl>"},       {18, "<Alt>"},      {27, "<Escape>"}, {32, "<Space>"},
    {33, "<Page Up>"},   {34, "<Page Down>"},  {35, "<End>"},      {36, "<Home>"},   {37, "<Left>"},
    {38, "<Up>"},        {39, "<Right>"},      {40, "<Down>"},     {45, "<Insert>"}, {46, "<Delete>"},
    {106, "Keypad *"},   {107, "Keypad +"},    {109, "Keypad -"},  {110, "Keypad ."}, {111, "Keypad /"},
};

// The numbering has gaps, for example 12 to 15 and 44 to 49, which read as unknown.
constexpr NamedNumber kMouseEvents[] = {
    {0, "Left Button"},
    {1, "Right Button"},
    {2, "Middle Button"},
    {3, "No Button"},
    {4, "Left Pressed"},
    {5, "Right Pressed"},
    {6, "Middle Pressed"},
    {7, "Left Released"},
    {8, "Right Released"},
    {9, "Middle Released"},
    {10, "Mouse Enter"},
    {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},
    {17, "Joystick 1 Right"},
    {18, "Joystick 1 Up"},
    {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"},
    {22, "Joystick 1 Button 2"},
    {23, "Joystick 1 Button 3"},
    {24, "Joystick 1 Button 4"},
    {25, "Joystick 1 Button 5"},
    {26, "Joystick 1 Button 6"},
    {27, "Joystick 1 Button 7"},
    {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},
    {32, "Joystick 2 Right"},
    {33, "Joystick 2 Up"},
    {34, "Joystick 2 Down"},
    {36, "Joystick 2 Button 1"},
    {37, "Joystick 2 Button 2"},
    {38, "Joystick 2 Button 3"},
    {39, "Joystick 2 Button 4"},
    {40, "Joystick 2 Button 5"},
    {41, "Joystick 2 Button 6"},
    {42, "Joystick 2 Button 7"},
    {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"},
    {51, "Glob Right Button"},
    {52, "Glob Middle Button"},
    {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"},
    {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"},
    {57, "Glob Right Released"},
    {58, "Glob Middle Released"},
    {60, "Mouse Wheel Up"},
    {61, "Mouse Wheel Down"},
};

constexpr NamedNumber kOtherEvents[] = {
    {0, "Outside Room"},       {1, "Intersect Boundary"}, {2, "Game Start"},        {3, "Game End"},
    {4, "Room Start"},         {5, "Room End"},           {6, "No More Lives"},     {7, "Animation End"},
    {8, "End Of Path"},        {9, "No More Health"},     {10, "User Defined 0"},   {11, "User Defined 1"},
    {12, "User Defined 2"},    {13, "User Defined 3"},    {14, "User Defined 4"},   {15, "User Defined 5"},
    {16, "User Defined 6"},    {17, "User Defined 7"},    {18, "User Defined 8"},   {19, "User Defined 9"},
    {20, "User Defined 10"},   {21, "User Defined 11"},   {22, "User Defined 12"},  {23, "User Defined 13"},
    {24, "User Defined 14"},   {25, "User Defined 15"},   {30, "Close Button"},     {40, "Outside View 0"},
    {41, "Outside View 1"},    {42, "Outside View 2"},    {43, "Outside View 3"},   {44, "Outside View 4"},
    {45, "Outside View 5"},    {46, "Outside View 6"},    {47, "Outside View 7"},   {50, "Boundary View 0"},
    {51, "Boundary View 1"},   {52, "Boundary View 2"},   {53, "Boundary View 3"},  {54, "Boundary View 4"},
    {55, "Boundary View 5"},   {56, "Boundary View 6"},   {57, "Boundary View 7"},  {58, "Animation Update"},
};

// Numbers begin at 60, the value at which Event_GetName switches from the other events to this
// table.
constexpr NamedNumber kAsyncEvents[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},          {63, "Dialog"},
    {67, "Cloud"},        {68, "Networking"},   {69, "Steam"},         {70, "Social"},
    {71, "Push"},         {72, "Save-Load"},    {73, "Audio Recording"}, {74, "Audio Playback"},
    {75, "System Event"},
};

const char* ObjectName(int32_t index)
{
    // Both a missing lookup and a lookup that returns null end in the fallback, so the caller's %s
    // gets a string.
    const char* name = s_objectName ? s_objectName(index) : nullptr;
    return name ? name : "<undefined>";
}
}  // namespace

void Event_SetObjectNameLookup(EventObjectNameLookup lookup) { s_objectName = lookup; }

const char* Event_GetKeyName(int32_t key)
{
    // These key codes equal the ASCII codes of their characters, so 65 prints as "A-key". The
    // other ranges subtract a base: 99 - 96 gives "Keypad-3" and 116 - 111 gives "F5".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        std::snprintf(s_keyName, sizeof s_keyName, "%c-key", char(key));
    } else if (key >= 96 && key <= 105) {
        std::snprintf(s_keyName, sizeof s_keyName, "Keypad-%d", key - 96);
    } else if (key >= 112 && key <= 123) {
        std::snprintf(s_keyName, sizeof s_keyName, "F%d", key - 111);
    } else {
        // Names from the table are constants and leave the shared buffer as it was.
        return Lookup(kKeys, key);
    }
    return s_keyName;
}

const char* Event_GetMouseEventName(int32_t number) { return Lookup(kMouseEvents, number); }
const char* Event_GetOtherEventName(int32_t number) { return Lookup(kOtherEvents, number); }
const char* Event_GetAsyncEventName(int32_t number) { return Lookup(kAsyncEvents, number); }

const char* Event_GetName(int32_t type, int32_t number)
{
    char* out = s_eventName;
    const size_t size = sizeof s_eventName;
    switch (type) {
    // Types with a fixed name return a literal and do not touch the buffer.
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(out, size, "Alarm Event for alarm %d", number); break;
    case 3: std::snprintf(out, size, " Step Event%d", number); break;
    case 4: std::snprintf(out, size, " Step Event%s", ObjectName(number)); break;
    case 5: std::snprintf(out, size, "Keyboard Event for %s Key", Event_GetKeyName(number)); break;
    case 6: std::snprintf(out, size, "Mouse Event for %s", Event_GetMouseEventName(number)); break;
    case 7:
        // Number 58 gives "Other Event: Animation Update", while 62 gives "Async Event: HTTP".
        if (number < 60) std::snprintf(out, size, "Other Event: %s", Event_GetOtherEventName(number));
        else std::snprintf(out, size, "Async Event: %s", Event_GetAsyncEventName(number));
        break;
    case 8: return "Draw Event";
    case 9: std::snprintf(out, size, "Key Press Event for %s Key", Event_GetKeyName(number)); break;
    case 10: std::snprintf(out, size, "Key Release Event for %s Key", Event_GetKeyName(number)); break;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    // snprintf cuts text that does not fit, so a long object name shortens the message and cannot
    // overrun the buffer.
    return out;
}
