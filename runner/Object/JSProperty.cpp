/*
 * Reads, stores, defines and deletes struct members by name under attribute flags, and runs the
 * getter or setter when a member is an accessor pair. Reads ask the get-own hook of each object
 * along the prototype chain. JS_PutValue first decides whether the store is allowed, then hands it
 * to a setter, the element store or the define hook. Unset means no member and lets a lookup go
 * on, while undefined is an answer that ends it, though a store treats both as absent when it
 * checks permission.
 */
#include "runner/Object/JSProperty.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/MethodCall.h"
#include "runner/Object/JSCompare.h"
#include "runner/Object/JSElements.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Names.h"

namespace {
// Prototypes can be set freely, so a chain may loop; walks give up after this many steps.
constexpr int kMaxChain = 100000;

// Attribute bit 0 has no meaning of its own but is compared like the others.
constexpr uint32_t kAttributeBit0 = 1;

bool IsUnset(const RValue* v) { return RValue_GetKind(v) == KIND_UNSET; }
bool IsAbsent(const RValue* v) { return IsUnset(v) || RValue_GetKind(v) == KIND_UNDEFINED; }

// The hook may come from a prototype, but it is called with the object itself, so it answers for
// that object's own members.
void GetOwn(QBObjectBase* object, RValue* out, const char* name) { JS_FindGetOwnHook(object)(object, out, name); }

// Stores a copy of the value with the given attributes into the member's cell, made when
// missing.
void StoreMember(QBObjectBase* object, const char* name, const RValue* value, uint32_t attributes)
{
    GCWriteTargetScope target(object);
    RValue* cell = object->GetSlot(Variable_GetSlotForName(name));
    RValue_Assign(cell, value);
    // Set after the assignment, so the requested attributes stand whatever the assignment does to
    // the flags word.
    cell->flags = attributes;
}

// The result code alone; nothing is raised here.
int Refuse(bool throwOnFail) { return throwOnFail ? 2 : 0; }

QBObjectBase* PairOf(const RValue* value) { return JS_IsAccessorPair(value) ? value->pObj : nullptr; }

const RValue* PairSlot(QBObjectBase* pair, int index)
{
    // A pair whose variables were released has null slots and a count of 0, so both are checked.
    // The cast turns a negative index into a huge one, which fails the same test.
    return pair->slots && static_cast<uint32_t>(index) < pair->slotCount ? &pair->slots[index] : nullptr;
}

void CallAccessor(QBObjectBase* object, RValue* result, const RValue* function, int argc, RValue* args)
{
    // Without a callable function the result stays as the caller set it, so callers must give it a
    // valid value first.
    if (!function || !JS_IsCallable(function)) return;
    CInstance* self = reinterpret_cast<CInstance*>(object);
    Method_Invoke(self, self, result, static_cast<CScriptRef*>(function->pObj), argc, args);
}
}  // namespace

bool JS_IsAccessorPair(const RValue* value)
{
    const uint32_t kind = RValue_GetKind(value);
    return (kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->pObj &&
           value->pObj->kind == OBJECT_KIND_ACCESSOR_PAIR;
}

QBObjectBase* Accessor_Create(const RValue* getter, const RValue* setter)
{
    // Slot 0 holds the getter and slot 1 the setter; Accessor_Get, Accessor_Set and JS_PutValue
    // rely on this order.
    QBObjectBase* pair = GCObject_Alloc(2, KIND_UNDEFINED, OBJECT_KIND_ACCESSOR_PAIR, true);
    pair->className = "Accessor";
    GCWriteTargetScope target(pair);
    RValue_Assign(&pair->slots[0], getter);
    RValue_Assign(&pair->slots[1], setter);
    return pair;
}

// The three hook searches are independent: an object can take its get-own hook from one prototype
// and its define hook from another. A looping chain without the hook ends at the step limit with
// the standard one.
GetOwnPropertyHook JS_FindGetOwnHook(QBObjectBase* object)
{
    int steps = 0;
    for (QBObjectBase* o = object; o && steps < kMaxChain; o = o->prototype, ++steps)
        if (o->getOwnProperty) return o->getOwnProperty;
    return JS_GetOwnProperty;
}

DefineOwnPropertyHook JS_FindDefineHook(QBObjectBase* object)
{
    int steps = 0;
    for (QBObjectBase* o = object; o && steps < kMaxChain; o = o->prototype, ++steps)
        if (o->defineOwnProperty) return o->defineOwnProperty;
    return JS_DefineOwnProperty;
}

DeletePropertyHook JS_FindDeleteHook(QBObjectBase* object)
{
    int steps = 0;
    for (QBObjectBase* o = object; o && steps < kMaxChain; o = o->prototype, ++steps)
        if (o->deleteProperty) return o->deleteProperty;
    return JS_DeleteProperty;
}

// out is overwritten without being released, so it must not own anything on entry. Since the
// result is a view, the caller must not free it either.
void JS_GetProperty(QBObjectBase* object, RValue* out, const char* name)
{
    *out = RValue_Unset();
    int steps = 0;
    for (QBObjectBase* o = object; o && steps < kMaxChain; o = o->prototype, ++steps) {
        GetOwn(o, out, name);
        if (!IsUnset(out)) return;
    }
    *out = RValue_Unset();
}

void JS_GetValue(QBObjectBase* object, RValue* out, const char* name)
{
    RValue found;
    JS_GetProperty(object, &found, name);
    if (JS_IsAccessorPair(&found)) {
        // The old value goes before the getter runs, and undefined stands until the call writes a
        // result.
        RValue_Free(out);
        *out = RValue_Undefined();
        Accessor_Get(object, out, &found);
        return;
    }
    RValue_Copy(out, &found);
}

void JS_PutValue(QBObjectBase* object, const RValue* value, const char* name, bool throwOnFail)
{
    if (!object) return;
    RValue own;
    GetOwn(object, &own, name);

    bool allowed;
    if (IsAbsent(&own)) {
        // A new member needs an extensible object, but an inherited plain member replaces that
        // answer with its own writable bit: inherited flags 3 refuse the store, 7 allow it. If the
        // object is not extensible, JS_DefineOwnProperty still refuses afterwards.
        allowed = object->IsExtensible();
        if (object->prototype) {
            RValue inherited;
            JS_GetProperty(object->prototype, &inherited, name);
            if (!IsUnset(&inherited) && !JS_IsAccessorPair(&inherited))
                allowed = (inherited.flags & MEMBER_WRITABLE) != 0;
        }
    } else if (QBObjectBase* pair = PairOf(&own)) {
        const RValue* setter = PairSlot(pair, 1);
        allowed = setter && JS_IsCallable(setter);
    } else {
        allowed = (own.flags & MEMBER_WRITABLE) != 0;
    }
    if (!allowed) {
        if (throwOnFail) VM_ErrorMessage("NoMessage");
        return;
    }

    // An own member holding undefined does not come here: it exists, so it keeps its flags below.
    // The lookup covers the whole chain, so an inherited setter runs too, with this object as self
    // rather than the prototype that holds the pair.
    if (IsUnset(&own) || JS_IsAccessorPair(&own)) {
        RValue found;
        JS_GetProperty(object, &found, name);
        if (JS_IsAccessorPair(&found)) {
            Accessor_Set(object, value, &found);
            return;
        }
        RValue stored = *value;
        stored.flags = MEMBER_PLAIN;
        JS_FindDefineHook(object)(object, name, &stored, throwOnFail);
        return;
    }
    RValue stored = *value;
    // The member's own flags are passed on because the define hook compares them. With flags 4
    // (writable, not configurable), a request of 4 goes through, whereas MEMBER_PLAIN would ask
    // for configurable and be refused.
    stored.flags = own.flags;
    if (JS_HasElements(object)) {
        JS_StoreElement(object, name, &stored, throwOnFail);
        return;
    }
    JS_FindDefineHook(object)(object, name, &stored, throwOnFail);
}

int JS_DefineOwnProperty(QBObjectBase* object, const char* name, RValue* value, bool throwOnFail)
{
    RValue current;
    GetOwn(object, &current, name);
    const uint32_t attributes = value->flags;

    if (IsAbsent(&current)) {
        if (!object->IsExtensible()) return Refuse(throwOnFail);
        StoreMember(object, name, value, attributes);
        return 1;
    }
    // An unset value asks for no change, and an identical value with identical flags needs no
    // write; both count as done even on a locked member.
    if (IsUnset(value) || (JS_SameValue(value, &current) && attributes == current.flags)) return 1;

    const bool configurable = (current.flags & MEMBER_CONFIGURABLE) != 0;
    // A member that is not configurable cannot become so, and bit 0 cannot be newly set on it.
    // With current flags 4, a request of 5 or 6 is refused here, while 4 or 0 passes on to the
    // checks below.
    const bool mayChange = configurable || ((attributes & MEMBER_CONFIGURABLE) == 0 &&
                                            ((attributes & kAttributeBit0) == 0 ||
                                             (attributes & kAttributeBit0) == (current.flags & kAttributeBit0)));
    if (!mayChange) return Refuse(throwOnFail);

    uint32_t newAttributes = attributes;
    const bool currentIsPair = JS_IsAccessorPair(&current);
    const bool newIsPair = JS_IsAccessorPair(value);
    if (currentIsPair != newIsPair) {
        if (!configurable) return Refuse(throwOnFail);
        // On a switch between plain value and accessor pair, bit 0 survives only if the old member
        // had it too; the writable bit is taken as requested. Current 6 and requested 7 give 6.
        newAttributes &= current.flags | ~(kAttributeBit0 | MEMBER_CONFIGURABLE);
    } else if (currentIsPair) {
        VM_ErrorMessage("these are both accessors i guess??");
        return Refuse(throwOnFail);
    } else if (!configurable && (current.flags & MEMBER_WRITABLE) == 0) {
        // A locked value can only be defined again as itself, without the writable bit. With
        // current flags 1, the same value with flags 0 is stored, but flags 4 or another value is
        // refused.
        if ((newAttributes & MEMBER_WRITABLE) != 0 || !JS_SameValue(value, &current)) return Refuse(throwOnFail);
    }
    StoreMember(object, name, value, newAttributes);
    return 1;
}

void JS_DeleteProperty(QBObjectBase* object, RValue* out, const char* name, bool strict)
{
    if (JS_DeleteElement(object, out, name)) return;
    RValue_Free(out);
    *out = RValue_Bool(true);
    const int32_t id = Variable_FindSlotForName(name);
    // Only the object's own cell is looked up, and none is made. Deleting a name that is missing,
    // or that only a prototype has, answers true and changes nothing.
    RValue* cell = id < 0 ? nullptr : object->FindOwnCell(id);
    if (!cell || IsUnset(cell)) return;
    if ((cell->flags & MEMBER_CONFIGURABLE) == 0) {
        *out = RValue_Bool(false);
        if (strict) VM_ErrorMessage("Trying to delete a non-configurable variable in a strict mode script.");
        return;
    }
    // The cell stays in place holding unset, which lookups take as missing, so a prototype's
    // member of the same name shows through again.
    RValue_Free(cell);
    *cell = RValue_Unset();
}

void Accessor_Get(QBObjectBase* object, RValue* out, const RValue* accessor)
{
    QBObjectBase* pair = PairOf(accessor);
    if (!pair) return;
    const RValue* getter = PairSlot(pair, 0);
    // CallAccessor would leave out untouched here, so undefined is written explicitly.
    if (!getter || !JS_IsCallable(getter)) {
        RValue_Free(out);
        *out = RValue_Undefined();
        return;
    }
    CallAccessor(object, out, getter, 0, nullptr);
}

void Accessor_Set(QBObjectBase* object, const RValue* value, const RValue* accessor)
{
    QBObjectBase* pair = PairOf(accessor);
    if (!pair) return;
    RValue argument;
    RValue_CopyConstruct(&argument, value);
    RValue ignored = RValue_Undefined();
    // Frees the argument copy and the setter's result on every way out, including an exception
    // thrown by the setter. Both values are initialised before this point, so they can be freed
    // even if no call takes place.
    struct Release {
        RValue* a;
        RValue* b;
        ~Release()
        {
            RValue_Free(a);
            RValue_Free(b);
        }
    } release{&argument, &ignored};
    CallAccessor(object, &ignored, PairSlot(pair, 1), 1, &argument);
}
