#pragma once
// The effects manager: sets up the effect layers of every room once per game, steps their
// hosts once per frame, keeps the pool of temporary surfaces the filters draw through, and lets
// it all go at game end.
#include <cstdint>

class CInstance;
class CRoom;
struct CLayer;

// Once until EffectsManager_Free.
void EffectsManager_Init();
void EffectsManager_Step(CRoom* room);
void EffectsManager_Free();
bool EffectsManager_IsInitialised();
// A new data file: whatever a game that never reached its end left is dropped unseen, as its
// objects and surfaces went with it.
void EffectsManager_Forget();
// Self of the effect constructors; made when missing.
CInstance* EffectsManager_InternalInstance();

// Gives a layer its effect: from its effect description, or by its "effect_"/"filter_" name.
void EffectsManager_SetUpLayer(CRoom* room, CLayer* layer);

// Calls the method on the host of every effect layer of the room (null: the current room).
void Room_CallLayerEffectEvent(const char* method, CRoom* room, bool visibleOnly);

int32_t TempSurface_Get(int32_t width, int32_t height);
void TempSurface_Release(int32_t surface);
int32_t TempSurface_Count();
