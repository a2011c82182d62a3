/*
 * Writes named members into extensible objects by turning the name into a slot id and replacing
 * both the value and the flags of that cell. Strings, numbers, pointers and objects go through
 * ClearedCell, which releases the old value first, while Struct_SetValue and Struct_SetValueById
 * assign over the old contents. Stored references are made known to the collector, either by a
 * write barrier or by a pushed write target.
 */
#include "runner/Object/StructSetters.h"

#include "runner/Code/GC.h"
#include "runner/Variable/Variable_Names.h"

namespace {
// The member's cell with its old value released, or null when the object takes no members.
RValue* ClearedCell(QBObjectBase* object, const char* name)
{
    if (!object->IsExtensible()) return nullptr;
    RValue* cell = object->GetSlot(Variable_GetSlotForName(name));
    RValue_Free(cell);
    return cell;
}

void SetPlain(QBObjectBase* object, const char* name, const RValue& value, uint32_t attributes)
{
    if (RValue* cell = ClearedCell(object, name)) {
        *cell = value;
        // The assignment copies the value's own flags word too, so the attributes have to be
        // written after it.
        cell->flags = attributes;
    }
}
}  // namespace

void Struct_SetString(QBObjectBase* object, const char* name, const char* text, uint32_t attributes)
{
    if (RValue* cell = ClearedCell(object, name)) {
        RValue_InitString(cell, text);
        cell->flags = attributes;
    }
}

void Struct_SetValue(QBObjectBase* object, const char* name, const RValue* value, uint32_t attributes)
{
    // Tested here as well as in Struct_SetValueById, so that a refused write does not request a
    // slot for the name.
    if (!object->IsExtensible()) return;
    Struct_SetValueById(object, Variable_GetSlotForName(name), value, attributes);
}

void Struct_SetValueById(QBObjectBase* object, int32_t id, const RValue* value, uint32_t attributes)
{
    if (!object->IsExtensible()) return;
    RValue* cell = object->GetSlot(id);
    GC_PushWriteTarget(object);
    // Assignment keeps a value that lives inside the cell's old contents usable.
    RValue_Assign(cell, value);
    // Pairs with the push above; the target must cover the assignment and nothing after it.
    GC_PopWriteTargets(1);
    cell->flags = attributes;
}

void Struct_SetInt(QBObjectBase* object, const char* name, int32_t value, uint32_t attributes)
{
    // The integer is stored as a real, so 3 becomes 3.0; Struct_SetInt64 keeps an integer kind.
    SetPlain(object, name, RValue_Real(value), attributes);
}

void Struct_SetReal(QBObjectBase* object, const char* name, double value, uint32_t attributes)
{
    SetPlain(object, name, RValue_Real(value), attributes);
}

void Struct_SetObject(QBObjectBase* object, const char* name, QBObjectBase* value, uint32_t attributes)
{
    // SetPlain does not report a refusal, so without this test the barrier would run for a
    // reference that was never stored.
    if (!object->IsExtensible()) return;
    SetPlain(object, name, RValue_Object(value), attributes);
    GC_WriteBarrier(object, value);
}

void Struct_SetPtr(QBObjectBase* object, const char* name, void* value, uint32_t attributes)
{
    SetPlain(object, name, RValue_Ptr(value), attributes);
}

void Struct_SetInt64(QBObjectBase* object, const char* name, int64_t value, uint32_t attributes)
{
    SetPlain(object, name, RValue_Int64(value), attributes);
}

void Struct_SetBool(QBObjectBase* object, const char* name, bool value, uint32_t attributes)
{
    SetPlain(object, name, RValue_Bool(value), attributes);
}
