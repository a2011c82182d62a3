#pragma once
// The overlay's state, screenshot requests and the player's names: the friends and screenshots
// modules with what the built-ins ask of them.
#include <cstdint>

void Friends_Init();
void Friends_Shutdown();
void Screenshots_Init();
void Screenshots_Shutdown();

// 1 or 0; 0 without the friends owner.
double Friends_OverlayActivated();
// 1 and 0 for an index outside the dialog table or without the friends interface.
double Friends_ActivateOverlay(int32_t dialog);
// A request id; a user Steam knows gets a "user_persona_name" event for it in the next
// asynchronous phase.
double Friends_RequestPersonaName(int64_t steamId);

// 1 once per request (requests before a read count once), then 0.
double Screenshots_TakeRequest();
// The handle as an unsigned number; -1 (logged) when neither the save area nor the bundle
// holds the file.
double Screenshots_Send(const char* name, int32_t width, int32_t height);
