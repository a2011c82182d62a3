/*
 * Builds small track trees in memory and evaluates them, so that tests can look at the resulting
 * nodes. A test makes parameter tracks, hangs them and any sub-tracks below a parent, and puts the
 * top tracks into a sequence. Evaluating that sequence fills the instance's active track list,
 * whose nodes hold the values and local transforms to check. The instance is kept between
 * evaluations so that later ones see earlier state, and a test that moves on to another tree has
 * to set it to null first.
 */
#pragma once
// Track trees built in code for the evaluation and driver tests: parameter tracks with values
// at fixed keys, sub-track lists, a sequence of the tracks, and one evaluation of it.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "runner/Graphics/Matrix.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "tests/Sequence/SequenceRoomTestUtil.h"

namespace seqroom {

class TrackTreeFixture : public SequenceRoomFixture {
protected:
    // A parameter track of that id whose channels hold the values at key 0 (and, with to,
    // change linearly to those at key 10).
    static CSequenceRealTrack* Parameter(int32_t id, std::vector<float> at0, std::vector<float> at10 = {},
                                         bool applyOnce = false)
    {
        auto* track = new CSequenceRealTrack();
        track->subType = id;
        track->applyOnce = applyOnce;
        // With this mode a value between two keys follows the head: 0 at key 0 and 10 at key 10
        // give 5 at head 5 and 8 at head 8.
        track->interpolation = 1;
        // Each value gets a channel numbered by its place in the list, so for a position or an
        // origin channel 0 is x and channel 1 is y.
        auto addKey = [&](float key, const std::vector<float>& values) {
            auto* channels = new KeyframeChannelMap(2);
            for (size_t c = 0; c < values.size(); ++c) {
                auto* payload = new CRealTrackKey();
                payload->channel = int32_t(c);
                payload->value = values[c];
                channels->Insert(int32_t(c), payload);
            }
            // The key is one frame long, but its value still holds after it: tests read the values
            // of key 0 at head 3.
            Keyframe_Add(track->keyframeStore, key, 1, false, false, channels);
        };
        addKey(0, at0);
        if (!at10.empty()) addKey(10, at10);
        return track;
    }

    static CSequenceColorTrack* Colour(int32_t id, uint32_t colour)
    {
        auto* track = new CSequenceColorTrack();
        track->subType = id;
        auto* channels = new KeyframeChannelMap(4);
        // Each of the four channels carries the whole packed colour, not just its own component.
        for (int32_t c = 0; c < 4; ++c) {
            auto* payload = new CColorTrackKey();
            payload->channel = c;
            payload->colour = colour;
            channels->Insert(c, payload);
        }
        Keyframe_Add(track->keyframeStore, 0, 100, false, false, channels);
        return track;
    }

    // A keyframe of one payload on channel 0.
    static Keyframe* AddKey(CSequenceBaseTrack* track, float key, float length, CTrackKeyBase* payload,
                            bool stretch = false)
    {
        payload->channel = 0;
        auto* channels = new KeyframeChannelMap(1);
        channels->Insert(0, payload);
        // The accessor returns the address of the track's store pointer, so this works only for
        // track types that have such a field.
        CKeyFrameStore* store = *track->KeyframeStoreField();
        EXPECT_TRUE(Keyframe_Add(store, key, length, stretch, false, channels));
        // Adding reports only success, so the new keyframe is looked up by its position. Exact
        // comparison is enough because the stored number is the one passed in. The result is null
        // if no keyframe matches.
        for (int32_t k = 0; k < store->count; ++k)
            if (store->keyframes[k]->key == key) return store->keyframes[k];
        return nullptr;
    }
    static CSequenceTrackKey* NestedKey(const CSequence* nested)
    {
        auto* payload = new CSequenceTrackKey();
        // The key refers to the nested sequence by index, not by pointer, so that sequence must
        // already have its index.
        payload->sequenceId = nested->index;
        return payload;
    }
    static CInstanceTrackKey* InstanceKey(int32_t object)
    {
        auto* payload = new CInstanceTrackKey();
        payload->objectIndex = object;
        return payload;
    }

    // Appends child to parent's sub-tracks.
    static CSequenceBaseTrack* Under(CSequenceBaseTrack* parent, std::vector<CSequenceBaseTrack*> children)
    {
        // Children go after any sub-tracks the parent already has, in list order. A child's own
        // next link is not reset, so it must not belong to another list. Returning the parent lets
        // calls be nested inside each other.
        for (CSequenceBaseTrack* child : children) {
            child->parent = parent;
            child->previous = parent->lastSubTrack;
            if (parent->lastSubTrack) parent->lastSubTrack->next = child;
            else parent->firstSubTrack = child;
            parent->lastSubTrack = child;
        }
        return parent;
    }

    static CSequence* SequenceOf(std::vector<CSequenceBaseTrack*> tracks)
    {
        CSequence* sequence = MakeSequence(0, 100, 1, 1);
        // The links are made as for sub-tracks, but no parent is set, because these tracks are the
        // top level.
        for (CSequenceBaseTrack* t : tracks) {
            t->previous = sequence->lastTrack;
            if (sequence->lastTrack) sequence->lastTrack->next = t;
            else sequence->firstTrack = t;
            sequence->lastTrack = t;
        }
        return sequence;
    }

    // Evaluates the sequence's tracks for a fresh instance at a head.
    void Evaluate(CSequence* sequence, float head, bool force = false, std::optional<float> previousHead = {})
    {
        if (!instance) instance = SequenceInstance_Create();
        float world[16];
        Matrix_SetIdentity(world);
        {
            // The path scope must cover the whole evaluation and end before the length check
            // below, which shows that everything put on the path was taken off again.
            const TrackPathScope path(sequence);
            // When no previous head is given the current one is used for both, so the step itself
            // has no movement.
            Sequence_EvaluateTracks(nullptr, sequence, instance, &instance->activeTracks, instance, world, nullptr,
                                    sequence->firstTrack, head, previousHead.value_or(head), 1, force);
        }
        EXPECT_EQ(TrackPath_Length(), 0);
    }

    // The translation a node's track is placed at in sequence space.
    static std::pair<float, float> WorldPosition(const TrackEvalNode* node)
    {
        float world[16];
        Matrix_SetIdentity(world);
        // Going from the node up to the root, each local transform is multiplied on the right, so
        // a child's offset is applied before its parent's. A sprite at (10, 20) under a group at
        // (100, 0) ends at (110, 20), read from elements 12 and 13. The separate result matrix
        // keeps the product from overwriting an operand it is still reading.
        for (const TrackEvalNode* n = node; n; n = n->parent) {
            float next[16];
            Matrix_Multiply(next, world, n->localTransform);
            std::copy(next, next + 16, world);
        }
        return {world[12], world[13]};
    }

    CSequenceInstance* instance = nullptr;
};

}  // namespace seqroom
