/*
 * Holds the innermost script frame, null while none is linked.
 */
#include "runner/Code/ScriptFrame.h"

ScriptFrame* g_ScriptFrameHead = nullptr;
