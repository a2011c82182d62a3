#pragma once
// Named member setters with which engine code builds structs. Each does nothing unless the
// object is extensible; the old value is released and the cell's flags word becomes the given
// attribute flags.
#include <cstdint>

#include "runner/Object/ObjectBase.h"

void Struct_SetString(QBObjectBase* object, const char* name, const char* text, uint32_t attributes);
// Stores a copy, with the object as the collector's write target.
void Struct_SetValue(QBObjectBase* object, const char* name, const RValue* value, uint32_t attributes);
// The same for the member's id.
void Struct_SetValueById(QBObjectBase* object, int32_t id, const RValue* value, uint32_t attributes);
void Struct_SetInt(QBObjectBase* object, const char* name, int32_t value, uint32_t attributes);
void Struct_SetReal(QBObjectBase* object, const char* name, double value, uint32_t attributes);
void Struct_SetObject(QBObjectBase* object, const char* name, QBObjectBase* value, uint32_t attributes);
void Struct_SetPtr(QBObjectBase* object, const char* name, void* value, uint32_t attributes);
void Struct_SetInt64(QBObjectBase* object, const char* name, int64_t value, uint32_t attributes);
void Struct_SetBool(QBObjectBase* object, const char* name, bool value, uint32_t attributes);
