#pragma once
// The drivers of the track kinds that act on the world: a graphic track picks the sprite its
// node shows, a sequence track plays another sequence inside this one, an instance track moves
// and shows the object instances the sequence made for its keys. Each runs with its track on
// the evaluation path.
#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct SequencePlacement;

// Before the local transform: the sprite of the key at the head (-1 none). Its origin is
// added to the node's only in a frame whose parameter pass ran (which reset the origin), and
// not on an axis whose origin a script set. A sprite made from a sequence queues the message
// keys its frame crossed.
void Track_EvaluateGraphic(TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence,
                           CSequenceInstance* instance, float head, float previousHead, float direction, bool changed);

// The keys of the track crossed since the previous head, each with its nested sequence.
// Pass 0 (before the local transform) adds an active key's sequence origin (when changed);
// pass 1 (under the node's world transform) plays the nested sequence's tracks at the key's
// local head into the node's children.
void Track_EvaluateSequence(SequencePlacement* element, CSequence* sequence, CSequenceInstance* instance,
                            TrackEvalNode* node, float* world, CSequenceBaseTrack* track, float head,
                            float previousHead, float direction, int32_t pass, bool changed);

// Every spawned instance of the track's keys: driven by the sequence; the one of the key at
// the head is shown and placed by the world transform and the node's values, the others are
// hidden.
void Track_EvaluateInstances(SequencePlacement* element, CSequence* sequence, CSequenceInstance* instance,
                             TrackEvalNode* node, const float* world, CSequenceBaseTrack* track, float head,
                             float previousHead);

// The world transform as an instance's placement. A mirrored transform is read as a negated
// y scale when its angle matches the node's rotation, else as a negated x scale half a turn on.
struct TrackPlacement {
    float x, y, angle, xscale, yscale;
};
TrackPlacement Track_DecomposeWorld(const float* world, float nodeRotation);
