/*
 * Offers two parallel sets of draw calls, one taking a page id and one a page entry, and two more
 * that take a GPU texture directly. The id and entry calls look their page up each time and draw
 * nothing when it is gone, so callers need not test for it first. The vertices take the current
 * GR_Depth, which therefore has to be set before the call.
 */
#pragma once
// Textured quads from pages and page entries: what sprites, fonts, backgrounds and surfaces draw
// through. Each answers whether anything was drawn; angles are radians, positive turns the
// image anticlockwise on screen.
#include <cstdint>

struct GPUTexture;
struct TexturePageEntry;

bool TexturePage_DrawSimple(int id, float x, float y);
// The entry is not const because this call, TexturePageEntry_DrawExt and
// TexturePageEntry_DrawTiled may store a crop size of 0 back as 1.
bool TexturePageEntry_DrawSimple(TexturePageEntry* entry, float x, float y);
bool TexturePage_DrawExt(int id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha);
bool TexturePageEntry_DrawExt(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha);
// The part is given in image pixels before scaling; its top-left corner lands on x, y and is the
// point it turns about.
bool TexturePage_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha);
bool TexturePageEntry_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool TexturePage_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                             float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha);
bool TexturePageEntry_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                                  float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, float alpha);
// Corners top-left, top-right, bottom-right, bottom-left.
bool TexturePageEntry_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                              float x4, float y4, uint32_t colour, float alpha);
// The region shares the space of x, y and limits only the directions that are tiled.
bool TexturePage_DrawTiled(int id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                           bool tileAcross, bool tileDown, float left, float top, float width, float height,
                           uint32_t colour, float alpha);
// Tiled directions cover the visible bounds instead of a given region; a scale below 0.0001 draws
// nothing.
bool TexturePageEntry_DrawTiled(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                                float yscale, bool tileAcross, bool tileDown, uint32_t colour, float alpha);
bool TexturePage_DrawQuad(GPUTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                          float y4, float u0, float v0, float u1, float v1, uint32_t colour);
// Corners as x, y pairs and their colours, both top-left, top-right, bottom-right, bottom-left.
bool TexturePage_DrawQuadColours(GPUTexture* texture, const float* corners, float u0, float v0, float u1, float v1,
                                 const uint32_t* colours);
