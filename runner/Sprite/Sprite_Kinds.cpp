// One row of operations per kind of sprite.
#include <iterator>

#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_KindParts.h"

namespace {

CSkeletonSprite* NoSkeleton(const CSprite&) { return nullptr; }
void NoBounds(CSprite*) {}

// Skeletons draw whole poses: no stretched or tiled frames, and no page images to bound.
constexpr SpriteKindOps kKinds[] = {
    {.kind = SPRITE_KIND_BITMAP,
     .readBody = SpriteBitmap_ReadBody,
     .draw = SpriteBitmap_Draw,
     .drawStretched = SpriteBitmap_DrawStretched,
     .drawTiled = SpriteBitmap_DrawTiled,
     .opaqueBounds = SpriteBitmap_OpaqueBounds,
     .setResidency = SpriteBitmap_SetResidency,
     .liveSkeleton = NoSkeleton},
    {.kind = SPRITE_KIND_VECTOR,
     .refusedAs = "vector sprites",
     .oneAs = "vector sprite",
     .entriesAreFrames = false,
     .readBody = SpriteVector_ReadBody,
     .draw = SpriteVector_Draw,
     .drawStretched = SpriteVector_DrawStretched,
     .drawTiled = SpriteVector_DrawTiled,
     .opaqueBounds = SpriteVector_OpaqueBounds,
     .setResidency = SpriteVector_SetResidency,
     .liveSkeleton = NoSkeleton},
    {.kind = SPRITE_KIND_SKELETON,
     .refusedAs = "skeleton based sprites",
     .oneAs = "skeleton sprite",
     .skeletal = true,
     .readBody = SpriteSkeleton_ReadBody,
     .draw = SpriteSkeleton_Draw,
     .opaqueBounds = NoBounds,
     .setResidency = SpriteSkeleton_SetResidency,
     .liveSkeleton = SpriteSkeleton_Live},
};

}  // namespace

const SpriteKindOps* SpriteKind_Find(int32_t kind)
{
    return kind >= 0 && size_t(kind) < std::size(kKinds) ? &kKinds[kind] : nullptr;
}

// A record of an unknown kind is refused at load, so only a sprite written by hand has one.
const SpriteKindOps& CSprite::Kind() const
{
    const SpriteKindOps* k = SpriteKind_Find(kind);
    return k ? *k : kKinds[SPRITE_KIND_BITMAP];
}
