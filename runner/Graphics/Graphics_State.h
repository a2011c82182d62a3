#pragma once
// The drawing state that every draw reads.

// The current drawing depth, written as z into every vertex; always within -16000..16000.
extern float GR_Depth;

void Draw_SetDepth(float z);
