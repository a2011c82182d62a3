#pragma once
// Pixel reads of the screen target and the screenshot and surface-save built-ins of the
// graphics group; the group's table names them in their registration places.
#include <cstdint>

#include "runner/Function/Function_Draw.h"

DRAW_BUILTIN_DECL(F_ScreenSave);
DRAW_BUILTIN_DECL(F_ScreenSavePart);
DRAW_BUILTIN_DECL(F_DrawGetPixel);
DRAW_BUILTIN_DECL(F_DrawGetPixelExt);
DRAW_BUILTIN_DECL(F_SurfaceSave);
DRAW_BUILTIN_DECL(F_SurfaceSavePart);

// The fourth byte of each of the width × height 4-byte pixels becomes 255.
void Pixels_SetOpaque(uint32_t* pixels, int width, int height);
