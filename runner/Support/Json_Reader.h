#pragma once
// Plain JSON read in one pass straight into engine values, with no tree in between. It takes
// only the common form of the language (four white-space characters, lower-case literals,
// numbers within range, well-formed escapes, nesting within kJsonDepthLimit) and declines every
// other text, leaving nothing behind; the strict check and the json-c path then decide such a
// text, so the outcome never differs from the tokener's.
#include <cstddef>
#include <cstdint>

#include "runner/Code/RValue.h"

// json_parse's value of the text; false (out left undefined) when declined.
bool JsonReader_ToValue(const char* text, size_t length, RValue* out);
// An object text as a new map (its index in *index), nested objects and arrays as marked maps
// and lists; false when declined. Takes "DsMutex".
bool JsonReader_ToDsMap(const char* text, size_t length, int32_t* index);
// An array text as a new map whose member "default" holds the array as a marked list; false
// when declined. Takes "DsMutex".
bool JsonReader_ToDsDefaultList(const char* text, size_t length, int32_t* index);
