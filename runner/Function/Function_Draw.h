#pragma once
// The draw-state, colour, primitive and texture-page built-ins, in the runs the graphics group
// registers in their places: draw state and plain primitives, the coloured primitives and
// primitive building, the texture-page queries, and shader_enable_corner_id.
#include "runner/Object/ScriptRef.h"

void Draw_AddRows();
void Draw_AddColourRows();
void Draw_AddTextureRows();
void Draw_AddCornerIdRows();

// texture_get_uvs's answer for a page entry or page number as scripts name it: the entry's
// corners on its page, its offsets and its share of the full image (a unit square without one).
void Texture_AnswerUVs(RValue* result, const void* entryOrPage);
