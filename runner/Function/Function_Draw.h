#pragma once
// The draw-state, colour, primitive and texture-page built-ins of the graphics group; the group's
// table names them in their registration places.
#include "runner/Object/ScriptRef.h"

// texture_get_uvs's answer for a page entry or page number as scripts name it: the entry's
// corners on its page, its offsets and its share of the full image (a unit square without one).
void Texture_AnswerUVs(RValue* result, const void* entryOrPage);

#define DRAW_BUILTIN_DECL(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

DRAW_BUILTIN_DECL(F_DrawSetColour);
DRAW_BUILTIN_DECL(F_DrawSetAlpha);
DRAW_BUILTIN_DECL(F_DrawGetColour);
DRAW_BUILTIN_DECL(F_DrawGetAlpha);
DRAW_BUILTIN_DECL(F_MakeColourRGB);
DRAW_BUILTIN_DECL(F_MakeColourHSV);
DRAW_BUILTIN_DECL(F_ColourGetRed);
DRAW_BUILTIN_DECL(F_ColourGetGreen);
DRAW_BUILTIN_DECL(F_ColourGetBlue);
DRAW_BUILTIN_DECL(F_ColourGetHue);
DRAW_BUILTIN_DECL(F_ColourGetSaturation);
DRAW_BUILTIN_DECL(F_ColourGetValue);
DRAW_BUILTIN_DECL(F_MergeColour);
DRAW_BUILTIN_DECL(F_DrawClear);
DRAW_BUILTIN_DECL(F_DrawClearAlpha);
DRAW_BUILTIN_DECL(F_DrawPoint);
DRAW_BUILTIN_DECL(F_DrawLine);
DRAW_BUILTIN_DECL(F_DrawLineWidth);
DRAW_BUILTIN_DECL(F_DrawRectangle);
DRAW_BUILTIN_DECL(F_DrawRoundRect);
DRAW_BUILTIN_DECL(F_DrawRoundRectExt);
DRAW_BUILTIN_DECL(F_DrawTriangle);
DRAW_BUILTIN_DECL(F_DrawCircle);
DRAW_BUILTIN_DECL(F_DrawEllipse);
DRAW_BUILTIN_DECL(F_DrawArrow);
DRAW_BUILTIN_DECL(F_DrawButton);
DRAW_BUILTIN_DECL(F_DrawHealthbar);
DRAW_BUILTIN_DECL(F_DrawPointColour);
DRAW_BUILTIN_DECL(F_DrawLineColour);
DRAW_BUILTIN_DECL(F_DrawLineWidthColour);
DRAW_BUILTIN_DECL(F_DrawRectangleColour);
DRAW_BUILTIN_DECL(F_DrawRoundRectColour);
DRAW_BUILTIN_DECL(F_DrawRoundRectColourExt);
DRAW_BUILTIN_DECL(F_DrawTriangleColour);
DRAW_BUILTIN_DECL(F_DrawCircleColour);
DRAW_BUILTIN_DECL(F_DrawEllipseColour);
DRAW_BUILTIN_DECL(F_DrawGetCirclePrecision);
DRAW_BUILTIN_DECL(F_DrawSetCirclePrecision);
DRAW_BUILTIN_DECL(F_DrawPrimitiveBegin);
DRAW_BUILTIN_DECL(F_DrawPrimitiveBeginTexture);
DRAW_BUILTIN_DECL(F_DrawPrimitiveEnd);
DRAW_BUILTIN_DECL(F_DrawVertex);
DRAW_BUILTIN_DECL(F_DrawVertexColour);
DRAW_BUILTIN_DECL(F_DrawVertexTexture);
DRAW_BUILTIN_DECL(F_DrawVertexTextureColour);
DRAW_BUILTIN_DECL(F_TextureGetWidth);
DRAW_BUILTIN_DECL(F_TextureGetHeight);
DRAW_BUILTIN_DECL(F_TexturePreload);
DRAW_BUILTIN_DECL(F_TextureSetPriority);
DRAW_BUILTIN_DECL(F_TextureGlobalScale);
DRAW_BUILTIN_DECL(F_TextureGetUVs);
DRAW_BUILTIN_DECL(F_ShaderEnableCornerId);
