/*
 * Reads and writes script variables on what a target names: one object, an instance id, an object
 * index, the global object or the whole room. Targets are resolved to instances first, then the
 * access ends in the built-in variable handlers or in a cell of the object, with the prototype as
 * fallback. Failed reads leave their cause in g_IndexError and g_InstanceNotFound, so the reads
 * that report an error clear both first and pick the message afterwards. Cell access runs between
 * GC_PushWriteTarget and GC_PopWriteTarget, which must stay paired.
 */
#include "runner/Variable/Variable_Access.h"

#include <cstring>
#include <initializer_list>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_Names.h"

// Tells "no such instance" apart from "instance without the variable", since both reads just
// return false. Variable_GetFromObject and Variable_GetFromObjectIndex do not reset it, so it is
// meaningful only after a call that does.
bool g_InstanceNotFound = false;

namespace {
// Unchecked cast: test the kind before using instance fields. ReadCell and WriteOn also cast
// objects of other kinds, merely to pass the pointer on.
CInstance* AsInstance(QBObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

bool IsBuiltinOnInstance(QBObjectBase* object, int32_t id)
{
    // Both upper bounds apply: id 10000 is an ordinary cell even if the count were larger. Other
    // kinds of object keep even low ids in cells.
    return object->kind == OBJECT_KIND_INSTANCE && id >= 0 && id < g_InstanceVariableCount && id <= 9999;
}

bool LiveInstance(CInstance* instance) { return instance && instance->IsLive(); }

// Own cell, prototype cell, or with asReference a new own array cell; then the read.
bool ReadCell(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool asReference, bool forWrite)
{
    QBObjectBase* holder = object;
    RValue* cell = object->FindOwnCell(id);
    // holder follows the cell, so the read below runs with the object that really owns it, the
    // prototype included.
    if (!cell && object->prototype) {
        cell = object->prototype->FindOwnCell(id);
        holder = object->prototype;
    }
    // An unset cell counts as missing: a plain read fails, and a reference read replaces it with
    // an array.
    if (cell && RValue_GetKind(cell) == KIND_UNSET) cell = nullptr;
    if (!cell) {
        if (!asReference) return false;
        // The new array goes on the object itself, never on the prototype, whose cells other
        // objects may share.
        holder = object;
        cell = object->GetSlot(id);
        if (!cell) return false;
        RValue_Free(cell);
        cell->v64 = 0;
        cell->pArray = Array_Create();
        cell->flags = 0;
        cell->kind = KIND_ARRAY;
        // The collector must learn of the new array now that the object's cell points to it.
        GC_WriteBarrier(object, cell->pArray);
    }
    GC_PushWriteTarget(holder);
    const bool read = RValue_ReadElement(out, cell, AsInstance(holder), arrayIndex, asReference, forWrite);
    GC_PopWriteTarget();
    return read;
}

// Lets a read from all instances skip those without the variable. Without this test a reference
// read would have ReadCell create an array on each of them.
bool HasVariable(QBObjectBase* object, int32_t id)
{
    RValue* cell = object->FindOwnCell(id);
    if ((!cell || RValue_GetKind(cell) == KIND_UNSET) && object->prototype) cell = object->prototype->FindOwnCell(id);
    return cell && RValue_GetKind(cell) != KIND_UNSET;
}

// Writes straight to the object's own cell, creating it when needed. Built-in ids and inherited
// properties get no special handling here, unlike in Variable_SetOnObject.
void WriteOn(QBObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value)
{
    GC_PushWriteTarget(object);
    RValue_WriteElement(object->GetSlot(id), value, AsInstance(object), arrayIndex);
    GC_PopWriteTarget();
}

bool MatchesObject(CInstance* instance, int32_t objectIndex)
{
    // The exact index is tested first, so an instance with a null object pointer can still match.
    if (instance->objectIndex == objectIndex) return true;
    return instance->object && instance->object->IsDescendantOf(objectIndex);
}

// The object's list is searched before the two pending lists. inherit affects only the pending
// lists: with false, a pending instance must have exactly this object index, with true a
// descendant will do.
CInstance* FirstLiveOfObject(int32_t objectIndex, bool inherit)
{
    if (CObject* object = Object_Get(objectIndex))
        for (auto* n = object->instancesWithChildren.First(); n; n = n->next)
            if (LiveInstance(n->item)) return n->item;
    for (InstanceList* list : {&g_PendingObjectChanges, &g_PendingActivations})
        for (int32_t i = 0; i < list->count; ++i) {
            CInstance* instance = list->items[i];
            const bool match = inherit ? MatchesObject(instance, objectIndex) : instance->objectIndex == objectIndex;
            if (match && LiveInstance(instance)) return instance;
        }
    return nullptr;
}

void ReportGetFailure(int32_t target, int32_t id, int32_t arrayIndex)
{
    // The index error is tested first because it is the more precise cause. Both flags must have
    // been cleared before the read, or an old failure gets reported.
    if (g_IndexError.set) {
        VM_Error("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_IndexError.index, g_IndexError.length,
                 target, id, id, arrayIndex);
    } else if (g_InstanceNotFound) {
        VM_Error("Unable to find any instance for object index '%d' name '%s'", target, Object_GetName(target));
    } else {
        VM_Error("Variable Get %d (%d, %d)", target, id, arrayIndex);
    }
}
}  // namespace

bool Variable_GetFromObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool asReference,
                            bool forWrite)
{
    // out is released before anything else, so it must hold a valid value on entry, and it is left
    // unset when the object is null.
    RValue_Free(out);
    *out = RValue_Unset();
    if (!object) return false;
    // Built-ins bypass the cells, so asReference and forWrite have no effect on them.
    if (IsBuiltinOnInstance(object, id)) return Variable_GetBuiltin(AsInstance(object), id, arrayIndex, out);
    return ReadCell(object, id, arrayIndex, out, asReference, forWrite);
}

bool Variable_SetOnObject(QBObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value)
{
    if (!object) return false;
    if (IsBuiltinOnInstance(object, id)) {
        const BuiltinVariableEntry* entry = Variable_BuiltinEntry(id);
        // A built-in that has no entry or is read-only is reported and refused; it never falls
        // through to a cell of the same id.
        if (entry && entry->settable)
            return Variable_SetBuiltin(AsInstance(object), id, arrayIndex, const_cast<RValue*>(value));
        VM_Error("unable to set built in variable %s\n", Variable_BuiltinName(id));
        return false;
    }
    GC_PushWriteTarget(object);
    RValue* cell = object->FindOwnCell(id);
    // Only an inherited property is written through the prototype's cell. A plain inherited value
    // is shadowed: if the prototype holds 5 and 7 is written, the object gets its own cell with 7
    // and the prototype keeps 5.
    if (!cell && object->prototype) {
        RValue* inherited = object->prototype->FindOwnCell(id);
        if (inherited && RValue_IsProperty(inherited)) cell = inherited;
    }
    if (!cell) cell = object->GetSlot(id);
    RValue_WriteElement(cell, value, AsInstance(object), arrayIndex);
    GC_PopWriteTarget();
    return true;
}

// Goes straight to ReadCell, so built-in ids are looked up as cells here. With no live instance it
// returns false, leaves out alone and reports nothing.
bool Variable_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool asReference,
                                 bool forWrite)
{
    CInstance* instance = FirstLiveOfObject(objectIndex, false);
    if (!instance) return false;
    return ReadCell(instance, id, arrayIndex, out, asReference, forWrite);
}

bool Variable_GetFromId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool asReference, bool forWrite)
{
    // Flags left by an earlier read would name the wrong failure.
    g_InstanceNotFound = false;
    g_IndexError.set = 0;
    bool read = false;
    // Every live instance that has the variable reads into the same out, so a later one in room
    // order replaces an earlier one. One success is enough for the whole read to succeed.
    if (target == TARGET_ALL) {
        if (g_RunRoom)
            for (CInstance* i = g_RunRoom->head; i; i = i->roomNext)
                if (LiveInstance(i) && HasVariable(i, id))
                    read |= ReadCell(i, id, arrayIndex, out, asReference, forWrite);
    } else if (target == TARGET_GLOBAL) {
        read = Variable_GetFromObject(g_GlobalObject, id, arrayIndex, out, asReference, forWrite);
    } else if (target == TARGET_NOONE) {
        // Reading from no one succeeds and gives undefined, so no error is raised.
        RValue_Free(out);
        *out = RValue_Undefined();
        read = true;
    } else if (target >= VARIABLE_FIRST_USER_ID) {
        CInstance* instance = g_InstanceMap ? g_InstanceMap->Find(target) : nullptr;
        if (instance && !(instance->instanceFlags & INSTANCE_DESTROYED))
            read = ReadCell(instance, id, arrayIndex, out, asReference, forWrite);
        else
            g_InstanceNotFound = true;
    } else if (target >= 0) {
        // Searched here first because Variable_GetFromObjectIndex returns false both for a missing
        // instance and for a missing variable, and the error message must tell them apart.
        if (FirstLiveOfObject(target, false))
            read = Variable_GetFromObjectIndex(target, id, arrayIndex, out, asReference, forWrite);
        else
            g_InstanceNotFound = true;
    }
    if (!read) ReportGetFailure(target, id, arrayIndex);
    return read;
}

// Picks one instance and reads through Variable_GetFromObject, so built-ins work here, unlike for
// the instance targets of Variable_GetFromId. For an object index, pending descendants count too.
// Failures are not reported, and g_IndexError is not cleared: both are left to the caller.
bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool asReference,
                            bool forWrite)
{
    g_InstanceNotFound = false;
    CInstance* instance = nullptr;
    if (target == TARGET_ALL) {
        if (g_RunRoom)
            for (CInstance* i = g_RunRoom->head; i && !instance; i = i->roomNext)
                if (LiveInstance(i)) instance = i;
    } else if (target >= VARIABLE_FIRST_USER_ID) {
        instance = g_InstanceMap ? g_InstanceMap->Find(target) : nullptr;
        if (instance && (instance->instanceFlags & INSTANCE_DESTROYED)) instance = nullptr;
    } else if (target >= 0) {
        instance = FirstLiveOfObject(target, true);
    }
    // out keeps its old value on this path, whereas a failure inside Variable_GetFromObject leaves
    // it unset or as the read left it.
    if (!instance) {
        g_InstanceNotFound = true;
        return false;
    }
    return Variable_GetFromObject(instance, id, arrayIndex, out, asReference, forWrite);
}

bool Variable_GetFromValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool asReference,
                           bool forWrite)
{
    g_InstanceNotFound = false;
    g_IndexError.set = 0;
    // Anything but an object is taken as a numeric target; Variable_GetFromId then reports its own
    // failure, so none is added here.
    if (RValue_GetKind(target) != KIND_OBJECT)
        return Variable_GetFromId(RValue_ToInt32(target), id, arrayIndex, out, asReference, forWrite);
    QBObjectBase* object = target->pObj;
    if (Variable_GetFromObject(object, id, arrayIndex, out, asReference, forWrite)) return true;
    // Used for the messages only: an instance of object 12 shows 12, a null object or one of
    // another kind shows -1.
    const int32_t number = object && object->kind == OBJECT_KIND_INSTANCE ? AsInstance(object)->objectIndex : -1;
    if (g_IndexError.set) {
        VM_Error("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_IndexError.index, g_IndexError.length,
                 number, id, id, arrayIndex);
    } else if (g_InstanceNotFound) {
        VM_Error("Unable to find any instance for object index '%d' name '%s'", number, Object_GetName(number));
    } else {
        VM_Error("Unable to get variable %s from object %p\n", Variable_GetName(id), static_cast<void*>(object));
    }
    return false;
}

// Writes through WriteOn, so a built-in id lands in a cell. It returns true even when no instance
// received the value; false means only that no branch accepts the target.
bool Variable_SetOnId(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value)
{
    if (target == TARGET_ALL) {
        if (g_RunRoom)
            for (CInstance* i = g_RunRoom->head; i; i = i->roomNext)
                if (LiveInstance(i)) WriteOn(i, id, arrayIndex, value);
        return true;
    }
    if (target >= VARIABLE_FIRST_USER_ID) {
        CInstance* instance = g_InstanceMap ? g_InstanceMap->Find(target) : nullptr;
        if (instance && !(instance->instanceFlags & INSTANCE_DESTROYED)) WriteOn(instance, id, arrayIndex, value);
        return true;
    }
    if (target >= 0) {
        if (CObject* object = Object_Get(target))
            for (auto* n = object->instances.First(); n; n = n->next)
                if (LiveInstance(n->item)) WriteOn(n->item, id, arrayIndex, value);
        // Instances waiting for an object change are written too, but only on an exact index
        // match, not for descendants.
        for (int32_t i = 0; i < g_PendingObjectChanges.count; ++i) {
            CInstance* instance = g_PendingObjectChanges.items[i];
            if (instance->objectIndex == target && LiveInstance(instance)) WriteOn(instance, id, arrayIndex, value);
        }
        return true;
    }
    return false;
}

// Writes through Variable_SetOnObject, so built-ins and inherited properties are honoured, and a
// target without instances is reported. The results of the single writes are dropped: true does
// not prove that a value was stored.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value)
{
    if (target == TARGET_ALL) {
        bool found = false;
        if (g_RunRoom)
            for (CInstance* i = g_RunRoom->head; i; i = i->roomNext)
                if (LiveInstance(i)) {
                    found = true;
                    Variable_SetOnObject(i, id, arrayIndex, value);
                }
        if (g_RunRoom && !found) VM_Error("Unable to find any instance for object index '%d'", TARGET_ALL);
        return true;
    }
    if (target >= VARIABLE_FIRST_USER_ID) {
        CInstance* instance = g_InstanceMap ? g_InstanceMap->Find(target) : nullptr;
        if (!instance) {
            VM_Error("Unable to find any instance for object index '%d'", target);
            return false;
        }
        // A destroyed instance that is still in the map is skipped silently and counts as handled;
        // only an unknown id is an error.
        if (!(instance->instanceFlags & INSTANCE_DESTROYED)) Variable_SetOnObject(instance, id, arrayIndex, value);
        return true;
    }
    if (target >= 0) {
        bool found = false;
        CObject* object = Object_Get(target);
        if (object)
            for (auto* n = object->instances.First(); n; n = n->next)
                if (LiveInstance(n->item)) {
                    found = true;
                    Variable_SetOnObject(n->item, id, arrayIndex, value);
                }
        // Here descendants match as well. Nothing filters duplicates, so an instance found both in
        // the object's list and in a pending one is written twice with the same value.
        for (InstanceList* list : {&g_PendingObjectChanges, &g_PendingActivations})
            for (int32_t i = 0; i < list->count; ++i) {
                CInstance* instance = list->items[i];
                if (LiveInstance(instance) && MatchesObject(instance, target)) {
                    found = true;
                    Variable_SetOnObject(instance, id, arrayIndex, value);
                }
            }
        if (!found)
            VM_Error("Unable to find any instance for object index '%d' name '%s'", target,
                     object && object->name ? object->name : "(null)");
        return true;
    }
    return false;
}

// The result is dropped, so a caller cannot tell whether the write took place.
void Variable_SetOnValue(const RValue* target, int32_t id, int32_t arrayIndex, const RValue* value)
{
    if (RValue_GetKind(target) == KIND_OBJECT) Variable_SetOnObject(target->pObj, id, arrayIndex, value);
    else Variable_SetOnId(RValue_ToInt32(target), id, arrayIndex, value);
}

CInstance* Instance_GetFirst(int32_t index)
{
    CObject* object = Object_Get(index);
    if (object) {
        CInstance* first = nullptr;
        for (auto* n = object->instances.First(); n && !first; n = n->next)
            if (LiveInstance(n->item)) first = n->item;
        if (first) {
            // A pending match takes precedence over the listed instance: with A live in the list
            // and B live and pending activation, B is returned. These lists are consulted only
            // when the object's own list has a live instance.
            for (InstanceList* list : {&g_PendingActivations, &g_PendingObjectChanges})
                for (int32_t i = 0; i < list->count; ++i)
                    if (LiveInstance(list->items[i]) && MatchesObject(list->items[i], index)) return list->items[i];
            return first;
        }
    }
    // The index is then tried as an instance id. This lookup does not test for liveness, so
    // callers must not assume it.
    if (index >= 0 && g_InstanceMap)
        if (CInstance* instance = g_InstanceMap->Find(index)) return instance;
    VM_Error("Unable to find any instance for object index '%d' name '%s'", index,
             object && object->name ? object->name : "(null)");
    return nullptr;
}

// The returned text is borrowed from the object, its resource or a literal: do not free it, and do
// not keep it longer than its owner.
const char* Variable_TargetName(CInstance* self, CInstance* other, int32_t target)
{
    QBObjectBase* object = Instance_FirstForTarget(target, self, other);
    const char* name = nullptr;
    if (object) {
        if (object->kind == OBJECT_KIND_INSTANCE) {
            CObject* resource = AsInstance(object)->object;
            name = resource ? resource->name : nullptr;
        } else if (object->kind == OBJECT_KIND_ACCESSOR_PAIR) {
            name = "accessor";
        } else if (object->kind == OBJECT_KIND_SCRIPTREF) {
            name = "function";
        } else if (object->className) {
            // Skips the 10-character prefix and the one character after it: "ksl_Script_move"
            // gives "move". The length test keeps the offset inside the string when nothing
            // follows the prefix, which gives an empty name.
            if (std::strncmp(object->className, "ksl_Script", 10) == 0)
                name = std::strlen(object->className) >= 11 ? object->className + 11 : "";
            else if (std::strncmp(object->className, "___struct___", 12) == 0)
                name = "struct";
            else
                name = object->className;
        }
    }
    // Covers both a target that resolves to nothing and an object without a name. The flag is set
    // here but not cleared on success.
    if (!name) {
        g_InstanceNotFound = true;
        return "<unknown_object>";
    }
    return name;
}
