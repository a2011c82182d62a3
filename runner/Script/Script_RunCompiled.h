#pragma once
// A compiled script's run as Script_Run makes it, inline for game code's script_execute, which
// the game makes every step: the lookup of the routine, the current arguments and the call.
#include <cstdint>

#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Access.h"

// The script table; Script_Main.cpp fills and frees it, this header only reads it.
extern CScript** g_Scripts;
extern int32_t g_ScriptCount;
// Counts every change of the table or of its scripts' routines (load, prepare, free), so that
// a lookup remembered under one count holds while the count stands.
extern uint32_t g_ScriptTableGeneration;

// The compiled routine of script id (100000 + index); null when the id names no script or a
// script without one.
[[gnu::always_inline]] inline ScriptRoutine Script_CompiledRoutine(int32_t id)
{
    // One compare rejects ids below the base too: they wrap past any count.
    const uint32_t index = uint32_t(id) - uint32_t(SCRIPT_ID_BASE);
    if (index >= uint32_t(g_ScriptCount)) return nullptr;
    const CScript* script = g_Scripts[index];
    if (!script || !script->compiledEntry) return nullptr;
    return reinterpret_cast<ScriptRoutine>(script->compiledEntry->routine);
}

// The argc values at args as the current arguments (what argument reads see) for the scope's
// lifetime; the previous ones are back however it ends.
class ScriptArgumentsScope {
public:
    ScriptArgumentsScope(RValue* args, int argc) : m_area(g_ArgumentArea), m_count(g_ArgumentCount)
    {
        g_ArgumentArea = argc > 0 ? args : nullptr;
        g_ArgumentCount = argc;
    }
    ~ScriptArgumentsScope()
    {
        g_ArgumentArea = m_area;
        g_ArgumentCount = m_count;
    }
    ScriptArgumentsScope(const ScriptArgumentsScope&) = delete;
    ScriptArgumentsScope& operator=(const ScriptArgumentsScope&) = delete;

private:
    RValue* m_area;
    int32_t m_count;
};

// Runs routine with the argc values at args as the current arguments; pointers holds the
// values' addresses, as the routine takes them.
[[gnu::always_inline]] inline void Script_RunCompiled(ScriptRoutine routine, CInstance* self, CInstance* other, int argc,
                                                      RValue* result, RValue* args, RValue** pointers)
{
    const ScriptArgumentsScope current(args, argc);
    routine(self, other, result, argc, pointers);
}
