/*
 * Lets scripts read, write, test, list and remove variables by name on instances, structs and the
 * global object. A target argument is turned into an object, the name into a built-in index or a
 * member id, and that decides which store is used. Reads and tests look a name up without creating
 * it, while writes give an unknown name an id. Unset marks a missing value inside these helpers,
 * and the get built-ins turn it into undefined before a script sees it. The instance and struct
 * families share most of their routines.
 */
#include "runner/Function/Function_Variable.h"

#include "runner/Code/GC.h"
#include "runner/Code/RValuePool.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_Names.h"

namespace {
// Where a name leads: nowhere, to a built-in of an instance, to a built-in of the global object,
// or to the object's own members.
enum class NameKind { None, InstanceBuiltin, GlobalBuiltin, Member };

// The id is a built-in index or a member id depending on the kind, so it means nothing without it;
// for None it is -1.
struct NameIndex {
    NameKind kind;
    int32_t id;
};

bool IsInstance(const QBObjectBase* object) { return object->kind == OBJECT_KIND_INSTANCE; }
// Converts without a check, so instance fields may be used only after IsInstance has said yes.
CInstance* AsInstance(QBObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// create: an unknown member name gets its id (writes); otherwise it names nothing.
NameIndex IndexOf(QBObjectBase* object, const char* name, bool create)
{
    if (!name) return {NameKind::None, -1};
    // A struct skips this step, so a struct member that shares its name with a built-in is an
    // ordinary member.
    if (IsInstance(object) || object == g_GlobalObject) {
        const int32_t b = Variable_FindBuiltin(name);
        // Indices below g_InstanceVariableCount belong to instances and the rest to the global
        // object. Were the count 50, index 12 would be an instance built-in; index 60 would be a
        // global one on the global object, but on an instance it would go on to the member lookup
        // below.
        if (b >= 0 && b < g_InstanceVariableCount) return {NameKind::InstanceBuiltin, b};
        if (b >= 0 && object == g_GlobalObject) return {NameKind::GlobalBuiltin, b};
    }
    // A member named like a built-in is kept under the built-in's index, as every member
    // store names it.
    int32_t id = create ? Variable_GetSlotForName(name) : Variable_FindSlotForName(name);
    if (id < 0) id = Variable_FindBuiltin(name);
    return id < 0 ? NameIndex{NameKind::None, -1} : NameIndex{NameKind::Member, id};
}

// A struct, instance or other object value is the target itself; anything else is an id or
// object index (self, other and global included) naming its first instance.
QBObjectBase* TargetOf(RValue* target, CInstance* self, CInstance* other)
{
    // The pointer is handed on as it is and may be null, so callers test the answer on both paths.
    if (RValue_GetKind(target) == KIND_OBJECT) return target->pObj;
    return Instance_FirstForTarget(Arg_GetInt32(target, 0), self, other);
}

// The value under the name, unset when there is none.
void Read(QBObjectBase* object, const char* name, CInstance* self, RValue* out)
{
    // Out is emptied first, so every path below that finds nothing leaves it unset.
    RValue_Free(out);
    *out = RValue_Unset();
    const NameIndex index = IndexOf(object, name, false);
    switch (index.kind) {
    case NameKind::None: return;
    case NameKind::InstanceBuiltin:
        // On the global object an instance built-in has no value, and the answer stays unset.
        if (IsInstance(object)) Variable_GetFromObject(object, index.id, ARRAY_NO_INDEX, out, false, false);
        return;
    case NameKind::GlobalBuiltin: Variable_GetBuiltin(self, index.id, ARRAY_NO_INDEX, out); return;
    case NameKind::Member: Variable_GetFromObject(object, index.id, ARRAY_NO_INDEX, out, false, false); return;
    }
}

// Names the object as the collector's write target for as long as this lives; the destructor
// removes exactly the one entry that was pushed. Copying is forbidden because a copy would pop a
// second entry.
struct WriteTarget {
    explicit WriteTarget(QBObjectBase* object) { GC_PushWriteTarget(object); }
    ~WriteTarget() { GC_PopWriteTargets(1); }
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;
};

void SetGlobalBuiltin(CInstance* self, int32_t id, const RValue* value)
{
    const BuiltinVariableEntry* entry = Variable_BuiltinEntry(id);
    // A built-in that has no entry or is read-only raises an error and keeps its value.
    if (!entry || !entry->settable) {
        VM_Error("unable to set built in variable %s\n", Variable_BuiltinName(id));
        return;
    }
    // The setter takes a pointer to non-const, hence the cast.
    Variable_SetBuiltin(self, id, ARRAY_NO_INDEX, const_cast<RValue*>(value));
}

void Write(QBObjectBase* object, const char* name, CInstance* self, const RValue* value)
{
    // With create set, writing to a new name makes the member instead of being dropped.
    const NameIndex index = IndexOf(object, name, true);
    switch (index.kind) {
    case NameKind::None: return;
    case NameKind::InstanceBuiltin:
        // The global object has no instance variables.
        if (IsInstance(object)) Variable_SetOnObject(object, index.id, ARRAY_NO_INDEX, value);
        return;
    case NameKind::GlobalBuiltin: SetGlobalBuiltin(self, index.id, value); return;
    case NameKind::Member:
        // The global object goes through the general setter; structs and instances have their cell
        // written directly below.
        if (object == g_GlobalObject) {
            Variable_SetOnObject(object, index.id, ARRAY_NO_INDEX, value);
            return;
        }
        {
            // The inner block ends the hold right after the write. It has to cover
            // RValue_WriteElement, so that what is stored is credited to this object.
            WriteTarget hold(object);
            RValue_WriteElement(object->GetSlot(index.id), value, AsInstance(object), ARRAY_NO_INDEX);
        }
        return;
    }
}

// The member map entry of the name (a built-in index first, then the member's id), or -1.
int32_t MapKeyOf(QBObjectBase* object, const char* name, int32_t* key)
{
    if (!object->members || !name) return -1;
    // IndexOf can file a member under a built-in's index, so that key is tried before the member
    // id.
    const int32_t b = Variable_FindBuiltin(name);
    if (b >= 0) {
        const int32_t at = object->members->FindIndex(b);
        if (at >= 0) {
            *key = b;
            return at;
        }
    }
    const int32_t id = Variable_FindSlotForName(name);
    if (id < 0) return -1;
    *key = id;
    return object->members->FindIndex(id);
}

// Tells whether the name has a value other than unset. Members are checked in their cell without a
// copy; built-ins have to be read into a temporary, which is freed before returning.
bool HasSetValue(QBObjectBase* object, const char* name, CInstance* self)
{
    const NameIndex index = IndexOf(object, name, false);
    RValue value = RValue_Unset();
    switch (index.kind) {
    case NameKind::None: return false;
    case NameKind::InstanceBuiltin:
        if (!IsInstance(object)) return false;
        Variable_GetFromObject(object, index.id, ARRAY_NO_INDEX, &value, false, false);
        break;
    case NameKind::GlobalBuiltin: Variable_GetBuiltin(self, index.id, ARRAY_NO_INDEX, &value); break;
    case NameKind::Member: {
        RValue* cell = object->FindOwnCell(index.id);
        // An own cell that is unset counts as missing, and the prototype is asked next, one level
        // up only.
        if ((!cell || RValue_GetKind(cell) == KIND_UNSET) && object->prototype)
            cell = object->prototype->FindOwnCell(index.id);
        return cell && RValue_GetKind(cell) != KIND_UNSET;
    }
    }
    // The kind is noted before the temporary is freed.
    const bool set = RValue_GetKind(&value) != KIND_UNSET;
    RValue_Free(&value);
    return set;
}
}  // namespace

// Passes no instance as self, so a global built-in is read without one.
bool Variable_ObjectHas(QBObjectBase* object, const char* name) { return object && HasSetValue(object, name, nullptr); }

BUILTIN(F_VariableGlobalExists)
{
    const char* name = Arg_GetString(args, 0);
    bool exists = false;
    if (g_GlobalObject && name) {
        const int32_t id = Variable_FindSlotForName(name);
        // Looks only at the global object's own cells; unlike Read, it does not ask the built-in
        // variables.
        RValue* cell = id < 0 ? nullptr : g_GlobalObject->FindOwnCell(id);
        exists = cell && RValue_GetKind(cell) != KIND_UNSET;
    }
    RValue_SetBool(result, exists);
}

BUILTIN(F_VariableGlobalGet)
{
    const char* name = Arg_GetString(args, 0);
    if (g_GlobalObject) Read(g_GlobalObject, name, self, result);
    if (RValue_GetKind(result) == KIND_UNSET) *result = RValue_Undefined();
}

BUILTIN(F_VariableGlobalSet)
{
    const char* name = Arg_GetString(args, 0);
    if (g_GlobalObject) Write(g_GlobalObject, name, self, &args[1]);
}

BUILTIN(F_VariableExists)
{
    const char* name = Arg_GetString(args, 1);
    bool exists = false;
    if (RValue_GetKind(&args[0]) == KIND_OBJECT) {
        exists = Variable_ObjectHas(args[0].pObj, name);
    } else {
        InstanceIterator it;
        it.Init(Arg_GetInt32(args, 0), self, other);
        // One live instance that has the variable is enough, and the walk ends there. With no
        // matching instance the answer is false.
        for (QBObjectBase* object = it.Current(); object && !exists; it.Advance(), object = it.Current()) {
            // Instances that are no longer live are passed over; the loop still advances to the
            // next one.
            if (IsInstance(object) && !AsInstance(object)->IsLive()) continue;
            exists = HasSetValue(object, name, self);
        }
    }
    RValue_SetBool(result, exists);
}

BUILTIN(F_VariableGet)
{
    QBObjectBase* object = TargetOf(&args[0], self, other);
    const char* name = Arg_GetString(args, 1);
    if (object) Read(object, name, self, result);
    if (RValue_GetKind(result) == KIND_UNSET) *result = RValue_Undefined();
}

const BuiltinRoutine g_VariableGetRoutine = F_VariableGet;

// A shortcut for reading a struct member without a copy: it answers the cell itself, or null when
// the caller has to take the full read. Null therefore does not mean that the variable is missing.
const RValue* Variable_StructOwnCell(const RValue* target, const RValue* name)
{
    if (RValue_GetKind(name) != KIND_STRING || !name->pString) return nullptr;
    return Variable_StructOwnCellNamed(target, name->pString->text);
}

const RValue* Variable_StructOwnCellNamed(const RValue* target, const char* name)
{
    if (RValue_GetKind(target) != KIND_OBJECT || !name) return nullptr;
    QBObjectBase* object = target->pObj;
    // The global object is turned away because its names may be built-ins, which have no cell to
    // point at.
    if (!object || object->kind != OBJECT_KIND_STRUCT || object == g_GlobalObject) return nullptr;
    // Read's order for a struct: the member's id, and its own cell before the prototype's.
    const int32_t id = Variable_FindSlotForName(name);
    const RValue* cell = id < 0 ? nullptr : object->FindOwnCell(id);
    // An unset cell may still have a value on the prototype, so it is left to the full read, as
    // are arrays and properties.
    if (!cell || RValue_GetKind(cell) == KIND_UNSET || RValue_GetKind(cell) == KIND_ARRAY || RValue_IsProperty(cell))
        return nullptr;
    return cell;
}

void Direct_VariableStructSet(CInstance* self, CInstance* other, RValue* target, RValue* name, RValue* value)
{
    QBObjectBase* object = TargetOf(target, self, other);
    // The name is passed as a single value, not as the argument list, so it is read at index 0.
    const char* text = Arg_GetString(name, 0);
    if (object) Write(object, text, self, value);
}

BUILTIN(F_VariableSet)
{
    Direct_VariableStructSet(self, other, &args[0], &args[1], &args[2]);
}

BUILTIN(F_VariableStructSetPre)
{
    Direct_VariableStructSet(self, other, &args[0], &args[1], &args[2]);
    // Answers the value that was assigned, taken from the argument and not read back from the
    // object.
    RValue_Free(result);
    RValue_CopyConstruct(result, &args[2]);
}

BUILTIN(F_VariableStructSetPost)
{
    QBObjectBase* object = TargetOf(&args[0], self, other);
    const char* name = Arg_GetString(args, 1);
    if (!object) return;
    // The old value is the answer, so it must be read before the write replaces it.
    Read(object, name, self, result);  // unset when it did not exist
    Write(object, name, self, &args[2]);
}

BUILTIN(F_VariableGetNames)
{
    QBObjectBase* object = TargetOf(&args[0], self, other);
    RefDynamicArrayOfRValue* array = Array_Create();
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = array;
    result->kind = KIND_ARRAY;
    // Done before the array is filled, so the early returns below also leave a registered, empty
    // array as the answer.
    GC_WriteBarrier(GC_GetWriteTarget(), array);
    if (!object || !object->members || object->members->Used() == 0) return;
    // Grows by the number of members in use, giving the loop below one slot for each element it
    // visits.
    if (!Array_Grow(array, static_cast<int32_t>(object->members->Used()))) return;
    int32_t i = 0;
    for (auto& element : *object->members) RValue_InitString(&array->items[i++], Variable_GetName(element.key));
}

BUILTIN(F_VariableNamesCount)
{
    QBObjectBase* object = TargetOf(&args[0], self, other);
    // -1 means there is no such object, 0 an object without members.
    const double count = !object ? -1.0 : (object->members ? static_cast<double>(object->members->Used()) : 0.0);
    RValue_SetReal(result, count);
}

void Direct_VariableStructRemove(CInstance* self, CInstance* other, RValue* target, RValue* name)
{
    QBObjectBase* object = TargetOf(target, self, other);
    const char* text = Arg_GetString(name, 0);
    if (!object) return;
    int32_t key = -1;
    const int32_t at = MapKeyOf(object, text, &key);
    if (at < 0) return;
    // The cell is fetched while the map entry still exists; after Remove there would be no way to
    // reach it.
    RValue* cell = object->members->Elements()[at].value;
    RValue_Free(cell);
    *cell = RValue_Undefined();
    object->members->Remove(key);
    // Cleared so that a later lookup cannot be answered from the entry just removed.
    object->lookupCache = nullptr;
    // The cell goes back to the pool last, when the map no longer refers to it.
    RValuePool_Free(cell, nullptr);
}

BUILTIN(F_VariableStructRemove)
{
    Direct_VariableStructRemove(self, other, &args[0], &args[1]);
}

// The variable_instance_* and variable_struct_* rows for exists, get, set and the name queries
// point to the same routines, so a change for one family changes the other. Only the pre and post
// setters and the removal belong to structs alone.
static const BuiltinFunctionRow kVariableRows[] = {
    {"variable_global_exists", 1, F_VariableGlobalExists},
    {"variable_global_get", 1, F_VariableGlobalGet},
    {"variable_global_set", 2, F_VariableGlobalSet},
    {"variable_instance_exists", 2, F_VariableExists},
    {"variable_instance_get", 2, F_VariableGet},
    {"variable_instance_set", 3, F_VariableSet},
    {"variable_instance_get_names", 1, F_VariableGetNames},
    {"variable_instance_names_count", 1, F_VariableNamesCount},
    {"variable_struct_exists", 2, F_VariableExists},
    {"variable_struct_get", 2, F_VariableGet},
    {"variable_struct_set", 3, F_VariableSet},
    {"variable_struct_set_pre", 3, F_VariableStructSetPre},
    {"variable_struct_set_post", 3, F_VariableStructSetPost},
    {"variable_struct_get_names", 1, F_VariableGetNames},
    {"variable_struct_names_count", 1, F_VariableNamesCount},
    {"variable_struct_remove", 2, F_VariableStructRemove},
};

void Variable_AddRows() { Function_AddTable(kVariableRows); }
