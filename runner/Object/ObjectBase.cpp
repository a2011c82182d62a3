#include "runner/Object/ObjectBase.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RValuePool.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/WeakRef.h"
#include "runner/Variable/Variable_Names.h"

bool g_GameStarted = false;

namespace {

// Property reads answer one of these. Each is released when its turn comes round again, so a
// getter's String result is not left holding a reference forever; callers read the answer at
// once, well before the ring wraps.
constexpr int kPropertyTemps = 32;
RValue s_propertyTemps[kPropertyTemps];
int s_nextPropertyTemp = 0;
}  // namespace

QBObjectBase::QBObjectBase(uint32_t slotCount, uint32_t initKind)
    : slotCount(slotCount), slotCapacity(slotCount), creationEpoch(GC_GetEpoch()), initKind(initKind)
{
}

QBObjectBase::~QBObjectBase()
{
    // Deleted outside the collector: the table and the remembered sets must not keep it.
    // The collector's own paths free the slot first, so its thread never gets here with one.
    if (flags & OBJECT_FLAG_ON_MARK_STACK) GC_DropFromMarkStack(this);
    if (tableSlot >= 0) {
        if (static_cast<uint32_t>(tableSlot) < g_ObjectTable.capacity && g_ObjectTable.slots[tableSlot] == this)
            ObjectTable_FreeSlot(this);
        GC_ForgetObject(this);
        tableSlot = -1;
    }
    if (members) {
        for (auto& element : *members) {
            RValue_Free(element.value);
            RValuePool_Free(element.value, nullptr);
        }
        delete members;
        members = nullptr;
    }
    if (slots) {
        for (uint32_t i = 0; i < slotCount; ++i) RValue_Free(&slots[i]);
        MEM_FREE(slots);
        slots = nullptr;
    }
    // Deleted without Free (instances at the game's end): the weak references aimed at it must
    // see it gone rather than keep its address.
    QBObjectBase::ClearWeakRefs();
    prototype = nullptr;
    slotCount = 0;
    while (RValue* cell = spareCells) {
        spareCells = static_cast<RValue*>(cell->ptr);
        RValuePool_Free(cell, nullptr);
    }
}

MemberMap* QBObjectBase::MakeMembers()
{
    members = new MemberMap(OBJECT_MEMBER_MAP_SIZE);
    lookupCache = nullptr;
    return members;
}

RValue* QBObjectBase::NewCell()
{
    RValue* cell = spareCells;
    if (cell)
        spareCells = static_cast<RValue*>(cell->ptr);
    else
        cell = RValuePool_Alloc();
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = initKind;
    return cell;
}

void QBObjectBase::InsertCell(MemberMap* map, int32_t id, RValue* cell)
{
    map->Insert(id, cell);
    // Whatever it will hold: the collector reads the member afresh before calling it.
    if (id == g_DisposeMemberIds[0] || id == g_DisposeMemberIds[1]) GC_NoteMayDispose(this);
}

RValue* QBObjectBase::PropertyResult(RValue* cell)
{
    RValue* temp = &s_propertyTemps[s_nextPropertyTemp];
    s_nextPropertyTemp = (s_nextPropertyTemp + 1) % kPropertyTemps;
    RValue_Free(temp);
    *temp = RValue_Undefined();
    // Straight to the getter: all the general element read would do with an accessor cell.
    Property_Get(temp, cell->pObj, reinterpret_cast<CInstance*>(this), ARRAY_NO_INDEX);
    return temp;
}

RValue* QBObjectBase::GetVarRefForRead(int32_t id)
{
    MemberMap* map = members ? members : MakeMembers();
    RValue* cell;
    // Engine objects mostly own no members: their accessors all sit in the prototype.
    if (RValue** own = map->Used() ? map->Find(id) : nullptr) {
        cell = *own;
    } else if (RValue** inherited = prototype && prototype->members ? prototype->members->Find(id) : nullptr) {
        cell = *inherited;
    } else {
        cell = NewCell();
        InsertCell(map, id, cell);
    }
    return RValue_IsProperty(cell) ? PropertyResult(cell) : cell;
}

RValue* QBObjectBase::GetVarRefForWrite(int32_t id)
{
    MemberMap* map = members ? members : MakeMembers();
    if (RValue** own = map->Find(id)) return *own;
    RValue* cell = NewCell();
    if (prototype && prototype->members)
        if (RValue** inherited = prototype->members->Find(id)) RValue_CopyConstruct(cell, *inherited);
    InsertCell(map, id, cell);
    return cell;
}

RValue* QBObjectBase::GetMapSlot(int32_t id)
{
    MemberMap* map = members ? members : MakeMembers();
    if (RValue** own = map->Find(id)) return *own;
    RValue* cell = NewCell();
    InsertCell(map, id, cell);
    return cell;
}

RValue* QBObjectBase::FindMapSlot(int32_t id)
{
    MemberMap* map = members ? members : MakeMembers();
    RValue** own = map->Find(id);
    return own ? *own : nullptr;
}

bool QBObjectBase::HasMember(const char* name) const
{
    int32_t id = Variable_FindSlotForName(name);
    if (id < 0 || !members) return false;
    RValue* const* cell = members->Find(id);
    return cell && RValue_GetKind(*cell) != KIND_UNSET;
}

RValue* QBObjectBase::FindMemberByName(const char* name)
{
    // The setters file a member named like a built-in variable under the built-in's id.
    int32_t id = Variable_LookupSlotForName(name);
    return id < 0 ? nullptr : GetSlot(id);
}

RValue* QBObjectBase::GetOrAddMemberByName(const char* name) { return GetSlot(Variable_GetSlotForName(name)); }

void QBObjectBase::AddWeakRef(CWeakRef* ref)
{
    weakRefs = static_cast<CWeakRef**>(MEM_REALLOC(weakRefs, (weakRefCount + 1) * sizeof(CWeakRef*)));
    weakRefs[weakRefCount++] = ref;
}

void QBObjectBase::RemoveWeakRef(CWeakRef* ref)
{
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        if (weakRefs[i] != ref) continue;
        weakRefs[i] = weakRefs[--weakRefCount];
        return;
    }
}

void QBObjectBase::FreeVariables(bool keepMap, GCDeferredLists* deferred)
{
    // Cells found through a lookup cache are about to go.
    lookupCache = nullptr;
    if (slots) {
        for (uint32_t i = 0; i < slotCount; ++i) {
            // On the collector's thread an array only notes the lost reference: the main
            // thread changes array counts at the same time.
            if (deferred && RValue_GetKind(&slots[i]) == KIND_ARRAY && slots[i].pArray)
                GCDeferredLists_AddArrayDrop(deferred, slots[i].pArray);
            else
                RValue_Free(&slots[i]);
            slots[i] = RValue_Undefined();
        }
        MEM_FREE(slots);
        slots = nullptr;
    }
    slotCount = 0;
    slotCapacity = 0;
    if (members) {
        const bool kept = keepMap && MemberMapKept(members);
        for (auto& element : *members) {
            RValue* cell = element.value;
            // Strings count atomically and go here on either thread; array counts are the
            // main thread's.
            if (deferred && RValue_GetKind(cell) == KIND_ARRAY) {
                GCDeferredLists_AddRelease(deferred, cell, true);
                continue;
            }
            RValue_Free(cell);
            *cell = RValue_Undefined();
            if (kept && !deferred)
                KeepSpareCell(cell);
            else
                RValuePool_Free(cell, deferred ? &deferred->cells : nullptr);
        }
        if (kept) {
            members->Clear();
        } else {
            delete members;
            members = nullptr;
        }
    }
    prototype = nullptr;
}

void QBObjectBase::Free(bool keepMap)
{
    ClearWeakRefs();
    FreeVariables(keepMap, nullptr);
}

void QBObjectBase::FreeFromCollector(bool keepMap, GCDeferredLists* deferred) { FreeVariables(keepMap, deferred); }

void QBObjectBase::ClearWeakRefs()
{
    for (uint32_t i = 0; i < weakRefCount; ++i) weakRefs[i]->target = nullptr;
    MEM_FREE(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
}

void QBObjectBase::GetDisposeMember(RValue* out)
{
    RValue_Free(out);
    *out = RValue_Unset();
    constexpr const char* kDispose = "@@Dispose@@";
    if (!g_GameStarted || !HasMember(kDispose)) return;
    RValue_CopyConstruct(out, *members->Find(Variable_FindSlotForName(kDispose)));
}

void GetDisposeMember(QBObjectBase* object, RValue* out) { object->GetDisposeMember(out); }
