#pragma once
// The surface built-ins, registered in their places: surface_* and draw_surface* in two runs of
// the graphics group (the pixel reads and copies after the surface saves), buffer_get_surface and
// buffer_set_surface among the buffer group's rows.
#include <cstdint>

void Surface_AddRows();
void Surface_AddPixelRows();
void Surface_AddBufferRows();

// The size surface_resize asked for the application surface, for the room drawing to apply;
// false when nothing is pending (the request is taken).
bool Surface_TakeApplicationResize(int32_t* width, int32_t* height);
