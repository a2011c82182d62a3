#pragma once
// The surface built-ins of the graphics group (surface_*, draw_surface*) and the buffer group's
// buffer_get_surface and buffer_set_surface; the groups' tables name them in their places.
#include "runner/Function/Function_Draw.h"

DRAW_BUILTIN_DECL(F_SurfaceCreate);
DRAW_BUILTIN_DECL(F_SurfaceCreateExt);
DRAW_BUILTIN_DECL(F_SurfaceResize);
DRAW_BUILTIN_DECL(F_SurfaceFree);
DRAW_BUILTIN_DECL(F_SurfaceExists);
DRAW_BUILTIN_DECL(F_SurfaceGetWidth);
DRAW_BUILTIN_DECL(F_SurfaceGetHeight);
DRAW_BUILTIN_DECL(F_SurfaceGetTexture);
DRAW_BUILTIN_DECL(F_SurfaceGetTarget);
DRAW_BUILTIN_DECL(F_SurfaceSetTarget);
DRAW_BUILTIN_DECL(F_SurfaceGetTargetExt);
DRAW_BUILTIN_DECL(F_SurfaceSetTargetExt);
DRAW_BUILTIN_DECL(F_SurfaceResetTarget);
DRAW_BUILTIN_DECL(F_SurfaceDepthDisable);
DRAW_BUILTIN_DECL(F_SurfaceGetDepthDisable);
DRAW_BUILTIN_DECL(F_DrawSurface);
DRAW_BUILTIN_DECL(F_DrawSurfaceExt);
DRAW_BUILTIN_DECL(F_DrawSurfaceStretched);
DRAW_BUILTIN_DECL(F_DrawSurfaceStretchedExt);
DRAW_BUILTIN_DECL(F_DrawSurfacePart);
DRAW_BUILTIN_DECL(F_DrawSurfacePartExt);
DRAW_BUILTIN_DECL(F_DrawSurfaceGeneral);
DRAW_BUILTIN_DECL(F_DrawSurfaceTiled);
DRAW_BUILTIN_DECL(F_DrawSurfaceTiledExt);
DRAW_BUILTIN_DECL(F_SurfaceGetPixel);
DRAW_BUILTIN_DECL(F_SurfaceGetPixelExt);
DRAW_BUILTIN_DECL(F_SurfaceCopy);
DRAW_BUILTIN_DECL(F_SurfaceCopyPart);
DRAW_BUILTIN_DECL(F_BufferGetSurface);
DRAW_BUILTIN_DECL(F_BufferSetSurface);

// The size surface_resize asked for the application surface, for the room drawing to apply;
// false when nothing is pending (the request is taken).
bool Surface_TakeApplicationResize(int32_t* width, int32_t* height);
