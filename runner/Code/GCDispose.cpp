// Disposal: the dispose methods of unreachable objects, called before the sweep, and what
// they keep marked; and the staged reading ahead the disposal scan and the sweep share.
#include <algorithm>

#include "runner/Code/GCCycleInternal.h"
#include "runner/Code/GCInternal.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ScriptRef.h"

using namespace gccycle;

void GC_SetMethodCallHook(GCMethodCall call) { s_methodCall = call; }

namespace gccycle {
constexpr int kPrototypeDepth = 64;

bool IsMethod(const RValue* v)
{
    return RValue_GetKind(v) == KIND_OBJECT && v->pObj && v->pObj->kind == OBJECT_KIND_SCRIPTREF;
}

// A plain struct's "dispose", looked up along the prototype chain; null unless it is a method.
const RValue* PlainDispose(QBObjectBase* object, int32_t id)
{
    if (object->kind != OBJECT_KIND_STRUCT || object->slots) return nullptr;
    int depth = 0;
    for (QBObjectBase* p = object; p && depth < kPrototypeDepth; p = p->prototype, ++depth) {
        const RValue* cell = p->FindOwnCell(id);
        if (cell && RValue_GetKind(cell) != KIND_UNSET) return IsMethod(cell) ? cell : nullptr;
    }
    return nullptr;
}

void CallDispose(QBObjectBase* object, const RValue* method)
{
    RValue ignored = RValue_Undefined();
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&ignored};
    s_methodCall(reinterpret_cast<CInstance*>(object), &ignored, method, 0, nullptr);
}

// Disposal and the sweep wait mostly for memory: each unmarked object, its member map, the map's
// elements and, for the sweep, the cells they point to and the strings and arrays those hold,
// each reached through the one before. A bitmap word's objects are asked for a stage at a time,
// each stage over the whole word before the next reads what it asked for, so that the waits of
// one stage overlap instead of following one another.
constexpr size_t kElementBytesAhead = 256;

template <int Stage>
[[gnu::always_inline]] inline void AskFor(QBObjectBase* o)
{
    if constexpr (Stage == kAheadObject) {
        const char* at = reinterpret_cast<const char*>(o);
        __builtin_prefetch(at, 1);
        __builtin_prefetch(at + 64, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&o->kind), 1);
    } else if constexpr (Stage == kAheadMap) {
        if (MemberMap* map = o->members) __builtin_prefetch(map);
        if (o->kind == OBJECT_KIND_ARRAY)
            if (const RValue* items = static_cast<RefDynamicArrayOfRValue*>(o)->items) __builtin_prefetch(items, 1);
    } else {
        MemberMap* map = o->members;
        if (!map) return;
        const MemberMap::Element* elements = map->Elements();
        if constexpr (Stage == kAheadElements) {
            const char* at = reinterpret_cast<const char*>(elements);
            const size_t bytes = std::min<size_t>(map->Size() * sizeof(MemberMap::Element), kElementBytesAhead);
            for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(at + offset);
            return;
        }
        const uint32_t size = std::min<uint32_t>(map->Size(), kElementBytesAhead / sizeof(MemberMap::Element));
        for (uint32_t k = 0; k < size; ++k) {
            if (elements[k].hash == 0) continue;
            const RValue* cell = elements[k].value;
            if constexpr (Stage == kAheadCells) {
                __builtin_prefetch(cell, 1);
            } else {
                const uint32_t kind = RValue_GetKind(cell);
                if (kind == KIND_STRING && cell->pString) __builtin_prefetch(cell->pString, 1);
                if (kind == KIND_ARRAY && cell->pArray) __builtin_prefetch(&cell->pArray->refCount, 1);
            }
        }
    }
}

// Asks for what the stages before `until` read of the unmarked objects of slots [from, to)
// within one bitmap word whose passed slots are `passed`, a stage at a time, so that the waits of
// each stage overlap over the word's objects. The disposal scan reads up to the map's elements;
// the sweep everything when it frees on the main thread, else only the objects (the thread reads
// the rest on its own core). Answers how many objects it asked for. The answer must be used: a
// call to a routine that only reads and prefetches and answers nothing is dropped by the compiler.
int32_t ReadWordAhead(int32_t from, int32_t to, uint32_t passed, int until)
{
    QBObjectBase* objects[32];
    int32_t n = 0;
    for (int32_t s = from; s < to; ++s) {
        if ((passed >> (s & 31)) & 1) continue;
        if (QBObjectBase* o = s_table.slots[s]) {
            AskFor<kAheadObject>(o);
            objects[n++] = o;
        }
    }
    if (until > kAheadMap)
        for (int32_t i = 0; i < n; ++i) AskFor<kAheadMap>(objects[i]);
    if (until > kAheadElements)
        for (int32_t i = 0; i < n; ++i) AskFor<kAheadElements>(objects[i]);
    if (until > kAheadCells)
        for (int32_t i = 0; i < n; ++i) AskFor<kAheadCells>(objects[i]);
    if (until > kAheadHeld)
        for (int32_t i = 0; i < n; ++i) AskFor<kAheadHeld>(objects[i]);
    return n;
}

// The "@@Dispose@@" member, as QBObjectBase::GetDisposeMember answers it, by its id.
const RValue* SpecialDispose(QBObjectBase* object, int32_t id)
{
    if (!object->members) return nullptr;
    RValue* const* cell = object->members->Find(id);
    return cell && RValue_GetKind(*cell) != KIND_UNSET ? *cell : nullptr;
}

const RValue* DisposeNames::Find(QBObjectBase* object) const
{
    const RValue* found = special >= 0 ? SpecialDispose(object, special) : nullptr;
    if (!found && plain >= 0) found = PlainDispose(object, plain);
    return found;
}

// Flags every object in the table that may have a dispose member of its own or along its
// prototype chain, after the dispose names took other ids or a prototype already given took
// such a member. Both are rare; between them the flags are kept as members are made and
// prototypes given.
bool FlagsIncomplete() { return s_gc.inheritWalk || s_gc.flaggedIdsChange != g_DisposeMemberIdsChange; }

void FlagInheritedDispose()
{
    if (!FlagsIncomplete()) return;
    s_gc.inheritWalk = false;
    s_gc.flaggedIdsChange = g_DisposeMemberIdsChange;
    const int32_t* ids = g_DisposeMemberIds;
    const auto hasCell = [ids](const QBObjectBase* o) {
        if (!o->members) return false;
        for (int k = 0; k < 2; ++k)
            if (ids[k] >= 0 && o->members->Find(ids[k])) return true;
        return false;
    };
    const GCObjectTable& t = s_table;
    for (uint32_t s = 0; s < t.capacity; ++s) {
        QBObjectBase* o = t.slots[s];
        if (!o) continue;
        bool may = (o->flags & OBJECT_FLAG_MAY_DISPOSE) || hasCell(o);
        int depth = 1;
        for (const QBObjectBase* p = o->prototype; !may && p && depth < kPrototypeDepth; p = p->prototype, ++depth)
            may = (p->flags & OBJECT_FLAG_MAY_DISPOSE) || p->slots || hasCell(p);
        if (!may) continue;
        o->flags |= OBJECT_FLAG_MAY_DISPOSE;
        NoteMayDisposeAt(static_cast<int32_t>(s), true);
    }
}

// Calls the dispose method found on an unreachable object at the slot, unless marking what the
// game or earlier methods stored has reached it meanwhile.
void DisposeOne(QBObjectBase* object, int32_t slot, const RValue* found, SliceClock& clock)
{
    // A method runs game code: the clock is read after each.
    clock.Spent(clock.readEvery);
    RValue method = RValue_Unset();
    RValue_CopyConstruct(&method, found);
    // An earlier dispose method (or the game between slices) may have stored this object
    // somewhere reachable.
    FinishMarking();
    if (object->visitEpoch != s_gc.epoch) {
        object->flags |= OBJECT_FLAG_DISPOSED;
        GC_Append(s_gc.disposed, s_gc.disposedCount, s_gc.disposedCapacity, DisposedEntry{object, slot}, 16);
        CallDispose(object, &method);
    }
    RValue_Free(&method);
}

// A slice first calls the dispose methods the idle work found, each on what is still the same
// unreachable object with the method still there; answers false when it stopped for time.
// Once the idle work's scan is through the range, it can go no further until these are called:
// left to the slices' deadlines, a heavy game's disposal stalled for dozens of frames while the
// debt grew; called all at once, a few hundred cold objects held a slice for a millisecond. The
// slices then share them out over a few.
constexpr int32_t kDisposeSlices = 3;

bool DisposeFoundByIdleWork(int g, const DisposeNames& names, SliceClock& clock, bool scanned)
{
    if (scanned && s_gc.disposeShare == 0)
        s_gc.disposeShare = (s_gc.toDisposeCount + kDisposeSlices - 1) / kDisposeSlices;
    const int32_t share = scanned ? s_gc.disposeShare : 0;
    int32_t i = 0;
    while (i < s_gc.toDisposeCount) {
        const DisposedEntry d = s_gc.toDispose[i++];
        // A dispose method may grow the table: its slots are read afresh for every object.
        const GCObjectTable& t = s_table;
        if (static_cast<uint32_t>(d.slot) < t.capacity && t.slots[d.slot] == d.object &&
            d.object->visitEpoch != s_gc.epoch && d.object->generation <= g &&
            !(d.object->flags & OBJECT_FLAG_DISPOSED)) {
            if (const RValue* found = names.Find(d.object)) DisposeOne(d.object, d.slot, found, clock);
        }
        if (clock.Out(1) && i >= share) break;
    }
    std::copy(s_gc.toDispose + i, s_gc.toDispose + s_gc.toDisposeCount, s_gc.toDispose);
    s_gc.toDisposeCount -= i;
    return s_gc.toDisposeCount == 0;
}

// Disposal: calls "@@Dispose@@" (after the game started) and a plain struct's "dispose" on
// unreachable objects of the collected range that were not disposed yet, and marks what they
// keep so the sweep leaves it. Goes on from the cursor; answers false when it stopped for time.
bool DisposeUnreachable(int g, SliceClock& clock)
{
    if (!s_methodCall) return true;
    const DisposeNames names;
    // Without either name no object can have either member.
    if (!names.Any()) return true;

    // Marking from here on stays within the collected generations, as during the mark phase.
    s_gc.markLimit = s_gc.collectedGeneration;
    const auto end = [] {
        return std::min(s_gc.rangeMax, static_cast<int32_t>(s_table.capacity));
    };
    if (!clock.idle && !DisposeFoundByIdleWork(g, names, clock, s_gc.cursor >= end())) return false;
    FlagInheritedDispose();
    // A dispose method may grow the table: its slots are read afresh for every object.
    const GCObjectTable& t = s_table;
    const int32_t hi = end();
    while (s_gc.cursor < hi) {
        const int32_t first = s_gc.cursor;
        const int32_t base = first & ~31;
        const uint32_t w = static_cast<uint32_t>(base) >> 5;
        const int32_t last = std::min(hi, base + 32);
        const uint32_t inWord = (~0u << (first - base)) & (last - base < 32 ? (1u << (last - base)) - 1 : ~0u);
        // Only objects flagged as ones that may have a dispose member are read. The slice is
        // charged for every unreachable object all the same, so that it stops where it did when
        // it read them all.
        const uint32_t unmarked = ~PassedSlots(w) & inWord;
        const uint32_t candidates = s_gc.mayDispose[w] & unmarked;
        VerifyUnflagged(first, last, w, g, names);
        int64_t units = 0;
        for (uint32_t left = unmarked & ~candidates; left != 0; left &= left - 1)
            units += t.slots[base + __builtin_ctz(left)] != nullptr;
        bool out = false;
        bool walked = false;
        if (candidates != 0 && ReadWordAhead(first, last, ~candidates, kAheadCells) > 0) {
            for (uint32_t left = candidates; left != 0 && !out && !walked; left &= left - 1) {
                const int32_t s = base + __builtin_ctz(left);
                s_gc.cursor = s;
                // A dispose method may have made or freed objects meanwhile.
                if ((PassedSlots(w) >> (s & 31)) & 1) continue;
                QBObjectBase* object = t.slots[s];
                if (!object || object->generation > g || (object->flags & OBJECT_FLAG_DISPOSED)) continue;
                const RValue* found = names.Find(object);
                if (found && clock.idle)
                    GC_Append(s_gc.toDispose, s_gc.toDisposeCount, s_gc.toDisposeCapacity, DisposedEntry{object, s}, 16);
                else if (found)
                    DisposeOne(object, s, found, clock);
                out = clock.Out(1, s);
                // The method gave a prototype a dispose member: the rest of the word is looked
                // at again once the flags are complete.
                walked = FlagsIncomplete();
                if (walked) FlagInheritedDispose();
            }
        }
        if (out) break;
        if (walked) {
            s_gc.cursor += 1;
            continue;
        }
        s_gc.cursor = last - 1;
        if (clock.Out(std::max<int64_t>(units, 1), s_gc.cursor)) break;
        s_gc.cursor = last;
    }
    if (s_gc.cursor < hi) {
        s_gc.cursor += 1;
        return false;
    }
    if (s_gc.toDisposeCount > 0) return false;
    if (!s_gc.keepDisposeFlags) {
        FinishMarking();
        // What was disposed just now survives this sweep with everything it refers to, still
        // flagged, so the next collection frees it without calling the method again. Marked under
        // the clock when idle work carries the rest (a few hundred such objects reach several
        // times as many, scattered); else at once, so that the sweep starts no later.
        s_gc.keepDisposeFlags = true;
        for (int32_t i = 0; i < s_gc.disposedCount; ++i) {
            const DisposedEntry& d = s_gc.disposed[i];
            if (static_cast<uint32_t>(d.slot) < t.capacity && t.slots[d.slot] == d.object &&
                d.object->visitEpoch != s_gc.epoch)
                GC_MarkStackPush(d.object, true);
        }
    }
    if (!clock.idle && !clock.leftToIdle)
        FinishMarking();
    else if (!ProcessMarkStack(clock))
        return false;
    s_gc.keepDisposeFlags = false;
    s_gc.disposedCount = 0;
    return true;
}

}  // namespace gccycle
