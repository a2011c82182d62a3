/*
 * Evaluates graphic, nested-sequence and instance tracks at a play head, leaving the results in
 * the track's TrackEvalNode and, for instance tracks, in the live instances themselves. A nested
 * sequence is handled in two steps: pass 0 adds its origin to the node, any other pass evaluates
 * its tracks one level down through Sequence_EvaluateTracks. The track path is shared state: the
 * nested walk extends it with key, payload and sequence, and the lookup of spawned instances reads
 * it. A world matrix becomes position, angle and scale before it is applied to an instance.
 */
#include "runner/Sequence/TrackDrivers.h"

#include <algorithm>
#include <cmath>

#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Sequence/CacheStamp.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/SequencePlacement.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Sequence/TrackKeyWalk.h"
#include "runner/Sequence/TrackPath.h"
#include "runner/Sequence/TrackSpriteMessages.h"
#include "runner/Sprite/Sprite.h"

namespace {

constexpr uint32_t kPositionBit = TRACK_VALUE_POSITION;
constexpr uint32_t kAngleBits = TRACK_VALUE_ROTATION | TRACK_VALUE_IMAGE_ANGLE;
constexpr uint32_t kScaleBit = TRACK_VALUE_SCALE;
constexpr uint32_t kBlendBits = TRACK_VALUE_COLOUR_MULTIPLY | TRACK_VALUE_IMAGE_BLEND;

// An overridden axis keeps its value. The offsets accumulate rather than replace, so callers add
// them only when the evaluation is flagged as changed.
void AddOrigin(TrackEvalNode* node, float x, float y)
{
    if (!(node->overrideFlags & TRACK_OVERRIDE_XORIGIN)) node->xorigin += x;
    if (!(node->overrideFlags & TRACK_OVERRIDE_YORIGIN)) node->yorigin += y;
}

// A stretching key lasts to the next key, the last one to the end of the sequence.
float NestedSpan(const CKeyFrameStore* store, int32_t k, float length)
{
    // With stretching keys at 0 and 30 in a sequence of length 60, both spans are 30: the first
    // from the next key, the second from the length.
    const Keyframe* keyframe = store->keyframes[k];
    if (!keyframe->stretch) return keyframe->length;
    const float end = k + 1 < store->count ? store->keyframes[k + 1]->key : length;
    return end - keyframe->key;
}

// Clamps the head into the key's span, then makes it relative to the key. For key 10 and span 20,
// heads 5, 25 and 40 give 0, 15 and 20.
float LocalHead(float head, float key, float span) { return std::min(std::max(head, key), key + span) - key; }

// How many of the nested sequence's frames one frame of the parent's is.
float NestedScale(const CSequence* parent, const CSequence* nested)
{
    // A parent speed of 0 would otherwise be a divisor. With speed type 0, a parent at 30 and a
    // nested sequence at 60 give 2; for other types the nested speed itself is the scale.
    if (parent->playbackSpeed == 0) return 1;
    if (parent->playbackSpeedType == 0) return nested->playbackSpeed / parent->playbackSpeed;
    return nested->playbackSpeed;
}

// Both heads become local to the key and are scaled to nested frames, then the nested tracks are
// evaluated as children of the node, under its world matrix. The direction comes from comparing
// the two parent heads.
void PlayNested(SequencePlacement* element, CSequence* parent, CSequenceInstance* instance, TrackEvalNode* node,
                float* world, CSequenceBaseTrack* track, CSequence* nested, float key, float span, float head,
                float previousHead, bool changed)
{
    node->nestedSequence = nested;
    // The node now refers to a collected object, so the collector has to be told after the store.
    GC_WriteBarrier(node, nested);
    node->drivenB = nested->index;
    const float g = NestedScale(parent, nested);
    float h = LocalHead(head, key, span) * g;
    const float h0 = LocalHead(previousHead, key, span) * g;
    float direction = head < previousHead ? -1.0f : 1.0f;
    uint8_t finished = 0, wrapped = 0;
    // The nested sequence's own playback mode adjusts the current head and direction; the previous
    // head stays as scaled. The finished and wrapped results are dropped here, so they do not
    // reach the parent.
    nested->ApplyPlaybackMode(&h, &direction, &finished, &wrapped);
    Sequence_EvaluateTracks(element, nested, instance, &node->firstChild, node, world, track, nested->firstTrack, h,
                            h0, direction, changed);
}

uint8_t Channel(float elementByte, float multiply)
{
    // The fraction is cut, not rounded: 255 with multiply 0.5 gives 127. The clamp comes before
    // the cast because converting an out-of-range float to a byte is undefined; multiply 2 on 255
    // gives 255.
    const float v = std::trunc(elementByte / 255.0f * multiply * 255.0f);
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

// The element's colour under the node's multiply colour; white counts as every byte 255.
void WriteBlend(CInstance* target, const TrackEvalNode* node, const SequencePlacement* element)
{
    const bool white = (element->blend & 0xFFFFFF) == 0xFFFFFF;
    uint32_t blend = 0;
    for (int c = 0; c < 3; ++c) {
        const float byte = white ? 255.0f : float((element->blend >> (8 * c)) & 0xFF);
        // The node's first multiply component tints the lowest byte, the third the highest of the
        // three; the fourth goes into alpha below, unclamped.
        blend |= uint32_t(Channel(byte, node->multiply[c])) << (8 * c);
    }
    target->imageBlend = blend;
    target->imageAlpha = node->multiply[3] * element->alpha;
    // The test also reads scale and angle, so Show writes those before calling here; in another
    // order the flag would reflect the previous values.
    const bool plain = target->imageXScale == 1 && target->imageYScale == 1 && target->imageAngle == 0 &&
                       blend == 0xFFFFFF && target->imageAlpha == 1;
    if (plain) target->instanceFlags |= INSTANCE_PLAIN_DRAWING;
    else target->instanceFlags &= ~INSTANCE_PLAIN_DRAWING;
}

// The frame of the instance's own sprite sequence that the integrated image speed reaches.
void WriteSpriteSequenceFrame(CInstance* target, const TrackEvalNode* node, const CSequence* played, float head,
                              float previousHead)
{
    const CSprite* sprite = Sprite_Exists(target->spriteIndex) ? Sprite_Get(target->spriteIndex) : nullptr;
    const CSequence* own = sprite ? sprite->sequence : nullptr;
    // A negative integrated index means there is no frame to derive, and a played speed of 0 would
    // be a divisor below.
    if (!own || node->integratedImageIndex < 0 || played->playbackSpeed == 0) return;
    const double fps = g_GameTimer.FramesPerSecond();
    // Converts played-sequence frames into frames of the sprite's sequence. For type 0, speeds 15
    // and 30 give 0.5, so index 10 becomes frame 5; otherwise, speed 1 at 60 fps and a played
    // speed of 30 give 2, so 10 becomes 20.
    const double r = own->playbackSpeedType == 0 ? own->playbackSpeed / played->playbackSpeed
                                                 : own->playbackSpeed * (fps / played->playbackSpeed);
    float frame = float(node->integratedImageIndex * r);
    float direction = head < previousHead ? -1.0f : 1.0f;
    uint8_t finished = 0, wrapped = 0;
    own->ApplyPlaybackMode(&frame, &direction, &finished, &wrapped);
    CSequenceBaseTrack* frames = own->firstTrack;
    if (!frames || frames->type != SEQUENCE_TRACK_SPRITE_FRAMES) return;
    CKeyFrameStore* store = frames->GetKeyframeStoreOfKind();
    const int32_t k = store ? KeyframeStore_FindAt(store, frame, own->length) : -1;
    const auto* key = k >= 0 ? TrackKey_As<CSpriteFramesTrackKey>(Keyframe_FirstPayload(store->keyframes[k])) : nullptr;
    // When no sprite-frame key covers the frame, the image index becomes -1 rather than keeping
    // its old value.
    target->imageIndex = key ? float(key->imageIndex) : -1.0f;
}

// An element that is not given counts as untouched, untinted and on no layer.
void Show(CInstance* target, const TrackEvalNode* node, const TrackPlacement& placed,
          const SequencePlacement* element, const CSequence* played, float head, float previousHead)
{
    static const SequencePlacement kPlain;
    const SequenceElementLayer layer = element ? g_SequenceRoomHooks.elementLayer(element) : SequenceElementLayer{};
    if (!element) element = &kPlain;
    const uint32_t values = node->valueFlags;
    const uint32_t changes = element->changeFlags;
    target->instanceFlags |= INSTANCE_VISIBLE;
    // From here on a property is written only if a track drives it or the element calls for it;
    // otherwise the instance keeps the value it has.
    if ((values & kPositionBit) || (changes & kPositionBit) || layer.x != 0 || layer.y != 0)
        target->SetPosition(placed.x, placed.y);
    if ((values & kAngleBits) || (changes & TRACK_VALUE_IMAGE_ANGLE)) target->SetImageAngle(placed.angle);
    if ((values & kScaleBit) || (changes & kScaleBit)) {
        target->SetImageXScale(placed.xscale);
        target->SetImageYScale(placed.yscale);
    }
    if ((values & kBlendBits) || (element->blend & 0xFFFFFF) != 0xFFFFFF || element->alpha != 1)
        WriteBlend(target, node, element);
    if (values & TRACK_VALUE_IMAGE_SPEED) {
        target->imageSpeed = node->imageSpeed;
        // An image index track takes precedence, so the frame is derived from the speed only
        // without one.
        if (!(values & TRACK_VALUE_IMAGE_INDEX)) WriteSpriteSequenceFrame(target, node, played, head, previousHead);
    }
    if (values & TRACK_VALUE_IMAGE_INDEX) target->imageIndex = node->imageIndex;
}

// The instance the spawned element at the current path names; for the shown key, the element's
// id from the node's memo while it holds.
CInstance* SpawnedTarget(TrackEvalNode* node, CSequenceInstance* instance, bool shown)
{
    SpawnedTargetMemo& memo = node->spawnedTarget;
    SpawnedPathMap& map = instance->spawnedInstances;
    const int32_t length = TrackPath_Length();
    const TrackPathWord* path = TrackPath_Words();
    // The memo holds for the same path and an unchanged map stamp. Lengths are compared before the
    // words, so the comparison stays within what was stored.
    if (shown && memo.pathLength == length && CacheStamp_Holds(memo.mapStamp, map.Stamp()) &&
        std::equal(path, path + length, memo.path))
        return InstanceMap_FindRemembered(memo.instanceId, &memo.found);
    SpawnedInstance* spawned = PathMap_FindSpawned(&map);
    if (!spawned) return nullptr;
    // Keys not being shown bypass the memo, which has room for one path and would otherwise lose
    // the shown key's entry. A path longer than the memo's array is looked up afresh on each call.
    if (!shown || length > SpawnedTargetMemo::kPathWords)
        return InstanceMap_FindRemembered(spawned->instanceId, &spawned->found);
    memo.pathLength = length;
    std::copy_n(path, length, memo.path);
    memo.mapStamp = map.Stamp();
    memo.instanceId = spawned->instanceId;
    return InstanceMap_FindRemembered(memo.instanceId, &memo.found);
}

}  // namespace

void Track_EvaluateGraphic(TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence,
                           CSequenceInstance* instance, float head, float previousHead, float, bool changed)
{
    // Reset first, so each early return below leaves the node without a sprite.
    node->drivenA = -1;
    CKeyFrameStore* store = track->GetKeyframeStoreOfKind();
    const int32_t k = store ? KeyframeStore_FindAt(store, head, sequence->length) : -1;
    if (k < 0) return;
    const auto* key = TrackKey_As<CGraphicTrackKey>(Keyframe_FirstPayload(store->keyframes[k]));
    if (!key || !Sprite_Exists(key->spriteIndex)) return;
    node->drivenA = key->spriteIndex;
    const CSprite* sprite = Sprite_Get(key->spriteIndex);
    if (changed) AddOrigin(node, float(sprite->xOrigin), float(sprite->yOrigin));
    Track_QueueSpriteSequenceMessages(node, instance, g_GameTimer.FramesPerSecond(), head, previousHead, sprite, store);
}

void Track_EvaluateSequence(SequencePlacement* element, CSequence* sequence, CSequenceInstance* instance,
                            TrackEvalNode* node, float* world, CSequenceBaseTrack* track, float head,
                            float previousHead, float direction, int32_t pass, bool changed)
{
    node->nestedSequence = nullptr;
    node->drivenB = -1;
    CKeyFrameStore* store = track->GetKeyframeStoreOfKind();
    if (!store || store->count == 0) return;
    float speed = sequence->playbackSpeed;
    // A negative speed is turned into a positive one with the direction reversed: -30 forwards is
    // searched as 30 backwards.
    if (speed < 0) {
        speed = -speed;
        direction = -direction;
    }
    int32_t first[2], last[2];
    KeyframeStore_FindInRange(store, sequence->loopmode, speed, sequence->length, previousHead, head, direction, first,
                              last, false, false);
    const float whole = std::trunc(head);
    for (int p = 0; p < 2; ++p) {
        // The search fills two ranges; a negative first index or a last below the first marks one
        // with nothing to visit.
        if (first[p] < 0 || last[p] < first[p]) continue;
        for (int32_t k = first[p]; k <= last[p] && k < store->count; ++k) {
            Keyframe* keyframe = store->keyframes[k];
            auto* payload = TrackKey_As<CSequenceTrackKey>(Keyframe_FirstPayload(keyframe));
            CSequence* nested = payload ? Sequence_Get(payload->sequenceId) : nullptr;
            // A sequence that nests itself is not entered again.
            if (!nested || trackwalk::OnPath(nested)) continue;
            // These stay on the path while the nested tracks run and leave it in reverse order
            // when the iteration ends. They follow the self-nesting test, which must see the path
            // without this sequence's new entry.
            const TrackPathScope atKey(keyframe), atPayload(payload), atNested(nested);
            const float span = NestedSpan(store, k, sequence->length);
            // The range search covers the movement between both heads, so keys not under the
            // current whole frame are dropped here. The end is exclusive: for key 10 and span 5,
            // head 14.9 is inside and 15 is not.
            if (!(keyframe->key <= whole && whole < keyframe->key + span)) continue;
            if (pass == 0) {
                if (changed) AddOrigin(node, nested->xorigin, nested->yorigin);
            } else {
                PlayNested(element, sequence, instance, node, world, track, nested, keyframe->key, span, head,
                           previousHead, changed);
            }
        }
    }
}

TrackPlacement Track_DecomposeWorld(const float* m, float nodeRotation)
{
    TrackPlacement placed;
    // Radians become degrees with the sign reversed: m[0] = 0 and m[1] = -1 give 90.
    placed.angle = -57.295776f * std::atan2(m[1], m[0]);
    placed.xscale = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    placed.yscale = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    placed.x = m[12];
    placed.y = m[13];
    // The lengths above are never negative, so a mirror shows only as a negative determinant. With
    // node rotation 0, a y flip leaves the angle at 0 and yscale becomes -1; an x flip reads as
    // -180, which becomes -360 with xscale -1.
    if (m[5] * m[0] - m[4] * m[1] < 0) {
        if (std::fabs(placed.angle - nodeRotation) <= 0.0001f) {
            placed.yscale = -placed.yscale;
        } else {
            placed.angle -= 180.0f;
            placed.xscale = -placed.xscale;
        }
    }
    return placed;
}

void Track_EvaluateInstances(SequencePlacement* element, CSequence* sequence, CSequenceInstance* instance,
                             TrackEvalNode* node, const float* world, CSequenceBaseTrack* track, float head,
                             float previousHead)
{
    // Stays at -4 unless the current key finds its instance.
    node->drivenA = -4;
    CKeyFrameStore* store = track->GetKeyframeStoreOfKind();
    if (!store) return;
    const int32_t current = KeyframeStore_FindAt(store, head, sequence->length);
    const Keyframe* currentKey = current >= 0 ? store->keyframes[current] : nullptr;
    // Runs for the payloads of all keys, not just the current one, because instances of the other
    // keys must be hidden. With no key under the head, currentKey is null and every instance found
    // is hidden.
    auto drive = [&](Keyframe* keyframe, CTrackKeyBase*) {
        CInstance* target = SpawnedTarget(node, instance, keyframe == currentKey);
        if (!target) return;
        target->instanceFlags |= INSTANCE_DRIVEN_BY_SEQUENCE;
        // The link and its barrier are renewed only when the owner differs, which spares the
        // collector call on repeated frames.
        if (target->sequenceInstance != instance) {
            target->sequenceInstance = instance;
            GC_WriteBarrier(target, instance);
        }
        if (keyframe != currentKey) {
            target->instanceFlags &= ~INSTANCE_VISIBLE;
            return;
        }
        node->drivenA = target->id;
        Show(target, node, Track_DecomposeWorld(world, node->rotation), element, sequence, head, previousHead);
    };
    KeyframeStore_ForEachPayload(store, drive);
}
