#include "runner/Object/WeakRef.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/Property.h"
#include "runner/Object/StructSetters.h"
#include "runner/Code/ScriptError.h"

CWeakRef::CWeakRef() : QBObjectBase(0, KIND_UNSET)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_WEAKREF;
    RValue self = RValue_Object(this);
    Object_InitPlain(&self);
    className = "WeakRef";
    QBObjectBase* ref = Property_Create(this, WeakRef_RefGetter, nullptr);
    Struct_SetObject(this, "ref", ref, 0);
}

CWeakRef::~CWeakRef()
{
    if (target) target->RemoveWeakRef(this);
}

void CWeakRef::SetTarget(QBObjectBase* object)
{
    // Leaving even the same target keeps it listed once after the caller adds it again.
    if (target) target->RemoveWeakRef(this);
    target = object;
}

void CWeakRef::Free(bool keepMap)
{
    ClearWeakRefs();
    FreeVariables(keepMap, nullptr);
    delete this;
}

void CWeakRef::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    // The collector settles the lists itself; its target may already be gone in this sweep.
    target = nullptr;
    delete this;
}

void CWeakRef::ClearWeakRefs()
{
    if (target) {
        target->RemoveWeakRef(this);
        target = nullptr;
    }
    QBObjectBase::ClearWeakRefs();
}

QBObjectBase* CWeakRef::Live() const { return target && !GC_IsCondemned(target) ? target : nullptr; }

void WeakRef_RefGetter(CInstance* self, CInstance*, RValue* result, int, RValue** args)
{
    if (args && args[0]->v64 != ARRAY_NO_INDEX) {
        VM_Error("trying to index a property which is not an array");
        return;
    }
    // The property hands over the weak reference it is bound to.
    CWeakRef* ref = static_cast<CWeakRef*>(reinterpret_cast<QBObjectBase*>(self));
    RValue_Free(result);
    QBObjectBase* target = ref->Live();
    *result = target ? RValue_Object(target) : RValue_Undefined();
}
