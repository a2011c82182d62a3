#pragma once
// The sprite and path drawing built-ins of the graphics group, draw_self, and the drawing
// switches (draw events, skeleton blend modes, vector anti-aliasing); the group's table names
// them in their registration places.
#include "runner/Function/Function_Draw.h"

DRAW_BUILTIN_DECL(F_DrawSelf);
DRAW_BUILTIN_DECL(F_DrawSprite);
DRAW_BUILTIN_DECL(F_DrawSpriteExt);
DRAW_BUILTIN_DECL(F_DrawSpritePos);
DRAW_BUILTIN_DECL(F_DrawSpriteStretched);
DRAW_BUILTIN_DECL(F_DrawSpriteStretchedExt);
DRAW_BUILTIN_DECL(F_DrawSpritePart);
DRAW_BUILTIN_DECL(F_DrawSpritePartExt);
DRAW_BUILTIN_DECL(F_DrawSpriteGeneral);
DRAW_BUILTIN_DECL(F_DrawSpriteTiled);
DRAW_BUILTIN_DECL(F_DrawSpriteTiledExt);
DRAW_BUILTIN_DECL(F_DrawPath);
DRAW_BUILTIN_DECL(F_DrawEnableDrawEvent);
DRAW_BUILTIN_DECL(F_DrawEnableSkeletonBlendModes);
DRAW_BUILTIN_DECL(F_DrawGetEnableSkeletonBlendModes);
DRAW_BUILTIN_DECL(F_DrawEnableSwfAA);
DRAW_BUILTIN_DECL(F_DrawSetSwfAALevel);
DRAW_BUILTIN_DECL(F_DrawGetSwfAALevel);
