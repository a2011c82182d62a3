#include "runner/Graphics/Graphics_State.h"

float GR_Depth = 0.0f;
