#pragma once
// The walk that finds every key of one track kind a sequence can reach when its evaluation tree
// is built: sub-tracks, both halves of clip masks and the sequences that sequence keys play, with
// the evaluation path at each payload as the drivers will see it.
#include <cstdint>

#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/TrackPath.h"

namespace trackwalk {

inline bool OnPath(const void* word)
{
    const TrackPathWord* words = TrackPath_Words();
    for (int32_t i = 0; i < TrackPath_Length(); ++i)
        if (words[i] == reinterpret_cast<TrackPathWord>(word)) return true;
    return false;
}

}  // namespace trackwalk

// visit(keyframe, payload) for each occupied channel of each keyframe, in store and channel-map
// order, with the keyframe and payload pushed.
template <class Visit>
void KeyframeStore_ForEachPayload(CKeyFrameStore* store, Visit& visit)
{
    for (int32_t k = 0; store && k < store->count; ++k) {
        Keyframe* keyframe = store->keyframes[k];
        if (!keyframe || !keyframe->channels) continue;
        const TrackPathScope keyPath(keyframe);
        for (auto& channel : *keyframe->channels) {
            if (!channel.value) continue;
            const TrackPathScope payloadPath(channel.value);
            visit(keyframe, channel.value);
        }
    }
}

// The same over the store of the track's kind.
template <class Visit>
void Track_ForEachPayload(CSequenceBaseTrack* track, Visit& visit)
{
    KeyframeStore_ForEachPayload(track->GetKeyframeStoreOfKind(), visit);
}

// Track_ForEachPayload over every track of that type the list reaches, the path at each track.
template <class Visit>
void TrackList_ForEachPayload(CSequenceBaseTrack* first, int32_t type, Visit& visit)
{
    for (CSequenceBaseTrack* track = first; track; track = track->next) {
        const TrackPathScope path(track);
        if (track->type == type) Track_ForEachPayload(track, visit);
        if (track->type == SEQUENCE_TRACK_CLIPMASK) {
            auto* clip = static_cast<CSequenceClipMaskTrack*>(track);
            TrackList_ForEachPayload(clip->maskTrack, type, visit);
            TrackList_ForEachPayload(clip->subjectTrack, type, visit);
        }
        if (track->type == SEQUENCE_TRACK_SEQUENCE) {
            auto nested = [&](Keyframe*, CTrackKeyBase* payload) {
                const auto* key = TrackKey_As<const CSequenceTrackKey>(payload);
                CSequence* sequence = key ? Sequence_Get(key->sequenceId) : nullptr;
                // A sequence that plays itself is walked once.
                if (!sequence || trackwalk::OnPath(sequence)) return;
                const TrackPathScope sequencePath(sequence);
                TrackList_ForEachPayload(sequence->firstTrack, type, visit);
            };
            Track_ForEachPayload(track, nested);
        }
        TrackList_ForEachPayload(track->firstSubTrack, type, visit);
    }
}
