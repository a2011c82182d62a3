/*
 * Passes the starts, stops and per-frame step on to the modules that do the work. The Remote
 * Storage pair is empty, since that module keeps no state between calls and makes a new handler
 * for each share.
 */
#include "runner/Steam/Steam_Modules.h"

#include "runner/Steam/Steam_Friends.h"
#include "runner/Steam/Steam_Leaderboards.h"
#include "runner/Steam/Steam_UserStats.h"

// The statistics and the leaderboard table start and stop together.
void Steam_UserStats_Init()
{
    UserStats_Init();
    Leaderboard_Init();
}
void Steam_RemoteStorage_Init() {}
void Steam_Screenshots_Init() { Screenshots_Init(); }
void Steam_Friends_Init() { Friends_Init(); }
void Steam_UserStats_Shutdown()
{
    UserStats_Shutdown();
    Leaderboard_Shutdown();
}
void Steam_RemoteStorage_Shutdown() {}
void Steam_Screenshots_Shutdown() { Screenshots_Shutdown(); }
void Steam_Friends_Shutdown() { Friends_Shutdown(); }
void Steam_UserStats_Process()
{
    UserStats_StoreStep();
    Leaderboard_Process();
}
