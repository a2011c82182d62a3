#pragma once
// The ten best scores with a player name each, kept in "hiscore.dat" in the save area: cleared
// and loaded at start-up, written at shutdown when changed.
#include <cstdint>

constexpr int32_t HIGHSCORE_COUNT = 10;

// Every entry becomes {"<nobody>", 0}; also the engine's start-up default.
void HighScore_Clear();
// Program exit: frees the names; every entry becomes one without name.
void HighScore_Free();
void HighScore_Load();
void HighScore_Save();
// Inserts below equal values; nothing changes when the value ranks below all ten.
void HighScore_Add(const char* name, int32_t value);
// Null for an entry without a name (and outside 0-9).
const char* HighScore_GetName(int32_t index);
int32_t HighScore_GetValue(int32_t index);
// The index of the entry added last, -1 before any.
int32_t HighScore_LastAdded();
bool HighScore_IsDirty();
