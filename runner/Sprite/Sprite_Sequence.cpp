/*
 * Finds the frame keys of a sprite timed by its own sequence and reads them. Each lookup narrows
 * the one before, from sprite to track to key store, and a null at one step passes through to the
 * next. The two key readers turn that null into false or -1.
 */
#include "runner/Sprite/Sprite_Sequence.h"

#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceTrack.h"
#include "runner/Sprite/Sprite.h"

CSequenceSpriteFramesTrack* Sprite_GetFramesTrack(const CSprite* sprite)
{
    CSequenceBaseTrack* track = sprite && sprite->sequence ? sprite->sequence->firstTrack : nullptr;
    if (!track || track->type != SEQUENCE_TRACK_SPRITE_FRAMES) return nullptr;
    return static_cast<CSequenceSpriteFramesTrack*>(track);
}

CKeyFrameStore* Sprite_GetFramesStore(const CSprite* sprite)
{
    CSequenceSpriteFramesTrack* track = Sprite_GetFramesTrack(sprite);
    return track ? track->GetKeyframeStoreOfKind() : nullptr;
}

bool Sprite_FirstFrameKey(const CSprite* sprite, float* position)
{
    CKeyFrameStore* store = Sprite_GetFramesStore(sprite);
    if (!store) return false;
    // Settled before the count and the first key are read.
    KeyframeStore_Settle(store);
    if (store->count == 0) return false;
    *position = store->keyframes[0]->key;
    return true;
}

float Sprite_FrameKeyAt(const CSprite* sprite, float position)
{
    CKeyFrameStore* store = Sprite_GetFramesStore(sprite);
    if (!store) return -1.0f;
    const int32_t at = KeyframeStore_FindAt(store, position, sprite->sequence->length);
    // A position with no key and a key with no payload both end as null, and so as -1.
    const auto* key = at >= 0 ? static_cast<const CSpriteFramesTrackKey*>(Keyframe_FirstPayload(store->keyframes[at]))
                              : nullptr;
    return key ? float(key->imageIndex) : -1.0f;
}
