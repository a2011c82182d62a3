#pragma once
// What the collection cycle's files share: the object table, the generations and their
// remembered sets, the collection in progress and the slice's clock, and the steps each phase
// asks of another. Only the cycle's files (GCCycle.cpp and the GC<step>.cpp files) include it;
// what they share is in namespace gccycle.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "runner/Code/GC.h"
#include "runner/Code/GCTestAccess.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Platform/Timing.h"
#include "runner/Variable/Variable_Names.h"

// What a remembered set keeps of an entry: the one older object known to hold it, or the object
// itself when that is not known, and the element of that holder (an array) last seen holding it.
struct GCHeldBy {
    QBObjectBase* holder;
    int32_t at;
};

// Objects lie at fixed strides in their pools, which the plain pointer hash keeps as strides of
// home slots: long probe runs, and carrying a set of 20 000 into another took 4-13 ms. The
// address is mixed as a number instead.
struct GCSetKey {
    static uint32_t Hash(const QBObjectBase* object) { return Hash_Int64(reinterpret_cast<intptr_t>(object)); }
    static bool Equal(const QBObjectBase* a, const QBObjectBase* b) { return a == b; }
};

// A remembered set. Its objects are also kept packed in an array, so that a collection's start
// copies only them instead of walking a map that may be mostly empty slots: a big set's walk
// cost a young collection's first slice over a millisecond.
class GCObjectSet {
public:
    // `index` is the object's place in the packed array: it fits in the padding after `at`.
    struct Value {
        QBObjectBase* holder;
        int32_t at;
        uint32_t index;

        GCHeldBy HeldBy() const { return {holder, at}; }
        // The entry stands for the object itself: its holder is not known.
        void Unname(QBObjectBase* object)
        {
            holder = object;
            at = -1;
        }
    };

    explicit GCObjectSet(uint32_t size) : m_map(std::make_unique<Map>(size)) {}
    ~GCObjectSet() { MEM_FREE(m_objects); }
    GCObjectSet(const GCObjectSet&) = delete;
    GCObjectSet& operator=(const GCObjectSet&) = delete;

    Value* Find(QBObjectBase* object) { return m_map->Find(object); }
    const Value* Find(QBObjectBase* object) const { return m_map->Find(object); }
    // The object must not be in the set.
    void Insert(QBObjectBase* object, GCHeldBy heldBy)
    {
        const uint32_t index = m_map->Used();
        if (index == m_capacity) Reserve(m_capacity ? m_capacity * 2 : 16);
        m_objects[index] = object;
        if (m_room && m_map->GrowThreshold() < index) MoveIntoRoom();
        m_map->Insert(object, {heldBy.holder, heldBy.at, index});
    }
    void Remove(QBObjectBase* object)
    {
        const Value* value = m_map->Find(object);
        if (!value) return;
        const uint32_t index = value->index;
        m_map->Remove(object);
        const uint32_t last = m_map->Used();
        if (index == last) return;
        QBObjectBase* moved = m_objects[last];
        m_objects[index] = moved;
        m_map->Find(moved)->index = index;
    }
    void Clear() { m_map->Clear(); }
    void Resize(uint32_t size)
    {
        m_map->Resize(size);
        if (m_map->Used() * 4 < m_capacity) Reserve(std::max(m_map->Used() * 2, 16u));
    }
    uint32_t Size() const { return m_map->Size(); }
    uint32_t Used() const { return m_map->Used(); }
    size_t Bytes() const { return size_t{m_map->Size()} * sizeof(Map::Element); }
    // The objects, Used() of them, in no particular order.
    QBObjectBase* const* Objects() const { return m_objects; }
    auto begin() { return m_map->begin(); }
    auto end() { return m_map->end(); }

    // Makes room ahead for `count` objects in all, so that taking them in grows nothing: the
    // bigger map's fresh pages are touched a piece at a time up to `deadline`, and the entries
    // move into it once all are touched and the time is left. A map that must grow sooner grows
    // into the room as far as it has got.
    void MakeRoom(uint32_t count, int64_t deadline)
    {
        if (count > m_capacity) Reserve(count);
        uint32_t size = m_map->Size();
        while (Map::GrowThresholdFor(size) < count) size *= 2;
        if (size == m_map->Size()) {
            m_room.reset();
            return;
        }
        if (!m_room || m_room->Size() != size) {
            m_room = std::make_unique<Map>(size);
            m_touched = 0;
        }
        const size_t bytes = size_t{size} * sizeof(Map::Element);
        char* elements = reinterpret_cast<char*>(m_room->Elements());
        while (m_touched < bytes) {
            if (Timing_GetMicros() >= deadline) return;
            // Already cleared: written only to fault its pages in.
            const size_t piece = std::min(kTouchPiece, bytes - m_touched);
            std::memset(elements + m_touched, 0, piece);
            m_touched += piece;
        }
        if (Timing_GetMicros() + m_map->Used() / kMovesPerMicro <= deadline) MoveIntoRoom();
    }
    void DropRoom() { m_room.reset(); }

private:
    using Map = RobinHoodMap<QBObjectBase*, Value, GCSetKey>;
    static constexpr size_t kTouchPiece = size_t{64} << 10;
    static constexpr uint32_t kMovesPerMicro = 20;

    void Reserve(uint32_t capacity)
    {
        m_objects = static_cast<QBObjectBase**>(MEM_REALLOC_NOCLEAR(m_objects, capacity * sizeof(QBObjectBase*)));
        m_capacity = capacity;
    }
    // The room is empty and bigger than the map: the entries move over as they are.
    void MoveIntoRoom()
    {
        if (m_room->Size() > m_map->Size()) {
            for (const auto& element : *m_map) m_room->Insert(element.key, element.value);
            m_map = std::move(m_room);
        }
        m_room.reset();
    }

    std::unique_ptr<Map> m_map;
    // A bigger map made ahead of a carry into the set (MakeRoom), `m_touched` bytes of it touched.
    std::unique_ptr<Map> m_room;
    size_t m_touched = 0;
    QBObjectBase** m_objects = nullptr;
    uint32_t m_capacity = 0;
};

constexpr float kDefaultRatio = 4096.0f;
constexpr uint32_t kSetSize = 16;

struct GCGeneration {
    GCObjectSet* rememberedSet = nullptr;  // made on first use
    QBObjectBase** rootItems = nullptr;
    int32_t rootCount = 0;
    int32_t rootCapacity = 0;
    int32_t rootGeneration = 0;
    int32_t minSlot = INT32_MAX;
    int32_t maxSlot = -1;
    int32_t lastFrame = -1;
    int32_t baselineMarked = 0;
    int32_t baselineFreed = 0;
    int32_t marked = 0;
    int32_t freed = 0;
    float freedRatio = kDefaultRatio;
    uint32_t previousMaxAge = 0;
    uint32_t maxAge = 0;
    int32_t baselineGeneration = 0;
    int64_t time = 0;
    // Objects promoted into the generation since it was last collected.
    int64_t promotedIn = 0;
    // The set's names were forgotten ahead of the collection that would forget them as it
    // starts: until it starts, the set names no holder.
    bool namesForgotten = false;

    GCObjectSet& Set()
    {
        if (!rememberedSet) rememberedSet = new GCObjectSet(kSetSize);
        return *rememberedSet;
    }
    // Each entry names the one older object known to hold it, or the object itself when that is
    // not known (held by several, a root, or a holder that may be gone): such an entry stays
    // until the object is freed.
    void Remember(QBObjectBase* object, QBObjectBase* holder)
    {
        object->flags |= OBJECT_FLAG_REMEMBERED;
        if (holder != object) {
            if (holder->kind == OBJECT_KIND_STRUCT || holder->kind == OBJECT_KIND_ARRAY)
                holder->flags |= OBJECT_FLAG_NAMED_HOLDER;
            else
                holder = object;
        }
        Carry(object, {holder, -1});
    }
    void Remember(QBObjectBase* object) { Remember(object, object); }
    // An entry of a set below, moved up with its object as it is: neither object is read.
    void Carry(QBObjectBase* object, GCHeldBy heldBy)
    {
        if (namesForgotten) heldBy = {object, -1};
        GCObjectSet& set = Set();
        if (GCObjectSet::Value* named = set.Find(object)) {
            if (named->holder != heldBy.holder) named->Unname(object);
            return;
        }
        set.Insert(object, heldBy);
    }
    void AddSlot(int32_t slot)
    {
        if (slot < minSlot) minSlot = slot;
        if (slot > maxSlot) maxSlot = slot;
    }
    void ForgetObject(QBObjectBase* object)
    {
        // The sweep asks this for every object it frees; most sets are empty.
        if (rememberedSet && rememberedSet->Used() > 0) rememberedSet->Remove(object);
    }
    void Reset()
    {
        delete rememberedSet;
        MEM_FREE(rootItems);
        *this = GCGeneration{};
    }
};

namespace gccycle {
struct MarkEntry {
    QBObjectBase* object;
    uint8_t force;
};

// A collection marks over as many slices as it needs, then disposes, sweeps and (from
// generation 2) compacts, each of those also stopping at a slice's end and going on at the next.
enum class Phase : uint8_t { Marking, Disposing, Sweeping, Compacting };

// An object whose dispose method ran in this collection; the slot tells whether it is still
// the same object when the disposal ends (the pointer alone is never read before that).
struct DisposedEntry {
    QBObjectBase* object;
    int32_t slot;
};

// The collection in progress (or the last one) and its marking.
struct Collection {
    uint32_t epoch = 1;
    bool inProgress = false;
    int32_t collectedGeneration = 0;
    // Slots of the collection in progress, [rangeMin, rangeMax); empty when none runs.
    int32_t rangeMin = 0;
    int32_t rangeMax = 0;
    int32_t markLimit = GC_GENERATIONS;
    bool force = false;
    uint32_t markedCount = 0;
    uint32_t* bitmap = nullptr;
    uint32_t bitmapWords = 0;
    // One bit a table slot, set while it holds an object older than the youngest generation:
    // a young collection's disposal scan and sweep pass such slots without reading the object.
    // Kept with the table's capacity.
    uint32_t* older = nullptr;
    // One bit a table slot, set while it holds an object flagged as one that may have a dispose
    // member (OBJECT_FLAG_MAY_DISPOSE): the disposal scan reads no other object. Kept with the
    // table's capacity.
    uint32_t* mayDispose = nullptr;
    // The change of the dispose member ids the flags were last made complete for, and whether a prototype
    // that had been given already took a dispose member since: then the objects given it are
    // flagged by a walk over the table before the next scan.
    uint32_t flaggedIdsChange = 0;
    bool inheritWalk = false;
    MarkEntry* markStack = nullptr;
    uint32_t markCount = 0;
    uint32_t markCapacity = 0;
    uint32_t processed = 0;
    // The collected generation's remembered set as the collection found it, pushed as roots by
    // the marking slices under their clock: pushing reads every object, which a big set cannot
    // afford in one slice. Entries of objects freed meanwhile are nulled.
    QBObjectBase** pending = nullptr;
    uint32_t pendingCount = 0;
    uint32_t pendingCapacity = 0;
    uint32_t pendingAt = 0;
    // The sets up to this generation may name holders freed since: their names are forgotten
    // when the next collection starts, and not trusted until then. -1: none.
    int32_t holdersFreedTop = -1;
    float smoothedGrowth = 0.0f;
    // Whether a slice has measured the growth yet (SliceBudget).
    bool growthMeasured = false;
    // Objects entered in the table, ever and by the last slice: the slices' work follows what
    // the game makes, not what the table grows by, or a sweep spread over slices, which keeps
    // the count level, would fall behind the garbage.
    int64_t entered = 0;
    int64_t lastEntered = -1;
    uint32_t maxAgeCandidate = 0;
    // Set while the objects disposed just now are marked to survive the sweep: their
    // dispose-called flag must stay.
    bool keepDisposeFlags = false;
    bool verifying = false;
    // The object being marked when marking promoted it: what it holds that stays young must be
    // remembered, as the barrier would have on a store into an older object.
    QBObjectBase* promotedParent = nullptr;
    Phase phase = Phase::Marking;
    // The next slot of the disposal scan, the sweep or the compaction; the compaction's first
    // slot that may be free and its last slot.
    int32_t cursor = 0;
    int32_t hole = 0;
    int32_t compactEnd = -1;
    int32_t swept = 0;
    // The slots a phase over the table goes through at least in each slice, so that it ends
    // within a few slices however little the game makes: spread over more, a collection would
    // leave more of what is made meanwhile to the next one.
    int32_t stride = 0;
    bool sweepThreaded = false;
    DisposedEntry* disposed = nullptr;
    int32_t disposedCount = 0;
    int32_t disposedCapacity = 0;
    // Objects the frame's idle work found with a dispose method: it runs no game code, so the next
    // slice calls them, in slot order, before its disposal scan goes on.
    DisposedEntry* toDispose = nullptr;
    int32_t toDisposeCount = 0;
    int32_t toDisposeCapacity = 0;
    // Once the idle work's scan is through the range, each slice calls at least this many of
    // them, whatever its deadline; 0 until then.
    int32_t disposeShare = 0;
    // Work units the collection in progress owes for what the game made: each slice adds its
    // budget, and the slices' and the idle work's work pays it off. A slice pays what the idle
    // work of the next few frames is not expected to carry (GCCycle_RunSlice); the idle work
    // marks no more than is owed. Marking as fast as idle time allows, collections followed one
    // another several times faster under light garbage, in ever older collections, for no fewer
    // objects in the table.
    int64_t owed = 0;
    // Slots the idle work went through since the last slice, counted toward the phase's floor.
    int64_t idleSlots = 0;
    // The idle work's pace in units a µs, of marking [0] and of the phases after it [1], and
    // what it did and the time it took since the last slice, from which the next slice learns it.
    float idlePace[2] = {1.0f, 1.0f};
    int64_t idleWork[2] = {};
    int64_t idleWorkTime[2] = {};
    // The idle time the frame waits offered since the last slice (µs).
    int64_t idleTime = 0;
    // Objects in the table when the last collection ended: well past twice as many, the
    // collection has fallen behind the game (Behind).
    int64_t keptByLast = 0;
    // The remembered sets below this generation wait for the idle work to be shrunk.
    int32_t shrinkBelow = 0;
    // Arrays swept on the main thread: deleted only at the end of the sweep, since a release
    // by another object it frees may still reach one.
    RefDynamicArrayOfRValue** sweptArrays = nullptr;
    int32_t sweptArrayCount = 0;
    int32_t sweptArrayCapacity = 0;
    // Objects in the table by generation, kept as they enter, move up and leave: gc_get_stats
    // may be asked every frame, and a walk over the table costs a frame's idle time.
    int64_t inGeneration[GC_GENERATIONS] = {};
};

extern Collection s_gc;
extern GCGeneration s_generations[GC_GENERATIONS];
extern GCObjectTable s_table;
// Outlive GC_Reset: they are installed once at start-up.
extern void (*s_addRoomRoots)();
extern void (*s_addDebuggerRoots)();
extern GCMethodCall s_methodCall;

inline bool InRange(int32_t slot) { return slot >= s_gc.rangeMin && slot < s_gc.rangeMax; }

inline void CountIn(int32_t generation, int64_t n)
{
    if (static_cast<uint32_t>(generation) < GC_GENERATIONS) s_gc.inGeneration[generation] += n;
}
inline void CountMove(int32_t from, int32_t to)
{
    CountIn(from, -1);
    CountIn(to, 1);
}

// Sets or clears the slot's bit in one of the per-slot bitmaps kept with the table's capacity.
inline void NoteSlotBit(uint32_t* bits, int32_t slot, bool on)
{
    if (slot < 0 || static_cast<uint32_t>(slot) >= s_table.capacity) return;
    const uint32_t bit = 1u << (slot & 31);
    if (on)
        bits[slot >> 5] |= bit;
    else
        bits[slot >> 5] &= ~bit;
}

// Records whether the slot's object is older than the youngest generation.
inline void NoteGeneration(int32_t slot, int32_t generation) { NoteSlotBit(s_gc.older, slot, generation > 0); }

// Records whether the slot's object may have a dispose member.
inline void NoteMayDisposeAt(int32_t slot, bool may) { NoteSlotBit(s_gc.mayDispose, slot, may); }

// Young collections move what they mark of the youngest generation up one, once it has lived
// through a collection: the next young collection then marks only what was made since. What is
// made while a collection runs stays young.
constexpr int32_t kPromotingGenerations = 2;
constexpr uint32_t kPromotionAge = 1;

// A slice's time: every phase counts its work here and stops once the slice has done at least
// its budget and is past its deadline. A finishing slice never stops.
struct SliceClock {
    bool finish;
    int64_t budget;
    int64_t deadline;
    // Past it the floor no longer holds the slice (FloorGrace), however slow its objects are to
    // free.
    int64_t floorDeadline = deadline;
    int64_t work = 0;
    int64_t sinceReading = 0;
    // The slot a phase over the table's slots must reach in this slice before it may stop.
    int32_t floor = INT32_MIN;
    // The frame's idle work: it stops at its deadline whatever it owes, calls no dispose method
    // and reads the clock more often, since it must not run into the next frame.
    bool idle = false;
    int64_t readEvery = 32;
    // Past this much work it stops whatever the time.
    int64_t most = INT64_MAX;
    // A slice that owes nothing, the idle work being expected to carry all that is owed: the
    // phases keep no floor and the thread's hand-off waits for the next idle work.
    bool leftToIdle = false;
    // The share of what is owed the idle work is expected to carry: as much of a phase's floor
    // is left to it.
    double carried = 0;

    // The clock is read only every readEvery units of work, and not before the budget is spent.
    bool Out(int64_t units, int32_t at = INT32_MAX)
    {
        work += units;
        sinceReading += units;
        if (work >= most) return true;
        if (finish || work < budget || sinceReading < readEvery) return false;
        sinceReading = 0;
        const int64_t now = Timing_GetMicros();
        return now > deadline && (at >= floor || now > floorDeadline);
    }
    // Work that brings the next clock reading nearer without counting toward the budget.
    void Spent(int64_t units) { sinceReading += units; }
};

// Work units a slice owes for each object the game made since the last one.
constexpr double kBudgetFactor = 3.0;

// The slots of a bitmap word the disposal scan and the sweep pass by: marked ones, and in a young
// collection those of older objects.
inline uint32_t PassedSlots(uint32_t w)
{
    uint32_t bits = w < s_gc.bitmapWords ? s_gc.bitmap[w] : 0;
    if (s_gc.collectedGeneration == 0 && w < (s_table.capacity + 31) / 32) bits |= s_gc.older[w];
    return bits;
}

// The stages of what the sweep and the disposal scan read of an unreachable object, each through
// what the one before asked for: the object (freeing writes it from its first field to its
// kind), its member map or array items, the map's elements, the value cells, and the strings and
// arrays those hold.
enum AheadStage { kAheadObject, kAheadMap, kAheadElements, kAheadCells, kAheadHeld, kAheadStages };

// The ids of the two dispose members; -1 for a name no object can have.
struct DisposeNames {
    int32_t special = g_GameStarted ? Variable_FindSlotForName("@@Dispose@@") : -1;
    int32_t plain = Variable_FindSlotForName("dispose");

    bool Any() const { return special >= 0 || plain >= 0; }
    const RValue* Find(QBObjectBase* object) const;
};

// The steps one file asks of another, by the file that defines them (each with its comment there).

// GCTable.cpp
void FreeSlotAt(QBObjectBase* object, int32_t slot);
void ReleaseTable();

// GCBarrier.cpp
bool Promoted(const QBObjectBase* object);
void NoteFreed(const QBObjectBase* object);
void ForgetUpTo(QBObjectBase* object, int32_t top);

// GCMark.cpp
int64_t WaitingEntry(const void* address);
void SizeBitmap(bool clearAll);
void ClearMarkStack();
void ForgetFreedHolders();
bool ProcessMarkStack(SliceClock& clock);
void FinishMarking();

// GCDispose.cpp
int32_t ReadWordAhead(int32_t from, int32_t to, uint32_t passed, int until);
bool DisposeUnreachable(int g, SliceClock& clock);

// GCSweep.cpp
void DeleteSweptArrays();
bool Sweep(int g, SliceClock& clock);

// GCCompact.cpp
void StartCompaction(int g);
bool Compact(int g, SliceClock& clock);
void TrimRanges(int g);

// GCStart.cpp
void ShrinkRememberedSets(int below);
void GrowPending(uint32_t used);
void StartCollection(int g);
void PushRoots(int g);

// GCCycle.cpp
void StartPhase(Phase phase, int32_t from, int32_t to);
bool RunAfterMarking(int g, SliceClock& clock, GCTestSlice& figures);
void EndCollection(int g, int32_t frame, bool startedNow, int64_t elapsed);

// GCVerify.cpp
bool VerifyReached(QBObjectBase* object);
void VerifyAfterCollection();
// Verify mode: the unreachable objects of slots [first, last) of bitmap word w the disposal scan
// passes by have no dispose member.
void VerifyUnflagged(int32_t first, int32_t last, uint32_t w, int g, const DisposeNames& names);
}  // namespace gccycle
