#pragma once
// Sequences (timed animations made of tracks), the instances that play them, and the tables
// that own both for the run.
#include <cstdint>

#include "runner/Platform/RobinHoodMap.h"
#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sequence/SequenceAudio.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/Sequence/SequenceTrack.h"
#include "runner/Sequence/SlotTable.h"
#include "runner/Sequence/SequenceInstance_Spawn.h"

struct RValue;
class TrackEvalNode;

class CSequence final : public CSequenceBaseClass {
public:
    CSequence();
    ~CSequence() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    // The playback mode's rule at the ends of the sequence: play once stops there (finished
    // when the head ran out in its direction), loop wraps, ping-pong turns back. Callers clear
    // both flags first.
    void ApplyPlaybackMode(float* head, float* direction, uint8_t* finished, uint8_t* wrapped) const;
    // The message keys a sprite-driven sequence crossed, into the sprite message list.
    void QueueCrossedEvents(int32_t elementId, double framesPerSecond, float speedFactor, float direction,
                            float previousHead, float newHead);

    int32_t index = 0;
    char* name = nullptr;
    int32_t loopmode = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 0;
    float xorigin = 0, yorigin = 0;
    float volume = 1.0f;
    uint8_t fromDataFile = 0;
    CKeyFrameStore* messageEvents;
    CKeyFrameStore* moments;
    CSequenceBaseTrack* firstTrack = nullptr;
    CSequenceBaseTrack* lastTrack = nullptr;
    int32_t eventFunctionCount = 0;
    RobinHoodMap<int32_t, int32_t> eventFunctions{128};
};

class CSequenceInstance final : public CSequenceBaseClass {
public:
    CSequenceInstance();
    // Deletes its evaluation tree while the collector does not manage engine objects.
    ~CSequenceInstance() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Its sounds stop and its emitters go.
    void ClearWeakRefs() override;

    int32_t id = -1;
    // First node of the evaluation tree, built by playback.
    TrackEvalNode* activeTracks = nullptr;
    // Per instance key, by evaluation path.
    SpawnedPathMap spawnedInstances;
    int32_t sequenceId = -1;
    float headPosition = 0;
    float previousHeadPosition = 0;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    uint8_t paused = 0;
    uint8_t finished = 0;
    uint8_t evalTreeBuilt = 0;
    uint8_t wrappedThisFrame = 0;
    int32_t elementId = -1;
    SequenceSoundMap playingSounds{8};
};

extern EngineSlotTable<CSequence> g_SequenceTable;
extern EngineSlotTable<CSequenceInstance> g_SequenceInstanceTable;

CSequence* Sequence_Create();
CSequenceInstance* SequenceInstance_Create();
void Sequence_Destroy(CSequence* sequence);
CSequence* Sequence_Get(int32_t index);
// The member an event-function entry of event id 0-6 fills ("event_step" for 3); null otherwise.
const char* Sequence_EventMember(int32_t event);
CSequenceInstance* Sequence_GetInstance(int32_t index);
CSequence* Sequence_FindByName(const char* name);
bool Sequence_IsInTable(const CSequence* sequence);
// The checks of a "tracks" write: the array when it may be taken (every element a track or
// null), else null after the error, or silently for a value that is not an array.
struct RefDynamicArrayOfRValue;
const RefDynamicArrayOfRValue* TrackArray_Check(const RValue* value, int64_t arrayIndex);
// The "tracks" setter: an array of tracks becomes the list, last element first.
void Sequence_SetTracks(CSequence* sequence, const RValue* value, int32_t arrayIndex);
// Engine start-up and exit: the tables' storage (objects are gone by exit).
void Sequence_MakeTables();
void Sequence_ReleaseTables();
// Shutdown: sequences, instances and then curves leave their tables; the arrays are freed.
void Sequence_FreeAll();
