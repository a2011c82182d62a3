#pragma once
// Every name the runner registers, as start-up registers them for a newer-format game (the rows
// only those get included), whatever header an earlier game in the process left behind.
#include "runner/Function/Function_Camera.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"

inline void RegisterEveryBuiltinAsNewerGame()
{
    Function_Clear();
    InitCameraFunctions();
    const GameHeader header = g_GameHeader;
    g_GameHeader.major = 2;
    g_GameHeader.infoFlags = 0;
    InitKSLFunctions();
    g_GameHeader = header;
}
