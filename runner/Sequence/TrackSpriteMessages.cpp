#include "runner/Sequence/TrackSpriteMessages.h"

#include <algorithm>

#include "runner/Code/FrameTimer.h"
#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Sequence.h"

namespace {

// The sprite's frame for a head of the played sequence: the time since the key's start (held
// within the key), or the image index an image-speed track integrated up to that head, in the
// sprite sequence's frames, under its playback mode.
float SpriteFrame(const TrackEvalNode* node, const CSequence* own, const Keyframe* key, float span, float head,
                  float atHead, float direction)
{
    // The sprite's speed over the played sequence's, as the game clock counts them.
    const double r = own->playbackSpeedType == 0
                         ? 1.0
                         : own->playbackSpeed * (g_GameTimer.FramesPerSecond() / own->playbackSpeed);
    float frame;
    if ((node->overrideFlags & TRACK_OVERRIDE_IMAGE_SPEED) && node->integratedImageIndex >= 0)
        frame = float((node->integratedImageIndex - (atHead - head) * node->imageSpeed) * r);
    else
        frame = float((std::clamp(head, key->key, key->key + span) - key->key) * r);
    uint8_t finished = 0, wrapped = 0;
    own->ApplyPlaybackMode(&frame, &direction, &finished, &wrapped);
    return frame;
}

}  // namespace

void Track_QueueSpriteSequenceMessages(const TrackEvalNode* node, const CSequenceInstance* instance,
                                       double measuredFramesPerSecond, float head, float previousHead,
                                       const CSprite* sprite, CKeyFrameStore* store)
{
    CSequence* own = sprite ? sprite->sequence : nullptr;
    if (!own || !node || !instance || !store || (node->overrideFlags & TRACK_OVERRIDE_IMAGE_INDEX)) return;
    if (sprite->frameCount <= 1 || !Sprite_GetFramesTrack(sprite)) return;
    if (!own->messageEvents || own->messageEvents->count == 0) return;
    const int32_t k = KeyframeStore_FindAt(store, head, own->length);
    if (k < 0) return;
    const Keyframe* key = store->keyframes[k];
    const float span = Keyframe_GetSpan(store, k, own->length);
    const float direction = previousHead > head ? -1.0f : 1.0f;
    // Both ends by the same rule, so the range is in the sprite's frames at both. The image
    // speed integrated up to the previous head is taken back at the present speed.
    const float from = SpriteFrame(node, own, key, span, previousHead, head, direction);
    const float to = SpriteFrame(node, own, key, span, head, head, direction);
    own->QueueCrossedEvents(instance->id, measuredFramesPerSecond, own->playbackSpeed, direction, from, to);
}
