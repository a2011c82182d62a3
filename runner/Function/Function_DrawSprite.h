#pragma once
// The sprite and path drawing built-ins, draw_self, and the drawing switches (draw events,
// skeleton blend modes, vector anti-aliasing), in the runs the graphics group registers in their
// places.
void DrawSprite_AddDrawEventRows();
void DrawSprite_AddPathRows();
void DrawSprite_AddRows();
void DrawSprite_AddSkeletonBlendRows();
void DrawSprite_AddSwfRows();
