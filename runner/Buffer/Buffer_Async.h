#pragma once
// Asynchronous saving and loading of buffers in named groups. Without an open group each call
// starts a request of its own under the group name "default"; with one, the calls collect
// until the group ends. Each finished request raises the save/load event (72) with the map
// {"id", "status", "error"}. Main thread only, except the requests' work.
#include <cstdint>

#include "runner/Code/RValue.h"

// Each answers the request id, or -1 while a group is open; misuse raises the runtime errors.
int32_t BufferAsync_Save(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t count);
int32_t BufferAsync_Load(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t count);
void BufferAsync_GroupBegin(const char* name);
// The request id; -1 (after the error) when the group cannot start.
int32_t BufferAsync_GroupEnd();
int32_t BufferAsync_GroupOption(const char* option, RValue* value);

// The group option "accountindex" (-1 when unset).
int32_t BufferAsync_AccountIndex();
bool BufferAsync_GroupOpen();
// Drops the open group and its pending entries (releasing the buffers they hold) and resets
// the options.
void BufferAsync_Reset();
