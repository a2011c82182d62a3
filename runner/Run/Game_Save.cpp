/*
 * Writes a saved game as one run of values: header, globals, cameras, rooms and virtual keys.
 * Game_WriteSave sets that order, and the loader depends on it because the sections carry no names
 * or offsets. Game_Save builds the whole save in memory before it replaces the file, while
 * Game_SaveToBuffer writes straight into the game's buffer when its layout allows and otherwise
 * copies finished bytes into it.
 */
#include "runner/Run/Game_Save.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/RefString.h"
#include "runner/Function/Function_Debug.h"
#include "runner/IO/IO_Input.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Support/BufferStream.h"
#include "runner/Support/LoadSave.h"
#include "runner/Support/Support_FileM.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Support/SavedRecords.h"
#include "runner/Variable/Variable_Global.h"

namespace {

// A starting size, not a limit: the buffers made with it are BUFFER_GROW.
constexpr int32_t kSaveBufferSize = 131072;
constexpr int kDebugGameFlow = 2;

GameSaveWriteFn s_write = File_WriteAll;

// Whole numbers travel as doubles here, which hold every 32-bit integer exactly.
void WriteNumber(IBuffer* b, int32_t type, double v)
{
    const RValue value = RValue_Real(v);
    b->WriteValue(type, &value);
}

// A missing caption is written as an empty string, since leaving it out would shift every field
// after it.
const char* CaptionText(const RefCountedString* s) { return s && s->text ? s->text : ""; }

// The previous save stays whole until the new one is.
bool ReplaceFile(const std::string& path, const uint8_t* bytes, size_t length)
{
    // Success needs both the full write and the fsync, so the old file is not given up for bytes
    // that may not have reached the disk.
    return File_ReplaceWhole(path, [&](int fd) { return s_write(fd, bytes, length) && ::fsync(fd) == 0; });
}

}  // namespace

void Game_SetSaveWriteHook(GameSaveWriteFn write) { s_write = write ? write : File_WriteAll; }

// ReadSavedHeader reads these 18 values in the same order and with the same types, so a change
// here needs the same change there. The flags take a full 32-bit value each.
void GameSave_WriteHeader(IBuffer* b)
{
    const BuiltinGameState& g = g_BuiltinGame;
    WriteNumber(b, BUFFER_S32, GAME_SAVE_TAG);
    WriteNumber(b, BUFFER_S32, double(g_GameHeader.gameId));
    WriteNumber(b, BUFFER_S32, g_CurrentRoomIndex);
    WriteNumber(b, BUFFER_S32, g_PendingRoom);
    WriteNumber(b, BUFFER_S32, g.transitionKind);
    WriteNumber(b, BUFFER_S32, g.score);
    WriteNumber(b, BUFFER_S32, g.showScore ? 1 : 0);
    WriteNumber(b, BUFFER_S32, g.showScoreSecond ? 1 : 0);
    b->WriteString(CaptionText(g.captionScore));
    WriteNumber(b, BUFFER_S32, g.lives);
    WriteNumber(b, BUFFER_S32, g.showLives ? 1 : 0);
    b->WriteString(CaptionText(g.captionLives));
    WriteNumber(b, BUFFER_F64, g.health);
    WriteNumber(b, BUFFER_S32, g.showHealth ? 1 : 0);
    b->WriteString(CaptionText(g.captionHealth));
    WriteNumber(b, BUFFER_S32, g.cursorSprite);
    WriteNumber(b, BUFFER_S32, g_FrameCounter);
    WriteNumber(b, BUFFER_S32, g_DrawEventsEnabled ? 1 : 0);
}

void Game_WriteSave(IBuffer* buffer)
{
    GameSave_WriteHeader(buffer);
    Variable_SaveGlobals(buffer);
    Camera_SaveAll(buffer);
    BufferStream out(buffer);
    const int32_t slots = Room_GetCount();
    out.WriteS32(slots);
    // The ids are unsigned and keep their bits through the cast: 3000000000 is stored as
    // -1294967296 and becomes 3000000000 again when the loader casts it back.
    out.WriteS32(int32_t(g_RoomLastInstanceId));
    out.WriteS32(int32_t(g_RoomLastTileId));
    for (int32_t slot = 0; slot < slots; ++slot) {
        CRoom* room = Room_GetLive(slot);
        // Empty slots are written as well, so that each room returns to its own index. With 3
        // slots and only slot 1 live, the stream holds 0, 1, the room, 0.
        out.WriteS32(room ? 1 : 0);
        if (room) Room_Serialise(room, buffer);
    }
    IO_SaveVirtualKeys(buffer);
}

void Game_Save(const char* name)
{
    Debug_QueueMessage(kDebugGameFlow, "Save game");
    Buffer_Standard save(kSaveBufferSize, BUFFER_GROW, 1);
    Game_WriteSave(&save);
    char path[4096];
    if (LoadSave_ResolveSavePath(path, sizeof path, name) != 0 || !path[0]) return;
    // The buffer was written from its start, so its position is the length of the save; its
    // capacity may be larger.
    if (!ReplaceFile(path, save.Data(), size_t(save.Position())))
        g_ReleaseLog->Output("Game save failed: could not write %s\n", path);
}

bool Game_SaveToBuffer(int32_t bufferIndex)
{
    IBuffer* target = Buffer_Get(bufferIndex);
    if (!target) return false;
    Debug_QueueMessage(kDebugGameFlow, "Save game");
    // A direct write starts at the target's current position and leaves what lies before it alone.
    // Wrapping and fast buffers, and other alignments, take the detour below.
    if (target->Alignment() == 1 && target->Kind() != BUFFER_WRAP && target->Kind() != BUFFER_FAST) {
        Game_WriteSave(target);
        return true;
    }
    // Written unpadded all the same, so that a file of these bytes loads.
    Buffer_Standard save(kSaveBufferSize, BUFFER_GROW, 1);
    Game_WriteSave(&save);
    // The finished save goes over as single bytes, so the target's alignment does not come between
    // its values.
    target->Write(save.Data(), 1, save.Position());
    return true;
}
