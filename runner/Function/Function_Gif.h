#pragma once
// The GIF writer built-ins of the "Misc.." group: gif_open, gif_add_surface, gif_save,
// gif_save_buffer. Each GIF id holds a giflib encoder writing into an engine buffer.
#include <cstdint>

// The group's gif_ rows (new-format games only).
void Gif_AddRows();

// Reads a surface's pixels back: -1 when there is no such surface, 0 when its pixels cannot be
// read, 1 with *pixels a new memory-manager block of width × height words (red in the low byte,
// alpha in the top byte), row by row. The surface layer installs it; until then every surface
// counts as missing.
using GifSurfaceReader = int (*)(int32_t surface, int32_t* width, int32_t* height, uint32_t** pixels);
void Gif_SetSurfaceReader(GifSurfaceReader reader);

// The fixed 3-3-2 palette entry of a colour (red in the low byte).
int Gif_FixedPaletteIndex(uint32_t colour);

// Shutdown: closes every open encoder and deletes its buffer; the table is empty afterwards.
void Gif_FreeAll();
