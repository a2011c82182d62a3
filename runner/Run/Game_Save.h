#pragma once
// Saved games. A save is one stream of unpadded values: the header of runner fields, the
// globals, the cameras, the live rooms with their instances, and the virtual keys. Saving
// happens at once; a load is only queued, and the frame step carries it out before the next
// frame's input and events.
#include <cstddef>
#include <cstdint>

class IBuffer;

constexpr int32_t GAME_SAVE_TAG = 852;

// The whole save at the buffer's position (which must be a buffer of alignment 1).
void Game_WriteSave(IBuffer* buffer);
void GameSave_WriteHeader(IBuffer* buffer);

// game_save: the file in the save area is replaced only once the new bytes are complete; a
// failure logs one line naming the file.
void Game_Save(const char* name);
// game_save_buffer: false when there is no such buffer. The bytes are those of an alignment-1
// buffer whatever the buffer's alignment.
bool Game_SaveToBuffer(int32_t bufferIndex);

// game_load: the file (save area first, then the program folder) becomes the pending load.
void Game_QueueLoad(const char* name);
// game_load_buffer: true when the buffer became the pending load; the game keeps its buffer.
bool Game_QueueLoadBuffer(int32_t bufferIndex);
bool Game_LoadIsPending();
// The frame step's load: true when every section was read; false when nothing was pending or
// the save is damaged. The whole save is read and checked before any of it is applied, so a
// damaged one leaves the running game as it was and logs one line.
bool Game_LoadPending();
// Shutdown: a queued load's own buffer goes.
void Game_DropPendingLoad();

// False when the tag is not 852 or the header is cut short; nothing is changed then.
bool GameLoad_ReadHeader(IBuffer* buffer, int32_t* currentRoom);
// The room section; its counts are checked before the live rooms are dropped.
bool GameLoad_ReadRooms(IBuffer* buffer, int32_t currentRoom);

// Tests make a write fail: the hook stands in for writing the bytes into the open file.
using GameSaveWriteFn = bool (*)(int fd, const void* bytes, size_t length);
void Game_SetSaveWriteHook(GameSaveWriteFn write);
