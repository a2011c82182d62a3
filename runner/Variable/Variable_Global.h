#pragma once
// The global scope: the global object's variables by global slot, the chain of global scope
// objects, the global-declaration flags and the saved state of the globals.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Variable/Variable_Access.h"

class QBObjectBase;
class IBuffer;

constexpr int32_t GLOBAL_VAR_FLAG_COUNT = 10000;

bool Variable_GetGlobal(int32_t slot, int32_t arrayIndex, RValue* out, bool asReference, bool forWrite);
void Variable_SetGlobal(int32_t slot, int32_t arrayIndex, const RValue* value);

// The chain of global scope objects, linked through outerScope. Its head is the global object
// the loader makes, unless g_GlobalScopeHead names another head.
extern QBObjectBase* g_GlobalScopeHead;
QBObjectBase* Variable_GlobalScopeHead();
void Variable_InitGlobalVarFlags();
void Variable_FreeGlobalVarFlags();
// The flags (null and a count of 0 while freed), which saved games hold.
uint8_t* Variable_GlobalVarFlags(int32_t* count);

// The saved state of the globals (written and read with the other saved-game records).
void Variable_SaveGlobals(IBuffer* buffer);
// False (after raising "Save game format has changed" for a different global count) when the
// state does not fit this game.
bool Variable_LoadGlobals(IBuffer* buffer);
// Reads the same block and answers the same without touching the globals.
bool Variable_CheckGlobals(IBuffer* buffer);
