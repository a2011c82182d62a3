#include "runner/Steam/Steam_Modules.h"

#include "runner/Steam/Steam_Leaderboards.h"

// Screenshots and friends make their callback owners here as
// those modules are built; until then there is nothing to start or stop. The statistics half
// of the user-stats module joins the leaderboards when it is built.
void Steam_UserStats_Init() { Leaderboard_Init(); }
void Steam_RemoteStorage_Init() {}
void Steam_Screenshots_Init() {}
void Steam_Friends_Init() {}
void Steam_UserStats_Shutdown() { Leaderboard_Shutdown(); }
void Steam_RemoteStorage_Shutdown() {}
void Steam_Screenshots_Shutdown() {}
void Steam_Friends_Shutdown() {}
void Steam_UserStats_Process() { Leaderboard_Process(); }
