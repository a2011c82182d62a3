#pragma once
// The starts and stops of the Steam modules, run by the bridge in its order. Each start makes
// its callback owner; each stop destroys it.
void Steam_UserStats_Init();
void Steam_RemoteStorage_Init();
void Steam_Screenshots_Init();
void Steam_Friends_Init();
void Steam_UGC_Init();
void Steam_UserStats_Shutdown();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Shutdown();
void Steam_UGC_Shutdown();
// Once per frame after the callbacks: stores changed statistics.
void Steam_UserStats_Process();
