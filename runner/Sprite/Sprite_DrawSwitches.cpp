/*
 * Keeps the drawing switches in plain globals shared by all callers; a switch added here also
 * needs its start value in the reset at the end.
 */
#include "runner/Sprite/Sprite_DrawSwitches.h"

#include <algorithm>

CInstance* Draw_SkeletonInstance = nullptr;

namespace {
bool s_skeletonBlendModes = false;
bool s_vectorAA = false;
float s_vectorAALevel = 1.0f;
}  // namespace

void Skeleton_SetBlendModesEnabled(bool on) { s_skeletonBlendModes = on; }
bool Skeleton_GetBlendModesEnabled() { return s_skeletonBlendModes; }
void Sprite_SetVectorAAEnabled(bool on) { s_vectorAA = on; }
bool Sprite_GetVectorAAEnabled() { return s_vectorAA; }
// Out-of-range levels are pulled in rather than refused: 1.7 is stored as 1 and -0.2 as 0.
void Sprite_SetVectorAALevel(float level) { s_vectorAALevel = std::clamp(level, 0.0f, 1.0f); }
float Sprite_GetVectorAALevel() { return s_vectorAALevel; }

void Sprite_ResetDrawSwitches()
{
    Draw_SkeletonInstance = nullptr;
    s_skeletonBlendModes = false;
    s_vectorAA = false;
    s_vectorAALevel = 1.0f;
}
