#pragma once
// Drawing switches the sprite and skeleton drawing read, set by the drawing built-ins, and the
// instance whose skeleton is being drawn.
class CInstance;

// Set around a draw of self (draw_self, instance drawing, collision tests); null otherwise.
extern CInstance* Draw_SkeletonInstance;

// Skeletal slots use their own blend modes while on (off at start).
void Skeleton_SetBlendModesEnabled(bool on);
bool Skeleton_GetBlendModesEnabled();

// Vector sprites' anti-aliasing fringes: the switch (off at start) and the level, kept in 0..1
// (1 at start).
void Sprite_SetVectorAAEnabled(bool on);
bool Sprite_GetVectorAAEnabled();
void Sprite_SetVectorAALevel(float level);
float Sprite_GetVectorAALevel();
// The start values back.
void Sprite_ResetDrawSwitches();
