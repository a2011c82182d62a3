#pragma once
// The player's statistics and achievements: asked for once at start-up, read and written only
// after they have arrived, and stored by the per-frame step after any change.
#include <cstdint>

void UserStats_Init();
void UserStats_Shutdown();
// When ready and changed: asks Steam to store; a refused request is asked again next frame.
void UserStats_StoreStep();

bool UserStats_Ready();
bool UserStats_Changed();
// Each answers 0 before the statistics have arrived, without asking Steam; a write that Steam
// accepts answers 1 and marks the statistics changed.
double UserStats_GetAchievement(const char* name);
double UserStats_SetAchievement(const char* name, bool achieved);
double UserStats_GetStatInt(const char* name);
double UserStats_GetStatFloat(const char* name);
double UserStats_SetStatInt(const char* name, int32_t value);
double UserStats_SetStatFloat(const char* name, float value);
double UserStats_SetStatAvgRate(const char* name, float count, double length);
void UserStats_ResetAll(bool achievementsToo);
