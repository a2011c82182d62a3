#include "runner/Graphics/Graphics_State.h"

#include <algorithm>

float GR_Depth = 0.0f;

void Draw_SetDepth(float z) { GR_Depth = std::clamp(z, -16000.0f, 16000.0f); }
