// Playback: the per-frame update of a room's sequence elements, the playback modes, and the
// crossed message and moment keys with their dispatch.
#include <cmath>
#include <vector>

#include "runner/Graphics/Matrix.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Object/Object_EventPass.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/SequenceInstance_Internal.h"
#include "runner/Sequence/SequencePlacement.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Sequence/TrackPath.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Variable/Variable_BuiltinTable.h"

namespace {

// Messages are broadcast, so the element id for "event_data" is enough; no instance is kept.
struct PendingMessage {
    Keyframe* keyframe;
    int32_t elementId;
};

struct PendingMoment {
    Keyframe* keyframe;
    CSequenceInstance* instance;
    // The instance may be destroyed before the moment runs: it must still hold its slot.
    int32_t instanceId;
};

// Sequence_UpdateRoom empties this list and the moments at its start. The sprite messages are not
// touched there and stay until Sequence_ClearSpriteMessages.
std::vector<PendingMessage> s_sequenceMessages;
std::vector<PendingMoment> s_moments;
std::vector<PendingMessage> s_spriteMessages;

// The keyframes of the store that the head crossed from previous to now, in the order met.
template <class Add>
void CollectCrossed(const CSequence* sequence, CKeyFrameStore* store, double framesPerSecond, float factor,
                    float direction, float previous, float now, bool wrapped, Add add)
{
    if (!sequence || !store || store->count == 0) return;
    // step is how far the head moves in one frame. With speed type 0, a speed of 30 at 60 frames
    // per second gives 0.5, and a factor of 2 makes that 1.
    double step = sequence->playbackSpeed;
    if (sequence->playbackSpeedType == 0) step /= framesPerSecond;
    // A factor of 0 is left out, as it would make the reciprocal passed below infinite.
    if (factor != 0) step *= factor;
    // The search gets a positive step, so a backward speed is turned into a reversed direction:
    // -0.5 with direction 1 becomes 0.5 with direction -1.
    if (step < 0) {
        direction = -direction;
        step = -step;
    }
    int32_t first[2], last[2];
    KeyframeStore_FindInRange(store, sequence->loopmode, float(1.0 / step), sequence->length, previous, now, direction,
                              first, last, true, wrapped);
    // The search fills up to two ranges, and a negative end marks one that is not used.
    for (int p = 0; p < 2; ++p) {
        if (first[p] < 0 || last[p] < 0) continue;
        // A range may run downwards: first 5 and last 3 adds keyframes 5, 4 and 3. The end is
        // tested after adding, so a range of a single key adds it once.
        const int32_t by = first[p] <= last[p] ? 1 : -1;
        for (int32_t i = first[p];; i += by) {
            add(store->keyframes[i]);
            if (i == last[p]) break;
        }
    }
}

// Frees the event map and clears "event_data" however the handlers end.
struct EventDataScope {
    int32_t map;
    explicit EventDataScope(int32_t map) : map(map) { g_BuiltinFrame.eventData = map; }
    ~EventDataScope()
    {
        DsMap_DestroyIndex(map);
        g_BuiltinFrame.eventData = -1;
    }
    EventDataScope(const EventDataScope&) = delete;
    EventDataScope& operator=(const EventDataScope&) = delete;
};

// Each message of a keyframe is its own event, sent first to the playing sequences of the current
// room and then to the instances listed for the event. The list is left filled; emptying it is up
// to its owner.
void DispatchMessages(const std::vector<PendingMessage>& list, const char* kind)
{
    // By index: the list may grow while handlers run.
    for (size_t i = 0; i < list.size(); ++i) {
        // Copied, because a handler that queues more messages may move the list's storage.
        const PendingMessage entry = list[i];
        const auto* payload = TrackKey_As<const CMessageEventKey>(Keyframe_FirstPayload(entry.keyframe));
        if (!payload) continue;
        for (int32_t m = 0; m < payload->messageCount; ++m) {
            const char* text = payload->messages[m] ? payload->messages[m] : "";
            // A new map for each message, so what a handler changes in it does not reach the next
            // message.
            const EventDataScope data(DsMap_CreateWithPairs(
                {{"event_type", 0, kind}, {"element_id", double(entry.elementId), nullptr}, {"message", 0, text}}));
            Sequence_PerformRoomEvent(g_CurrentRoom, EVENT_OTHER, OTHER_BROADCAST_MESSAGE);
            const int64_t pass = Event_BeginPass();
            Event_ForEachListed(EVENT_OTHER, OTHER_BROADCAST_MESSAGE, pass,
                                [](CInstance* i) { Event_Perform(i, i, EVENT_OTHER, OTHER_BROADCAST_MESSAGE); });
        }
    }
}

// Exact comparison is enough: the defaults 0 and 1 are exact in float, and a value slightly off
// merely takes the full build.
bool IsIdentityPlacement(const CSequence* sequence, const SequencePlacement* e, const SequenceElementLayer& layer)
{
    return sequence->xorigin == 0 && sequence->yorigin == 0 && e->x == 0 && e->y == 0 && e->angle == 0 &&
           e->xscale == 1 && e->yscale == 1 && layer.x == 0 && layer.y == 0;
}

// Translate by minus the sequence origin, scale, rotate, then place at the element (plus its
// layer's offset).
void ElementTransform(const CSequence* sequence, const SequencePlacement* e, const SequenceElementLayer& layer,
                      float* out)
{
    Matrix_SetIdentity(out);
    if (IsIdentityPlacement(sequence, e, layer)) return;
    TrackEvalNode_BuildLocalTransform(out, e->x + layer.x, e->y + layer.y, e->xscale, e->yscale, e->angle, sequence->xorigin,
                                      sequence->yorigin);
}

void UpdateElement(CRoom* room, int32_t id, double framesPerSecond)
{
    // Looked up by id at its turn, because events run for an earlier element may have destroyed
    // this one.
    SequencePlacement* element = g_SequenceRoomHooks.findElement(room, id);
    CSequenceInstance* instance = element ? Sequence_GetInstance(element->instanceId) : nullptr;
    if (!instance) return;
    const bool playing = !instance->paused && !instance->finished;
    // Without change flags, an element is skipped when it is finished, or paused with its tree
    // already built. One that starts paused therefore passes once, so that its instances and
    // emitters get made.
    if (element->changeFlags == 0 && !(!instance->finished && (!instance->paused || !instance->evalTreeBuilt))) return;
    instance->wrappedThisFrame = 0;
    CSequence* sequence = Sequence_Get(instance->sequenceId);
    if (!instance->evalTreeBuilt) {
        if (sequence) {
            // This path ends with the block, before the one for the evaluation is opened below.
            const TrackPathScope path(sequence);
            SequenceInstance_SpawnInstances(instance, sequence->firstTrack, -1, -1, g_SequenceRoomHooks.elementLayer(element).id);
            SequenceInstance_PrepareEmitters(instance, sequence);
        }
        instance->evalTreeBuilt = 1;
    }
    if (!sequence) return;
    const TrackPathScope path(sequence);
    // Taken before the move, also when nothing moves, so the search for crossed keys covers this
    // frame's step only.
    instance->previousHeadPosition = instance->headPosition;
    if (playing) {
        // With type 0, speed 60 at 60 frames per second, scale 1 and direction -1 take the head
        // from 10 to 9. Other types use the speed as an amount per frame.
        double speed = sequence->playbackSpeed;
        if (sequence->playbackSpeedType == 0) speed /= framesPerSecond;
        instance->headPosition += float(instance->speedScale * instance->headDirection * speed);
    }
    uint8_t finished = 0, wrapped = 0;
    // Runs for paused elements too, so a head outside the sequence is brought into range before
    // the tracks are evaluated.
    sequence->ApplyPlaybackMode(&instance->headPosition, &instance->headDirection, &finished, &wrapped);
    instance->wrappedThisFrame = wrapped;
    float world[16];
    ElementTransform(sequence, element, g_SequenceRoomHooks.elementLayer(element), world);
    Sequence_EvaluateTracks(element, sequence, instance, &instance->activeTracks, instance, world, nullptr,
                            sequence->firstTrack, instance->headPosition, instance->previousHeadPosition,
                            instance->headDirection, false);
    SequenceInstance_StopSoundsLeft(instance);
    // playing was read before the move, so the frame in which the sequence finishes still queues
    // the keys it crossed.
    if (playing) {
        SequenceInstance_QueueMessageEvents(instance, sequence, id, framesPerSecond);
        SequenceInstance_QueueMomentEvents(instance, sequence, id, framesPerSecond);
    }
    // Finishing releases the spawned instances (they stay in the room) and stops the sounds.
    if (finished) {
        SequenceInstance_SetSpawnedDriven(instance, false);
        SequenceInstance_StopSounds(instance);
    }
    // The local flag starts at 0 on each update, so a finished element that is updated for a
    // change goes on once its head no longer stands at the end it is moving towards.
    instance->finished = finished;
    // Cleared last, since the evaluation is given the element with its flags still set.
    element->changeFlags = 0;
}

}  // namespace

// Mode 0 stops at the ends, 1 loops and 2 turns round at the ends; other modes leave the head as
// it is. The two flags are only ever set to 1 here, so the caller must pass them in as 0.
void CSequence::ApplyPlaybackMode(float* head, float* direction, uint8_t* finished, uint8_t* wrapped) const
{
    float h = *head;
    const float L = length;
    switch (loopmode) {
    case 0:
        // In mode 0 an end finishes the sequence only when the head moves towards it. With length
        // 60, a head of 61.5 going forward becomes 60 and finishes, while one standing at 60 and
        // going backward plays on.
        if (h > 0 && h >= L) {
            h = L;
            if (*direction > 0) *finished = *wrapped = 1;
        } else if (h <= 0) {
            h = 0;
            if (*direction < 0) *finished = *wrapped = 1;
        }
        break;
    case 1:
        if (h < 0 || h >= L) {
            *wrapped = 1;
            h = Sprite_WrapFrame(h, L);
        }
        break;
    case 2:
        if (h < 0 || h >= L) {
            // The head is folded back at the ends. With length 60, a head of 65 has quotient 1 and
            // remainder 5, giving 55 and direction -1; a head of -5 becomes 5 with quotient 0,
            // giving 5 and direction 1.
            if (h < 0) h = -h;
            const float r = Sprite_WrapFrame(h, L);
            // In double, so that no length turns the quotient into an integer overflow.
            const bool odd = std::fmod(std::trunc(double(h) / double(L)), 2.0) != 0;
            h = odd ? L - r : r;
            *direction = odd ? -1.0f : 1.0f;
            *wrapped = 1;
        }
        break;
    default: break;
    }
    *head = h;
}

void CSequence::QueueCrossedEvents(int32_t elementId, double framesPerSecond, float speedFactor, float direction,
                                   float previousHead, float newHead)
{
    // There is no sequence instance to take a wrap flag from, so it is passed as false.
    CollectCrossed(this, messageEvents, framesPerSecond, speedFactor, direction, previousHead, newHead, false,
                   [&](Keyframe* k) { s_spriteMessages.push_back({k, elementId}); });
}

void SequenceInstance_QueueMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                         double framesPerSecond)
{
    if (!instance || !sequence) return;
    // Needs the head, direction and wrap flag as ApplyPlaybackMode left them. With length 60, a
    // head going from 58 to 2 is a wrap and not a long move backward, and only the flag tells the
    // two apart.
    CollectCrossed(sequence, sequence->messageEvents, framesPerSecond, instance->speedScale, instance->headDirection,
                   instance->previousHeadPosition, instance->headPosition, instance->wrappedThisFrame,
                   [&](Keyframe* k) { s_sequenceMessages.push_back({k, elementId}); });
}

void SequenceInstance_QueueMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t,
                                        double framesPerSecond)
{
    if (!instance || !sequence) return;
    // The instance's id is stored beside its pointer, so that the pointer can be checked before it
    // is used.
    CollectCrossed(sequence, sequence->moments, framesPerSecond, instance->speedScale, instance->headDirection,
                   instance->previousHeadPosition, instance->headPosition, instance->wrappedThisFrame,
                   [&](Keyframe* k) { s_moments.push_back({k, instance, instance->id}); });
}

void Sequence_UpdateRoom(CRoom* room)
{
    if (!room) return;
    // Drops the keyframe pointers of the last frame, which are not kept alive by these lists.
    s_sequenceMessages.clear();
    s_moments.clear();
    const double framesPerSecond = g_GameTimer.FramesPerSecond();
    // The temporary lives until the loop ends, and with it the copied id list.
    for (int32_t id : SequenceElementIds(room)) UpdateElement(room, id, framesPerSecond);
    // Handlers run only after the whole room has been updated, so they see the new head of every
    // element and not a mix of old and new ones.
    Sequence_DispatchSequenceMessages();
    for (size_t i = 0; i < s_moments.size(); ++i) {
        // A moment's method may destroy instances or queue more moments, hence the copy, the loop
        // by index and the check of the slot before each call.
        const PendingMoment entry = s_moments[i];
        if (!entry.keyframe || !entry.instance || Sequence_GetInstance(entry.instanceId) != entry.instance) continue;
        if (auto* payload = TrackKey_As<CMomentEventKey>(Keyframe_FirstPayload(entry.keyframe)))
            SequenceEvent_CallMethod(entry.instance, payload, "event");
    }
}

void Sequence_DispatchSequenceMessages() { DispatchMessages(s_sequenceMessages, "sequence event"); }
void Sequence_DispatchSpriteMessages() { DispatchMessages(s_spriteMessages, "sprite event"); }
void Sequence_ClearSpriteMessages() { s_spriteMessages.clear(); }
