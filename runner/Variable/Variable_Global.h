#pragma once
// The global scope: the global object's variables by global slot, the chain of global scope
// objects and the global-declaration flags.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Variable/Variable_Access.h"

class QBObjectBase;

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
