// Our own minimal skeletal-animation runtime: atlases, skeleton data from JSON, posing,
// animation state, bounds and clipping. The file formats it reads are described in README.md.
// Objects come from the installed allocator; every pointer returned by a *_create is freed by
// the matching *_dispose.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/skeleton/SkeletonMemory.h"

struct spAtlas;
struct spAtlasPage;
struct spAtlasRegion;
struct spSkeletonData;
struct spSkeleton;
struct spBone;
struct spSlot;
struct spSlotData;
struct spSkin;
struct spAnimation;
struct spAnimationState;
struct spTrackEntry;
struct spEvent;

struct spColor {
    float r = 1, g = 1, b = 1, a = 1;
};
void spColor_setFromFloats(spColor* color, float r, float g, float b, float a);
void spColor_setFromColor(spColor* color, const spColor* other);
void spColor_clamp(spColor* color);

// ---- Atlas -------------------------------------------------------------------------------

struct spAtlasPage {
    spAtlas* atlas = nullptr;
    spString name;
    int width = 0, height = 0;
    bool pma = false;
    void* rendererObject = nullptr; // set by the create hook (or the caller for atlases made in code)
    spAtlasPage* next = nullptr;
};

struct spAtlasRegion {
    spString name;
    spAtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0; // width and height as drawn, before packing rotation
    float u = 0, v = 0, u2 = 0, v2 = 0;
    float offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;
    int index = -1;
    int degrees = 0; // 0 or 90: packed turned clockwise
    bool rotate = false;
    spAtlasRegion* next = nullptr;
};

struct spAtlas {
    spAtlasPage* pages = nullptr;
    spAtlasRegion* regions = nullptr;
    void* rendererObject = nullptr;
};

// Page-texture hooks: create runs once per page read from text (path = folder + page name as
// written; the caller sandboxes it), dispose once per page when the atlas is disposed.
using spPageTextureCreate = void (*)(spAtlasPage* page, const char* path);
using spPageTextureDispose = void (*)(spAtlasPage* page);
void spAtlas_setTextureHooks(spPageTextureCreate create, spPageTextureDispose dispose);

// Null on a malformed text, with the reason in the last-error buffer.
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject);
void spAtlas_dispose(spAtlas* atlas);
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);
// Atlases made in code: the page is appended to the atlas; the region is linked by the caller.
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name);
spAtlasRegion* spAtlasRegion_create();

// ---- Attachments -------------------------------------------------------------------------

enum spAttachmentType {
    SP_ATTACHMENT_REGION = 0,
    SP_ATTACHMENT_BOUNDING_BOX = 1,
    SP_ATTACHMENT_MESH = 2,
    SP_ATTACHMENT_CLIPPING = 6,
};

struct spAttachment {
    spString name;
    spAttachmentType type = SP_ATTACHMENT_REGION;
    virtual ~spAttachment() = default;
};
void spAttachment_dispose(spAttachment* attachment);

struct spRegionAttachment : spAttachment {
    spString path;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 32, height = 32;
    spColor color;
    void* rendererObject = nullptr; // the atlas region
    float regionOffsetX = 0, regionOffsetY = 0;
    float regionWidth = 0, regionHeight = 0, regionOriginalWidth = 0, regionOriginalHeight = 0;
    float offset[8] = {}; // corners in bone space: bottom-left, top-left, top-right, bottom-right
    float uvs[8] = {};
};
// Takes the region's size, offsets and texture coordinates.
void spRegionAttachment_setRegion(spRegionAttachment* attachment, spAtlasRegion* region);
void spRegionAttachment_updateOffset(spRegionAttachment* attachment);
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* attachment, const spBone* bone,
                                             float* worldVertices, int offset, int stride);

// Vertices in the slot bone's space, or weighted: per vertex a bone count followed by that
// many (bone index, x, y, weight) in `bones` (counts and indices) and `vertices` (x, y, weight).
struct spVertexAttachment : spAttachment {
    spVector<int> bones;      // empty when not weighted
    spVector<float> vertices;
    int worldVerticesLength = 0; // 2 per vertex
};
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* attachment, const spSlot* slot,
                                             int start, int count, float* worldVertices, int offset,
                                             int stride);

struct spMeshAttachment : spVertexAttachment {
    spString path;
    spColor color;
    void* rendererObject = nullptr;
    spVector<float> regionUVs, uvs;
    spVector<unsigned short> triangles;
    int hullLength = 0;
    float width = 0, height = 0;
};
void spMeshAttachment_updateUVs(spMeshAttachment* attachment);

struct spBoundingBoxAttachment : spVertexAttachment {};

struct spClippingAttachment : spVertexAttachment {
    spSlotData* endSlot = nullptr; // null: clipping runs to the end of the draw order
};

// Makes attachments for the JSON reader. The atlas loader finds region and mesh images in its
// atlas; a missing one fails the read.
struct spAttachmentLoader {
    spAtlas* atlas = nullptr;
    spString error;
};
spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin* skin,
                                                  spAttachmentType type, const char* name,
                                                  const char* path);
void spAttachmentLoader_dispose(spAttachmentLoader* loader);

// ---- Setup data --------------------------------------------------------------------------

enum spTransformMode {
    SP_TRANSFORMMODE_NORMAL,
    SP_TRANSFORMMODE_ONLYTRANSLATION,
    SP_TRANSFORMMODE_NOROTATIONORREFLECTION,
    SP_TRANSFORMMODE_NOSCALE,
    SP_TRANSFORMMODE_NOSCALEORREFLECTION,
};

enum spBlendMode { SP_BLEND_MODE_NORMAL, SP_BLEND_MODE_ADDITIVE, SP_BLEND_MODE_MULTIPLY, SP_BLEND_MODE_SCREEN };

struct spBoneData {
    int index = 0;
    spString name;
    spBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    spTransformMode transformMode = SP_TRANSFORMMODE_NORMAL;
};

struct spSlotData {
    int index = 0;
    spString name;
    spBoneData* boneData = nullptr;
    spString attachmentName; // empty: none
    spColor color;
    bool hasDarkColor = false;
    spColor darkColor{0, 0, 0, 1};
    spBlendMode blendMode = SP_BLEND_MODE_NORMAL;
};

struct spSkin {
    spString name;
    // (slot index, attachment name) -> attachment, owned by the skin.
    std::map<std::pair<int, spString>, spAttachment*, std::less<>,
             spStdAllocator<std::pair<const std::pair<int, spString>, spAttachment*>>> attachments;
};
spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* skin);
void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name);

struct spEventData {
    spString name;
    int intValue = 0;
    float floatValue = 0;
    spString stringValue;
};

struct spEvent {
    const spEventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    spString stringValue;
};

enum spTimelineType {
    SP_TIMELINE_ROTATE, SP_TIMELINE_TRANSLATE, SP_TIMELINE_SCALE, SP_TIMELINE_SHEAR,
    SP_TIMELINE_ATTACHMENT, SP_TIMELINE_COLOR, SP_TIMELINE_EVENT,
};

// One keyed property. Per frame: its time, `valuesPerFrame` values and whether it holds
// (stepped) until the next frame instead of moving linearly towards it.
struct spTimeline {
    spTimelineType type = SP_TIMELINE_ROTATE;
    int target = 0; // bone or slot index; unused for events
    int valuesPerFrame = 1;
    spVector<float> frames; // time, values...
    spVector<char> stepped;
    spVector<spString> attachmentNames; // attachment timelines: one per frame, empty = none
    spVector<spEvent> events;           // event timelines: one per frame
    int frameCount() const { return int(stepped.size()); }
};

struct spAnimation {
    spString name;
    float duration = 0;
    spVector<spTimeline> timelines;
};
// The event timeline of the animation, or null.
const spTimeline* spAnimation_findEventTimeline(const spAnimation* animation);

struct spSkeletonData {
    spVector<spBoneData*> bones;
    spVector<spSlotData*> slots;
    spVector<spSkin*> skins;
    spSkin* defaultSkin = nullptr;
    spVector<spEventData*> events;
    spVector<spAnimation*> animations;
    float width = 0, height = 0;
};
void spSkeletonData_dispose(spSkeletonData* data);
spBoneData* spSkeletonData_findBone(const spSkeletonData* data, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* data, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name);

struct spSkeletonJson {
    spAttachmentLoader* loader = nullptr;
    bool ownsLoader = false;
    float scale = 1;
    spString error; // the last read's failure, also copied to the last-error buffer
};
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* loader);
void spSkeletonJson_dispose(spSkeletonJson* json);
// Null on failure, with the reason in json->error and the last-error buffer.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text);
spSkeletonData* spSkeletonJson_readSkeletonDataLength(spSkeletonJson* json, const char* text, size_t length);

// ---- Posed skeleton ----------------------------------------------------------------------

struct spBone {
    spBoneData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    spBone* parent = nullptr;
    // Local values, written by animations and callers.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // The local values the last world transform used.
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    // World transform: (a b; c d) and the world position.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};
// With y-down on, world y grows downwards (screen space); it applies to every skeleton.
void spBone_setYDown(int yDown);
void spBone_setToSetupPose(spBone* bone);
void spBone_updateWorldTransform(spBone* bone);
float spBone_getWorldRotationX(const spBone* bone);
float spBone_getWorldRotationY(const spBone* bone);
float spBone_getWorldScaleX(const spBone* bone);
float spBone_getWorldScaleY(const spBone* bone);
void spBone_worldToLocal(const spBone* bone, float worldX, float worldY, float* localX, float* localY);
void spBone_localToWorld(const spBone* bone, float localX, float localY, float* worldX, float* worldY);

struct spSlot {
    spSlotData* data = nullptr;
    spBone* bone = nullptr;
    spColor color;
    spColor* darkColor = nullptr; // null unless the slot data has one
    spColor darkColorValue;
    spAttachment* attachment = nullptr;
};
void spSlot_setAttachment(spSlot* slot, spAttachment* attachment);
void spSlot_setToSetupPose(spSlot* slot);

struct spSkeleton {
    spSkeletonData* data = nullptr;
    spVector<spBone*> bones;
    spVector<spSlot*> slots;
    spVector<spSlot*> drawOrder;
    spSkin* skin = nullptr;
    spBone* root = nullptr;
    spColor color;
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1; // -1 flips
};
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* skeleton);
void spSkeleton_updateWorldTransform(spSkeleton* skeleton);
void spSkeleton_setToSetupPose(spSkeleton* skeleton);
void spSkeleton_setBonesToSetupPose(spSkeleton* skeleton);
void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton);
spBone* spSkeleton_findBone(const spSkeleton* skeleton, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* skeleton, const char* name);
// Null name: no skin. Returns 0 when the named skin does not exist.
int spSkeleton_setSkinByName(spSkeleton* skeleton, const char* name);
void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin);
// The skin's attachment, else the default skin's.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* skeleton, int slotIndex, const char* name);

// ---- Animation state ---------------------------------------------------------------------

// Samples the animation at `time` into the skeleton, moving each keyed value `alpha` of the way
// from its current value. Events keyed in (lastTime, time] are appended to `events`.
void spAnimation_apply(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time,
                       bool loop, spVector<spEvent*>* events, float alpha);

struct spAnimationStateData {
    spSkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    std::map<std::pair<const spAnimation*, const spAnimation*>, float, std::less<>,
             spStdAllocator<std::pair<const std::pair<const spAnimation*, const spAnimation*>, float>>> mixes;
};
spAnimationStateData* spAnimationStateData_create(spSkeletonData* data);
void spAnimationStateData_dispose(spAnimationStateData* data);
void spAnimationStateData_setMixByName(spAnimationStateData* data, const char* from, const char* to, float duration);
void spAnimationStateData_setMix(spAnimationStateData* data, const spAnimation* from, const spAnimation* to, float duration);
float spAnimationStateData_getMix(const spAnimationStateData* data, const spAnimation* from, const spAnimation* to);

enum spEventType {
    SP_ANIMATION_START = 0, SP_ANIMATION_INTERRUPT = 1, SP_ANIMATION_END = 2,
    SP_ANIMATION_COMPLETE = 3, SP_ANIMATION_DISPOSE = 4, SP_ANIMATION_EVENT = 5,
};
using spAnimationStateListener = void (*)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                          spEvent* event);

struct spTrackEntry {
    spAnimation* animation = nullptr;
    int trackIndex = 0;
    bool loop = false;
    float trackTime = 0;
    float animationLast = -1; // the animation time events were last collected up to
    float mixTime = 0, mixDuration = 0;
    float alpha = 1;
    spTrackEntry* mixingFrom = nullptr;
};

struct spAnimationState {
    spAnimationStateData* data = nullptr;
    spVector<spTrackEntry*> tracks; // a slot per track index, null when empty
    spAnimationStateListener listener = nullptr;
    void* rendererObject = nullptr; // the caller's
    // Entries ended while listeners run are freed once apply returns.
    int applying = 0;
    spVector<spTrackEntry*> disposed;
};
spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* state);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* state, int trackIndex, spAnimation* animation, int loop);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* state, int trackIndex, const char* name, int loop);
void spAnimationState_clearTrack(spAnimationState* state, int trackIndex);
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* state, int trackIndex);
void spAnimationState_update(spAnimationState* state, float delta);
// Poses the skeleton from every track and reports the events crossed since the last apply.
int spAnimationState_apply(spAnimationState* state, spSkeleton* skeleton);

// ---- Bounds and clipping -----------------------------------------------------------------

struct spPolygon {
    spVector<float> vertices; // x, y pairs
    int count() const { return int(vertices.size()); }
};

struct spSkeletonBounds {
    spVector<spPolygon*> polygons;
    spVector<spBoundingBoxAttachment*> boundingBoxes;
    int count = 0; // polygons in use
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* bounds);
void spSkeletonBounds_update(spSkeletonBounds* bounds, spSkeleton* skeleton, int updateAabb);
int spSkeletonBounds_aabbContainsPoint(const spSkeletonBounds* bounds, float x, float y);
// Even-odd rule; the first containing box's attachment, else null.
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* bounds, float x, float y);
// The first box with an edge the segment crosses, else null (a segment wholly inside crosses none).
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* bounds, float x1, float y1,
                                                            float x2, float y2);
int spPolygon_containsPoint(const spPolygon* polygon, float x, float y);
int spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2);

// Clips triangles against the clip polygon of the current clipping attachment. A concave clip
// polygon clips by its convex hull.
struct spSkeletonClipping {
    spClippingAttachment* clipAttachment = nullptr;
    spVector<float> clippingPolygon; // convex, counter-clockwise
    spVector<float> clippedVertices; // x, y pairs
    spVector<float> clippedUVs;
    spVector<unsigned short> clippedTriangles;
};
spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* clipping);
int spSkeletonClipping_clipStart(spSkeletonClipping* clipping, spSlot* slot, spClippingAttachment* clip);
// Ends clipping when `slot` is the clip's end slot.
void spSkeletonClipping_clipEnd(spSkeletonClipping* clipping, spSlot* slot);
// Ends clipping unconditionally (end of the draw order).
void spSkeletonClipping_clipEnd2(spSkeletonClipping* clipping);
int spSkeletonClipping_isClipping(const spSkeletonClipping* clipping);
void spSkeletonClipping_clipTriangles(spSkeletonClipping* clipping, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride);
