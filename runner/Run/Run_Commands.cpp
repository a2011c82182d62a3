/*
 * Carries out instance creation and destruction, and takes requests to change room or end the
 * game. The requests do not act at once: they set g_PendingRoom and leave the change to whoever
 * reads it, so the calling script runs on. Destroying without the Destroy event only flags and
 * counts the instance, so pointers to it stay usable for the moment. Events and game-end scripts
 * can call back into these functions, which is what the liveness tests and the guard are for.
 */
#include "runner/Run/Run_Commands.h"

#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Run_Events.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/Script_Main.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_BuiltinTable.h"

int32_t g_ExitCode = 0;

namespace {
constexpr uint32_t INSTANCE_IN_SEQUENCE = 0x30000;

// True while the game-end scripts run, so that a nested call does not start the list again.
bool s_gameEndGuard = false;
bool s_gameEndCodeRan = false;

bool IsInstance(const QBObjectBase* object) { return object && object->kind == OBJECT_KIND_INSTANCE; }
}  // namespace

void Command_ResetGameEndCode() { s_gameEndCodeRan = false; }

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth, QBObjectBase* sequence)
{
    if (!g_CurrentRoom) return nullptr;
    if (!Object_Exists(objectIndex)) {
        VM_Error("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    CInstance* inst = Room_AddInstanceAt(g_CurrentRoom, x, y, float(depth), objectIndex);
    if (!inst) return nullptr;
    // The sequence is attached before the events, so PreCreate and Create can already see it.
    // INSTANCE_CREATED is set after both and tells a finished instance from one still in its
    // Create event.
    if (sequence) {
        inst->instanceFlags |= INSTANCE_IN_SEQUENCE;
        inst->sequenceInstance = sequence;
        GC_WriteBarrier(inst, sequence);
    }
    Event_Perform(inst, inst, EVENT_PRECREATE, 0);
    Event_Perform(inst, inst, EVENT_CREATE, 0);
    inst->instanceFlags |= INSTANCE_CREATED;
    return inst;
}

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent)
{
    InstanceIterator it;
    for (it.Init(target, self, other); QBObjectBase* object = it.Current(); it.Advance()) {
        if (!IsInstance(object)) continue;
        CInstance* inst = static_cast<CInstance*>(object);
        // Tested at each step because the events of one instance may destroy another that the
        // iterator has yet to reach.
        if (!inst->IsLive()) continue;
        if (runDestroyEvent) {
            Command_DestroyInstance(inst);
        } else {
            // Skipping the Destroy event does not skip CleanUp, so what the object releases there
            // is still released.
            Event_Perform(inst, inst, EVENT_CLEANUP, 0);
            inst->instanceFlags |= INSTANCE_DESTROYED;
            ++g_RoomDestroyedCount;
        }
    }
}

void Command_GotoRoom(int32_t roomIndex)
{
    // An abort or quit already asked for is final; a later room request cannot take its place.
    if (g_PendingRoom == PENDING_ROOM_ABORT || g_PendingRoom == PENDING_ROOM_QUIT) {
        g_ReleaseLog->Output("Unable to change room when exiting the game\n");
        return;
    }
    g_PendingRoom = roomIndex;
    g_BuiltinGame.transitionKind = 0;
    if (!Room_Exists(roomIndex)) {
        VM_Error("Unexisting room number: %d", roomIndex);
        // Replaces the bad index stored above, so it does not stay behind as the pending room.
        g_PendingRoom = PENDING_ROOM_ABORT;
    }
}

void Command_GameEnd()
{
    // While this flag is set, neither the scripts run nor is the quit requested.
    if (Debug_RestartFlag) return;
    if (!s_gameEndCodeRan && !s_gameEndGuard) {
        s_gameEndGuard = true;
        // The scripts belong to no instance, so the global object serves as both self and other.
        CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
        for (int32_t index : Script_GameEndScripts()) {
            CCode code(uint32_t(index), 0);
            Code_Run(global, global, &code, nullptr, 0);
        }
        s_gameEndCodeRan = true;
        s_gameEndGuard = false;
    }
    g_PendingRoom = PENDING_ROOM_QUIT;
}

void Instance_Destroy(CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Without arguments the caller itself is destroyed, and the Destroy event runs unless the
    // second argument is false.
    const int32_t target = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
    const bool runDestroy = argc > 1 ? RValue_ToBool(&args[1]) : true;
    Instance_DestroyTarget(self, other, target, runDestroy);
}

void Game_End(int argc, RValue* args)
{
    // The exit code is taken before the guard, so a game-end script that calls game_end with 3
    // still changes the code to 3 although the call does nothing else.
    if (argc > 0) g_ExitCode = Arg_GetInt32(args, 0);
    // A game-end script that calls game_end again must not re-enter the list.
    if (s_gameEndGuard) return;
    g_ReleaseLog->Output("###game_end###%d\n", g_ExitCode);
    Command_GameEnd();
}

void Game_Restart() { Command_GameRestart(); }
