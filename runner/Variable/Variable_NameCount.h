#pragma once
// How far the user names reach, for those that list them all (the debugger's game data).
#include <cstdint>

// User ids run from 100000 below 100000 + this count (some may have no name).
int32_t Variable_UserNameCount();
