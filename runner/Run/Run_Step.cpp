#include "runner/Run/Run_Step.h"

#include "runner/Code/GC.h"
#include "runner/Debug/DebugOverlay.h"
#include "runner/Debug/Profiler.h"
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
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Platform/Timing.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_LayerAnimation.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/Run_Collision.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/FrameTimer.h"
#include "runner/Sprite/Sprite.h"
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
    UpdateActiveLists();
    return g_PendingRoom != PENDING_ROOM_NONE;
}

void UpdatePhase(bool* anyTimeLine)
{
    for (CInstance* inst = g_CurrentRoom->activeInstances.head; inst; inst = inst->roomNext) {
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
    const int64_t passStamp = g_InstanceCreationStamp++;
    for (CInstance* inst = g_CurrentRoom->activeInstances.head; inst; inst = inst->roomNext) {
        if (!inst->IsLive()) continue;
        inst->ApplyFrictionGravity();
        if (inst->AdvancePath() && inst->creationStamp <= passStamp)
            Event_Perform(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
        inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
    }
}
// The world moves the instances instead: at the room's speed, or the game clock's for newer
// games, and the path pass only when someone follows a path.
void PhysicsPhase()
{
    bool paths = false;
    for (CInstance* inst = g_CurrentRoom->activeInstances.head; inst && !paths; inst = inst->roomNext)
        paths = inst->pathState && inst->pathState->pathIndex >= 0;
    const int32_t fps = Game_IsNewFormat() ? int32_t(g_GameTimer.FramesPerSecond()) : g_CurrentRoom->speed;
    PhysicsWorldUpdate(g_CurrentRoom->physicsWorld.get(), fps, paths);
}
}  // namespace

int32_t Run_RoomSpeedAtLeastOne()
{
    if (!g_CurrentRoom) return 60;
    if (g_CurrentRoom->speed < 1) g_CurrentRoom->speed = 1;
    return g_CurrentRoom->speed;
}

void Run_AdvanceAnimation(CInstance* instance)
{
    const CSprite* sprite = Game_IsNewFormat() ? Sprite_Get(instance->spriteIndex) : nullptr;
    if (!sprite) {
        instance->imageIndex += instance->imageSpeed;
    } else if (sprite->playbackSpeedType == 1) {
        // Newer games count a sprite's speed in frames per game frame or per second.
        instance->imageIndex += instance->imageSpeed * sprite->playbackSpeed;
    } else {
        const double fps = g_GameTimer.FramesPerSecond();
        if (fps != 0) instance->imageIndex += float(instance->imageSpeed * sprite->playbackSpeed / fps);
    }
    // Without frames there is nothing to wrap around (and no animation to end).
    const float frames = float(instance->GetImageNumber());
    if (frames <= 0.0f) return;
    if (instance->imageIndex >= frames) {
        instance->imageIndex -= frames;
        Event_Perform(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
    } else if (instance->imageIndex < 0.0f) {
        instance->imageIndex += frames;
        Event_Perform(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
    }
}

void DoAStep()
{
    const int64_t now = Timing_GetMicros();
    g_DeltaTime = now - g_StepStartTime;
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

    Sequence_PerformRoomEvent(g_CurrentRoom, EVENT_STEP, STEP_BEGIN);
    HandleStep(STEP_BEGIN);
    if (PhaseEnds()) return;
    Network_Update();
    Steam_Process();
    if (PhaseEnds()) return;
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
    Sequence_DispatchSpriteMessages();
    Sequence_ClearSpriteMessages();
    if (PhaseEnds()) return;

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
        if (g_DrawEventsEnabled) {
            DrawRoom();
            UpdateActiveLists();
        }
    }
    {
        const DebugOverlayScope scroll(kMarkerScroll, "Scroll");
        if (g_CurrentRoom) Room_ScrollBackgrounds(g_CurrentRoom);
        UpdateActiveLists();
        ++g_FrameCounter;
    }
    const DebugOverlayScope gc(kMarkerGarbageCollector, "Garbage Collector");
    GC_Collect(-1);
}

void Run_FreeRooms() { Room_FreeAll(); }
