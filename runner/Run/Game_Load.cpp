#include <cstring>
#include <string>

#include "runner/Buffer/BufferStream.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/RefString.h"
#include "runner/Function/Function_Debug.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/LoadSave.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/ErrorState.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Variable/Variable_Global.h"

namespace {

constexpr int kDebugGameFlow = 2;

// The pending load by buffer index, so that a buffer the game frees meanwhile is simply gone.
struct PendingLoad {
    int32_t buffer = -1;
    bool ownBuffer = false;
};
PendingLoad s_pending;

void AlreadyQueued() { g_ReleaseLog->Output("WARNING: Load game being ignored due to load game already queued\n"); }

void StoreCaption(RefCountedString** slot, const char* text)
{
    if (*slot) RefCountedString_Release(*slot);
    *slot = RefCountedString_Create(text);
}

}  // namespace

bool Game_LoadIsPending() { return s_pending.buffer >= 0; }

void Game_QueueLoad(const char* name)
{
    if (!name) {
        g_ReleaseLog->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    char path[4096] = {};
    LoadSave_ResolveSavePath(path, sizeof path, name);
    if (!path[0] || !LoadSave_CanOpenForReading(path)) LoadSave_ResolveBundlePath(path, sizeof path, name);
    size_t size = 0;
    char* bytes = path[0] ? LoadSave_ReadWholeFile(path, &size) : nullptr;
    if (!bytes || size > size_t(INT32_MAX)) {
        MEM_FREE(bytes);
        g_ReleaseLog->Output("WARNING: Game load failed, %s not found\n", path);
        return;
    }
    const int32_t index = Buffer_Create(int32_t(size), BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer) {
        buffer->Write(bytes, 1, int32_t(size));
        buffer->Seek(0, 0);
    }
    MEM_FREE(bytes);
    if (s_pending.buffer >= 0) {
        AlreadyQueued();
        Buffer_Free(index);
        return;
    }
    if (!buffer) {
        g_ReleaseLog->Output("WARNING: No buffer available for %d\n", index);
        return;
    }
    s_pending = {index, true};
}

bool Game_QueueLoadBuffer(int32_t bufferIndex)
{
    if (s_pending.buffer >= 0) {
        AlreadyQueued();
        return false;
    }
    if (!Buffer_Get(bufferIndex)) {
        g_ReleaseLog->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    s_pending = {bufferIndex, false};
    return true;
}

void Game_DropPendingLoad()
{
    if (s_pending.ownBuffer) Buffer_Free(s_pending.buffer);
    s_pending = {};
}

bool GameLoad_ReadHeader(IBuffer* buffer, int32_t* currentRoom)
{
    BufferStream in(buffer);
    int32_t tag, gameId, room, pending, transition, score, showScore, showScoreSecond, lives, showLives, showHealth,
        cursor, frames, drawEvents;
    double health;
    const char *captionScore, *captionLives, *captionHealth;
    if (!in.ReadS32(&tag) || tag != GAME_SAVE_TAG) return false;
    if (!in.ReadS32(&gameId) || !in.ReadS32(&room) || !in.ReadS32(&pending) || !in.ReadS32(&transition) ||
        !in.ReadS32(&score) || !in.ReadS32(&showScore) || !in.ReadS32(&showScoreSecond) ||
        !in.ReadString(&captionScore) || !in.ReadS32(&lives) || !in.ReadS32(&showLives) ||
        !in.ReadString(&captionLives) || !in.ReadF64(&health) || !in.ReadS32(&showHealth) ||
        !in.ReadString(&captionHealth) || !in.ReadS32(&cursor) || !in.ReadS32(&frames) || !in.ReadS32(&drawEvents))
        return false;
    BuiltinGameState& g = g_BuiltinGame;
    g_GameHeader.gameId = uint32_t(gameId);
    *currentRoom = room;
    g_PendingRoom = pending;
    g.transitionKind = transition;
    g.score = score;
    g.showScore = showScore != 0;
    g.showScoreSecond = showScoreSecond != 0;
    StoreCaption(&g.captionScore, captionScore);
    g.lives = lives;
    g.showLives = showLives != 0;
    StoreCaption(&g.captionLives, captionLives);
    g.health = health;
    g.showHealth = showHealth != 0;
    StoreCaption(&g.captionHealth, captionHealth);
    g.cursorSprite = cursor;
    g_FrameCounter = frames;
    g_DrawEventsEnabled = drawEvents != 0;
    return true;
}

bool GameLoad_ReadRooms(IBuffer* buffer, int32_t currentRoom)
{
    BufferStream in(buffer);
    int32_t slots, lastInstance, lastTile;
    // Every slot takes at least its flag; a damaged count fails before anything is dropped.
    if (!in.ReadS32(&slots) || !in.ReadS32(&lastInstance) || !in.ReadS32(&lastTile) || slots < 0 ||
        size_t(slots) > in.Remaining() / 4)
        return false;
    Run_DropLiveRooms();
    g_RoomLastInstanceId = uint32_t(lastInstance);
    g_RoomLastTileId = uint32_t(lastTile);
    bool ok = true;
    for (int32_t slot = 0; slot < slots && ok; ++slot) {
        int32_t present;
        ok = in.ReadS32(&present);
        if (!ok || present == 0) continue;
        CRoom* room = Room_Create();
        ok = Room_Deserialise(room, buffer, slot == currentRoom);
        if (ok) Room_SetLive(slot, room);
        else Room_Destroy(room, false);
    }
    Run_EnterLoadedRoom(currentRoom);
    return ok;
}

bool Game_LoadPending()
{
    if (s_pending.buffer < 0) return false;
    const PendingLoad load = s_pending;
    s_pending = {};
    IBuffer* source = Buffer_Get(load.buffer);
    if (!source) return false;
    Debug_QueueMessage(kDebugGameFlow, "Load game");
    source->Seek(0, 0);
    // Read as an alignment-1 buffer whatever the game's buffer is, as it was written.
    Buffer_Standard view(source->Data(), source->Size(), BUFFER_FIXED, 1, false);
    view.SetUsedSize(source->Size());
    // The queue's own buffer goes however the load ends, a script error about the globals included.
    struct Done {
        const PendingLoad& load;
        IBuffer* source;
        const IBuffer& view;
        ~Done()
        {
            if (load.ownBuffer) Buffer_Free(load.buffer);
            else source->Seek(0, view.Position());
        }
    } done{load, source, view};
    IO_Clear();
    int32_t currentRoom = -1;
    return GameLoad_ReadHeader(&view, &currentRoom) && Variable_LoadGlobals(&view) && Camera_LoadAll(&view) &&
           GameLoad_ReadRooms(&view, currentRoom) && IO_LoadVirtualKeys(&view);
}
