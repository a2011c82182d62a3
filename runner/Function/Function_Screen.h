#pragma once
// Pixel reads of the screen target and the screenshot and surface-save built-ins, in the two runs
// the graphics group registers in their places (the surface saves among the surface rows).
void Screen_AddRows();
void Screen_AddSurfaceSaveRows();
