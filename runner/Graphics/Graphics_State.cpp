/*
 * Holds the one current drawing depth, clamped when set, which also serves draws whose caller is
 * no instance.
 */
#include "runner/Graphics/Graphics_State.h"

#include <algorithm>

#include "runner/Object/Instance.h"

float GR_Depth = 0.0f;

void Draw_SetDepth(float z) { GR_Depth = std::clamp(z, -16000.0f, 16000.0f); }

int32_t Draw_GetSelfDepth(CInstance* self)
{
    const bool instance = self && self->kind == OBJECT_KIND_INSTANCE;
    return Double_ToInt32(instance ? self->depth : GR_Depth);
}
