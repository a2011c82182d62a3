#pragma once
// Sprites whose frames a sequence of their own times: the track that holds the frame keys and
// where in the sequence a given key starts.
#include <cstdint>

class CKeyFrameStore;
class CSprite;
class CSequenceSpriteFramesTrack;

// The sprite's sequence's first track when it is a sprite-frames track; null otherwise (no
// sprite, no sequence, another kind of track first).
CSequenceSpriteFramesTrack* Sprite_GetFramesTrack(const CSprite* sprite);
// That track's keys (links followed); null without the track.
CKeyFrameStore* Sprite_GetFramesStore(const CSprite* sprite);
// Where the first frame key starts; false when the sprite has no frame keys.
bool Sprite_FirstFrameKey(const CSprite* sprite, float* position);
// The image index the frame key covering the position shows; -1 when no key covers it.
float Sprite_FrameKeyAt(const CSprite* sprite, float position);
