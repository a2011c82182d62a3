#pragma once
// Immediate-mode drawing: the draw colour and alpha, the circle precision, the user primitive
// and every untextured 2-D primitive, each written straight into the open vertex batch.
#include <cstdint>

struct TexturePageEntry;

void Draw_SetColour(int32_t colour);
void Draw_SetAlpha(float alpha);
// Draw colour in bits 0-23, alpha byte on top.
uint32_t Draw_GetColour();
float Draw_GetAlpha();
uint32_t Draw_GetAlphaByte();
void Draw_SetCirclePrecision(int n);
void Draw_InitCirclePrecision();
int Draw_GetCirclePrecision();

// Read by sprite drawing: skip the view culling of what is drawn.
extern bool GR_SkipCulling;

void Draw_SetCornerIds(bool on);
bool Draw_GetCornerIds();
// Top-left, top-right, bottom-right, bottom-left colours of a textured quad.
const uint32_t* Colour_CornerColours(uint32_t colour, float alpha);

void Draw_Clear(uint32_t colour32);
void Draw_ClearAlpha(uint32_t colour, float alpha);

void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xradius, float yradius, uint32_t centre,
                          uint32_t edge, bool outline);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder);

// User primitive of up to 1001 vertices. The texture is a page id, -1, or a page entry (resolved
// through the entry registry); anything else raises "Illegal texture supplied.".
void Draw_PrimitiveBegin(int kind, const void* texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void Draw_PrimitiveEnd();
