#pragma once
// Sounds of playing sequences: one emitter per audio key (per nesting that reaches it), made
// when the instance's evaluation tree is built; the audio track driver starts, steers and stops
// the key's sound on it as the head enters, moves through and leaves the key.
#include <cstdint>

#include "runner/Sequence/TrackPathMap.h"

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct SequencePlacement;

// The playing-sound map's element: the voice (-1 none), the direction of play it was started
// in, and the emitter it plays on. current: an audio driver found its key at the head in this
// frame's evaluation.
struct SequenceSound {
    int32_t sound = -1;
    int32_t direction = 1;
    int32_t emitter = -1;
    bool current = false;
};
using SequenceSoundMap = TrackPathMap<SequenceSound>;

// Per frame, for an audio track: the node's emitter and sound, and every key's sound started,
// restarted (direction reversed), steered or stopped. world is the track's world transform.
void Track_EvaluateAudio(SequencePlacement* element, CSequence* sequence, CSequenceInstance* instance,
                         TrackEvalNode* node, const float* world, CSequenceBaseTrack* track, float head,
                         float previousHead, float direction);

// After a frame's evaluation: a sound whose key no driver found at the head stops (a nested
// sequence whose key was left is not evaluated, so its own drivers cannot stop it).
void SequenceInstance_StopSoundsLeft(CSequenceInstance* instance);
// Finishing: every sound stops; the emitters stay for a later replay.
void SequenceInstance_StopSounds(CSequenceInstance* instance);
// Destroying the instance: every sound stops and every emitter is freed.
void SequenceInstance_FreeSounds(CSequenceInstance* instance);
// Pausing the instance's element: its playing sounds pause (none twice).
void SequenceInstance_PauseSounds(CSequenceInstance* instance);
// Resuming a paused instance: its paused sounds play on.
void SequenceInstance_ResumeSounds(CSequenceInstance* instance);
// The collector freeing the instance: sounds stop, emitters and the map's storage are freed.
void SequenceInstance_ReleaseSounds(CSequenceInstance* instance);
