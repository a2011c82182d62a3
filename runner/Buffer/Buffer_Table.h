#pragma once
// Scripts name buffers by index into one table. The table grows in chunks that never move, so
// the request worker can look a buffer up while the main thread adds slots.
#include <cstdint>

#include "runner/Support/Support_Buffer.h"

class Mutex;

// "Buffer_Alloc" serialises slot allocation; the extension interface holds "g_pBufferMutex"
// while it reaches buffers. Both exist after Buffer_InitMutexes (made once; later calls keep them).
extern Mutex* g_pBufferAllocMutex;
extern Mutex* g_pBufferMutex;
void Buffer_InitMutexes();

// A Buffer_Fast for kind 3, a Buffer_Standard for kinds 0-2 and 4. Another kind raises "Unknown
// buffer type, ..." and leaves the table alone; a negative size or a block that cannot be had
// answers -1.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// Kind 3 copies the bytes into a new Buffer_Fast (freeing them when owned); other kinds wrap
// them. The used size is the size.
int32_t Buffer_CreateFromData(void* bytes, int32_t size, bool owns, int32_t kind, int32_t alignment);
// Puts a buffer the caller made into the lowest empty slot; the table owns it from then on.
int32_t Buffer_Add(IBuffer* buffer);
// Null for an index outside the table or an empty slot. Safe from any thread.
IBuffer* Buffer_Get(int32_t index);
// Deletes the buffer and empties the slot; a free index is ignored.
void Buffer_Free(int32_t index);
// Shutdown: every buffer and the table itself; no other thread may use the table meanwhile.
void Buffer_FreeAll();
// Occupied slots; capacity (when given) receives the table's slot count.
int32_t Buffer_CountLive(int32_t* capacity);

// For compiled code and engine callers: a missing buffer raises "Illegal Buffer Index %d" and
// answers -1.
int32_t Buffer_WriteBytesByIndex(int32_t index, const void* bytes, int32_t count);
int32_t Buffer_WriteValue(int32_t index, int32_t type, const RValue* value);
