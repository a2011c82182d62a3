#pragma once
// Readable names of events, keys and mouse events for runtime error messages.
#include <cstdint>

// Valid until the next call; one shared buffer.
const char* Event_GetName(int32_t type, int32_t number);
// Formatted names ("A-key", "Keypad-3", "F5") share one buffer, valid until the next call.
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseEventName(int32_t number);
const char* Event_GetOtherEventName(int32_t number);
const char* Event_GetAsyncEventName(int32_t number);

// Collision events name the other object; until the object table installs its lookup every
// object reads "<undefined>".
using EventObjectNameLookup = const char* (*)(int32_t objectIndex);
void Event_SetObjectNameLookup(EventObjectNameLookup lookup);
