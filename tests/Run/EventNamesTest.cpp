/*
 * Checks the texts that event, key, mouse, other and async codes turn into, with many cases at the
 * ends of a range, where the text changes to an unknown one. The functions are called directly,
 * without a game. Only the collision event needs help from outside: it gets its object's name
 * through a lookup function set for the whole process, so the tests that set one remove it again.
 */
#include "runner/Object/Event_Names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Knows object 3 alone; the nullptr for any other index has to come out as <undefined>.
const char* ObjectNames(int32_t index) { return index == 3 ? "obj_player" : nullptr; }

// Type 3 appends its number as it is, and type 4 puts the object's name after the same words,
// leading space included. Types 5, 9 and 10 share the key names. Type 7 is split by number: 59
// still reads as an other event, while 62 and 65 read as async ones.
TEST(EventNames, EachEventTypeHasItsText)
{
    struct Case {
        int32_t type;
        int32_t number;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 5, "Destroy Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 1, " Step Event1"},
        {4, 3, " Step Eventobj_player"},
        {4, 8, " Step Event<undefined>"},
        {5, 65, "Keyboard Event for A-key Key"},
        {6, 60, "Mouse Event for Mouse Wheel Up"},
        {7, 4, "Other Event: Room Start"},
        {7, 59, "Other Event: <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 65, "Async Event: <unknown>"},
        {8, 0, "Draw Event"},
        {9, 13, "Key Press Event for <Enter> Key"},
        {10, 112, "Key Release Event for F1 Key"},
        {11, 0, "<Unknown Event>"},
        {12, 0, "<Unknown Event>"},
        {13, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
        {15, 0, "<Unknown Event>"},
        {-1, 0, "<Unknown Event>"},
    };
    Event_SetObjectNameLookup(ObjectNames);
    for (const Case& c : cases) EXPECT_STREQ(Event_GetName(c.type, c.number), c.text) << c.type << "/" << c.number;
    // With no lookup set, object 3 also becomes <undefined>, so names can be asked for before any
    // game is loaded.
    Event_SetObjectNameLookup(nullptr);
    EXPECT_STREQ(Event_GetName(4, 3), " Step Event<undefined>");
}

// Covers the edges of the computed ranges: digits 48 to 57, letters 65 to 90, keypad digits 96 to
// 105 and F1 to F12 at 112 to 123, where the F number is the key minus 111. Negative keys and keys
// far past the table, such as -5 and 1000, must also give a text.
TEST(EventNames, KeyNames)
{
    struct Case {
        int32_t key;
        const char* text;
    };
    const Case cases[] = {
        {0, "<no key>"},      {1, "<any key>"},    {8, "<Backspace>"}, {27, "<Escape>"},  {32, "<Space>"},
        {33, "<Page Up>"},    {40, "<Down>"},      {46, "<Delete>"},   {47, "<unknown>"}, {48, "0-key"},
        {57, "9-key"},        {58, "<unknown>"},   {64, "<unknown>"},  {65, "A-key"},     {90, "Z-key"},
        {91, "<unknown>"},    {96, "Keypad-0"},    {105, "Keypad-9"},  {106, "Keypad *"}, {108, "<unknown>"},
        {111, "Keypad /"},    {112, "F1"},         {123, "F12"},       {124, "<unknown>"}, {-5, "<unknown>"},
        {1000, "<unknown>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Event_GetKeyName(c.key), c.text) << c.key;
}

TEST(EventNames, MouseOtherAndAsyncTablesNameTheirRangesAndNothingBetween)
{
    struct Case {
        // The lookup is part of the case, so one loop covers all three tables.
        const char* (*lookup)(int32_t);
        int32_t number;
        const char* text;
    };
    // Numbered entries count from their range's start: 28 is button 28 - 20 = 8, 25 is User
    // Defined 25 - 10 = 15, and 47 is view 47 - 40 = 7.
    const Case cases[] = {
        {Event_GetMouseEventName, 0, "Left Button"},
        {Event_GetMouseEventName, 11, "Mouse Leave"},
        {Event_GetMouseEventName, 12, "<unknown>"},
        {Event_GetMouseEventName, 20, "<unknown>"},
        {Event_GetMouseEventName, 21, "Joystick 1 Button 1"},
        {Event_GetMouseEventName, 28, "Joystick 1 Button 8"},
        {Event_GetMouseEventName, 35, "<unknown>"},
        {Event_GetMouseEventName, 43, "Joystick 2 Button 8"},
        {Event_GetMouseEventName, 58, "Glob Middle Released"},
        {Event_GetMouseEventName, 59, "<unknown>"},
        {Event_GetMouseEventName, 61, "Mouse Wheel Down"},
        {Event_GetOtherEventName, 9, "No More Health"},
        {Event_GetOtherEventName, 10, "User Defined 0"},
        {Event_GetOtherEventName, 25, "User Defined 15"},
        {Event_GetOtherEventName, 26, "<unknown>"},
        {Event_GetOtherEventName, 30, "Close Button"},
        {Event_GetOtherEventName, 47, "Outside View 7"},
        {Event_GetOtherEventName, 48, "<unknown>"},
        {Event_GetOtherEventName, 50, "Boundary View 0"},
        {Event_GetOtherEventName, 58, "Animation Update"},
        {Event_GetAsyncEventName, 60, "Image Loaded"},
        {Event_GetAsyncEventName, 63, "Dialog"},
        {Event_GetAsyncEventName, 64, "<unknown>"},
        {Event_GetAsyncEventName, 67, "Cloud"},
        {Event_GetAsyncEventName, 72, "Save-Load"},
        {Event_GetAsyncEventName, 75, "System Event"},
        {Event_GetAsyncEventName, 76, "<unknown>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.lookup(c.number), c.text) << c.number;
}

// 511 characters and the terminator make 512 bytes. The 11 characters of " Step Event" come first,
// so 500 of the name's 2000 fit.
TEST(EventNames, ALongObjectNameIsCutToTheSharedBuffer)
{
    // Static, so that the lambda can use it without a capture; only a lambda without captures
    // converts to the plain function pointer the lookup takes.
    static const std::string name(2000, 'o');
    Event_SetObjectNameLookup([](int32_t) { return name.c_str(); });
    const char* text = Event_GetName(4, 0);
    Event_SetObjectNameLookup(nullptr);
    EXPECT_EQ(std::strlen(text), 511u);
    EXPECT_EQ(std::string(text, 11), " Step Event");
}
}  // namespace
