/*
 * Holds at most one queued load, as a buffer index, and carries it out when Game_LoadPending is
 * called. The buffer is read twice: CheckSave goes through header, globals, cameras, rooms and
 * virtual keys without applying them, then the view is rewound and the same sections are read
 * again into the live state. No section is looked up by name or offset, so both passes must keep
 * the order in which Game_WriteSave wrote them. A file is read into memory when it is queued, so
 * later changes to it do not affect the load.
 */
#include <cstring>
#include <string>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/RefString.h"
#include "runner/Function/Function_Debug.h"
#include "runner/IO/IO_Input.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Support/BufferStream.h"
#include "runner/Support/LoadSave.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Support/SavedRecords.h"
#include "runner/Variable/Variable_Global.h"

namespace {

constexpr int kDebugGameFlow = 2;

// The pending load by buffer index, so that a buffer the game frees meanwhile is simply gone.
struct PendingLoad {
    // Negative means nothing is queued; every test for a pending load relies on this.
    int32_t buffer = -1;
    // True for a buffer made here from a file, which this code must free; false for one the game
    // passed in and keeps.
    bool ownBuffer = false;
};
PendingLoad s_pending;

void AlreadyQueued() { g_ReleaseLog->Output("WARNING: Load game being ignored due to load game already queued\n"); }

// The old string is released before the new one is made, so text must not point into the caption
// being replaced.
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
    // The program folder is tried when the save area gives no path or no readable file, so a save
    // there hides a bundled file of the same name.
    if (!path[0] || !LoadSave_CanOpenForReading(path)) LoadSave_ResolveBundlePath(path, sizeof path, name);
    size_t size = 0;
    char* bytes = path[0] ? LoadSave_ReadWholeFile(path, &size) : nullptr;
    // The buffer calls take 32-bit sizes, so a file above INT32_MAX bytes is turned away before
    // the casts below could cut its size short.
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
    // The load queued first wins. The file has already been copied into a new buffer by now, so
    // that buffer has to be freed here or nobody would own it.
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
    // The lookup only gives an early warning. The index is what gets stored, and Game_LoadPending
    // looks it up again because the game may free the buffer in between.
    if (!Buffer_Get(bufferIndex)) {
        g_ReleaseLog->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    s_pending = {bufferIndex, false};
    return true;
}

// Going back to the default state clears ownBuffer too, so a second call frees nothing.
void Game_DropPendingLoad()
{
    if (s_pending.ownBuffer) Buffer_Free(s_pending.buffer);
    s_pending = {};
}

namespace {

// Fields 1-18 as saved; the captions point into the buffer.
struct SavedHeader {
    int32_t gameId, room, pending, transition, score, showScore, showScoreSecond, lives, showLives, showHealth, cursor,
        frames, drawEvents;
    double health;
    const char *captionScore, *captionLives, *captionHealth;
};

bool ReadSavedHeader(IBuffer* buffer, SavedHeader* h)
{
    BufferStream in(buffer);
    int32_t tag;
    if (!in.ReadS32(&tag) || tag != GAME_SAVE_TAG) return false;
    // The chain fixes the order of the reads, which must match GameSave_WriteHeader field for
    // field. It stops at the first failed read and leaves the later fields unset, so h may be used
    // only after a true result.
    return in.ReadS32(&h->gameId) && in.ReadS32(&h->room) && in.ReadS32(&h->pending) && in.ReadS32(&h->transition) &&
           in.ReadS32(&h->score) && in.ReadS32(&h->showScore) && in.ReadS32(&h->showScoreSecond) &&
           in.ReadString(&h->captionScore) && in.ReadS32(&h->lives) && in.ReadS32(&h->showLives) &&
           in.ReadString(&h->captionLives) && in.ReadF64(&h->health) && in.ReadS32(&h->showHealth) &&
           in.ReadString(&h->captionHealth) && in.ReadS32(&h->cursor) && in.ReadS32(&h->frames) &&
           in.ReadS32(&h->drawEvents);
}

// Without apply the section is only read and checked.
bool ReadRooms(IBuffer* buffer, int32_t currentRoom, bool apply)
{
    BufferStream in(buffer);
    // The limit on slots stops a damaged count before any room is touched: with 16 bytes left, 4
    // slots can pass and 5 cannot.
    int32_t slots, lastInstance, lastTile;
    // Every slot takes at least its flag.
    if (!in.ReadS32(&slots) || !in.ReadS32(&lastInstance) || !in.ReadS32(&lastTile) || slots < 0 ||
        size_t(slots) > in.Remaining() / 4)
        return false;
    // From here on the live rooms are gone, which is why the counts are tested first.
    if (apply) {
        Run_DropLiveRooms();
        g_RoomLastInstanceId = uint32_t(lastInstance);
        g_RoomLastTileId = uint32_t(lastTile);
    }
    bool ok = true;
    for (int32_t slot = 0; slot < slots && ok; ++slot) {
        int32_t present;
        ok = in.ReadS32(&present);
        if (!ok || present == 0) continue;
        if (!apply) {
            // The null room makes this a trial read: it has to move past the room's data so that
            // the next slot's flag is read from the right place.
            ok = Room_Deserialise(nullptr, buffer, false);
            continue;
        }
        CRoom* room = Room_Create();
        ok = Room_Deserialise(room, buffer, slot == currentRoom);
        // A room goes live under its old slot number only after it was read completely; a
        // half-read one is destroyed, and the loop then ends.
        if (ok) Room_SetLive(slot, room);
        else Room_Destroy(room, false);
    }
    // This also runs after a failed slot, because the former live rooms have been dropped by then.
    if (apply) Run_EnterLoadedRoom(currentRoom);
    return ok;
}

// Every section read in order without applying any: a damaged save changes nothing.
bool CheckSave(IBuffer* buffer)
{
    SavedHeader header;
    return ReadSavedHeader(buffer, &header) && Variable_CheckGlobals(buffer) && Camera_CheckAll(buffer) &&
           ReadRooms(buffer, header.room, false) && IO_CheckVirtualKeys(buffer);
}

}  // namespace

bool GameLoad_ReadHeader(IBuffer* buffer, int32_t* currentRoom)
{
    SavedHeader h;
    // Everything is read into h before the first global is set, so a short header changes nothing.
    // The captions in h point into the buffer, which must stay alive until they are stored.
    if (!ReadSavedHeader(buffer, &h)) return false;
    BuiltinGameState& g = g_BuiltinGame;
    g_GameHeader.gameId = uint32_t(h.gameId);
    *currentRoom = h.room;
    g_PendingRoom = h.pending;
    g.transitionKind = h.transition;
    g.score = h.score;
    g.showScore = h.showScore != 0;
    g.showScoreSecond = h.showScoreSecond != 0;
    StoreCaption(&g.captionScore, h.captionScore);
    g.lives = h.lives;
    g.showLives = h.showLives != 0;
    StoreCaption(&g.captionLives, h.captionLives);
    g.health = h.health;
    g.showHealth = h.showHealth != 0;
    StoreCaption(&g.captionHealth, h.captionHealth);
    g.cursorSprite = h.cursor;
    g_FrameCounter = h.frames;
    g_DrawEventsEnabled = h.drawEvents != 0;
    return true;
}

bool GameLoad_ReadRooms(IBuffer* buffer, int32_t currentRoom) { return ReadRooms(buffer, currentRoom, true); }

bool Game_LoadPending()
{
    if (s_pending.buffer < 0) return false;
    const PendingLoad load = s_pending;
    // The queue is emptied before any work, so a load that fails is not tried again on the next
    // frame.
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
        // The destructor covers every return below. The game's own buffer is not freed; its
        // position moves to where reading stopped, as if it had been read directly. This object is
        // declared after view and so destroyed before it, which keeps the reference valid.
        const PendingLoad& load;
        IBuffer* source;
        const IBuffer& view;
        ~Done()
        {
            if (load.ownBuffer) Buffer_Free(load.buffer);
            else source->Seek(0, view.Position());
        }
    } done{load, source, view};
    if (!CheckSave(&view)) {
        g_ReleaseLog->Output("Game load failed: the saved game is damaged; nothing of it was loaded\n");
        return false;
    }
    // The check has moved the view to its end, so the second pass must start over.
    view.Seek(0, 0);
    // Input is cleared only once the save has passed, and before IO_LoadVirtualKeys brings in the
    // saved keys.
    IO_Clear();
    int32_t currentRoom = -1;
    // The header must come first: it fills currentRoom, which the room section needs to know which
    // room to enter.
    return GameLoad_ReadHeader(&view, &currentRoom) && Variable_LoadGlobals(&view) && Camera_LoadAll(&view) &&
           GameLoad_ReadRooms(&view, currentRoom) && IO_LoadVirtualKeys(&view);
}
