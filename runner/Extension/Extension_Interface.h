#pragma once
// The runner services handed to native extensions (see QBExtension.h for the table).
#include <cstdint>

#include "runner/Extension/QBExtension.h"

// Filled once, lives for the process.
const QBRunnerInterface& Extension_RunnerInterface();

// Entries 45, 47, 48 and 49, which a "RegisterCallbacks" export also receives.
void Extension_PostMapEvent(int32_t map, int32_t event);
int32_t Extension_CreateMap(int32_t count, const QBMapPair* pairs);
bool Extension_MapAddReal(int32_t map, const char* key, double value);
bool Extension_MapAddString(int32_t map, const char* key, const char* value);
