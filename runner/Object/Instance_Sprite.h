#pragma once
// What instance and collision-tree code asks of the sprite area above it: frames, skeletons and
// masks. The sprite area installs the table when its sprite table starts (Sprite_Init); until
// then each entry raises "not implemented: <entry>".
class CInstance;
class CSkeletonInstance;

struct InstanceSpriteHooks {
    // After the sprite index changed: the new sprite's skeleton, and the image index back to the
    // first frame when it is past the new frames.
    void (*spriteChanged)(CInstance* instance);
    void (*computeBoundingBox)(CInstance* instance, bool updateCollisionTree);
    bool (*collideInstance)(CInstance* instance, CInstance* other, bool precise, bool updateBoxes);
    // The shape tests of the collision queries.
    bool (*collidePoint)(CInstance* instance, float px, float py, bool precise);
    bool (*collideRectangle)(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
    bool (*collideLine)(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
    bool (*collideEllipse)(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
    // Whether the mask's sprite exists, and whether it has more than one frame.
    bool (*hasMaskSprite)(const CInstance* instance);
    bool (*maskAnimated)(const CInstance* instance);
    // A skeleton let go of (deleted once no pose or draw uses it), and one copied.
    void (*disposeSkeleton)(CSkeletonInstance* skeleton);
    CSkeletonInstance* (*copySkeleton)(const CSkeletonInstance* source);
};
extern InstanceSpriteHooks g_InstanceSpriteHooks;
