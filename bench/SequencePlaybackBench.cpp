// One frame of Sequence_UpdateRoom for 100 elements of a sequence of 20 sprite tracks, each with
// position, rotation and scale sub-tracks of 10 keys. Goals: at most 1 ms a frame with moving
// heads on one core; a frame with every head still at most 20 % of that (no parameter pass, only
// the world transforms).
#include <benchmark/benchmark.h>

#include "bench/BenchLoad.h"
#include "runner/Room/Layer_RoomData.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/FrameTimer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/TrackEvalNode.h"

namespace {

CSequenceRealTrack* Parameter(int32_t id, int32_t channels)
{
    auto* track = new CSequenceRealTrack();
    track->subType = id;
    track->interpolation = 1;
    for (int k = 0; k < 10; ++k) {
        auto* map = new KeyframeChannelMap(2);
        for (int32_t c = 0; c < channels; ++c) {
            auto* payload = new CRealTrackKey();
            payload->channel = c;
            payload->value = float(k * 7 + c * 3);
            map->Insert(c, payload);
        }
        Keyframe_Add(track->keyframeStore, float(k * 10), 10, false, false, map);
    }
    return track;
}

CSequence* MakeSequence(float speed)
{
    CSequence* sequence = Sequence_Create();
    sequence->loopmode = 1;
    sequence->length = 100;
    sequence->playbackSpeed = speed;
    sequence->playbackSpeedType = 1;
    for (int t = 0; t < 20; ++t) {
        CSequenceBaseTrack* track = new CSequenceGraphicTrack();
        CSequenceBaseTrack* subs[] = {Parameter(TRACK_PARAM_POSITION, 2), Parameter(TRACK_PARAM_ROTATION, 1),
                                      Parameter(TRACK_PARAM_SCALE, 2)};
        for (CSequenceBaseTrack* sub : subs) {
            sub->parent = track;
            sub->previous = track->lastSubTrack;
            if (track->lastSubTrack) track->lastSubTrack->next = sub;
            else track->firstSubTrack = sub;
            track->lastSubTrack = sub;
        }
        track->previous = sequence->lastTrack;
        if (sequence->lastTrack) sequence->lastTrack->next = track;
        else sequence->firstTrack = track;
        sequence->lastTrack = track;
    }
    return sequence;
}

// speed 0 keeps every head where it is (the elements still play).
void RunFrames(benchmark::State& state, float speed)
{
    GC_SetManagesEngineObjects(false);
    Layer_InitPools();
    g_GameTimer.Set(60);
    CRoom* room = Room_Create();
    CRoom* saved = g_CurrentRoom;
    g_CurrentRoom = room;
    CLayer* layer = Layer_Create(room, 0, "sequences");
    CSequence* sequence = MakeSequence(speed);
    for (int i = 0; i < 100; ++i) {
        LayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequence = sequence->index;
        element->headPosition = float(i % 100);
        element->x = float(i);
        Layer_AddElement(room, layer, element, true);
    }
    // The first frame builds the trees.
    Sequence_UpdateRoom(room);
    for (auto _ : state) Sequence_UpdateRoom(room);
    state.counters["load"] = LoadAverage();
    Room_FreeLayers(room);
    delete room;
    g_CurrentRoom = saved;
    Sequence_Destroy(sequence);
    GC_SetManagesEngineObjects(true);
}

void BM_Sequence_UpdateRoom_MovingHeads(benchmark::State& state) { RunFrames(state, 1); }
BENCHMARK(BM_Sequence_UpdateRoom_MovingHeads)->Unit(benchmark::kMicrosecond);

void BM_Sequence_UpdateRoom_StillHeads(benchmark::State& state) { RunFrames(state, 0); }
BENCHMARK(BM_Sequence_UpdateRoom_StillHeads)->Unit(benchmark::kMicrosecond);

}  // namespace
