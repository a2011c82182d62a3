/*
 * Carries one frame of the current room from timing and input through the event phases to drawing
 * and collection. Sprite animation moves first, so every later phase sees the new image_index; it
 * either adds to that number directly or, for a sprite with frame keys, moves a sequence position
 * and reads the number back from it. Movement then takes one of two routes, the physics world or a
 * pass over the instances, and only the second is followed by collision events. The phases share
 * g_CurrentRoom, its active list and g_PendingRoom, which PhaseEnds reads between them.
 */
#include "runner/Run/Run_Step.h"

#include <algorithm>
#include <cmath>

#include "runner/Code/GC.h"
#include "runner/Debug/DebugOverlay.h"
#include "runner/Base/Profiler.h"
#include "runner/Graphics/GPUState.h"
#include "runner/IO/IO_Events.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/OS_Pause.h"
#include "runner/IO/WindowProc.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Object/Instance.h"
#include "runner/Option/Option_Main.h"
#include "runner/Particle/Particle.h"
#include "runner/Physics/Physics.h"
#include "runner/Platform/Timing.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_LayerAnimation.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Game_Save.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/RunEnvironment.h"
#include "runner/Run/Run_Main.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Sprite/Sprite_Sequence.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceTrack.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Platform/Console.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Shader/EffectsManager.h"
#include "runner/Steam/Steam_Bridge.h"

namespace {
constexpr uint32_t kMarkerGarbageCollector = 0xffff0000, kMarkerIO = 0xff00ff00, kMarkerUpdate = 0xff0000ff,
                   kMarkerDraw = 0xff00ffff, kMarkerScroll = 0xff008080;

// After each phase: the pending changes applied; true when a room change ends the step.
bool PhaseEnds()
{
    // The lists are updated before the room test, so that also happens when the caller is about to
    // return.
    UpdateActiveLists();
    return g_PendingRoom != PENDING_ROOM_NONE;
}

// Only ever raises the flag, so the caller must start it at false. It is tested after the
// animation has advanced, so a timeline started by an Animation End event still counts for this
// step.
void UpdatePhase(bool* anyTimeLine)
{
    for (CInstance* inst = g_CurrentRoom->activeInstances.head; inst; inst = inst->roomNext) {
        // The previous position is taken before the animation, because an Animation End event may
        // already move the instance.
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        if (inst->pathState) inst->pathState->positionPrevious = inst->pathState->position;
        Run_AdvanceAnimation(inst);
        if (inst->instanceFlags & INSTANCE_TIMELINE_RUNNING) *anyTimeLine = true;
    }
}

void MotionPhase()
{
    const ProfilerScope phase(kProfilePhase, kPhase_HandleInstanceMovement);
    // The pass takes the current stamp and raises the counter. With the counter at 41, the pass is
    // 41, and an instance stamped 42 still advances on its path but gets no End Of Path event in
    // this pass.
    const int64_t passStamp = g_InstanceCreationStamp++;
    for (CInstance* inst = g_CurrentRoom->activeInstances.head; inst; inst = inst->roomNext) {
        if (!inst->IsLive()) continue;
        inst->ApplyFrictionGravity();
        if (inst->AdvancePath() && inst->creationStamp <= passStamp)
            Event_Perform(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
        // Position and speeds are read only now, so they include what the path step and its event
        // left behind.
        inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
    }
}
// The world moves the instances instead: at the room's speed, or the game clock's for newer
// games, and the path pass only when someone follows a path.
void PhysicsPhase()
{
    bool paths = false;
    // Stops at the first follower. A path state with a negative index does not count as following.
    for (CInstance* inst = g_CurrentRoom->activeInstances.head; inst && !paths; inst = inst->roomNext)
        paths = inst->pathState && inst->pathState->pathIndex >= 0;
    const int32_t fps = Game_IsNewFormat() ? g_GameTimer.WholeFramesPerSecond() : g_CurrentRoom->speed;
    PhysicsWorldUpdate(g_CurrentRoom->physicsWorld.get(), fps, paths);
}
}  // namespace

int32_t Run_RoomSpeedAtLeastOne()
{
    if (!g_CurrentRoom) return 60;
    if (g_CurrentRoom->speed < 1) g_CurrentRoom->speed = 1;
    return g_CurrentRoom->speed;
}

namespace {

// The id of the layer element that shows the instance, which its sprite's messages carry; -1
// off a layer.
int32_t ShowingElementId(const CInstance* instance)
{
    if (!g_CurrentRoom) return -1;
    // The map hands back a pointer to its stored pointer, so a missing entry and a stored null
    // both have to be tested.
    LayerInstanceElement** element = g_CurrentRoom->instanceElementMap.Find(instance->id);
    return element && *element ? (*element)->id : -1;
}

// The sequence position that image_index names when a script set it: whole passes of the
// frames are whole passes of the keys, the fraction falls inside the key it lands in.
float PositionForImageIndex(CKeyFrameStore* store, float imageIndex, float frames)
{
    // Example with 4 frames and 4 keys of length 2 at 0, 2, 4 and 6: image_index 5.5 is 1.375
    // passes, so loops is 1 and f is 0.375. That is 1.5 keys, half way into key 1, and the result
    // is 0.5 * 2 + 2 + 1 * 8 = 11. Floor makes loops negative for a negative index, so -1 gives
    // key 3 of pass -1, which is 6 - 8 = -2.
    const int32_t keys = store->count;
    const double loops = std::floor(double(imageIndex) / frames);
    double f = double(imageIndex) / frames - loops;
    if (f < 0) f += 1.0;
    int32_t key = int32_t(std::floor(keys * f));
    double s = keys * f - key;
    // A product such as 2.999995 is meant as key 3, but floor gives key 2; within the tolerance
    // the position moves on to the start of the next key.
    if (s + 1e-05 >= 1.0) {
        key += 1;
        s = 0;
    }
    // Moving on from the last key gives an index one past the end, which must not reach the array.
    key = std::clamp(key, 0, keys - 1);
    const Keyframe* k = store->keyframes[key];
    const Keyframe* lastKey = store->keyframes[keys - 1];
    return float(s * k->length + k->key + loops * (lastKey->key + lastKey->length));
}

// Sprites that a sequence of their own times: the position moves, image_index follows it. The
// instance's second reserved float (1 at creation) is the direction factor that a ping-pong
// sequence turns.
void AdvanceSequenceAnimation(CInstance* instance, const CSprite* sprite, CSequenceSpriteFramesTrack* track)
{
    CKeyFrameStore* store = track->GetKeyframeStoreOfKind();
    if (store) KeyframeStore_Settle(store);
    const float frames = float(Instance_GetImageNumber(instance));
    // Run_SetSpriteSequencePosition stores position and image_index together, so a difference
    // beyond rounding means image_index was written since. The jump brings the position in line
    // before this step's own advance, without queueing messages for the keys skipped.
    if (store && store->count > 0 && frames > 0 &&
        std::fabs(instance->imageIndex - track->GetFrameAt(instance->sequenceFramePos)) > 1e-05f)
        Run_SetSpriteSequencePosition(instance, PositionForImageIndex(store, instance->imageIndex, frames), true);
    const CSequence* sequence = sprite->sequence;
    double step = double(instance->imageSpeed) * instance->reserved2 * sequence->playbackSpeed;
    // Type 0 counts the playback speed per second: 30 at 60 frames per second moves the position
    // by 0.5 a step. Without a frame rate the position stays, though a jump made above remains in
    // force.
    if (sequence->playbackSpeedType == 0) {
        const double fps = g_GameTimer.FramesPerSecond();
        if (fps == 0) return;
        step /= fps;
    }
    Run_SetSpriteSequencePosition(instance, float(instance->sequenceFramePos + step), false);
}

}  // namespace

void Run_SetSpriteSequencePosition(CInstance* instance, float position, bool jump)
{
    const CSprite* sprite = Sprite_Get(instance->spriteIndex);
    CSequenceSpriteFramesTrack* track = Sprite_GetFramesTrack(sprite);
    if (!track) return;
    CSequence* sequence = sprite->sequence;
    const float previous = instance->sequenceFramePos;
    float head = position;
    uint8_t finished = 0, wrapped = 0;
    // The direction factor is passed by address, so a turn made here stays in the instance and
    // steers the next step.
    sequence->ApplyPlaybackMode(&head, &instance->reserved2, &finished, &wrapped);
    // Both values are stored before any event runs, so Animation End sees the new frame and the
    // next step finds the two in agreement.
    instance->sequenceFramePos = head;
    instance->imageIndex = track->GetFrameAt(head);
    // A sprite with image_speed 0 queues nothing. Messages queued during the update phase wait
    // until DoAStep dispatches them after the normal Step events.
    if (!jump && instance->imageSpeed != 0 && sequence->messageEvents && sequence->messageEvents->count > 0)
        sequence->QueueCrossedEvents(ShowingElementId(instance), g_GameTimer.FramesPerSecond(), instance->imageSpeed,
                                     instance->reserved2, previous, head);
    // A play-once sequence held at its end reports the end again every step: it ended once.
    if (wrapped && !(sequence->loopmode == 0 && previous == head))
        Event_Perform(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
}

void Run_AdvanceAnimation(CInstance* instance)
{
    // For older games the sprite stays null, which selects the branch that adds image_speed as
    // plain frames per step, without the sprite's playback speed.
    const CSprite* sprite = Game_IsNewFormat() ? Sprite_Get(instance->spriteIndex) : nullptr;
    if (CSequenceSpriteFramesTrack* track = Sprite_GetFramesTrack(sprite)) {
        AdvanceSequenceAnimation(instance, sprite, track);
        return;
    }
    if (!sprite) {
        instance->imageIndex += instance->imageSpeed;
    } else if (sprite->playbackSpeedType == 1) {
        // Newer games count a sprite's speed in frames per game frame or per second.
        instance->imageIndex += instance->imageSpeed * sprite->playbackSpeed;
    } else {
        // At image_speed 1, a sprite speed of 15 and 60 frames per second this adds 0.25, so each
        // image lasts four steps.
        const double fps = g_GameTimer.FramesPerSecond();
        if (fps != 0) instance->imageIndex += float(instance->imageSpeed * sprite->playbackSpeed / fps);
    }
    // Without frames there is nothing to wrap around (and no animation to end).
    const float frames = float(Instance_GetImageNumber(instance));
    if (frames <= 0.0f) return;
    // The index is wrapped before the event, so an image_index set in Animation End stands. With 8
    // frames, 8.5 becomes 0.5; a single pass is taken off per step.
    if (instance->imageIndex >= frames) {
        instance->imageIndex -= frames;
        Event_Perform(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
    } else if (instance->imageIndex < 0.0f) {
        // Playing backwards ends an animation too: with 8 frames, -0.25 becomes 7.75.
        instance->imageIndex += frames;
        Event_Perform(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
    }
}

// A return between the phases skips all that follows, including drawing, the frame counter and the
// collection.
void DoAStep()
{
    // Time is measured from step start to step start. It is stored ahead of the focus and room
    // tests, so steps that return there still move the start time and a freeze does not pile up
    // into one large delta.
    const int64_t now = Timing_GetMicros();
    g_DeltaTime = RunEnvironment_DeltaTime(now - g_StepStartTime, g_FrameLoop.targetRate);
    g_StepStartTime = now;
    DebugOverlayScope(kMarkerGarbageCollector, "Garbage Collector").Close();
    // The device matches the cache even if something else changed device state.
    GPUState_ReapplyAll();
    Game_LoadPending();
    {
        const DebugOverlayScope io(kMarkerIO, "IO&Quib");
        IO_Update();
        OS_PauseEventUpdate();
    }
    // A game that freezes while its window is inactive runs no events then.
    if (g_Options.Has(OPTION_FREEZE_ON_LOST_FOCUS) && !Window_HasFocus()) return;
    if (!g_CurrentRoom) return;

    DebugOverlayScope update(kMarkerUpdate, "Update");
    bool anyTimeLine = false;
    UpdatePhase(&anyTimeLine);
    Room_UpdateLayerAnimations(g_CurrentRoom);

    // In all three step phases the sequences get the event before the instances do.
    Sequence_PerformRoomEvent(g_CurrentRoom, EVENT_STEP, STEP_BEGIN);
    HandleStep(STEP_BEGIN);
    if (PhaseEnds()) return;
    Network_Update();
    Steam_Process();
    if (PhaseEnds()) return;
    // The flag dates from the update phase: if no timeline was running then, one started in Begin
    // Step waits for the next step.
    if (anyTimeLine) HandleTimeLines();
    if (PhaseEnds()) return;
    HandleAlarm();
    if (PhaseEnds()) return;
    HandleKeyboard();
    if (PhaseEnds()) return;
    Joystick_HandleEvents();
    if (PhaseEnds()) return;
    {
        const ProfilerScope mouse(kProfilePhase, kPhase_HandleMouse);
        HandleMouse();
    }
    if (PhaseEnds()) return;
    EffectsManager_Step(g_CurrentRoom);
    Sequence_UpdateRoom(g_CurrentRoom);
    Sequence_PerformRoomEvent(g_CurrentRoom, EVENT_STEP, STEP_NORMAL);
    HandleStep(STEP_NORMAL);
    // Dispatched and then cleared, so that no message is delivered again in the next step.
    Sequence_DispatchSpriteMessages();
    Sequence_ClearSpriteMessages();
    if (PhaseEnds()) return;

    // Decided once, so the motion choice and the collision test below agree even if an event
    // changes the world in between.
    const bool physics = g_CurrentRoom->physicsWorld != nullptr;
    if (physics) PhysicsPhase();
    else MotionPhase();
    if (PhaseEnds()) return;
    HandleOther();
    if (PhaseEnds()) return;
    Async_ProcessQueue();
    if (PhaseEnds()) return;
    if (!physics) {
        HandleCollision();
        if (PhaseEnds()) return;
    }
    Sequence_PerformRoomEvent(g_CurrentRoom, EVENT_STEP, STEP_END);
    HandleStep(STEP_END);
    if (PhaseEnds()) return;
    ParticleSystem_UpdateAll();
    update.Close();

    {
        const DebugOverlayScope draw(kMarkerDraw, "Draw");
        Room_DeleteDestroyedInstances(g_CurrentRoom);
        // With drawing switched off, the scrolling, the frame counter and the collection still go
        // on.
        if (g_DrawEventsEnabled) {
            DrawRoom();
            UpdateActiveLists();
        }
    }
    {
        const DebugOverlayScope scroll(kMarkerScroll, "Scroll");
        // Tested again because Draw events may have run since the last test. A room change they
        // request does not cut the rest of the step short.
        if (g_CurrentRoom) Room_ScrollBackgrounds(g_CurrentRoom);
        UpdateActiveLists();
        ++g_FrameCounter;
    }
    const DebugOverlayScope gc(kMarkerGarbageCollector, "Garbage Collector");
    GC_Collect(-1);
}

void Run_FreeRooms() { Room_FreeAll(); }
