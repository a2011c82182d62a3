#pragma once
// The base of every object a script value can refer to: its members, prototype and class
// name, the weak references aimed at it and the collector's bookkeeping. Members are found by
// slot id (a variable id), in a flat slot array or in a member map of pooled value cells.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR_PAIR = 2,
    OBJECT_KIND_SCRIPTREF = 3,
    OBJECT_KIND_ACCESSOR = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_CURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
};

// Object flags.
constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;
constexpr uint32_t OBJECT_FLAG_DISPOSED = 2;
constexpr uint32_t OBJECT_FLAG_CONSTRUCTOR = 4;
constexpr uint32_t OBJECT_FLAG_CLASS_NAME_SET = 8;
constexpr uint32_t OBJECT_FLAG_ON_MARK_STACK = 0x10;
// Set when the object enters a remembered set, cleared once it has been taken out of all of
// them: freeing looks it up in the sets only when set. It outlives a reuse of the object.
constexpr uint32_t OBJECT_FLAG_REMEMBERED = 0x20;
// Set when the object is stored into one at least two generations older (or made a root of its
// generation): promoted, it stays remembered in its new generation.
constexpr uint32_t OBJECT_FLAG_HELD_BY_OLDER = 0x40;
// Set when a remembered set names the object as the one older object holding a younger one:
// freeing it makes the collector stop trusting such names.
constexpr uint32_t OBJECT_FLAG_NAMED_HOLDER = 0x80;
// Set once the object, or one along its prototype chain, may have a "dispose" or "@@Dispose@@"
// member: the collector's disposal scan reads no object without it. Kept for the object's life.
constexpr uint32_t OBJECT_FLAG_MAY_DISPOSE = 0x100;
// Set once the object has been given as a prototype.
constexpr uint32_t OBJECT_FLAG_PROTOTYPE = 0x200;

// Member attribute flags, kept in the flags word of a member's value.
constexpr uint32_t MEMBER_CONFIGURABLE = 2;
constexpr uint32_t MEMBER_WRITABLE = 4;

class CInstance;
class QBObjectBase;
class CWeakRef;
struct GCDeferredLists;

uint32_t GC_GetEpoch();
// Flags the object (and its table slot) as one that may have a dispose member.
void GC_NoteMayDispose(QBObjectBase* object);

// Set once the first room has begun; "@@Dispose@@" methods are only looked for after that.
extern bool g_GameStarted;

// The struct runtime's member hooks, each by member name.
using GetOwnPropertyHook = void (*)(QBObjectBase* object, RValue* out, const char* name);
using DeletePropertyHook = void (*)(QBObjectBase* object, RValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int (*)(QBObjectBase* object, const char* name, RValue* value, bool throwOnFail);

using MemberMap = RobinHoodMap<int32_t, RValue*>;
// A new object's member map holds this many; a map no bigger stays, emptied, with a pooled
// object for its next life (deleting it and making the next one cost more than the rest of the
// freeing).
constexpr uint32_t OBJECT_MEMBER_MAP_SIZE = 8;
inline bool MemberMapKept(const MemberMap* map) { return map->Size() <= OBJECT_MEMBER_MAP_SIZE; }

// Signature of an accessor object's getter and setter.
using PropertyRoutine = void (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    // The value cell of a slot id. Something that is no object has no cells.
    virtual RValue* GetVarRefForRead(int32_t) { return nullptr; }
    virtual RValue* GetVarRefForWrite(int32_t) { return nullptr; }
};

class QBObjectBase : public CInstanceBase {
public:
    // Does not enter the object table: the concrete constructors do (GCObject_Enter).
    QBObjectBase(uint32_t slotCount, uint32_t initKind);
    ~QBObjectBase() override;
    QBObjectBase(const QBObjectBase&) = delete;
    QBObjectBase& operator=(const QBObjectBase&) = delete;

    // Reads look in the own member map, then in the prototype's (one level only), and make an
    // own cell when neither has the id. A Property cell answers its getter's result instead,
    // in a temporary that stays valid for the next several property reads.
    RValue* GetVarRefForRead(int32_t id) override;
    // The own cell, made on first write; a member only the prototype has is copied first, so
    // that writes never reach the prototype.
    RValue* GetVarRefForWrite(int32_t id) override;

    // Releases the variables and detaches weak references; kinds the collector does not pool
    // delete themselves.
    virtual void Free(bool keepMap);
    // The collector thread's release: String and Array member values wait on the deferred
    // lists for the main thread.
    virtual void FreeFromCollector(bool keepMap, GCDeferredLists* deferred);
    // Every weak reference aimed at this object loses its target.
    virtual void ClearWeakRefs();
    // The object's own "@@Dispose@@" member once the game has started, else unset.
    virtual void GetDisposeMember(RValue* out);
    // Marks the object for the collector and pushes what it refers to; false when it was not
    // marked (marked already this epoch, or older than the collection and not forced).
    virtual bool Mark(uint32_t* bitmap, uint32_t bitCount);
    // Marks the object alone, off the mark stack.
    bool MarkSelf(uint32_t* bitmap, uint32_t bitCount);
    // MarkSelf on the prototype and on every Object or Accessor member and flat slot.
    void MarkChildren(uint32_t* bitmap, uint32_t bitCount);

    // A flat slot when the id lies inside the slot array, else the member map's cell.
    RValue* GetSlot(int32_t id)
    {
        if (slots && static_cast<uint32_t>(id) < slotCount) return &slots[id];
        return GetMapSlot(id);
    }
    // The member map's cell, made (holding initKind) when the id has none; no prototype lookup.
    RValue* GetMapSlot(int32_t id);
    // The member map's cell or null; makes the empty map when there is none.
    RValue* FindMapSlot(int32_t id);
    // The own cell (flat or mapped) or null; makes nothing.
    RValue* FindOwnCell(int32_t id) const
    {
        if (slots && static_cast<uint32_t>(id) < slotCount) return &slots[id];
        if (!members) return nullptr;
        RValue* const* cell = members->Find(id);
        return cell ? *cell : nullptr;
    }

    // An own mapped member whose value is set.
    bool HasMember(const char* name) const;
    // Null when the name has no id; else the cell, made when missing.
    RValue* FindMemberByName(const char* name);
    RValue* GetOrAddMemberByName(const char* name);

    // Every prototype is given through here: the object may inherit a dispose member from it.
    // Flat slots are not watched, so a prototype with any counts as having one.
    void SetPrototype(QBObjectBase* given)
    {
        prototype = given;
        if (!given) return;
        if (!(given->flags & OBJECT_FLAG_PROTOTYPE)) given->flags |= OBJECT_FLAG_PROTOTYPE;
        if ((given->flags & OBJECT_FLAG_MAY_DISPOSE) || given->slots) GC_NoteMayDispose(this);
    }

    bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }
    void AddWeakRef(CWeakRef* ref);
    // Removes one weak reference from the list; the last entry takes its place.
    void RemoveWeakRef(CWeakRef* ref);
    void FreeVariables(bool keepMap, GCDeferredLists* deferred);
    // Keeps a released member cell for the object's next life (main thread only).
    void KeepSpareCell(RValue* cell)
    {
        cell->ptr = spareCells;
        spareCells = cell;
    }

    // Sets up a struct made by engine code: extensible, class name, member hooks and, when a
    // prototype holder is given, the shared prototype (made into the holder on first use)
    // whose members are the given accessors and a "toString" giving the struct text.
    struct EngineMethod {
        const char* name;
        PropertyRoutine routine;
        int argc;
    };
    static void InitEngineClass(QBObjectBase* object, QBObjectBase** prototypeHolder, const char* className,
                                const char* prototypeClassName, const EngineMethod* methods, int methodCount);

    RValue* slots = nullptr;
    QBObjectBase* freeNext = nullptr;
    QBObjectBase* outerScope = nullptr;
    QBObjectBase* prototype = nullptr;
    const char* className = nullptr;
    GetOwnPropertyHook getOwnProperty = nullptr;
    DeletePropertyHook deleteProperty = nullptr;
    MemberMap* members = nullptr;
    // Cells of the members of an earlier life, linked through their payload. A pooled object's
    // new members take these first: they are asked for along with the object, where a cell from
    // the pool is a miss of its own. Beside the map, on a line the sweep reads anyway.
    RValue* spareCells = nullptr;
    CWeakRef** weakRefs = nullptr;
    uint32_t weakRefCount = 0;
    uint32_t slotCount = 0;
    uint32_t flags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t slotCapacity = 0;
    uint32_t textMark = 0;
    uint32_t visitEpoch = 0;
    int32_t generation = 0;
    uint32_t creationEpoch = 0;
    int32_t tableSlot = -1;
    int32_t kind = OBJECT_KIND_STRUCT;
    uint32_t initKind = KIND_UNSET;
    void* lookupCache = nullptr;
    DefineOwnPropertyHook defineOwnProperty = nullptr;

private:
    MemberMap* MakeMembers();
    RValue* NewCell();
    void InsertCell(MemberMap* map, int32_t id, RValue* cell);
    RValue* PropertyResult(RValue* cell);
};

// Copies the object's dispose member into out.
void GetDisposeMember(QBObjectBase* object, RValue* out);
