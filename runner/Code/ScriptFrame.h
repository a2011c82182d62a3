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
