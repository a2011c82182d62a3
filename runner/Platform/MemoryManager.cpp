#include "runner/Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Big-block header: 0, requested size, two markers, padding to 32 bytes.
namespace {
constexpr uint32_t kBigMarkerA = 0xDEADC0DE;
constexpr uint32_t kBigMarkerB = 0xBAADB00B;
constexpr size_t kHeader = 32;

bool HasBigHeader(const void* block)
{
    const uint32_t* w = reinterpret_cast<const uint32_t*>(static_cast<const char*>(block) - kHeader);
    return w[2] == kBigMarkerA && w[3] == kBigMarkerB;
}

void* BigAlloc(size_t size, bool clear)
{
    if (size > 0xFFFFFFFFu - kHeader) return nullptr;
    char* raw = static_cast<char*>(clear ? std::calloc(1, size + kHeader) : std::malloc(size + kHeader));
    if (!raw) return nullptr;
    uint32_t* w = reinterpret_cast<uint32_t*>(raw);
    w[0] = 0;
    w[1] = static_cast<uint32_t>(size);
    w[2] = kBigMarkerA;
    w[3] = kBigMarkerB;
    return raw + kHeader;
}
}  // namespace

void* MemoryManager::Alloc(size_t size, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    return AllocBlock(size, file, line, clear);
}

void* MemoryManager::AllocBlock(size_t size, const char*, int, bool clear) { return BigAlloc(size, clear); }

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear)
{
    (void)file; (void)line;
    if (size == 0) return nullptr;
    char* origin = static_cast<char*>(BigAlloc(size + alignment - 1 + 8, clear));
    if (!origin) return nullptr;
    uintptr_t p = (reinterpret_cast<uintptr_t>(origin) + 8 + alignment - 1) & ~(uintptr_t)(alignment - 1);
    char* aligned = reinterpret_cast<char*>(p);
    uint32_t* w = reinterpret_cast<uint32_t*>(aligned) - 2;
    w[0] = 0x1234ABCD;
    w[1] = static_cast<uint32_t>(aligned - origin) | 0x80000000u;
    return aligned;
}

void MemoryManager::Free(void* block)
{
    if (!block) return;
    if (HasBigHeader(block)) { std::free(static_cast<char*>(block) - kHeader); return; }
    const uint32_t* w = static_cast<const uint32_t*>(block) - 2;
    if (w[0] == 0x1234ABCD) {
        char* origin = static_cast<char*>(block) - (w[1] & 0x7FFFFFFF);
        if (HasBigHeader(origin)) { std::free(origin - kHeader); return; }
    }
    std::free(block);
}

void* MemoryManager::Realloc(void* block, size_t size, const char* file, int line)
{
    if (!block) return Alloc(size, file, line, true);
    size_t old = reinterpret_cast<const uint32_t*>(static_cast<char*>(block) - kHeader)[1];
    if (size == old) return block;
    if (size == 0) { Free(block); return nullptr; }
    void* n = Alloc(size, file, line, true);
    if (!n) return nullptr;
    std::memcpy(n, block, old < size ? old : size);
    Free(block);
    return n;
}

void* MemoryManager::SetLength(void** variable, size_t size, const char* file, int line)
{
    *variable = Realloc(*variable, size, file, line);
    return *variable;
}

bool MemoryManager::IsLargeBlock(const void* block) { return block && HasBigHeader(block); }
int64_t MemoryManager::DumpMemory(MemoryDumpCallback, void*) { return 0; }
void MemoryManager::Init() {}
bool MemoryManager::PoolsEnabled() { return false; }
void MemoryManager::NewFrame() {}
void MemoryManager::LogEvent(const char*, ...) {}
void MemoryManager::SetFailureHandler(MemoryFailureHandler) {}
