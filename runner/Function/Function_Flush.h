#pragma once
// draw_flush and draw_texture_flush: rows of the matrix group.
struct RValue;
class CInstance;

void F_DrawFlush(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawTextureFlush(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
