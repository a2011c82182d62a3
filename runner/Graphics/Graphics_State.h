#pragma once
// The drawing state that every draw reads.

// The current drawing depth, written as z into every vertex.
extern float GR_Depth;
