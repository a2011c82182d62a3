#pragma once
// Variables by name, of the global object, of instances and of structs ("Misc.." group). A
// variable_instance_ built-in and its variable_struct_ namesake share one routine.
//
// Names resolve by target: on an instance a name of an instance built-in variable ("x") reaches
// that built-in; on the global object a global built-in goes through its getter and setter and
// an instance built-in name is ignored (reads give undefined); every other name, and any name
// on a struct, is a member.
class CInstance;
class QBObjectBase;
struct RValue;

void F_VariableGlobalExists(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalGet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalSet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_exists and variable_struct_exists.
void F_VariableExists(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_get and variable_struct_get.
void F_VariableGet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_set and variable_struct_set.
void F_VariableSet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableStructSetPre(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableStructSetPost(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_get_names and variable_struct_get_names.
void F_VariableGetNames(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_names_count and variable_struct_names_count.
void F_VariableNamesCount(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableStructRemove(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Fast paths of compiled code.
void Direct_VariableStructSet(CInstance* self, CInstance* other, RValue* target, RValue* name, RValue* value);
void Direct_VariableStructRemove(CInstance* self, CInstance* other, RValue* target, RValue* name);

// Whether the object has a set value under the name (built-in getters for instances).
bool Variable_ObjectHas(QBObjectBase* object, const char* name);
