#include "runner/Steam/Steam_Modules.h"

// Statistics, cloud files, screenshots, friends and Workshop items make their callback owners
// here as those modules are built; until then there is nothing to start or stop.
void Steam_UserStats_Init() {}
void Steam_RemoteStorage_Init() {}
void Steam_Screenshots_Init() {}
void Steam_Friends_Init() {}
void Steam_UGC_Init() {}
void Steam_UserStats_Shutdown() {}
void Steam_RemoteStorage_Shutdown() {}
void Steam_Screenshots_Shutdown() {}
void Steam_Friends_Shutdown() {}
void Steam_UGC_Shutdown() {}
void Steam_UserStats_Process() {}
