#pragma once
// The drawing state that every draw reads.
#include <cstdint>

class CInstance;

// The current drawing depth, written as z into every vertex; always within -16000..16000.
extern float GR_Depth;

void Draw_SetDepth(float z);

// The depth a draw called by self uses: self's own depth when self is an instance, else the
// current drawing depth; truncated toward zero.
int32_t Draw_GetSelfDepth(CInstance* self);
