// Marking: the mark stack, promotion by marking, an object's marks, the remembered objects
// pushed as roots, and the mark stack's processing under the slice's clock.
#include <algorithm>
#include <cstring>

#include "runner/Code/GCCycleInternal.h"
#include "runner/Code/GCInternal.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/WeakRef.h"

using namespace gccycle;

namespace gccycle {
inline void SetBit(uint32_t* bitmap, uint32_t bitCount, int32_t slot)
{
    if (slot >= 0 && static_cast<uint32_t>(slot) < bitCount) bitmap[slot >> 5] |= 1u << (slot & 31);
}

// Epoch test and stamp shared by Mark and MarkSelf.
inline bool Stamp(QBObjectBase* object)
{
    if (!(object->visitEpoch < s_gc.epoch)) return false;
    object->visitEpoch = s_gc.epoch;
    s_gc.markedCount += 1;
    if (!s_gc.keepDisposeFlags) object->flags &= ~OBJECT_FLAG_DISPOSED;
    return true;
}

inline bool HoldsObject(const RValue* v)
{
    uint32_t k = RValue_GetKind(v);
    return (k == KIND_OBJECT || k == KIND_ACCESSOR) && v->pObj;
}

// The object marking the value pushes, or null.
inline QBObjectBase* PushedObject(const RValue* v)
{
    const uint32_t k = RValue_GetKind(v);
    return k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR ? v->pObj : nullptr;
}

inline bool OldEnoughToPromote(const QBObjectBase* object)
{
    return s_gc.epoch - object->creationEpoch >= kPromotionAge;
}

inline bool PromotedByMarking(const QBObjectBase* object)
{
    return object->generation == 0 && s_gc.inProgress && s_gc.collectedGeneration < kPromotingGenerations &&
           !s_gc.keepDisposeFlags && !s_gc.verifying && object->tableSlot >= 0 && OldEnoughToPromote(object);
}

// Held by an object marking promoted, a young object that stays young must be remembered.
inline bool LeftYoung(const QBObjectBase* child)
{
    return child->generation == 0 && (child->visitEpoch == s_gc.epoch || !OldEnoughToPromote(child));
}

void Promote(QBObjectBase* object)
{
    CountMove(object->generation, 1);
    object->generation = 1;
    s_generations[1].AddSlot(object->tableSlot);
    NoteGeneration(object->tableSlot, 1);
    s_generations[1].promotedIn += 1;
    s_gc.promotedParent = object;
    if (!(object->flags & OBJECT_FLAG_REMEMBERED)) return;
    // A young object is only ever in the youngest set. There it stood for the older objects that
    // hold it; one generation up, only those two or more older still need it.
    GCHeldBy heldBy{object, -1};
    if (const GCObjectSet::Value* named = s_generations[0].Set().Find(object)) heldBy = named->HeldBy();
    s_generations[0].ForgetObject(object);
    object->flags &= ~OBJECT_FLAG_REMEMBERED;
    if (object->flags & OBJECT_FLAG_HELD_BY_OLDER) {
        object->flags |= OBJECT_FLAG_REMEMBERED;
        s_generations[1].Carry(object, heldBy);
    }
}
}  // namespace gccycle

void GC_MarkStackPush(QBObjectBase* object, bool force)
{
    // Verify mode looks an object up among the living before it touches it.
    if (s_gc.verifying && !VerifyReached(object)) return;
    if (s_gc.promotedParent && object && LeftYoung(object)) s_generations[0].Remember(object, s_gc.promotedParent);
    if (!object || (object->flags & OBJECT_FLAG_ON_MARK_STACK) || object->visitEpoch == s_gc.epoch) return;
    if (!force && object->generation > s_gc.markLimit) return;
    object->flags |= OBJECT_FLAG_ON_MARK_STACK;
    GC_Append(s_gc.markStack, s_gc.markCount, s_gc.markCapacity, MarkEntry{object, static_cast<uint8_t>(force ? 1 : 0)});
}

namespace gccycle {
// Index of the waiting mark-stack entry naming the address, or -1; the address is never read.
int64_t WaitingEntry(const void* address)
{
    for (uint32_t i = s_gc.processed; i < s_gc.markCount; ++i)
        if (s_gc.markStack[i].object == address) return i;
    return -1;
}
}  // namespace gccycle

void GC_DropFromMarkStack(QBObjectBase* object)
{
    const int64_t i = WaitingEntry(object);
    if (i >= 0) s_gc.markStack[i] = s_gc.markStack[--s_gc.markCount];
    object->flags &= ~OBJECT_FLAG_ON_MARK_STACK;
}

void GC_MarkValue(const RValue* value)
{
    if (QBObjectBase* object = PushedObject(value)) GC_MarkStackPush(object, false);
}

bool QBObjectBase::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!s_gc.force && generation > s_gc.markLimit) return false;
    s_gc.force = false;
    if (!Stamp(this)) return false;
    if (PromotedByMarking(this)) Promote(this);
    if (kind == OBJECT_KIND_SCRIPTREF) {
        if (auto* method = dynamic_cast<CScriptRef*>(this)) {
            GC_MarkValue(&method->scopeValue);
            GC_MarkValue(&method->boundValue);
            GC_MarkStackPush(method->statics, false);
        }
    }
    SetBit(bitmap, bitCount, tableSlot);
    GC_MarkStackPush(prototype, false);
    if (members)
        for (auto& element : *members) GC_MarkValue(element.value);
    if (slots)
        for (uint32_t i = 0; i < slotCount; ++i) GC_MarkValue(&slots[i]);
    for (uint32_t i = 0; i < weakRefCount; ++i) GC_MarkStackPush(weakRefs[i], false);
    return true;
}

bool QBObjectBase::MarkSelf(uint32_t* bitmap, uint32_t bitCount)
{
    if (!Stamp(this)) return false;
    SetBit(bitmap, bitCount, tableSlot);
    return true;
}

void QBObjectBase::MarkChildren(uint32_t* bitmap, uint32_t bitCount)
{
    if (prototype) prototype->MarkSelf(bitmap, bitCount);
    if (members)
        for (auto& element : *members)
            if (HoldsObject(element.value)) element.value->pObj->MarkSelf(bitmap, bitCount);
    if (slots)
        for (uint32_t i = 0; i < slotCount; ++i)
            if (HoldsObject(&slots[i])) slots[i].pObj->MarkSelf(bitmap, bitCount);
}

namespace gccycle {
// Keeps the bitmap one bit per table slot; clearAll clears it, else only new words are.
void SizeBitmap(bool clearAll)
{
    uint32_t words = (s_table.capacity + 31) / 32;
    if (words > s_gc.bitmapWords) {
        s_gc.bitmap = static_cast<uint32_t*>(MEM_REALLOC(s_gc.bitmap, words * sizeof(uint32_t)));
        std::memset(s_gc.bitmap + s_gc.bitmapWords, 0, (words - s_gc.bitmapWords) * sizeof(uint32_t));
        s_gc.bitmapWords = words;
    }
    if (clearAll && s_gc.bitmap) std::memset(s_gc.bitmap, 0, s_gc.bitmapWords * sizeof(uint32_t));
}

void ClearMarkStack()
{
    for (uint32_t i = s_gc.processed; i < s_gc.markCount; ++i)
        s_gc.markStack[i].object->flags &= ~OBJECT_FLAG_ON_MARK_STACK;
    s_gc.markCount = 0;
    s_gc.processed = 0;
    s_gc.pendingCount = s_gc.pendingAt = 0;
}

// The values a mark of the object looks at.
int64_t ValuesMarked(const QBObjectBase* object)
{
    int64_t values = object->slots ? object->slotCount : 0;
    if (object->members) values += object->members->Used();
    if (object->kind == OBJECT_KIND_ARRAY) values += static_cast<const RefDynamicArrayOfRValue*>(object)->length;
    return values;
}

// Whether the holder's values (those marking it would look at) hold the object. An array holder
// is looked at first where it was seen holding it last, since a big one is costly to go through.
bool Holds(const QBObjectBase* holder, const QBObjectBase* object, int32_t& at)
{
    const auto names = [object](const RValue* v) { return PushedObject(v) == object; };
    if (holder->prototype == object) return true;
    if (holder->members)
        for (auto& element : *holder->members)
            if (names(element.value)) return true;
    for (uint32_t i = 0; holder->slots && i < holder->slotCount; ++i)
        if (names(&holder->slots[i])) return true;
    for (uint32_t i = 0; i < holder->weakRefCount; ++i)
        if (holder->weakRefs[i] == object) return true;
    if (holder->kind != OBJECT_KIND_ARRAY) return false;
    const auto* array = static_cast<const RefDynamicArrayOfRValue*>(holder);
    if (at >= 0 && at < array->length && names(&array->items[at])) return true;
    for (int32_t i = 0; i < array->length; ++i) {
        if (!names(&array->items[i])) continue;
        at = i;
        return true;
    }
    return false;
}

// Takes the object out of the collected generation's set when the one older object named as
// holding it holds it no longer: nothing older does then, and it need not be a root.
bool ForgetLetGo(QBObjectBase* object)
{
    const int32_t g = s_gc.collectedGeneration;
    GCObjectSet* set = s_generations[g].rememberedSet;
    if (g <= s_gc.holdersFreedTop || !set) return false;
    GCObjectSet::Value* named = set->Find(object);
    if (!named || named->holder == object || Holds(named->holder, object, named->at)) return false;
    set->Remove(object);
    object->flags &= ~OBJECT_FLAG_HELD_BY_OLDER;
    return true;
}

// The names of holders that may be gone are forgotten: their entries stay until freed.
void ForgetFreedHolders()
{
    for (int32_t k = 0; k <= s_gc.holdersFreedTop; ++k)
        if (GCObjectSet* set = s_generations[k].rememberedSet)
            for (auto& element : *set) element.value.Unname(element.key);
    s_gc.holdersFreedTop = -1;
}

// A root from the collected generation's remembered set, unless nothing older holds it now.
void PushRemembered(QBObjectBase* object)
{
    if (!object || ForgetLetGo(object)) return;
    if (object->generation == s_gc.collectedGeneration) {
        const uint32_t age = s_gc.epoch - object->creationEpoch;
        if (age > s_gc.maxAgeCandidate) s_gc.maxAgeCandidate = age;
    }
    GC_MarkStackPush(object, true);
}

// Processes the mark stack from the processed index, and the remembered objects still to be
// pushed when it runs dry; answers false when it stopped for time.
// The clock is read by the values the entries held as well: between readings 32 arrays of a
// thousand elements each ran far past the deadline. The budget counts them too, a unit for every
// few: counted as one entry, a light game's budget of a few hundred entries held a slice until it
// had marked a hundred such arrays.
constexpr int64_t kValuesPerUnit = 4;

// Marking an entry reads its object, then the object's member map, the map's elements, the
// member cells and each child's flags, one after another and each likely a miss. Entries further
// up the queue have these asked for in stages kAheadGap entries apart, each stage reading only
// what the stage before asked for, so that the misses of several entries overlap.
constexpr uint32_t kAheadGap = 3;
constexpr uint32_t kCellsAhead = 16;

// Asks for what pushing the value reads and writes of its object.
inline void AskForChild(const RValue* v)
{
    if (const QBObjectBase* object = PushedObject(v)) __builtin_prefetch(&object->flags, 1);
}

inline const RefDynamicArrayOfRValue* AsArray(const QBObjectBase* object)
{
    return object->kind == OBJECT_KIND_ARRAY ? static_cast<const RefDynamicArrayOfRValue*>(object) : nullptr;
}

// Forced inline: a call that only reads and prefetches counts as pure, and the compiler drops it.
[[gnu::always_inline]] inline void AskAhead(uint32_t processed)
{
    const MarkEntry* stack = s_gc.markStack;
    const uint32_t count = s_gc.markCount;
    uint32_t at = processed + 4 * kAheadGap;
    if (at < count) {
        const char* object = reinterpret_cast<const char*>(stack[at].object);
        __builtin_prefetch(object, 1);
        __builtin_prefetch(object + 64, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&stack[at].object->kind), 1);
    }
    at -= kAheadGap;
    if (at < count) {
        const QBObjectBase* object = stack[at].object;
        if (object->members) __builtin_prefetch(object->members);
        if (object->slots) __builtin_prefetch(object->slots);
        if (object->prototype) __builtin_prefetch(&object->prototype->flags, 1);
        if (const RefDynamicArrayOfRValue* array = AsArray(object)) __builtin_prefetch(&array->items);
    }
    at -= kAheadGap;
    if (at < count) {
        const QBObjectBase* object = stack[at].object;
        if (MemberMap* map = object->members) {
            const char* elements = reinterpret_cast<const char*>(map->Elements());
            const size_t bytes = std::min(map->Size(), kCellsAhead) * sizeof(MemberMap::Element);
            for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(elements + offset);
        }
        if (const RefDynamicArrayOfRValue* array = AsArray(object))
            if (array->items) __builtin_prefetch(array->items);
    }
    at -= kAheadGap;
    if (at < count) {
        if (MemberMap* map = stack[at].object->members) {
            const MemberMap::Element* elements = map->Elements();
            const uint32_t size = std::min(map->Size(), kCellsAhead);
            for (uint32_t k = 0; k < size; ++k)
                if (elements[k].hash != 0) __builtin_prefetch(elements[k].value);
        }
    }
    at -= kAheadGap;
    if (at < count) {
        const QBObjectBase* object = stack[at].object;
        if (MemberMap* map = object->members) {
            const MemberMap::Element* elements = map->Elements();
            const uint32_t size = std::min(map->Size(), kCellsAhead);
            for (uint32_t k = 0; k < size; ++k)
                if (elements[k].hash != 0) AskForChild(elements[k].value);
        }
        const uint32_t slots = object->slots ? std::min(object->slotCount, kCellsAhead) : 0;
        for (uint32_t k = 0; k < slots; ++k) AskForChild(&object->slots[k]);
    }
}

// Pushing a remembered object reads it first.
[[gnu::always_inline]] inline void AskForPending(uint32_t pendingAt)
{
    const uint32_t at = pendingAt + 2 * kAheadGap;
    if (at >= s_gc.pendingCount || !s_gc.pending[at]) return;
    const char* object = reinterpret_cast<const char*>(s_gc.pending[at]);
    __builtin_prefetch(object, 1);
    __builtin_prefetch(object + 64, 1);
}

bool ProcessMarkStack(SliceClock& clock)
{
    const uint32_t bitCount = s_gc.bitmapWords * 32;
    for (;;) {
        if (s_gc.processed == s_gc.markCount) {
            if (s_gc.pendingAt == s_gc.pendingCount) break;
            AskForPending(s_gc.pendingAt);
            PushRemembered(s_gc.pending[s_gc.pendingAt++]);
            if (clock.Out(1)) return false;
            continue;
        }
        AskAhead(s_gc.processed);
        MarkEntry entry = s_gc.markStack[s_gc.processed];
        if (entry.force) s_gc.force = true;
        const bool marked = entry.object->Mark(s_gc.bitmap, bitCount);
        s_gc.force = false;
        s_gc.promotedParent = nullptr;
        entry.object->flags &= ~OBJECT_FLAG_ON_MARK_STACK;
        s_gc.processed += 1;
        const int64_t values = marked ? ValuesMarked(entry.object) : 0;
        clock.Spent(values);
        if (clock.Out(1 + values / kValuesPerUnit)) return false;
    }
    // Everything pushed so far is done: the array starts over.
    s_gc.markCount = 0;
    s_gc.processed = 0;
    return true;
}

// Runs a finishing pass over whatever is on the mark stack.
void FinishMarking()
{
    SliceClock unbounded{true, 0, 0};
    ProcessMarkStack(unbounded);
}
}  // namespace gccycle
