#pragma once
// Loads make the global object and its container when there is none; a test's loads leave the
// engine as they found it: those objects, and everything else the loads entered in the
// collector's table, are deleted at the end.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/Code/GC.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Sequence/SequenceBase.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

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

// A new-layout options block (the OPTN body) with only the given switches.
inline std::vector<uint8_t> OptionsChunk(uint64_t flags)
{
    std::vector<uint8_t> block(64, 0);
    SetWordAt(block, 0, 0xFFFFFFFFu);
    SetWordAt(block, 4, 2);
    std::memcpy(&block[8], &flags, 8);
    return block;
}

inline size_t FindChunk(const std::vector<uint8_t>& bytes, const char* tag)
{
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        if (std::memcmp(&bytes[at], tag, 4) == 0) return at;
        at += 8 + WordAt(bytes, at + 4);
    }
    return 0;
}

// What load errors said during the running test (they are recorded, not fatal).
inline std::string g_LoadFatal;

// A test that loads data files: both logs captured, load errors recorded in g_LoadFatal, and
// afterwards the game, the built-in registry and the name tables the loads filled put back.
class LoadLogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_release = g_ReleaseLog;
        m_debug = g_DebugLog;
        g_ReleaseLog = &log;
        g_DebugLog = &debug;
        Function_Clear();
        g_LoadFatal.clear();
        LoadGame_SetFatalHook([](const char* message) { g_LoadFatal += message; });
    }
    void TearDown() override
    {
        RunnerFreeGame();
        LoadGame_SetFatalHook(nullptr);
        Function_Clear();
        if (m_freeBuiltinVariables) Variable_FreeBuiltins();
        Variable_MakeNameTables();
        g_VariableLegacyNames = false;
        Console_SetNewFormatGame(false);
        g_ReleaseLog = m_release;
        g_DebugLog = m_debug;
    }

    CaptureConsole log;
    CaptureConsole debug;
    // Set by tests that add built-in variables.
    bool m_freeBuiltinVariables = false;

private:
    tagIConsole* m_release = nullptr;
    tagIConsole* m_debug = nullptr;
};
