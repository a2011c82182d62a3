#pragma once
// The chain of running script functions, innermost first, that error reports and the debugger
// walk. Every compiled function pushes a frame on entry and pops it on a normal exit; an
// exception leaves the head where it was, and whoever catches restores the head it saved.
#include <cstdint>

struct ScriptFrame {
    ScriptFrame* previous;
    const char* codeName;
    int32_t line;  // negative: stack texts show the name alone
};

extern ScriptFrame* g_ScriptFrameHead;

inline void ScriptFrame_Push(ScriptFrame* frame, const char* codeName, int32_t line)
{
    frame->previous = g_ScriptFrameHead;
    frame->codeName = codeName;
    frame->line = line;
    g_ScriptFrameHead = frame;
}

inline void ScriptFrame_Pop(ScriptFrame* frame) { g_ScriptFrameHead = frame->previous; }

inline void ScriptFrame_Restore(ScriptFrame* saved) { g_ScriptFrameHead = saved; }

// At most `most` frames from the innermost into out; answers how many. The one walk error
// reports, the crash record and debug_get_callstack share; it allocates nothing, so the crash
// handler may use it.
inline int32_t ScriptFrame_Collect(const ScriptFrame** out, int32_t most)
{
    int32_t n = 0;
    for (const ScriptFrame* f = g_ScriptFrameHead; f && n < most; f = f->previous) out[n++] = f;
    return n;
}
