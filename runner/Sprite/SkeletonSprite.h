#pragma once
// Skeletal sprites over our own skeleton runtime (platform/skeleton): what all instances of a
// sprite share (CSkeletonSprite) and the pose and animation state of one instance
// (CSkeletonInstance). Nothing advances by itself: a skeleton is posed from the frame it is
// given, so an instance's image index is the animation's clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/skeleton/Skeleton.h"
#include "runner/Sprite/Sprite.h"

class CInstance;
class CSkeletonInstance;

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // From the data file: the scrambled JSON text, the scrambled atlas text, then the pages.
    // Every length has been checked against the bytes available by SkeletonSprite_ReadBody. The
    // page images are read in place when first drawn, so they must outlive the sprite.
    struct Page {
        const uint8_t* image;
        size_t size;
        int32_t width, height;
    };
    void LoadFromTexts(const uint8_t* json, size_t jsonLength, const uint8_t* atlasText, size_t atlasLength,
                       const std::vector<Page>& pages);
    // "<folder><name>.atlas" and "<folder><name>.json", each from the save area when there, else
    // from the game's files; page images are named by the atlas, relative to the folder.
    bool LoadFromFile(const char* path);
    bool LoadFiles(const std::string& name, const std::string& folder);

    bool IsValid() const { return json && data && atlas; }
    int32_t GetPageCount() const;
    // Page n's texture; the first page for n <= 0 or past the last; -1 without pages.
    int32_t GetPageTexture(int32_t n) const;
    bool UsesPremultipliedAlpha() const { return premultiplied != 0; }

    // Appended as strings / one map per slot to a list data structure.
    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSlots(int32_t list) const;
    void GetSlotData(int32_t list) const;
    // The first animation's name or null.
    const char* FirstAnimationName() const;

    // Drawing (Skeleton_Draw.cpp). Angles in degrees, colours 0xBBGGRR, alpha 0..1.
    void Draw(CSprite* sprite, const char* animation, const char* skin, float frame, float x, float y, float xscale,
              float yscale, float angle, uint32_t colour, float alpha, CInstance* inst);
    void DrawCurrent(CSprite* sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha);
    void DrawTime(CSprite* sprite, const char* animation, const char* skin, float time, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawInstance(CSprite* sprite, CInstance* source, const char* animation, const char* skin, float frame,
                      float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawCollision(CSprite* sprite, const char* animation, float frame, float x, float y, float xscale,
                       float yscale, float angle, uint32_t colour);
    void RenderSkeleton(spSkeleton* skeleton, uint32_t colour, float alpha);
    // Clears the list, then appends the names of the slots whose attachment covers the point,
    // topmost first.
    void FindSlotsAt(CSprite* sprite, CInstance* inst, const char* animation, const char* skin, float frame,
                     float x, float y, float xscale, float yscale, float angle, float px, float py, int32_t list);

    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    spAtlas* atlas = nullptr;
    spSkeletonClipping* clipper = nullptr;  // made when a clipping attachment is first drawn
    uint8_t premultiplied = 0;
    std::string error;  // why the skeleton did not load
    std::vector<float> scratch;  // world vertices while rendering
};

// Reads a skeletal body (versions 0 to 3) of `available` bytes. Null when the lengths do not
// fit (the load then fails); otherwise a sprite, which is not valid when its skeleton did not
// load (version 4 or more, or a text the runtime refuses): that is reported with the sprite's
// name on the log and loading goes on.
std::unique_ptr<CSkeletonSprite> SkeletonSprite_ReadBody(const uint8_t* body, size_t available,
                                                         const char* spriteName, std::string* damage);
// sprite_add of a ".json" file: the sprite becomes skeletal when the skeleton loads; false
// leaves it untouched.
bool SkeletonSprite_Load(CSprite* sprite, const char* path);
// The failed-skeleton report of the loader.
void SkeletonSprite_ReportFailure(const char* spriteName, const char* error);
// Start-up: the engine's allocator, log and page-texture hooks into the runtime.
void Skeleton_InstallHooks();

// Appends one map per slot ("name", "bone", "attachment") to a list: the setup attachments, or
// those the posed skeleton shows.
void Skeleton_AppendSlotMaps(int32_t list, const spSkeletonData* data, const spSkeleton* posed);
// The texture page id kept in an atlas page; -1 for none.
int32_t Skeleton_PageTextureOf(const spAtlasPage* page);
void Skeleton_SetPageTextureOf(spAtlasPage* page, int32_t id);

// Sprite drawing's skeletal frames: the sub-image or the instance's image index wrapped into
// the frames of the animation, drawn with the skeleton of the drawing instance when there is one.
void SkeletonSprite_DrawFrame(CSprite* sprite, float subImage, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha);
void SkeletonSprite_DrawSimpleFrame(CSprite* sprite, int32_t subImage, float x, float y);
void SkeletonSprite_DrawInstanceFrame(CSprite* sprite, CInstance* inst, float xscale, float yscale, float angle,
                                      uint32_t colour, float alpha);

// Bound outlines: the box and every polygon, closed, in the drawing colour.
void SkeletonBounds_Draw(const spSkeletonBounds* bounds);
void Skeleton_DrawLine(float x1, float y1, float x2, float y2);

// Runs Other 58 or 59 of the instance (the event dispatch; tests put their own in).
extern void (*g_SkeletonPerformEvent)(CInstance* inst, int32_t subtype);

// Frames per second of an animation; the sprite's own speed (when known and counted per second)
// only where the pose and frame count ask for it.
float Skeleton_Rate(const CSprite* sprite, bool spriteSpeed);

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void CopyFrom(const CSkeletonInstance& other);

    // Animations.
    bool SetAnimation(const char* name);
    bool SetAnimationOnTrack(const char* name, int32_t track);
    void ClearTrack(int32_t track);
    const char* GetAnimationName(int32_t track) const;
    void SetMix(const char* from, const char* to, float duration);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrames(const char* name) const;
    float GetFrameCount(const CSprite* sprite, int32_t track) const;
    float GetTrackFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);
    std::vector<float> GetEventFrames(const char* animation, const char* event) const;

    // Skins and attachments.
    void SetSkin(const char* name);
    const char* GetSkinName() const;
    void SetAttachment(const char* slot, const char* attachment, bool addedOnly);
    const char* GetSlotAttachmentName(const char* slot) const;
    const char* FindAttachment(const char* slot, const char* name) const;
    void AddSpriteAttachment(const char* name, CSprite* sprite, int32_t subImage, float xOrigin, float yOrigin,
                             float xscale, float yscale, float angle, uint32_t colour, float alpha);

    // Bones and slots; the map getters clear the map first; false for a missing bone or map.
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);
    void GetSlotData(int32_t list) const;
    uint32_t GetSlotColour(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    float GetSlotAlpha(const char* slot) const;
    void SetSlotAlpha(const char* slot, float alpha);

    // Pose and bounds.
    void Pose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* inst,
              const CSprite* sprite);
    bool GetMinMax(float* left, float* top, float* right, float* bottom) const;
    int32_t GetNumBounds() const;
    bool GetBounds(int32_t index, const char** name, int32_t* count, const float** coords) const;

    // Collision (Skeleton_Collision.cpp); each poses first.
    struct PoseArgs {
        float frame, x, y, xscale, yscale, angle;
        CInstance* inst;
        const CSprite* sprite;
    };
    bool GetBoundingBox(const PoseArgs& pose, SpriteRect* out);
    bool CollidePoint(const PoseArgs& pose, float x, float y);
    bool CollideLine(const PoseArgs& pose, float x1, float y1, float x2, float y2);
    bool CollideRectangle(const PoseArgs& pose, float x1, float y1, float x2, float y2);
    bool CollideEllipse(const PoseArgs& pose, float x1, float y1, float x2, float y2);
    bool CollideSkeleton(const PoseArgs& pose, CSkeletonInstance* other, const PoseArgs& otherPose);
    bool CollideSprite(const PoseArgs& pose, CSprite* sprite, const SpritePlacement& at);

    // Scripts run inside a pose (Other 58) and inside a draw's or test's animation update
    // (Other 59); one of them may change the instance's sprite. A busy skeleton is deleted only
    // when the outermost use ends.
    void Hold() { ++busy; }
    void Release();
    // Deletes now, or when the last Hold is released.
    static void Dispose(CSkeletonInstance* skeleton);

    float lastFrame = 0;
    int32_t lastDirection = 0;
    bool drawCollision = false;
    bool dirty = true;
    float rootScaleX = 1, rootScaleY = 1;
    struct Added {
        spRegionAttachment* attachment = nullptr;
        spAtlas* atlas = nullptr;
        // What made it, so that a copy makes it again.
        std::string name;
        int32_t sprite = -1, subImage = 0;
        float xOrigin = 0, yOrigin = 0, xscale = 1, yscale = 1, angle = 0;
        uint32_t colour = 0xFFFFFF;
        float alpha = 1;
    };
    std::vector<Added> added;
    spSkeleton* skeleton = nullptr;
    spSkeletonBounds* bounds = nullptr;
    spAnimation* currentAnimation = nullptr;
    spAnimationState* state = nullptr;
    spAnimationStateData* stateData = nullptr;
    spSkeletonData* data = nullptr;
    // The transform of the last pose, for copies.
    float poseX = 0, poseY = 0, poseXScale = 1, poseYScale = 1, poseAngle = 0;

private:
    void Build(spSkeletonData* skeletonData);
    spAttachment* FindAddedAttachment(const char* name) const;
    int32_t busy = 0;
    bool doomed = false;
};

// Keeps a skeleton alive for a scope (see CSkeletonInstance::Hold).
class SkeletonHold {
public:
    explicit SkeletonHold(CSkeletonInstance* s) : skeleton(s)
    {
        if (skeleton) skeleton->Hold();
    }
    ~SkeletonHold()
    {
        if (skeleton) skeleton->Release();
    }
    SkeletonHold(const SkeletonHold&) = delete;
    SkeletonHold& operator=(const SkeletonHold&) = delete;

private:
    CSkeletonInstance* skeleton;
};
