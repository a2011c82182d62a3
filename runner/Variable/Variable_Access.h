#pragma once
// Reads and writes of variables on an object, an instance id, every instance of an object,
// every instance, the global scope; and the failure reports of the reading paths.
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
void Variable_GetFromTargetValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
void Variable_SetOnValue(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value);
CInstance* Instance_GetFirst(int32_t index);
const char* Variable_TargetName(CInstance* self, CInstance* other, int32_t target);
