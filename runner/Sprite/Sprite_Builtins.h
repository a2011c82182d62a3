#pragma once
// The sprite built-ins (registered with the resource family, in its order).
#include "runner/Code/RValue.h"

class CInstance;

#define SPRITE_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
SPRITE_BUILTIN(F_SpriteExists);
SPRITE_BUILTIN(F_SpriteGetName);
SPRITE_BUILTIN(F_SpriteGetNumber);
SPRITE_BUILTIN(F_SpriteGetWidth);
SPRITE_BUILTIN(F_SpriteGetHeight);
SPRITE_BUILTIN(F_SpriteGetXOffset);
SPRITE_BUILTIN(F_SpriteGetYOffset);
SPRITE_BUILTIN(F_SpriteGetBBoxMode);
SPRITE_BUILTIN(F_SpriteGetBBoxLeft);
SPRITE_BUILTIN(F_SpriteGetBBoxRight);
SPRITE_BUILTIN(F_SpriteGetBBoxTop);
SPRITE_BUILTIN(F_SpriteGetBBoxBottom);
SPRITE_BUILTIN(F_SpriteCollisionMask);
SPRITE_BUILTIN(F_SpriteSetCacheSize);
SPRITE_BUILTIN(F_SpriteGetTpe);
SPRITE_BUILTIN(F_SpriteSetOffset);
SPRITE_BUILTIN(F_SpriteSetBBoxMode);
SPRITE_BUILTIN(F_SpriteSetBBox);
SPRITE_BUILTIN(F_SpriteSetAlphaFromSprite);
SPRITE_BUILTIN(F_SpriteAdd);
SPRITE_BUILTIN(F_SpriteCreateFromSurface);
SPRITE_BUILTIN(F_SpriteAddFromSurface);
SPRITE_BUILTIN(F_SpriteReplace);
SPRITE_BUILTIN(F_SpriteSaveStrip);
SPRITE_BUILTIN(F_SpriteDelete);
SPRITE_BUILTIN(F_SpriteDuplicate);
SPRITE_BUILTIN(F_SpriteAssign);
SPRITE_BUILTIN(F_SpriteMerge);
SPRITE_BUILTIN(F_SpriteSave);
SPRITE_BUILTIN(F_SpritePrefetch);
SPRITE_BUILTIN(F_SpritePrefetchMulti);
SPRITE_BUILTIN(F_SpriteFlush);
SPRITE_BUILTIN(F_SpriteFlushMulti);
SPRITE_BUILTIN(F_SpriteSetSpeed);
SPRITE_BUILTIN(F_SpriteGetSpeedType);
SPRITE_BUILTIN(F_SpriteGetSpeed);
#undef SPRITE_BUILTIN
