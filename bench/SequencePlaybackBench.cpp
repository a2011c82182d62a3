// One frame of Sequence_UpdateRoom for 100 elements of a sequence of 20 sprite tracks, each with
// position, rotation and scale sub-tracks of 10 keys. Goals: at most 1 ms a frame with moving
// heads on one core; a frame with every head still at most 20 % of that (no parameter pass, only
// the world transforms). With 5 instance tracks added (the same sub-tracks, each driving an
// instance of its own per element) a moving frame costs at most 1.5 times the sprite-only one
// and takes no heap block ("allocs" per frame); likewise with an audio track more (a looping
// sound per key and element on the test device, started in the frame that builds the trees).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/AllocationCount.h"
#include "bench/AudioBenchSetup.h"
#include "bench/BenchLoad.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Layer_RoomData.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/StartUp_Hooks.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Sequence/TrackPath.h"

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

void Append(CSequenceBaseTrack* track, CSequenceBaseTrack** first, CSequenceBaseTrack** last)
{
    track->previous = *last;
    if (*last) (*last)->next = track;
    else *first = track;
    *last = track;
}

// A track of the kind with position, rotation and scale sub-tracks; an instance track has one
// key for the whole sequence, naming the object of its number.
CSequenceBaseTrack* PlacedTrack(CSequenceBaseTrack* track, int32_t object)
{
    for (CSequenceBaseTrack* sub : {static_cast<CSequenceBaseTrack*>(Parameter(TRACK_PARAM_POSITION, 2)),
                                    static_cast<CSequenceBaseTrack*>(Parameter(TRACK_PARAM_ROTATION, 1)),
                                    static_cast<CSequenceBaseTrack*>(Parameter(TRACK_PARAM_SCALE, 2))}) {
        sub->parent = track;
        Append(sub, &track->firstSubTrack, &track->lastSubTrack);
    }
    if (track->type == SEQUENCE_TRACK_INSTANCE) {
        auto* payload = new CInstanceTrackKey();
        payload->channel = 0;
        payload->objectIndex = object;
        auto* map = new KeyframeChannelMap(1);
        map->Insert(0, payload);
        Keyframe_Add(static_cast<CSequenceInstanceTrack*>(track)->keyframeStore, 0, 100, true, false, map);
    }
    return track;
}

constexpr int kInstanceTracks = 5;
// One sound per element: 100 voices, within the 128 the mixer has.
constexpr int kAudioTracks = 1;

// One looping key of sound 0 over the whole sequence.
CSequenceBaseTrack* AudioTrack()
{
    auto* track = PlacedTrack(new CSequenceAudioTrack(), -1);
    auto* payload = new CAudioTrackKey();
    payload->channel = 0;
    payload->soundIndex = 0;
    payload->playbackMode = 0;
    auto* map = new KeyframeChannelMap(1);
    map->Insert(0, payload);
    Keyframe_Add(*track->KeyframeStoreField(), 0, 100, true, false, map);
    return track;
}

CSequence* MakeSequence(float speed, bool withInstances, bool withAudio)
{
    CSequence* sequence = Sequence_Create();
    sequence->loopmode = 1;
    sequence->length = 100;
    sequence->playbackSpeed = speed;
    sequence->playbackSpeedType = 1;
    for (int t = 0; t < 20; ++t)
        Append(PlacedTrack(new CSequenceGraphicTrack(), -1), &sequence->firstTrack, &sequence->lastTrack);
    for (int t = 0; withInstances && t < kInstanceTracks; ++t)
        Append(PlacedTrack(new CSequenceInstanceTrack(), t), &sequence->firstTrack, &sequence->lastTrack);
    for (int t = 0; withAudio && t < kAudioTracks; ++t) Append(AudioTrack(), &sequence->firstTrack, &sequence->lastTrack);
    return sequence;
}

// speed 0 keeps every head where it is (the elements still play). With instances, each element
// lends an instance of its own to each instance track's key before its tree is built.
void RunFrames(benchmark::State& state, float speed, bool withInstances, bool withAudio = false)
{
    std::unique_ptr<AudioBenchSetup> audio;
    if (withAudio) audio = std::make_unique<AudioBenchSetup>();
    GC_SetManagesEngineObjects(false);
    // Elements reach the room's layers through the hooks start-up installs.
    StartUp_InstallSequenceHooks();
    Layer_InitPools();
    g_GameTimer.Set(60);
    const bool madeMap = !g_InstanceMap;
    InstanceMap_Create();
    CRoom* room = Room_Create();
    CRoom* saved = g_CurrentRoom;
    g_CurrentRoom = room;
    CLayer* layer = Layer_Create(room, 0, "sequences");
    CSequence* sequence = MakeSequence(speed, withInstances, withAudio);
    std::vector<CInstance*> driven;
    for (int i = 0; i < 100; ++i) {
        LayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequence = sequence->index;
        element->headPosition = float(i % 100);
        element->x = float(i);
        Layer_AddElement(room, layer, element, true);
        CSequenceInstance* played = Sequence_GetInstance(element->instanceId);
        for (int t = 0; withInstances && t < kInstanceTracks; ++t) {
            auto* instance = new CInstance(0, 0, 200000 + int32_t(driven.size()), -1, false);
            g_InstanceMap->Insert(instance->id, instance);
            driven.push_back(instance);
            // The first lends to every key (no object exists to be made), the others take theirs.
            const TrackPathScope path(sequence);
            SequenceInstance_SpawnInstances(played, sequence->firstTrack, t == 0 ? -3 : t, instance->id, -1);
        }
    }
    // The first frame builds the trees.
    Sequence_UpdateRoom(room);
    int64_t frames = 0;
    AllocationCount_Start();
    for (auto _ : state) {
        Sequence_UpdateRoom(room);
        ++frames;
    }
    const int64_t allocations = AllocationCount_Stop();
    state.counters["allocs"] = allocations < 0 ? -1.0 : double(allocations) / double(frames ? frames : 1);
    state.counters["load"] = LoadAverage();
    Room_FreeLayers(room);
    delete room;
    g_CurrentRoom = saved;
    Sequence_Destroy(sequence);
    for (CInstance* instance : driven) {
        g_InstanceMap->Remove(instance->id);
        delete instance;
    }
    if (madeMap) InstanceMap_Release();
    GC_SetManagesEngineObjects(true);
}

void BM_Sequence_UpdateRoom_MovingHeads(benchmark::State& state) { RunFrames(state, 1, false); }
BENCHMARK(BM_Sequence_UpdateRoom_MovingHeads)->Unit(benchmark::kMicrosecond);

void BM_Sequence_UpdateRoom_StillHeads(benchmark::State& state) { RunFrames(state, 0, false); }
BENCHMARK(BM_Sequence_UpdateRoom_StillHeads)->Unit(benchmark::kMicrosecond);

void BM_Sequence_UpdateRoom_MovingHeadsWithInstances(benchmark::State& state) { RunFrames(state, 1, true); }
BENCHMARK(BM_Sequence_UpdateRoom_MovingHeadsWithInstances)->Unit(benchmark::kMicrosecond);

void BM_Sequence_UpdateRoom_MovingHeadsWithInstancesAndAudio(benchmark::State& state) { RunFrames(state, 1, true, true); }
BENCHMARK(BM_Sequence_UpdateRoom_MovingHeadsWithInstancesAndAudio)->Unit(benchmark::kMicrosecond);

}  // namespace
