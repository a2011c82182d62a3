#pragma once
// The variable area as running code sees it (the interpreter and compiled code include no
// other header of it): reads and writes of variables on an object, an instance id, every
// instance of an object, every instance, the global scope; the failure reports of the reading
// paths; names of ids, the built-in variables' routines and the running script's arguments.
// The other headers of the area add what the loader, registration and saving need.
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;
class QBObjectBase;

enum TargetId : int32_t {
    TARGET_SELF = -1,
    TARGET_OTHER = -2,
    TARGET_ALL = -3,
    TARGET_NOONE = -4,
    TARGET_GLOBAL = -5,
};

// Set by the silent paths when a target named no instance.
extern bool g_InstanceNotFound;

bool Variable_GetFromObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool asReference,
                            bool forWrite);
bool Variable_SetOnObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_GetFromId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool asReference, bool forWrite);
bool Variable_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool asReference,
                                 bool forWrite);
bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool asReference,
                            bool forWrite);
bool Variable_GetFromValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool asReference,
                           bool forWrite);
bool Variable_SetOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
void Variable_SetOnValue(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);
CInstance* Instance_GetFirst(int32_t index);
const char* Variable_TargetName(CInstance* self, CInstance* other, int32_t target);

// Ids from here up name user variables and struct members; below, built-in variables.
constexpr int32_t VARIABLE_FIRST_USER_ID = 100000;
// The name's id, or -1; never adds a name.
int32_t Variable_FindSlotForName(const char* name);
// "<unknown built-in variable>" or "<unknown variable>" for an id without a name.
const char* Variable_GetName(int32_t id);
// The name of a slot of the global name list.
const char* Variable_GlobalName(int32_t slot);

// The built-in variable table: its size, an entry's index by name (or -1), and reads and
// writes through an entry's routines (false without the routine).
int32_t Variable_BuiltinCount();
int32_t Variable_FindBuiltin(const char* name);
bool Variable_GetBuiltin(CInstance* self, int32_t index, int32_t arrayIndex, RValue* out);
bool Variable_SetBuiltin(CInstance* self, int32_t index, int32_t arrayIndex, RValue* value);
bool Variable_BuiltinHasSetter(int32_t index);
// The count when the global built-ins began to be registered.
extern int32_t g_InstanceVariableCount;

// The global object's cell of a global slot; null without a global object or outside the
// global name list.
RValue* Variable_GlobalCell(int32_t slot);
// Whether the id was declared global.
bool Variable_IsGlobalVar(int32_t id);
// The chain of global scope objects.
bool Variable_GetInGlobalScope(int32_t id, int32_t arrayIndex, RValue* out);
void Variable_SetInGlobalScope(int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_DeleteInGlobalScope(int32_t id, int32_t arrayIndex);

// The running script's arguments, as the interpreter (or compiled code) makes them current:
// the argument area and its count, and the relative flag of the running code.
extern RValue* g_ArgumentArea;
extern int32_t g_ArgumentCount;
extern bool g_ArgumentRelative;
