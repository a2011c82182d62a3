// An instance's sprite: its frames and the skeleton of a skeletal sprite.
#include <cmath>

#include "runner/Object/Instance.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_Sequence.h"

void CInstance::SetSpriteIndex(int32_t sprite)
{
    if (sprite == spriteIndex) return;
    cachedFrameCount = -1.0f;
    spriteIndex = sprite;
    DropSkeleton();
    CSprite* s = Sprite_Get(sprite);
    if (CSkeletonSprite* live = s ? s->Kind().liveSkeleton(*s) : nullptr) skeleton = new CSkeletonInstance(live);
    if (int32_t(imageIndex) >= GetImageNumber()) {
        Sprite_FirstFrameKey(s, &sequenceFramePos);
        imageIndex = 0.0f;
    }
    MarkBoundsDirty();
}

CSkeletonInstance* CInstance::GetSkeletonInstance()
{
    if (skeleton) return skeleton;
    CSprite* s = Sprite_Get(spriteIndex);
    if (CSkeletonSprite* live = s ? s->Kind().liveSkeleton(*s) : nullptr) skeleton = new CSkeletonInstance(live);
    return skeleton;
}

float CInstance::GetImageIndex()
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite || !skeleton) return imageIndex;
    const float n = sprite->Kind().skeletal ? skeleton->GetFrameCount(sprite, 0) : float(sprite->frameCount);
    if (n > 0) {
        if (cachedFrameCount > 0 && cachedFrameCount != n) {
            const float ratio = n / cachedFrameCount;
            imageIndex *= ratio;
            skeleton->SetFrame(0, std::trunc(skeleton->GetTrackFrame(0) * ratio));
        }
        cachedFrameCount = n;
    }
    return imageIndex;
}

int32_t CInstance::GetImageNumber() const
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite) return 0;
    if (!sprite->Kind().skeletal) return sprite->frameCount;
    // The skeleton is made on demand.
    const CSkeletonInstance* s = const_cast<CInstance*>(this)->GetSkeletonInstance();
    return s ? int32_t(s->GetFrameCount(sprite, 0)) : 0;
}

void CInstance::DropSkeleton()
{
    // A skeleton in use by a pose or draw is deleted when that returns.
    CSkeletonInstance::Dispose(skeleton);
    skeleton = nullptr;
}

void CInstance::CopySkeleton(const CInstance* source)
{
    DropSkeleton();
    if (source->skeleton) {
        skeleton = new CSkeletonInstance(nullptr);
        skeleton->CopyFrom(*source->skeleton);
    }
}
