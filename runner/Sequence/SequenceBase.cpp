/*
 * Keeps the modification stamps of sequence and curve objects, hands out their shared prototypes,
 * and settles who deletes them. Construction and MarkModified take stamps from one global counter;
 * IsModifiedSince compares against them, and a group's mark carries the newest stamp to its owner.
 * The Hold, Release and child helpers branch on one switch: either the collector manages the
 * objects, or they are deleted on the spot.
 */
#include "runner/Sequence/SequenceBase.h"

#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Sequence/CacheStamp.h"
#include "runner/Sequence/SequenceChildren.h"

int32_t g_ModificationCounter = 0;

namespace {
bool s_managesEngineObjects = true;
QBObjectBase* s_prototypes[SEQUENCE_PROTOTYPE_COUNT] = {};
}  // namespace

// Returns the address of the holder rather than the prototype, so that a caller can fill it on
// first use.
QBObjectBase** SequencePrototype_Holder(SequencePrototype which)
{
    if (which != SEQUENCE_PROTOTYPE_OBJECT) return &s_prototypes[which];
    // Plain structs own "[[Object]]"; keyframe stores share it.
    Object_SharedPrototype();
    return &g_ObjectPrototype;
}

void SequencePrototypes_Forget()
{
    for (QBObjectBase*& prototype : s_prototypes) prototype = nullptr;
}

bool GC_ManagesEngineObjects() { return s_managesEngineObjects; }
void GC_SetManagesEngineObjects(bool on) { s_managesEngineObjects = on; }

// Takes the counter's value before advancing it: at counter 5 the object gets stamp 5 and the
// counter becomes 6.
CSequenceBaseClass::CSequenceBaseClass()
    : QBObjectBase(0, KIND_UNSET), modifiedStamp(g_ModificationCounter), refreshedStamp(g_ModificationCounter)
{
    g_ModificationCounter += 1;
    GCObject_Enter(this);
    kind = 0;
}

CSequenceBaseClass::~CSequenceBaseClass()
{
    // fetch_sub returns the count before the decrement, so 1 means this object was the last
    // holder.
    if (mark && mark->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete mark;
}

void CSequenceBaseClass::JoinMark(ModificationMark* group)
{
    mark = group;
    group->holders.fetch_add(1, std::memory_order_relaxed);
    if (group->stamp < modifiedStamp) group->stamp = modifiedStamp;
}

// The comparison is strict: with a modified stamp of 5, a caller holding 4 is told of a change and
// one holding 5 is not.
bool CSequenceBaseClass::IsModifiedSince(int32_t stamp)
{
    if (!CacheStamp_Holds(refreshedStamp, g_ModificationCounter)) {
        RefreshModified();
        refreshedStamp = g_ModificationCounter;
    }
    return stamp < modifiedStamp;
}

void CSequenceBaseClass::MarkModified()
{
    // The counter moves past the new stamp so that refreshes cached under the old value are seen
    // as outdated.
    modifiedStamp = g_ModificationCounter++;
    if (mark && mark->stamp < modifiedStamp) mark->stamp = modifiedStamp;
}

void CSequenceBaseClass::Free(bool keepMap)
{
    // Must come before the delete, since subclasses override it to let go of what they hold
    // elsewhere. FreeFromCollector does not make this call itself.
    ClearWeakRefs();
    FreeVariables(keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

void SequenceObject_Hold(QBObjectBase* object)
{
    if (s_managesEngineObjects) ObjectContainer_Add(object);
}

void SequenceObject_Release(QBObjectBase* object)
{
    if (!object) return;
    if (s_managesEngineObjects)
        ObjectContainer_Remove(object);
    else
        delete object;
}

void SequenceObject_DestroyChild(QBObjectBase* object)
{
    if (object && !s_managesEngineObjects) delete object;
}

// Compares by identity. The kind is tested first because pObj is meaningful for object values.
bool SequenceArray_Holds(const RefDynamicArrayOfRValue* array, const QBObjectBase* object)
{
    for (int32_t i = 0; array && i < array->length; ++i)
        if (RValue_GetKind(&array->items[i]) == KIND_OBJECT && array->items[i].pObj == object) return true;
    return false;
}

// A null keep array holds nothing, so the child is then deleted whenever the collector does not
// manage engine objects.
void SequenceChildren_DropUnkept(QBObjectBase* child, const RefDynamicArrayOfRValue* keep)
{
    if (child && !s_managesEngineObjects && !SequenceArray_Holds(keep, child)) delete child;
}
