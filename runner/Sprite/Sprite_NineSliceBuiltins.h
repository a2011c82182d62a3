#pragma once
// The nine-slice built-ins of the sprite family: sprite_get_nineslice, sprite_set_nineslice and
// sprite_nineslice_create (registered with the rest of the family, in its order).
#include "runner/Code/RValue.h"

class CInstance;

void F_SpriteGetNineslice(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteSetNineslice(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteNinesliceCreate(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
