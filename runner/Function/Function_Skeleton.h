#pragma once
// The skeleton_* and draw_skeleton* built-ins of the graphics group. Most work on self's
// skeleton and answer their default when self has none.
#include "runner/Function/Function_Draw.h"

DRAW_BUILTIN_DECL(F_SkeletonAnimationSet);
DRAW_BUILTIN_DECL(F_SkeletonAnimationGet);
DRAW_BUILTIN_DECL(F_SkeletonAnimationMix);
DRAW_BUILTIN_DECL(F_SkeletonAnimationSetExt);
DRAW_BUILTIN_DECL(F_SkeletonAnimationGetDuration);
DRAW_BUILTIN_DECL(F_SkeletonAnimationGetFrames);
DRAW_BUILTIN_DECL(F_SkeletonAnimationClear);
DRAW_BUILTIN_DECL(F_SkeletonSkinSet);
DRAW_BUILTIN_DECL(F_SkeletonSkinGet);
DRAW_BUILTIN_DECL(F_SkeletonAttachmentSet);
DRAW_BUILTIN_DECL(F_SkeletonAttachmentGet);
DRAW_BUILTIN_DECL(F_SkeletonAttachmentCreate);
DRAW_BUILTIN_DECL(F_SkeletonAttachmentCreateColour);
DRAW_BUILTIN_DECL(F_SkeletonCollisionDrawSet);
DRAW_BUILTIN_DECL(F_SkeletonBoneDataGet);
DRAW_BUILTIN_DECL(F_SkeletonBoneDataSet);
DRAW_BUILTIN_DECL(F_SkeletonBoneStateGet);
DRAW_BUILTIN_DECL(F_SkeletonBoneStateSet);
DRAW_BUILTIN_DECL(F_DrawSkeleton);
DRAW_BUILTIN_DECL(F_DrawSkeletonTime);
DRAW_BUILTIN_DECL(F_DrawSkeletonInstance);
DRAW_BUILTIN_DECL(F_DrawSkeletonCollision);
DRAW_BUILTIN_DECL(F_SkeletonAnimationList);
DRAW_BUILTIN_DECL(F_SkeletonSkinList);
DRAW_BUILTIN_DECL(F_SkeletonBoneList);
DRAW_BUILTIN_DECL(F_SkeletonSlotList);
DRAW_BUILTIN_DECL(F_SkeletonSlotData);
DRAW_BUILTIN_DECL(F_SkeletonSlotDataInstance);
DRAW_BUILTIN_DECL(F_SkeletonSlotColourSet);
DRAW_BUILTIN_DECL(F_SkeletonSlotColourGet);
DRAW_BUILTIN_DECL(F_SkeletonSlotAlphaGet);
DRAW_BUILTIN_DECL(F_SkeletonAnimationGetFrame);
DRAW_BUILTIN_DECL(F_SkeletonAnimationSetFrame);
DRAW_BUILTIN_DECL(F_SkeletonAnimationGetEventFrames);
DRAW_BUILTIN_DECL(F_SkeletonGetMinMax);
DRAW_BUILTIN_DECL(F_SkeletonGetNumBounds);
DRAW_BUILTIN_DECL(F_SkeletonGetBounds);
DRAW_BUILTIN_DECL(F_SkeletonFindSlot);
