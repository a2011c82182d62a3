/*
 * Keeps the buffers that scripts name by number in a table of atomic slots, spread over chunks
 * that stay where they are as the table grows. Creating a buffer ends in Buffer_Add, which picks a
 * slot under the allocation lock, while Buffer_Get reads the slot without a lock. That works
 * because a chunk is filled with null slots and published before the capacity that admits its
 * indices. The functions that write by index look the buffer up first and pass the call on to it.
 */
#include "runner/Buffer/Buffer_Table.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Code/ScriptError.h"

Mutex* g_pBufferAllocMutex = nullptr;
Mutex* g_pBufferMutex = nullptr;

namespace {
using Slot = std::atomic<IBuffer*>;

// Chunk 0 holds slots 0-31 and chunk c (c >= 1) the 32 << (c - 1) slots from 32 << (c - 1), so
// the capacity is 32 at first and doubles with every chunk.
constexpr int32_t kFirstChunk = 32;
constexpr int kMaxChunks = 27;

std::atomic<Slot*> s_chunks[kMaxChunks];
std::atomic<int32_t> s_capacity{0};
// Under "Buffer_Alloc": the chunks made so far and a slot below which none is empty.
int s_chunkCount = 0;
int32_t s_lowestFree = 0;

int32_t ChunkSize(int chunk) { return chunk == 0 ? kFirstChunk : kFirstChunk << (chunk - 1); }

// The index must already be checked against the capacity. From chunk 1 on, a chunk's size equals
// its first index, so ChunkSize also serves as the start: index 100 gives 100 >> 5 = 3, bit width
// 2, chunk 2 starting at 64, offset 36.
Slot* SlotOf(int32_t index)
{
    int chunk = 0;
    int32_t offset = index;
    if (index >= kFirstChunk) {
        chunk = std::bit_width(static_cast<uint32_t>(index) >> 5);
        offset = index - ChunkSize(chunk);
    }
    return &s_chunks[chunk].load(std::memory_order_acquire)[offset];
}

bool AddChunk()
{
    if (s_chunkCount == kMaxChunks) return false;
    const int32_t size = ChunkSize(s_chunkCount);
    Slot* chunk = static_cast<Slot*>(MEM_ALLOC(static_cast<size_t>(size) * sizeof(Slot)));
    if (!chunk) return false;
    // The block is raw memory, so each atomic has to be constructed, and set to null, before the
    // chunk becomes visible to readers.
    for (int32_t i = 0; i < size; ++i) new (&chunk[i]) Slot(nullptr);
    s_chunks[s_chunkCount].store(chunk, std::memory_order_release);
    ++s_chunkCount;
    // Readers check the capacity first, so the chunk is published before it.
    s_capacity.store(s_capacity.load(std::memory_order_relaxed) + size, std::memory_order_release);
    return true;
}

// The slot lock, made by whichever caller needs it first.
Mutex& AllocMutex()
{
    Buffer_InitMutexes();
    return *g_pBufferAllocMutex;
}

bool KnownKind(int32_t kind) { return kind >= BUFFER_FIXED && kind <= BUFFER_VBUFFER; }

void UnknownKind()
{
    VM_Error("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
}
}  // namespace

void Buffer_InitMutexes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_pBufferAllocMutex = new Mutex("Buffer_Alloc");
        g_pBufferMutex = new Mutex("g_pBufferMutex");
    });
}

// Takes ownership even on failure: when no chunk can be added, the buffer is deleted and the
// answer is -1. The search begins at s_lowestFree, which spares it the slots known to be full.
int32_t Buffer_Add(IBuffer* buffer)
{
    if (!buffer) return -1;
    ScopedLock lock(AllocMutex());
    int32_t capacity = s_capacity.load(std::memory_order_relaxed);
    int32_t index = s_lowestFree;
    while (index < capacity && SlotOf(index)->load(std::memory_order_relaxed)) ++index;
    // When the table is full, index equals the old capacity, which is also the first slot of the
    // chunk about to be added, so it needs no change.
    if (index == capacity) {
        if (!AddChunk()) {
            delete buffer;
            return -1;
        }
        capacity = s_capacity.load(std::memory_order_relaxed);
    }
    SlotOf(index)->store(buffer, std::memory_order_release);
    s_lowestFree = index + 1;
    return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment)
{
    if (!KnownKind(kind)) {
        UnknownKind();
        return -1;
    }
    if (size < 0) return -1;
    IBuffer* buffer = kind == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(size, kind, alignment))
                                          : static_cast<IBuffer*>(new Buffer_Standard(size, kind, alignment));
    // A size that differs from the request shows that the block could not be had; the shell is
    // deleted before it reaches the table.
    if (buffer->Size() != size) {
        delete buffer;
        return -1;
    }
    return Buffer_Add(buffer);
}

// With owns set, the caller gives up the bytes whatever the result: they are freed here on
// rejection and after the copy for BUFFER_FAST, and otherwise handed to Buffer_Standard along with
// the flag. Without owns nothing here frees them.
int32_t Buffer_CreateFromData(void* bytes, int32_t size, bool owns, int32_t kind, int32_t alignment)
{
    if (!KnownKind(kind) || size < 0) {
        if (owns) MEM_FREE(bytes);
        if (!KnownKind(kind)) UnknownKind();
        return -1;
    }
    IBuffer* buffer;
    if (kind == BUFFER_FAST) {
        buffer = new Buffer_Fast(size, kind, alignment);
        // The size test keeps the copy from writing into a block that was not obtained, and an
        // empty buffer skips the copy.
        if (buffer->Size() == size && size > 0) std::memcpy(buffer->Data(), bytes, static_cast<size_t>(size));
        if (owns) MEM_FREE(bytes);
        if (buffer->Size() != size) {
            delete buffer;
            return -1;
        }
    } else {
        buffer = new Buffer_Standard(bytes, size, kind, alignment, owns);
    }
    buffer->SetUsedSize(buffer->Size());
    return Buffer_Add(buffer);
}

IBuffer* Buffer_Get(int32_t index)
{
    // This acquire pairs with the release in AddChunk: a thread that sees the larger capacity also
    // sees the chunk pointer behind it. The lookup does not keep the buffer alive, so the pointer
    // is good only until the slot is freed.
    if (index < 0 || index >= s_capacity.load(std::memory_order_acquire)) return nullptr;
    return SlotOf(index)->load(std::memory_order_acquire);
}

void Buffer_Free(int32_t index)
{
    IBuffer* buffer = nullptr;
    {
        ScopedLock lock(AllocMutex());
        if (index < 0 || index >= s_capacity.load(std::memory_order_relaxed)) return;
        buffer = SlotOf(index)->exchange(nullptr, std::memory_order_acq_rel);
        // Moves the search start back so the next Buffer_Add reuses this slot. An already empty
        // slot needs no change.
        if (buffer && index < s_lowestFree) s_lowestFree = index;
    }
    // Deleted after the lock is released, so the destructor does not hold up other allocations;
    // the slot is already null by then.
    delete buffer;
}

void Buffer_FreeAll()
{
    ScopedLock lock(AllocMutex());
    const int32_t capacity = s_capacity.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < capacity; ++i) delete SlotOf(i)->exchange(nullptr, std::memory_order_acq_rel);
    // The table starts again from nothing; no other thread may be looking buffers up now.
    s_capacity.store(0, std::memory_order_release);
    for (int c = 0; c < s_chunkCount; ++c) MEM_FREE(s_chunks[c].exchange(nullptr, std::memory_order_acq_rel));
    // With both counters back at zero and the capacity at 0, the next Buffer_Add builds chunk 0
    // again.
    s_chunkCount = 0;
    s_lowestFree = 0;
}

// Counts without the allocation lock, so while other threads add or free buffers the result is
// only an approximate moment's view.
int32_t Buffer_CountLive(int32_t* capacity)
{
    const int32_t slots = s_capacity.load(std::memory_order_acquire);
    if (capacity) *capacity = slots;
    int32_t live = 0;
    for (int32_t i = 0; i < slots; ++i)
        if (SlotOf(i)->load(std::memory_order_acquire)) ++live;
    return live;
}

int32_t Buffer_WriteBytesByIndex(int32_t index, const void* bytes, int32_t count)
{
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        VM_Error("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteBytes(BUFFER_U8, bytes, count);
}

int32_t Buffer_WriteValue(int32_t index, int32_t type, const RValue* value)
{
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        VM_Error("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteValue(type, value);
}
