#pragma once
// The track walk of sequence drawing over a small track-tree interface, which the tracks of a
// playing sequence instance and its evaluation tree fill: clip masks drawn through the stencil
// buffer, and the key a track shows at a head position.
#include <cstdint>

enum SequenceTrackKind : int32_t {
    SEQ_TRACK_GRAPHIC = 1,
    SEQ_TRACK_SEQUENCE = 7,
    SEQ_TRACK_CLIP_MASK = 8,
    SEQ_TRACK_MASK = 9,
    SEQ_TRACK_SUBJECT = 10,
    SEQ_TRACK_INSTANCE = 14,
};

class SequenceDrawTrack {
public:
    virtual ~SequenceDrawTrack() = default;
    virtual int32_t Kind() const = 0;
    virtual int32_t ChildCount() const { return 0; }
    virtual SequenceDrawTrack* Child(int32_t) const { return nullptr; }
    // Around the track's drawing and its children's (its transform, say).
    virtual void Enter() {}
    virtual void Leave() {}
    // Tracks that are neither clip masks nor their parts draw what they show at the position.
    virtual void Draw(float) {}
};

// The tracks in order; a clip mask draws its subject where its mask drew.
void Sequence_DrawTracks(SequenceDrawTrack* const* tracks, int32_t count, float head);
// Clip masks being drawn (0 outside any).
int32_t Sequence_ClipMaskDepth();

// The key covering the position among keys ordered by start: [start, start + length), or up to
// the next key's start for a key that stretches; at the sequence's end the last key still
// counts when it ends exactly there. -1 for none.
struct SequenceKeySpan {
    float start, length;
    bool stretch;
};
int32_t Sequence_FindKey(const SequenceKeySpan* keys, int32_t count, float position, float sequenceLength);
