#pragma once
// Loads make the global object and its container when there is none; a test's loads leave the
// engine as they found it: those objects, and everything else the loads entered in the
// collector's table, are deleted at the end.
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
