#pragma once
// Loads make the global object and its container when there is none; a test's loads leave the
// engine as they found it: those objects, and everything else the loads entered in the
// collector's table, are deleted at the end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/ErrorState.h"
#include "tests/Code/ValueTestUtil.h"

class LoadSandbox {
public:
    LoadSandbox()
        : m_before(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity),
          m_global(g_GlobalObject),
          m_container(g_ObjectContainer)
    {
        g_GlobalObject = nullptr;
        g_ObjectContainer = nullptr;
        // Off, as by default: fixtures elsewhere may have left it on.
        LoadGame_SetCollectorThreadAllowed(false);
    }
    ~LoadSandbox()
    {
        LoadGame_ReleaseCollector();
        DeleteObjectsMadeSince(m_before);
        g_GlobalObject = m_global;
        g_ObjectContainer = m_container;
    }
    LoadSandbox(const LoadSandbox&) = delete;
    LoadSandbox& operator=(const LoadSandbox&) = delete;

private:
    std::vector<QBObjectBase*> m_before;
    QBObjectBase* m_global;
    GCObjectContainer* m_container;
};

// Reading and patching words of a built data file, and finding a chunk's header (0: none).
inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t w;
    std::memcpy(&w, &bytes[at], 4);
    return w;
}

inline void SetWordAt(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

inline size_t FindChunk(const std::vector<uint8_t>& bytes, const char* tag)
{
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        if (std::memcmp(&bytes[at], tag, 4) == 0) return at;
        at += 8 + WordAt(bytes, at + 4);
    }
    return 0;
}
