/*
 * Decides which buffer owns the interpreter tables for a run of instruction words, keyed by the
 * address of the words, and frees tables and words accordingly. The buffer entered in the share
 * map is the owner; the others merely forget their pointers. The destructor drops the tables
 * first, while the words are still there to serve as the key.
 */
#include "runner/Code/VMBuffer.h"

#include <cstring>

#include "runner/Code/Code_Main.h"
#include "runner/Code/Code_Opcodes.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"

namespace {
using ShareMap = RobinHoodMap<const uint32_t*, VMBuffer*>;

constexpr uint32_t kShareMapElements = 8;

// Made at engine start-up, or on first use by a buffer made before that.
constinit ShareMap* s_shared = nullptr;

ShareMap& Shared()
{
    if (!s_shared) s_shared = new ShareMap(kShareMapElements);
    return *s_shared;
}
}  // namespace

int32_t VM_MarkInstructions(const uint32_t* words, int32_t bytes, int32_t* map)
{
    // Filling with 0xFF bytes makes each entry -1. Instructions of 4, 8 and 4 bytes then give the
    // map 0, 1, -1, 2, 3, the last entry being the count.
    std::memset(map, 0xFF, sizeof(int32_t) * size_t(bytes / 4 + 1));
    int32_t count = 0;
    for (int32_t at = 0; at < bytes; at += int32_t(VM_InstructionSize(words[at / 4]))) map[at / 4] = count++;
    map[bytes / 4] = count;
    return count;
}

void VMBuffer_MakeShareMap() { Shared(); }

void VMBuffer_FreeShareMap()
{
    delete s_shared;
    s_shared = nullptr;
}

VMBuffer* VMBuffer_FindByCode(const uint32_t* words)
{
    // A lookup does not create the map, so freeing a buffer after VMBuffer_FreeShareMap does not
    // bring it back.
    if (!s_shared) return nullptr;
    VMBuffer* const* found = s_shared->Find(words);
    return found ? *found : nullptr;
}

bool VMBuffer_EnterShared(VMBuffer* buffer)
{
    if (!buffer->words || VMBuffer_FindByCode(buffer->words)) return false;
    Shared().Insert(buffer->words, buffer);
    return true;
}

void VMBuffer::FreeHandlers()
{
    if (VMBuffer_FindByCode(words) == this) {
        MEM_FREE(handlers);
        MEM_FREE(wordMap);
        MEM_FREE(fastOps);
        // A sharer made later must not take tables that are gone.
        s_shared->Remove(words);
    }
    handlers = nullptr;
    wordMap = nullptr;
    fastOps = nullptr;
}

VMBuffer::~VMBuffer()
{
    FreeHandlers();
    if (words && !Code_IsInDataFile(words)) MEM_FREE(words);
}
