// An instance's sprite: its frames and the skeleton of a skeletal sprite.
#include "runner/Sprite/Sprite_Instance.h"

#include <cmath>

#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Sprite.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_InstanceCollision.h"
#include "runner/Sprite/Sprite_Sequence.h"

namespace {
void SpriteChanged(CInstance* inst)
{
    // The old skeleton was built for the previous sprite and must go first, since
    // Instance_GetSkeletonInstance returns an existing one without looking at the sprite.
    inst->DropSkeleton();
    CSprite* s = Sprite_Get(inst->spriteIndex);
    if (CSkeletonSprite* live = s ? s->Kind().liveSkeleton(*s) : nullptr) inst->skeleton = new CSkeletonInstance(live);
    // The index is kept when the new sprite has that frame: 5 survives a change to 8 frames but
    // restarts at 0 with 4. This comes after the skeleton is replaced because a skeletal sprite's
    // frame count is read from it. Without a sprite the count is 0, so an index of 0 or more
    // restarts too.
    if (int32_t(inst->imageIndex) >= Instance_GetImageNumber(inst)) {
        Sprite_FirstFrameKey(s, &inst->sequenceFramePos);
        inst->imageIndex = 0.0f;
    }
}

// A skeleton in use by a pose or draw is deleted when that returns.
void DisposeSkeleton(CSkeletonInstance* skeleton) { CSkeletonInstance::Dispose(skeleton); }

CSkeletonInstance* CopySkeleton(const CSkeletonInstance* source)
{
    // The copy starts without skeleton data; CopyFrom supplies its state from the source.
    auto* copy = new CSkeletonInstance(nullptr);
    copy->CopyFrom(*source);
    return copy;
}
}  // namespace

void Sprite_InstallInstanceHooks()
{
    // The whole table is assigned at once, so a hook not named here becomes null.
    g_InstanceSpriteHooks = {.spriteChanged = SpriteChanged,
                             .computeBoundingBox = Instance_ComputeBoundingBox,
                             .collideInstance = Instance_CollideInstance,
                             .collidePoint = Instance_CollidePoint,
                             .collideRectangle = Instance_CollideRectangle,
                             .collideLine = Instance_CollideLine,
                             .collideEllipse = Instance_CollideEllipse,
                             .hasMaskSprite = Instance_HasMaskSprite,
                             .maskAnimated = Instance_MaskAnimated,
                             .disposeSkeleton = DisposeSkeleton,
                             .copySkeleton = CopySkeleton};
}

CSkeletonInstance* Instance_GetSkeletonInstance(CInstance* inst)
{
    // The instance keeps the skeleton it is given, so later calls return the same one until
    // SpriteChanged drops it.
    if (inst->skeleton) return inst->skeleton;
    CSprite* s = Sprite_Get(inst->spriteIndex);
    if (CSkeletonSprite* live = s ? s->Kind().liveSkeleton(*s) : nullptr) inst->skeleton = new CSkeletonInstance(live);
    return inst->skeleton;
}

// More than a getter: when the frame count has changed since the last call, it rescales the stored
// index so that the animation keeps its relative position.
float Instance_GetImageIndex(CInstance* inst)
{
    const CSprite* sprite = Sprite_Get(inst->spriteIndex);
    CSkeletonInstance* skeleton = inst->skeleton;
    // Rescaling applies only to instances with a skeleton; the others get their index as stored.
    if (!sprite || !skeleton) return inst->imageIndex;
    const float n = sprite->Kind().skeletal ? skeleton->GetFrameCount(sprite, 0) : float(sprite->frameCount);
    if (n > 0) {
        // The first call only records the count. Later, going from 10 frames to 20 gives a ratio
        // of 2, so index 4 becomes 8 and track 0 moves from frame 3 to 6.
        if (inst->cachedFrameCount > 0 && inst->cachedFrameCount != n) {
            const float ratio = n / inst->cachedFrameCount;
            inst->imageIndex *= ratio;
            skeleton->SetFrame(0, std::trunc(skeleton->GetTrackFrame(0) * ratio));
        }
        inst->cachedFrameCount = n;
    }
    return inst->imageIndex;
}

int32_t Instance_GetImageNumber(const CInstance* inst)
{
    const CSprite* sprite = Sprite_Get(inst->spriteIndex);
    if (!sprite) return 0;
    if (!sprite->Kind().skeletal) return sprite->frameCount;
    // The skeleton is made on demand.
    const CSkeletonInstance* s = Instance_GetSkeletonInstance(const_cast<CInstance*>(inst));
    return s ? int32_t(s->GetFrameCount(sprite, 0)) : 0;
}
