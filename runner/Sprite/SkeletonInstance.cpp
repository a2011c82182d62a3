// One instance's skeleton: animations on tracks driven by the frame it is posed at, skins and
// attachments, bone and slot access for scripts, and the animation events it raises.
#include <cmath>
#include <cstring>
#include <string>

#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Object/Object_Events.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Variable/Variable_BuiltinTable.h"

// A replaceable hook through which this code raises its instance events; the default runs the
// event with the instance as both self and other.
void (*g_SkeletonPerformEvent)(CInstance* inst, int32_t subtype) = [](CInstance* inst, int32_t subtype) {
    Event_Perform(inst, inst, EVENT_OTHER, subtype);
};

namespace {

// The map an animation event hands to Other 59, freed when the event returns or raises.
class EventDataScope {
public:
    explicit EventDataScope(int32_t m) : map(m) { g_BuiltinFrame.eventData = m; }
    ~EventDataScope()
    {
        // Runs on normal return and on an exception alike. The map is looked up again because the
        // event's own code may already have destroyed it.
        g_BuiltinFrame.eventData = -1;
        if (DsMap_Get(map)) DsMap_Destroy(map);
    }
    EventDataScope(const EventDataScope&) = delete;
    EventDataScope& operator=(const EventDataScope&) = delete;

private:
    int32_t map;
};

// Listener that Build installs on the animation state. Only keyed animation events pass; start,
// end and similar notices are dropped, as is everything while Draw_SkeletonInstance is null, since
// there is then no instance to run the event on.
void OnAnimationEvent(spAnimationState*, spEventType type, spTrackEntry* entry, spEvent* event)
{
    if (type != SP_ANIMATION_EVENT || !event || !event->data || !Draw_SkeletonInstance) return;
    // A string set on the keyed event wins; an empty one falls back to the default in the event's
    // data.
    const char* text = !event->stringValue.empty() ? event->stringValue.c_str() : event->data->stringValue.c_str();
    const int32_t map = DsMap_CreateWithPairs({{"name", 0, event->data->name.c_str()},
                                               {"track", double(entry ? entry->trackIndex : 0), nullptr},
                                               {"integer", double(event->intValue), nullptr},
                                               {"float", double(event->floatValue), nullptr},
                                               {"string", 0, text}});
    EventDataScope scope(map);
    g_SkeletonPerformEvent(Draw_SkeletonInstance, OTHER_ANIMATION_EVENT);
}

spAnimation* FindAnimation(const spSkeletonData* data, const char* name)
{
    return data && name ? spSkeletonData_findAnimation(data, name) : nullptr;
}

// Builds a string value that the caller must release with RValue_Free.
RValue Key(const char* key)
{
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    return k;
}

// A missing key leaves *out untouched, so the setters below accept partial maps and change only
// what the map names.
bool MapReal(CDS_Map* map, const char* key, float* out)
{
    RValue k = Key(key);
    const CDS_MapEntry* e = map->Find(&k);
    RValue_Free(&k);
    if (!e) return false;
    *out = float(RValue_ToReal(&e->value));
    return true;
}

void MapSet(CDS_Map* map, const char* key, double value)
{
    RValue k = Key(key), v = RValue_Real(value);
    map->Set(&k, &v);
    RValue_Free(&k);
}
void MapSetText(CDS_Map* map, const char* key, const char* text)
{
    RValue k = Key(key), v = Key(text);
    map->Set(&k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
}

// Clamps before rounding, so out-of-range colours cannot wrap: 1.2 gives 255, -0.1 gives 0, and
// 0.5 gives 127.5, which rounds to 128.
uint8_t Byte(float c) { return uint8_t(std::lround(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f)); }

}  // namespace

// Frames per second used to turn animation seconds into frames. Old-format games use the room
// speed, or 30 with no room. New-format ones use the sprite's own speed when asked for and its
// type is not 1, otherwise the game timer's rate.
float Skeleton_Rate(const CSprite* sprite, bool spriteSpeed)
{
    if (!Game_IsNewFormat()) return g_CurrentRoom ? float(CurrentRoom_Speed()) : 30.0f;
    if (spriteSpeed && sprite && sprite->playbackSpeedType != 1) return sprite->playbackSpeed;
    return float(g_GameTimer.FramesPerSecond());
}

// Without sprite data the instance stays unbuilt; the other methods test for that and then do
// nothing or return a neutral value.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite)
{
    if (sprite && sprite->data) Build(sprite->data);
}

void CSkeletonInstance::Build(spSkeletonData* skeletonData)
{
    data = skeletonData;
    skeleton = spSkeleton_create(data);
    // Pose overwrites the root bone's scale, so the original is kept here as the factor for every
    // later pose.
    if (skeleton->root) rootScaleX = skeleton->root->scaleX, rootScaleY = skeleton->root->scaleY;
    stateData = spAnimationStateData_create(data);
    state = spAnimationState_create(stateData);
    state->listener = OnAnimationEvent;
    state->rendererObject = this;
    // A null name picks the first animation and the default skin, so a new skeleton can be posed
    // at once.
    if (!data->animations.empty()) SetAnimation(nullptr);
    SetSkin(nullptr);
    bounds = spSkeletonBounds_create();
}

CSkeletonInstance::~CSkeletonInstance()
{
    // The state goes before the state data it refers to, and the skeleton before the added
    // attachments, which its slots may still point to.
    if (state) spAnimationState_dispose(state);
    if (stateData) spAnimationStateData_dispose(stateData);
    if (bounds) spSkeletonBounds_dispose(bounds);
    if (skeleton) spSkeleton_dispose(skeleton);
    for (Added& a : added) {
        spAttachment_dispose(a.attachment);
        spAtlas_dispose(a.atlas);
    }
}

// Ends one hold. The last one out deletes the object if Dispose was called meanwhile, so a caller
// must not touch it afterwards.
void CSkeletonInstance::Release()
{
    if (--busy == 0 && doomed) delete this;
}

// Deletes at once when nobody holds the skeleton, otherwise leaves it to the last Release. This
// lets event code replace a skeleton whose Pose is still running.
void CSkeletonInstance::Dispose(CSkeletonInstance* s)
{
    if (!s) return;
    if (s->busy > 0)
        s->doomed = true;
    else
        delete s;
}

// Rebuilds this skeleton from the other's data and then carries over its state: track 0, skin,
// added attachments, slots, mixes and pose. Other tracks are not copied. If the other was never
// built, this one stays as it is.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& other)
{
    if (!other.data) return;
    if (skeleton) {
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(stateData);
        spSkeletonBounds_dispose(bounds);
        spSkeleton_dispose(skeleton);
        for (Added& a : added) {
            spAttachment_dispose(a.attachment);
            spAtlas_dispose(a.atlas);
        }
        added.clear();
    }
    Build(other.data);
    if (const spTrackEntry* from = spAnimationState_getCurrent(other.state, 0); from && from->animation) {
        spTrackEntry* e = spAnimationState_setAnimation(state, 0, from->animation, from->loop);
        // The entry starts at time 0, so the times are copied to continue where the other stands;
        // animationLast keeps events already passed from being raised again.
        e->trackTime = from->trackTime;
        e->animationLast = from->animationLast;
        currentAnimation = from->animation;
    }
    if (other.skeleton->skin != skeleton->skin) {
        spSkeleton_setSkin(skeleton, other.skeleton->skin);
        spSkeleton_setSlotsToSetupPose(skeleton);
    }
    // Added attachments belong to one instance and are freed with it, so they are made anew from
    // the recorded arguments. If the sprite is no longer usable, that attachment is missing here.
    for (const Added& a : other.added)
        AddSpriteAttachment(a.name.c_str(), Sprite_Get(a.sprite), a.subImage, a.xOrigin, a.yOrigin, a.xscale, a.yscale,
                            a.angle, a.colour, a.alpha);
    for (size_t i = 0; i < skeleton->slots.size(); ++i) {
        spAttachment* shown = other.skeleton->slots[i]->attachment;
        bool own = false;
        for (const Added& a : other.added) own = own || a.attachment == shown;
        // Attachments from the shared skeleton data can be pointed to directly. One of the other's
        // added ones must be swapped for this instance's own by name, or the slot would dangle
        // once the other is deleted.
        skeleton->slots[i]->attachment = own ? FindAddedAttachment(shown->name.c_str()) : shown;
    }
    stateData->mixes = other.stateData->mixes;
    stateData->defaultMix = other.stateData->defaultMix;
    drawCollision = other.drawCollision;
    lastFrame = other.lastFrame;
    lastDirection = other.lastDirection;
    dirty = true;
    // Since lastFrame already equals the frame passed, this places the skeleton without moving the
    // animation on, and the null instance keeps the update event from being raised.
    Pose(other.lastFrame, other.poseX, other.poseY, other.poseXScale, other.poseYScale, other.poseAngle, nullptr,
         nullptr);
}

bool CSkeletonInstance::SetAnimation(const char* name) { return SetAnimationOnTrack(name, 0); }

// Starts a looping animation. True means only that track 0 is now mixing from an earlier
// animation; false covers both failure and a start without a mix, so it is no success flag. A null
// name means the first animation, and only on track 0.
bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track)
{
    if (!state || track < 0) return false;
    spAnimation* a = name ? FindAnimation(data, name)
                          : (track == 0 && !data->animations.empty() ? data->animations[0] : nullptr);
    if (!a) return false;
    const spTrackEntry* e = spAnimationState_setAnimation(state, track, a, 1);
    if (track != 0) return false;
    currentAnimation = a;
    // Without a mix the new animation begins at frame 0, so the next Pose must measure its step
    // from there and not from the old animation's frame.
    if (e->mixDuration == 0) {
        lastFrame = 0;
        return false;
    }
    return true;
}

void CSkeletonInstance::ClearTrack(int32_t track)
{
    if (state && track >= 0 && size_t(track) < state->tracks.size()) spAnimationState_clearTrack(state, track);
}

// Gives an empty string, never null, when the track plays nothing. The text belongs to the
// skeleton data, so callers must not free it.
const char* CSkeletonInstance::GetAnimationName(int32_t track) const
{
    const spTrackEntry* e = state && track >= 0 ? spAnimationState_getCurrent(state, track) : nullptr;
    return e && e->animation ? e->animation->name.c_str() : "";
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration)
{
    if (stateData && from && to) spAnimationStateData_setMixByName(stateData, from, to, duration);
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const spAnimation* a = FindAnimation(data, name);
    if (!a) {
        g_ReleaseLog->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->duration;
}

// Rounds to the nearest whole frame: 0.51 seconds at a rate of 30 is 15.3, plus 0.5 is 15.8, which
// is cut to 15.
int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const
{
    const spAnimation* a = FindAnimation(data, name);
    if (!a) {
        g_ReleaseLog->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return int32_t(Skeleton_Rate(nullptr, false) * a->duration + 0.5f);
}

// Unlike GetAnimationFrames this follows the sprite's own speed and keeps the fraction; it is the
// same length that Pose wraps its frame to.
float CSkeletonInstance::GetFrameCount(const CSprite* sprite, int32_t track) const
{
    const spTrackEntry* e = state && track >= 0 ? spAnimationState_getCurrent(state, track) : nullptr;
    if (!e || !e->animation) return 0;
    return Skeleton_Rate(sprite, true) * e->animation->duration;
}

float CSkeletonInstance::GetTrackFrame(int32_t track) const
{
    const spTrackEntry* e = state && track >= 0 ? spAnimationState_getCurrent(state, track) : nullptr;
    if (!e || !e->animation) return 0;
    const float rate = Skeleton_Rate(nullptr, false);
    // A looping entry's trackTime keeps growing past the animation's end, so the frame is wrapped
    // to its length.
    return Sprite_WrapFrame(rate * e->trackTime, rate * e->animation->duration);
}

// The reverse of GetTrackFrame. A rate below 1 is refused, which also rules out division by zero.
// Setting dirty makes the next Pose apply the new time even if its arguments are the same.
void CSkeletonInstance::SetFrame(int32_t track, float frame)
{
    const float rate = Skeleton_Rate(nullptr, false);
    spTrackEntry* e = state && track >= 0 ? spAnimationState_getCurrent(state, track) : nullptr;
    if (rate < 1 || !e || !e->animation) return;
    e->trackTime = Sprite_WrapFrame(frame, rate * e->animation->duration) / rate;
    dirty = true;
}

// Gives the frames at which the named event is keyed, in timeline order. They may be fractional: a
// key at 0.25 seconds and a rate of 30 gives 7.5. Each way of finding nothing logs its own warning
// and returns an empty list.
std::vector<float> CSkeletonInstance::GetEventFrames(const char* animation, const char* event) const
{
    std::vector<float> frames;
    const spAnimation* a = FindAnimation(data, animation);
    if (!a) {
        g_ReleaseLog->Output("WARNING: Could not find animation \"%s\"\n", animation ? animation : "");
        return frames;
    }
    if (a->timelines.empty()) {
        g_ReleaseLog->Output("WARNING: Animation \"%s\" has no timelines\n", animation);
        return frames;
    }
    const spTimeline* t = spAnimation_findEventTimeline(a);
    if (!t) {
        g_ReleaseLog->Output("WARNING: Could not find any events in animation \"%s\"\n", animation);
        return frames;
    }
    const float rate = Skeleton_Rate(nullptr, false);
    for (const spEvent& e : t->events)
        if (event && e.data && e.data->name == event) frames.push_back(rate * e.time);
    if (frames.empty())
        g_ReleaseLog->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event ? event : "",
                             animation);
    return frames;
}

// Null chooses the default skin. An unknown skin, or the one already worn, returns early and so
// keeps attachments and slot colours that scripts have set.
void CSkeletonInstance::SetSkin(const char* name)
{
    if (!skeleton) return;
    spSkin* skin = name ? spSkeletonData_findSkin(data, name) : data->defaultSkin;
    if (!skin || skin == skeleton->skin) return;
    spSkeleton_setSkin(skeleton, skin);
    // A new skin alone does not refill every slot; the setup pose looks the attachments up again
    // through it, and resets slot colours as well.
    spSkeleton_setSlotsToSetupPose(skeleton);
}

const char* CSkeletonInstance::GetSkinName() const
{
    return skeleton && skeleton->skin ? skeleton->skin->name.c_str() : "";
}

spAttachment* CSkeletonInstance::FindAddedAttachment(const char* name) const
{
    for (const Added& a : added)
        if (name && a.attachment->name == name) return a.attachment;
    return nullptr;
}

// A null name empties the slot, while a name that is not found leaves the slot as it was. With
// addedOnly set, the skins are skipped and only attachments made from sprites are considered.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool addedOnly)
{
    if (!skeleton) {
        g_ReleaseLog->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                             name ? name : "", slotName ? slotName : "");
        return;
    }
    if (!skeleton->skin) {
        g_ReleaseLog->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                             name ? name : "", slotName ? slotName : "");
        return;
    }
    spSlot* slot = slotName ? spSkeleton_findSlot(skeleton, slotName) : nullptr;
    if (!slot) return;
    if (!name) {
        spSlot_setAttachment(slot, nullptr);
        return;
    }
    spAttachment* found = nullptr;
    if (!addedOnly) {
        // The worn skin comes first, then the others in data order, then the added ones, so an
        // added attachment cannot hide a skin's attachment of the same name on this slot.
        found = spSkin_getAttachment(skeleton->skin, slot->data->index, name);
        for (size_t i = 0; !found && i < data->skins.size(); ++i)
            found = spSkin_getAttachment(data->skins[i], slot->data->index, name);
    }
    if (!found) found = FindAddedAttachment(name);
    if (found) spSlot_setAttachment(slot, found);
}

const char* CSkeletonInstance::GetSlotAttachmentName(const char* slotName) const
{
    const spSlot* slot = skeleton && slotName ? spSkeleton_findSlot(skeleton, slotName) : nullptr;
    return slot && slot->attachment ? slot->attachment->name.c_str() : "";
}

// On success this returns the caller's own pointer, not stored text, so it lives only as long as
// the name passed in.
const char* CSkeletonInstance::FindAttachment(const char* slotName, const char* name) const
{
    const spSlot* slot = skeleton && slotName ? spSkeleton_findSlot(skeleton, slotName) : nullptr;
    if (!slot || !name) return nullptr;
    for (const spSkin* skin : data->skins)
        if (spSkin_getAttachment(skin, slot->data->index, name)) return name;
    return FindAddedAttachment(name) ? name : nullptr;
}

// Makes a sprite frame usable as an attachment by wrapping it in an atlas of its own with one
// region. It only registers the attachment; SetAttachment must then put it on a slot.
void CSkeletonInstance::AddSpriteAttachment(const char* name, CSprite* sprite, int32_t subImage, float xOrigin,
                                            float yOrigin, float xscale, float yscale, float angle, uint32_t colour,
                                            float alpha)
{
    if (!skeleton || !name) return;
    const TexturePageEntry* entry =
        sprite && sprite->frameCount > 0 && !sprite->entries.empty() ? sprite->GetEntry(subImage) : nullptr;
    const TexturePage* page = entry ? TexturePage_Get(entry->texture) : nullptr;
    if (!entry || !page) {
        g_ReleaseLog->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                             sprite && sprite->name ? sprite->name : "");
        return;
    }
    if (entry->cropWidth != entry->fullWidth || entry->cropHeight != entry->fullHeight)
        g_ReleaseLog->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                             sprite->name ? sprite->name : "");

    spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
    spAtlasPage* atlasPage = spAtlasPage_create(atlas, sprite->name ? sprite->name : "");
    atlasPage->width = page->width;
    atlasPage->height = page->height;
    Skeleton_SetPageTextureOf(atlasPage, entry->texture);
    spAtlasRegion* region = spAtlasRegion_create();
    region->name = name;
    region->page = atlasPage;
    region->x = entry->x, region->y = entry->y;
    region->width = region->originalWidth = entry->width;
    region->height = region->originalHeight = entry->height;
    // Texture coordinates are fractions of the page: x 64 and width 32 on a page 256 wide give u
    // 0.25 and u2 96 / 256 = 0.375.
    region->u = float(entry->x) * page->invWidth;
    region->v = float(entry->y) * page->invHeight;
    region->u2 = float(entry->x + entry->width) * page->invWidth;
    region->v2 = float(entry->y + entry->height) * page->invHeight;
    // The region must be linked before the loader is used, as the loader finds it in the atlas by
    // the name given as the path.
    atlas->regions = region;

    spAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
    auto* attachment = static_cast<spRegionAttachment*>(spAttachmentLoader_createAttachment(
        loader, data->skins.empty() ? nullptr : data->skins[0], SP_ATTACHMENT_REGION, name, name));
    spAttachmentLoader_dispose(loader);
    if (!attachment) {
        // Nothing has been recorded yet, so the atlas must be freed here; after success the added
        // list keeps it, because the attachment refers to its region.
        spAtlas_dispose(atlas);
        return;
    }
    attachment->name = name;
    attachment->x = xOrigin - float(entry->xOffset);
    attachment->y = yOrigin - float(entry->yOffset);
    attachment->scaleX = xscale;
    attachment->scaleY = yscale;
    attachment->rotation = angle;
    attachment->width = float(entry->width);
    attachment->height = float(entry->height);
    // Red is in the lowest byte, so colour 0x0000FF gives red 1, green 0 and blue 0.
    spColor_setFromFloats(&attachment->color, float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                          float((colour >> 16) & 0xFF) / 255.0f, alpha);
    // Works out the corner offsets from the position, scale, rotation and size set above, so it
    // has to follow them; later changes to those fields need another call.
    spRegionAttachment_updateOffset(attachment);
    // Besides the two owned objects, the arguments are kept as given, so that CopyFrom can repeat
    // this call for another instance.
    Added a;
    a.attachment = attachment;
    a.atlas = atlas;
    a.name = name;
    a.sprite = sprite->index;
    a.subImage = subImage;
    a.xOrigin = xOrigin, a.yOrigin = yOrigin, a.xscale = xscale, a.yscale = yscale, a.angle = angle;
    a.colour = colour;
    a.alpha = alpha;
    added.push_back(a);
}

// Reads the bone's setup values, not its current pose. The map is cleared only once both map and
// bone are found, so a failed call leaves it intact.
bool CSkeletonInstance::GetBoneData(const char* name, int32_t mapIndex) const
{
    CDS_Map* map = DsMap_Get(mapIndex);
    const spBoneData* b = data && name ? spSkeletonData_findBone(data, name) : nullptr;
    if (!map || !b) return false;
    map->Clear();
    MapSet(map, "length", b->length);
    MapSet(map, "x", b->x);
    MapSet(map, "y", b->y);
    MapSet(map, "angle", b->rotation);
    MapSet(map, "xscale", b->scaleX);
    MapSet(map, "yscale", b->scaleY);
    MapSetText(map, "parent", b->parent ? b->parent->name.c_str() : "");
    return true;
}

// Writes to the skeleton data, which is shared with the sprite and other instances built from it,
// so their setup values change too. Only this instance is marked dirty. The parent entry is not
// read.
bool CSkeletonInstance::SetBoneData(const char* name, int32_t mapIndex)
{
    CDS_Map* map = DsMap_Get(mapIndex);
    spBoneData* b = data && name ? spSkeletonData_findBone(data, name) : nullptr;
    if (!map || !b) return false;
    MapReal(map, "length", &b->length);
    MapReal(map, "x", &b->x);
    MapReal(map, "y", &b->y);
    MapReal(map, "angle", &b->rotation);
    MapReal(map, "xscale", &b->scaleX);
    MapReal(map, "yscale", &b->scaleY);
    dirty = true;
    return true;
}

// Reads the live bone. The world values date from the last world transform, so local changes made
// since then do not show in them yet.
bool CSkeletonInstance::GetBoneState(const char* name, int32_t mapIndex) const
{
    CDS_Map* map = DsMap_Get(mapIndex);
    const spBone* b = skeleton && name ? spSkeleton_findBone(skeleton, name) : nullptr;
    if (!map || !b) return false;
    map->Clear();
    MapSet(map, "x", b->x);
    MapSet(map, "y", b->y);
    MapSet(map, "angle", b->rotation);
    MapSet(map, "xscale", b->scaleX);
    MapSet(map, "yscale", b->scaleY);
    MapSet(map, "worldX", b->worldX);
    MapSet(map, "worldY", b->worldY);
    MapSet(map, "worldAngleX", spBone_getWorldRotationX(b));
    MapSet(map, "worldAngleY", spBone_getWorldRotationY(b));
    MapSet(map, "worldScaleX", spBone_getWorldScaleX(b));
    MapSet(map, "worldScaleY", spBone_getWorldScaleY(b));
    MapSet(map, "appliedAngle", b->arotation);
    MapSetText(map, "parent", b->parent ? b->parent->data->name.c_str() : "");
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* name, int32_t mapIndex)
{
    CDS_Map* map = DsMap_Get(mapIndex);
    spBone* b = skeleton && name ? spSkeleton_findBone(skeleton, name) : nullptr;
    if (!map || !b) return false;
    MapReal(map, "angle", &b->rotation);
    MapReal(map, "xscale", &b->scaleX);
    MapReal(map, "yscale", &b->scaleY);
    // Starting from the current world position means that a map without these keys counts as not
    // moved.
    float wx = b->worldX, wy = b->worldY;
    MapReal(map, "worldX", &wx);
    MapReal(map, "worldY", &wy);
    // A moved world position wins over local x and y. A map filled by GetBoneState holds both, so
    // the script's change decides: worldX going from 100 to 105 is converted to local, while a
    // drift of 0.005 is ignored and x and y are used.
    if (std::fabs(wx - b->worldX) >= 0.01f || std::fabs(wy - b->worldY) >= 0.01f) {
        spBone_worldToLocal(b->parent ? b->parent : b, wx, wy, &b->x, &b->y);
    } else {
        MapReal(map, "x", &b->x);
        MapReal(map, "y", &b->y);
    }
    return true;
}

void CSkeletonInstance::GetSlotData(int32_t list) const { Skeleton_AppendSlotMaps(list, data, skeleton); }

// Packs red lowest: 1, 0.5 and 0 give 255 + 128 × 256 = 33023. An unknown slot gives 0, the same
// as a black one. Alpha has its own pair of methods.
uint32_t CSkeletonInstance::GetSlotColour(const char* name) const
{
    const spSlot* s = skeleton && name ? spSkeleton_findSlot(skeleton, name) : nullptr;
    if (!s) return 0;
    return uint32_t(Byte(s->color.r)) | uint32_t(Byte(s->color.g)) << 8 | uint32_t(Byte(s->color.b)) << 16;
}

void CSkeletonInstance::SetSlotColour(const char* name, uint32_t colour)
{
    spSlot* s = skeleton && name ? spSkeleton_findSlot(skeleton, name) : nullptr;
    if (!s) return;
    s->color.r = float(colour & 0xFF) / 255.0f;
    s->color.g = float((colour >> 8) & 0xFF) / 255.0f;
    s->color.b = float((colour >> 16) & 0xFF) / 255.0f;
}

float CSkeletonInstance::GetSlotAlpha(const char* name) const
{
    const spSlot* s = skeleton && name ? spSkeleton_findSlot(skeleton, name) : nullptr;
    return s ? s->color.a : 1.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* name, float alpha)
{
    if (spSlot* s = skeleton && name ? spSkeleton_findSlot(skeleton, name) : nullptr) s->color.a = alpha;
}

// Brings the skeleton to a frame and placement: advance the animation, apply it, set the
// placement, let the instance adjust bones, then compute world transforms and bounds. The order
// matters, as each step builds on the one before. With nothing changed and no instance it returns
// early.
void CSkeletonInstance::Pose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* inst,
                             const CSprite* sprite)
{
    if (!skeleton) return;
    // Applying the animation and the update event can both run game code that disposes of this
    // skeleton; the hold puts the deletion off until this method is done.
    SkeletonHold hold(this);
    spBone_setYDown(1);
    spBone* root = skeleton->root;
    // The sign goes to the skeleton and the size to the root bone: xscale -2 with a root scale of
    // 1 gives sx -1 and ax 2. Zero counts as positive.
    const float sx = xscale * rootScaleX < 0 ? -1.0f : 1.0f, sy = yscale * rootScaleY < 0 ? -1.0f : 1.0f;
    const float ax = std::fabs(xscale * rootScaleX), ay = std::fabs(yscale * rootScaleY);
    const bool changed = dirty || frame != lastFrame || x != skeleton->x || y != skeleton->y || sx != skeleton->scaleX ||
                         sy != skeleton->scaleY || (root && (ax != root->scaleX || ay != root->scaleY ||
                                                             angle != root->rotation));
    if (!changed && !inst) return;
    if (changed) {
        if (!sprite && inst) sprite = Sprite_Get(inst->spriteIndex);
        const spTrackEntry* e = spAnimationState_getCurrent(state, 0);
        if (e && e->animation) {
            const float duration = e->animation->duration;
            const float frames = Skeleton_Rate(sprite, true) * duration;
            // An animation of zero length has no frames to step through and would divide by zero
            // below.
            if (frames > 0) {
                float now = Sprite_WrapFrame(frame, frames), old = Sprite_WrapFrame(lastFrame, frames);
                if (dirty || now != old) {
                    const float step = now - old;
                    // A jump of half the animation or more may be a wrap, so its direction is
                    // unknown and recorded as 0.
                    const int32_t direction = std::fabs(step) < frames / 2 ? (step > 0) - (step < 0) : 0;
                    // Undoes the wrap at the loop point. With 60 frames and forward play, going
                    // from 58 to 2 makes now 62, a step of 4 and not -56. Backward play from 2 to
                    // 58 makes old 62, a step of -4.
                    if (lastDirection >= 1 && now < old) now += frames;
                    if (lastDirection < 0 && old < now) old += frames;
                    // Catches a forward wrap when no direction is known: from 59.5 to 0 of 60 the
                    // gap is at least 59, so now becomes 60 and the step 0.5.
                    if (old - now >= frames - 1) now += frames;
                    lastDirection = direction;
                    // Turns the step into seconds: 4 of 60 frames in a 2 second animation is about
                    // 0.133. The state advances its other tracks by the same time.
                    spAnimationState_update(state, (now - old) / frames * duration);
                }
            }
        }
        // Raises the keyed events passed by the step, through the listener. It comes before the
        // placement below because an animation may key the root bone, and the caller's scale and
        // angle must win.
        spAnimationState_apply(state, skeleton);
        lastFrame = frame;
        skeleton->x = x, skeleton->y = y;
        skeleton->scaleX = sx, skeleton->scaleY = sy;
        if (root) root->scaleX = ax, root->scaleY = ay, root->rotation = angle;
        // Kept unsplit, as passed in, so that CopyFrom can pose a copy with the same arguments.
        poseX = x, poseY = y, poseXScale = xscale, poseYScale = yscale, poseAngle = angle;
        dirty = false;
    }
    // Sits between applying the animation and the world transform, so bones moved by the handler
    // with SetBoneState are included in this pose. It is raised even when nothing else changed.
    if (inst) g_SkeletonPerformEvent(inst, OTHER_ANIMATION_UPDATE);
    spSkeleton_updateWorldTransform(skeleton);
    // Bounding boxes are built from world positions, so they have to follow the transform;
    // GetMinMax and GetBounds read what is stored here.
    spSkeletonBounds_update(bounds, skeleton, 1);
}

bool CSkeletonInstance::GetMinMax(float* left, float* top, float* right, float* bottom) const
{
    if (!bounds) return false;
    *left = bounds->minX, *top = bounds->minY, *right = bounds->maxX, *bottom = bounds->maxY;
    return true;
}

int32_t CSkeletonInstance::GetNumBounds() const { return bounds ? bounds->count : 0; }

// Hands out pointers into the bounds' own storage, which the next Pose rewrites, so they must be
// used before then. The count is in points, not floats: 8 floats are 4 corners.
bool CSkeletonInstance::GetBounds(int32_t index, const char** name, int32_t* count, const float** coords) const
{
    if (!bounds || index < 0 || index >= bounds->count) return false;
    *name = bounds->boundingBoxes[size_t(index)]->name.c_str();
    *count = bounds->polygons[size_t(index)]->count() / 2;
    *coords = bounds->polygons[size_t(index)]->vertices.data();
    return true;
}
