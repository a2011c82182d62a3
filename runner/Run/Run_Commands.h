#pragma once
// The runner operations behind the instance-life, room and game built-ins: creating and
// destroying instances, requesting a room change, a restart or the end of the game.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Object/Instance_Commands.h"
#include "runner/Base/ErrorState.h"

class CInstance;
class QBObjectBase;

// The new instance (PreCreate and Create have run), or null without a current room or for an
// object that does not exist ("Creating instance for non-existing object: <index>").
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth, QBObjectBase* sequence);

// What the program returns when it ends; game_end with an argument sets it.
extern int32_t g_ExitCode;

// Target -1 self, -2 other, -3 all, an id or an object index (with descendants).
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent);
void Command_GotoRoom(int32_t roomIndex);
// Runs the game-end code list once, then asks the frame loop to end the game.
void Command_GameEnd();
// A new game may run its game-end code again.
void Command_ResetGameEndCode();

// The direct entries compiled code calls.
void Instance_Destroy(CInstance* self, CInstance* other, int argc, RValue* args);
void Game_End(int argc, RValue* args);
void Game_Restart();
