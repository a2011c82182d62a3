#pragma once
// Variables by name, of the global object, of instances and of structs ("Misc.." group). A
// variable_instance_ built-in and its variable_struct_ namesake share one routine.
//
// Names resolve by target: on an instance a name of an instance built-in variable ("x") reaches
// that built-in; on the global object a global built-in goes through its getter and setter and
// an instance built-in name is ignored (reads give undefined); every other name, and any name
// on a struct, is a member.
#include "runner/Object/ScriptRef.h"

class CInstance;
class QBObjectBase;
struct RValue;

// The group's variable_ rows.
void Variable_AddRows();

// Fast paths of compiled code.
void Direct_VariableStructSet(CInstance* self, CInstance* other, RValue* target, RValue* name, RValue* value);
void Direct_VariableStructRemove(CInstance* self, CInstance* other, RValue* target, RValue* name);

// variable_struct_get's own routine, and the cell it would copy for a struct whose own member
// under the name holds neither an array nor a property: compiled game code that finds the routine
// still in the registry row copies that cell instead of calling the built-in. Null when the
// routine has more to do (an instance, the global object, a prototype's member, no member).
extern const BuiltinRoutine g_VariableGetRoutine;
const RValue* Variable_StructOwnCell(const RValue* target, const RValue* name);
// The same for a name in text form, which then needs no string value made of it.
const RValue* Variable_StructOwnCellNamed(const RValue* target, const char* name);

// Whether the object has a set value under the name (built-in getters for instances).
bool Variable_ObjectHas(QBObjectBase* object, const char* name);
