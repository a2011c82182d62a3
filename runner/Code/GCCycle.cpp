// The collection cycle and everything it changes: the object table, the generations with their
// remembered sets and root lists, the write barrier, marking, disposal, the sweep, promotion and
// compaction, and verify mode.
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_set>
#include <vector>

#include "runner/Code/VM_Breakpoints.h"
#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/GCInternal.h"
#include "runner/Code/GCTestAccess.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/WeakRef.h"
#include "runner/Platform/Console.h"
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

namespace {
constexpr float kDefaultRatio = 4096.0f;
constexpr uint32_t kSetSize = 16;
}  // namespace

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

namespace {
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

constinit Collection s_gc{};
constinit GCGeneration s_generations[GC_GENERATIONS]{};
constinit GCObjectTable s_table = {};
// Outlive GC_Reset: they are installed once at start-up.
void (*s_addRoomRoots)() = nullptr;
GCMethodCall s_methodCall = nullptr;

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
}  // namespace

constinit const GCObjectTable& g_ObjectTable = s_table;

uint32_t GC_GetEpoch() { return s_gc.epoch; }
bool GC_IsCollecting() { return s_gc.inProgress; }

namespace {
constexpr uint32_t kInitialTableSlots = 128;

void Table_Grow(uint32_t newCapacity)
{
    GCObjectTable& t = s_table;
    uint32_t old = t.capacity;
    t.slots = static_cast<QBObjectBase**>(MEM_REALLOC(t.slots, newCapacity * sizeof(QBObjectBase*)));
    t.freeSlots = static_cast<uint32_t*>(MEM_REALLOC(t.freeSlots, newCapacity * sizeof(uint32_t)));
    std::memset(t.slots + old, 0, (newCapacity - old) * sizeof(QBObjectBase*));
    const uint32_t oldWords = (old + 31) / 32, newWords = (newCapacity + 31) / 32;
    for (uint32_t** bits : {&s_gc.older, &s_gc.mayDispose}) {
        *bits = static_cast<uint32_t*>(MEM_REALLOC(*bits, newWords * sizeof(uint32_t)));
        std::memset(*bits + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
    }
    // The lowest new slot ends on top of the stack.
    for (uint32_t s = newCapacity; s-- > old;) t.freeSlots[t.freeSlotCount++] = s;
    t.capacity = newCapacity;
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

void FreeSlotAt(QBObjectBase* object, int32_t slot)
{
    GCObjectTable& t = s_table;
    t.slots[slot] = nullptr;
    NoteGeneration(slot, 0);
    NoteMayDisposeAt(slot, false);
    if (t.freeSlotCount < t.capacity) t.freeSlots[t.freeSlotCount++] = static_cast<uint32_t>(slot);
    if (static_cast<uint32_t>(slot) < t.scanPos) t.scanPos = static_cast<uint32_t>(slot);
    t.count -= 1;
    CountIn(object->generation, -1);
    object->tableSlot = -1;
}

// Frees the table's storage; the objects in it are the caller's.
void ReleaseTable()
{
    MEM_FREE(s_table.slots);
    MEM_FREE(s_table.freeSlots);
    MEM_FREE(s_gc.older);
    s_gc.older = nullptr;
    MEM_FREE(s_gc.mayDispose);
    s_gc.mayDispose = nullptr;
    s_table = {};
}
}  // namespace

void ObjectTable_Make()
{
    if (s_table.capacity == 0) Table_Grow(kInitialTableSlots);
}

// Objects made while a collection runs take any free slot, also one inside the collection's
// range, and count as marked by it: they survive that collection, and what is stored into them
// meets the barrier as a store into a marked object. Keeping them out of the range instead
// would push every such object above it, so that the young range, and the table with it,
// grew without end while collections run across frames.
int32_t ObjectTable_Add(QBObjectBase* object)
{
    GCObjectTable& t = s_table;
    ObjectTable_Make();
    if (t.count >= t.capacity) Table_Grow(t.capacity + t.capacity / 2);
    int64_t found = -1;
    while (t.freeSlotCount > 0) {
        uint32_t s = t.freeSlots[--t.freeSlotCount];
        if (s < t.capacity && !t.slots[s]) {
            found = s;
            break;
        }
    }
    for (uint32_t s = t.scanPos; found < 0 && s < t.capacity; ++s)
        if (!t.slots[s]) found = s;
    for (uint32_t s = 0; found < 0 && s < t.scanPos; ++s)
        if (!t.slots[s]) found = s;
    if (found < 0) return -1;
    t.slots[found] = object;
    t.count += 1;
    CountIn(object->generation, 1);
    s_gc.entered += 1;
    t.scanPos = static_cast<uint32_t>(found);
    if (s_gc.inProgress && InRange(static_cast<int32_t>(found))) {
        object->visitEpoch = s_gc.epoch;
        if ((found >> 5) < s_gc.bitmapWords) s_gc.bitmap[found >> 5] |= 1u << (found & 31);
    }
    return static_cast<int32_t>(found);
}

void ObjectTable_FreeSlot(QBObjectBase* object)
{
    int32_t slot = object->tableSlot;
    if (slot < 0 || static_cast<uint32_t>(slot) >= s_table.capacity || s_table.slots[slot] != object) return;
    FreeSlotAt(object, slot);
}

void GCObject_Enter(QBObjectBase* object)
{
    object->tableSlot = ObjectTable_Add(object);
    object->creationEpoch = s_gc.epoch;
    if (!g_GCEnabled) return;
    const int32_t generation = GC_GetNewObjectGeneration();
    if (object->tableSlot >= 0) CountMove(object->generation, generation);
    object->generation = generation;
    if (object->tableSlot < 0) return;
    s_generations[object->generation].AddSlot(object->tableSlot);
    NoteGeneration(object->tableSlot, object->generation);
    if (object->flags & OBJECT_FLAG_MAY_DISPOSE) NoteMayDisposeAt(object->tableSlot, true);
}

void GC_NoteMayDispose(QBObjectBase* object)
{
    if (object->flags & OBJECT_FLAG_MAY_DISPOSE) return;
    object->flags |= OBJECT_FLAG_MAY_DISPOSE;
    // The objects that were given it as prototype are not known one by one.
    if (object->flags & OBJECT_FLAG_PROTOTYPE) s_gc.inheritWalk = true;
    const int32_t slot = object->tableSlot;
    if (static_cast<uint32_t>(slot) < s_table.capacity && s_table.slots[slot] == object) NoteMayDisposeAt(slot, true);
}

void GCGenerations_Make()
{
    for (GCGeneration& g : s_generations) g.Set();
}

GCGeneration* GC_GetGeneration(int generation)
{
    return generation >= 0 && generation < GC_GENERATIONS ? &s_generations[generation] : nullptr;
}

void GCObjectSet_Add(GCGeneration* generation, QBObjectBase* object)
{
    if (!generation || !object) return;
    object->flags |= OBJECT_FLAG_HELD_BY_OLDER;
    generation->Remember(object);
}

namespace {
// Whether the compaction moves the object up a generation: up to the one below the collected
// one. Objects made during the collection go up too: the remembered sets move up whole.
bool Promoted(const QBObjectBase* object) { return object->generation < s_gc.collectedGeneration - 1; }

// The generation an object has once the compaction in progress has passed it: objects it has
// not reached yet are one older by then if it promotes them. The barrier files references by
// these, since the remembered sets were already moved up when the compaction began.
int32_t GenerationAfterCompaction(const QBObjectBase* object)
{
    const int32_t g = object->generation;
    if (s_gc.phase != Phase::Compacting || !Promoted(object)) return g;
    return object->tableSlot >= s_gc.cursor && object->tableSlot <= s_gc.compactEnd ? g + 1 : g;
}

// Nulls the object's entry among the remembered objects still to be pushed. Only what was made
// before the collection started and is still remembered, or was promoted since (which takes it
// out of the youngest set), can be one.
void DropPending(const QBObjectBase* object)
{
    if (s_gc.pendingAt == s_gc.pendingCount || object->creationEpoch >= s_gc.epoch) return;
    if (!(object->flags & OBJECT_FLAG_REMEMBERED) && object->visitEpoch != s_gc.epoch) return;
    for (uint32_t i = s_gc.pendingAt; i < s_gc.pendingCount; ++i)
        if (s_gc.pending[i] == object) s_gc.pending[i] = nullptr;
}

// A named holder is only ever named in the sets up to its own generation.
void NoteFreed(const QBObjectBase* object)
{
    if (!(object->flags & OBJECT_FLAG_NAMED_HOLDER)) return;
    const int32_t after = GenerationAfterCompaction(object);
    s_gc.holdersFreedTop = std::max(s_gc.holdersFreedTop, std::min(after, GC_GENERATIONS - 1));
}

// Takes a remembered object out of the sets of generations 0 to top.
void ForgetUpTo(QBObjectBase* object, int32_t top)
{
    for (int32_t k = 0; k <= top; ++k) s_generations[k].ForgetObject(object);
    object->flags &= ~OBJECT_FLAG_REMEMBERED;
}
}  // namespace

// A set holds an object only at or below the object's generation, and generations only grow:
// the sets up to it are all there is to look in.
void GC_ForgetObject(QBObjectBase* object)
{
    DropPending(object);
    NoteFreed(object);
    if (!(object->flags & OBJECT_FLAG_REMEMBERED)) return;
    const int32_t after = GenerationAfterCompaction(object);
    ForgetUpTo(object, after < GC_GENERATIONS ? after : GC_GENERATIONS - 1);
}

void GC_UnrootObject(QBObjectBase* object)
{
    const int32_t after = GenerationAfterCompaction(object);
    s_generations[after < GC_GENERATIONS ? after : GC_GENERATIONS - 1].ForgetObject(object);
}

void GC_SetRoomRootsHook(void (*addRoots)()) { s_addRoomRoots = addRoots; }

void GCRootList_Add(QBObjectBase* object, bool force)
{
    GCGeneration& r = s_generations[s_gc.collectedGeneration];
    if (!object || (!force && object->generation != r.rootGeneration)) return;
    GC_Append(r.rootItems, r.rootCount, r.rootCapacity, object);
}

namespace {
// A child the collection in progress could still free: in its range, unmarked, young enough.
bool Collectable(const QBObjectBase* child)
{
    return InRange(child->tableSlot) && child->visitEpoch < s_gc.epoch &&
           child->generation <= s_gc.collectedGeneration;
}
}  // namespace

bool GCCycle_Sweeping() { return s_gc.inProgress && s_gc.phase == Phase::Sweeping; }

bool GC_IsCondemned(const QBObjectBase* object)
{
    return s_gc.phase == Phase::Sweeping && Collectable(object);
}

void GC_WriteBarrier(QBObjectBase* parent, QBObjectBase* child)
{
    if (!g_GCEnabled || !parent || !child) return;
    bool pushed = false;
    if (s_gc.inProgress && Collectable(child) && (parent->visitEpoch == s_gc.epoch || !InRange(parent->tableSlot))) {
        GC_MarkStackPush(child, false);
        pushed = true;
    }
    int32_t parentGeneration = parent->generation, childGeneration = child->generation;
    if (s_gc.phase == Phase::Compacting) {
        parentGeneration = GenerationAfterCompaction(parent);
        childGeneration = GenerationAfterCompaction(child);
    }
    if (parentGeneration > childGeneration) {
        if (parentGeneration > childGeneration + 1) child->flags |= OBJECT_FLAG_HELD_BY_OLDER;
        s_generations[childGeneration].Remember(child, parent);
        if (s_gc.inProgress && !pushed && Collectable(child)) GC_MarkStackPush(child, false);
        for (int32_t k = childGeneration + 1; k < parentGeneration; ++k) s_generations[k].Remember(parent);
    }
}

namespace {
bool VerifyReached(QBObjectBase* object);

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

// Young collections move what they mark of the youngest generation up one, once it has lived
// through a collection: the next young collection then marks only what was made since. What is
// made while a collection runs stays young.
constexpr int32_t kPromotingGenerations = 2;
constexpr uint32_t kPromotionAge = 1;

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
}  // namespace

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

namespace {
// Index of the waiting mark-stack entry naming the address, or -1; the address is never read.
int64_t WaitingEntry(const void* address)
{
    for (uint32_t i = s_gc.processed; i < s_gc.markCount; ++i)
        if (s_gc.markStack[i].object == address) return i;
    return -1;
}
}  // namespace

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

namespace {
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
// The idle work reads the clock every this many units: past its deadline the next frame is due.
constexpr int64_t kIdleReadEvery = 8;
// How long past its deadline a phase's floor may hold a slice: a while, and as long again as
// freeing what the game made since the last slice takes at about 1 µs an object. Held shorter
// under heavy garbage, collections would spread over more slices and the table grow.
constexpr int64_t kFloorGrace = 800;
constexpr double kFloorGracePerUnit = 1.0 / kBudgetFactor;
int64_t FloorGrace(int64_t budget)
{
    return kFloorGrace + static_cast<int64_t>(static_cast<double>(budget) * kFloorGracePerUnit);
}

// A phase over the table's slots may spread over as many slices as it takes the game to make a
// twentieth as many objects as the phase covers, but over no fewer than three: a light game's
// older collections then cost little per slice, while a heavy game's end as fast as before.
// What is made during a collection survives it, so a wider spread under heavy garbage leaves
// each collection more, spreads the next wider still, and the table grows without end.
constexpr int32_t kPhaseSlices = 3;
constexpr int32_t kMostPhaseSlices = 1000;
constexpr double kMadePerPhase = 0.05;

// Starts a phase over the slots [from, to).
void StartPhase(Phase phase, int32_t from, int32_t to)
{
    s_gc.phase = phase;
    s_gc.cursor = from;
    const int32_t span = to > from ? to - from : 0;
    const double madePerSlice = s_gc.smoothedGrowth / kBudgetFactor;
    const double slices = madePerSlice > 0 ? span * kMadePerPhase / madePerSlice : kMostPhaseSlices;
    const int32_t spread = static_cast<int32_t>(std::clamp<double>(slices, kPhaseSlices, kMostPhaseSlices));
    s_gc.stride = span > 0 ? (span + spread - 1) / spread : 1;
}

// The slot this slice's part of the phase must reach. An empty range starts its cursor at the
// largest slot, so the sum is taken wide and held at that slot.
int32_t PhaseFloor()
{
    return static_cast<int32_t>(std::min<int64_t>(int64_t{s_gc.cursor} + s_gc.stride, INT32_MAX));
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

// Between collections the frame's idle work forgets those names ahead of the next start, if it
// has the time to go through the sets: in that start a big set took a third of a millisecond.
constexpr size_t kSetBytesPerMicro = 8192;
void ForgetFreedHoldersAhead(int64_t deadline)
{
    if (s_gc.inProgress || s_gc.holdersFreedTop < 0) return;
    size_t bytes = 0;
    for (int32_t k = 0; k <= s_gc.holdersFreedTop; ++k)
        if (const GCObjectSet* set = s_generations[k].rememberedSet) bytes += set->Bytes();
    if (Timing_GetMicros() + static_cast<int64_t>(bytes / kSetBytesPerMicro) > deadline) return;
    for (int32_t k = 0; k <= s_gc.holdersFreedTop; ++k) s_generations[k].namesForgotten = true;
    ForgetFreedHolders();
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
}  // namespace

void GC_SetMethodCallHook(GCMethodCall call) { s_methodCall = call; }

namespace {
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
constexpr int32_t kObjectAhead = 24;
constexpr size_t kElementBytesAhead = 256;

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

// The ids of the two dispose members; -1 for a name no object can have.
struct DisposeNames {
    int32_t special = g_GameStarted ? Variable_FindSlotForName("@@Dispose@@") : -1;
    int32_t plain = Variable_FindSlotForName("dispose");

    bool Any() const { return special >= 0 || plain >= 0; }
    const RValue* Find(QBObjectBase* object) const
    {
        const RValue* found = special >= 0 ? SpecialDispose(object, special) : nullptr;
        if (!found && plain >= 0) found = PlainDispose(object, plain);
        return found;
    }
};

// Verify mode: the unreachable objects of slots [first, last) of bitmap word w the disposal scan
// passes by have no dispose member.
void VerifyUnflagged(int32_t first, int32_t last, uint32_t w, int g, const DisposeNames& names);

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

void HoldSweptArray(RefDynamicArrayOfRValue* a)
{
    a->ClearWeakRefs();
    for (int32_t i = 0; i < a->length; ++i) {
        RValue_Free(&a->items[i]);
        a->items[i] = RValue_Undefined();
    }
    a->length = 0;
    a->generation = 0;
    GC_Append(s_gc.sweptArrays, s_gc.sweptArrayCount, s_gc.sweptArrayCapacity, a, 64);
}

void DeleteSweptArrays()
{
    for (int32_t i = 0; i < s_gc.sweptArrayCount; ++i) delete s_gc.sweptArrays[i];
    MEM_FREE(s_gc.sweptArrays);
    s_gc.sweptArrays = nullptr;
    s_gc.sweptArrayCount = s_gc.sweptArrayCapacity = 0;
}

void FreeOne(QBObjectBase* object, int32_t slot, int g, bool threaded)
{
    if (object->tableSlot != slot)
        g_ReleaseLog->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->tableSlot, slot);
    if (object->flags & OBJECT_FLAG_REMEMBERED) ForgetUpTo(object, g);
    NoteFreed(object);
    FreeSlotAt(object, slot);
    if (object->kind == OBJECT_KIND_SCRIPTREF || !threaded) {
        if (object->kind == OBJECT_KIND_ARRAY)
            HoldSweptArray(static_cast<RefDynamicArrayOfRValue*>(object));
        else
            GCFree_FreeSwept(object);
        return;
    }
    // The thread never touches main-thread structures: weak references and the table slot are
    // let go of here.
    object->ClearWeakRefs();
    GCFree_Queue(object);
}

constexpr int32_t kSweptMapsKept = 4096;

// Sweep of the collected range: frees every unmarked object of the generation or younger (on
// the main thread or through the thread's batch), going on from the cursor a word of the
// bitmap at a time; answers false when it stopped for time. Objects made in the meantime are
// marked, and nothing the game can reach is unmarked, so a sweep can wait between slices.
bool Sweep(int g, SliceClock& clock)
{
    const bool threaded = s_gc.sweepThreaded;
    const GCObjectTable& t = s_table;
    const int32_t hi = s_gc.rangeMax < static_cast<int32_t>(t.capacity) ? s_gc.rangeMax : static_cast<int32_t>(t.capacity);
    bool out = false;
    while (s_gc.cursor < hi && !out) {
        const int32_t first = s_gc.cursor;
        const int32_t base = first & ~31;
        const uint32_t w = static_cast<uint32_t>(base) >> 5;
        const uint32_t bits = PassedSlots(w);
        const int32_t last = base + 32 < hi ? base + 32 : hi;
        int64_t units = 1;
        if (bits != 0xFFFFFFFFu && ReadWordAhead(first, last, bits, threaded ? kAheadMap : kAheadStages) > 0) {
            for (int32_t s = first; s < last; ++s) {
                QBObjectBase* object = t.slots[s];
                if (!object || ((bits >> (s & 31)) & 1) || object->generation > g) continue;
                FreeOne(object, s, g, threaded);
                s_gc.swept += 1;
                units += 1;
            }
            // The maps of what it freed wait for the frame's idle time, but only so many: under
            // heavy garbage that time runs short, and the sweep pays as it goes.
            if (!threaded) GCFree_DeleteSweptMaps(kSweptMapsKept);
        }
        s_gc.cursor = last;
        out = clock.Out(units, s_gc.cursor);
    }
    if (threaded && !clock.leftToIdle) GCFree_SubmitWhenIdle(clock.finish ? INT64_MAX : clock.deadline);
    if (s_gc.cursor < hi) return false;
    // Past its end no release reaches them: they are deleted over the next slices.
    for (int32_t i = 0; i < s_gc.sweptArrayCount; ++i) GCFree_DeleteArrayLater(s_gc.sweptArrays[i]);
    s_gc.sweptArrayCount = 0;
    return true;
}

// Moves the remembered sets of the generations the compaction promotes up with them, and sets
// the compaction out over the collected generations' slots, whose ranges it draws anew.
void StartCompaction(int g)
{
    // Holders freed by the sweep may be named in the sets about to move up.
    ForgetFreedHolders();
    for (int h = g - 2; h >= 0; --h) {
        GCGeneration &below = s_generations[h], &up = s_generations[h + 1];
        if (!below.rememberedSet || below.rememberedSet->Used() == 0) continue;
        // The smaller set's entries are the ones carried: a set of 90 000 carried into a small
        // one held a slice 36 ms. An object in both keeps the same holder either way.
        if (up.Set().Used() < below.rememberedSet->Used()) std::swap(below.rememberedSet, up.rememberedSet);
        GCObjectSet& set = *below.rememberedSet;
        for (auto& element : set) up.Carry(element.key, element.value.HeldBy());
        set.Clear();
    }
    for (int k = 0; k <= g; ++k)
        if (GCObjectSet* set = s_generations[k].rememberedSet) set->DropRoom();

    int32_t lo = INT32_MAX, hi = -1;
    for (int k = 0; k <= g; ++k) {
        GCGeneration& gen = s_generations[k];
        if (gen.minSlot < lo) lo = gen.minSlot;
        if (gen.maxSlot > hi) hi = gen.maxSlot;
        gen.minSlot = INT32_MAX;
        gen.maxSlot = -1;
    }
    if (hi >= static_cast<int32_t>(s_table.capacity)) hi = static_cast<int32_t>(s_table.capacity) - 1;
    StartPhase(Phase::Compacting, lo, hi + 1);
    s_gc.hole = lo;
    s_gc.compactEnd = hi;
}

// Promotes each object one generation (up to the one below the collected one) and moves it
// down into the lowest free slot; answers false when it stopped for time. Between slices the
// game may free slots below the cursor or take free ones: both are looked at afresh.
bool Compact(int g, SliceClock& clock)
{
    GCObjectTable& t = s_table;
    for (; s_gc.cursor <= s_gc.compactEnd; ++s_gc.cursor) {
        const int32_t s = s_gc.cursor;
        // Each object's generation is read and written: asked for a few slots ahead.
        if (s + kObjectAhead <= s_gc.compactEnd)
            if (QBObjectBase* ahead = t.slots[s + kObjectAhead]) __builtin_prefetch(&ahead->generation, 1);
        QBObjectBase* object = t.slots[s];
        if (!object) continue;
        if (Promoted(object)) {
            CountMove(object->generation, object->generation + 1);
            object->generation += 1;
            s_generations[object->generation].promotedIn += 1;
        }
        int32_t& hole = s_gc.hole;
        while (hole < s && t.slots[hole]) ++hole;
        int32_t placed = s;
        if (hole < s) {
            t.slots[hole] = object;
            t.slots[s] = nullptr;
            NoteGeneration(s, 0);
            NoteMayDisposeAt(s, false);
            NoteMayDisposeAt(hole, (object->flags & OBJECT_FLAG_MAY_DISPOSE) != 0);
            object->tableSlot = hole;
            placed = hole;
        }
        hole = placed + 1;
        s_generations[object->generation].AddSlot(placed);
        NoteGeneration(placed, object->generation);
        if (clock.Out(1, s)) {
            s_gc.cursor += 1;
            return false;
        }
    }
    t.freeSlotCount = 0;
    return true;
}

// Without compaction the swept generations' ranges are drawn in to the outermost slots still
// taken. Left as they were, a range only ever grows: objects made while a collection runs go
// outside its range, so the next range is wider, and the table with it, without end.
void TrimRanges(int g)
{
    const GCObjectTable& t = s_table;
    for (int k = 0; k <= g; ++k) {
        GCGeneration& gen = s_generations[k];
        int32_t lo = gen.minSlot;
        int32_t hi = gen.maxSlot < static_cast<int32_t>(t.capacity) ? gen.maxSlot : static_cast<int32_t>(t.capacity) - 1;
        while (hi >= lo && !t.slots[hi]) --hi;
        while (lo <= hi && !t.slots[lo]) ++lo;
        if (lo > hi) {
            gen.minSlot = INT32_MAX;
            gen.maxSlot = -1;
        } else {
            gen.minSlot = lo;
            gen.maxSlot = hi;
        }
    }
}

void ShrinkRememberedSets(int below)
{
    for (int k = 0; k < below; ++k) {
        GCObjectSet* set = s_generations[k].rememberedSet;
        if (!set || set->Size() <= kSetSize || set->Used() * 16 >= set->Size()) continue;
        uint32_t want = static_cast<uint32_t>(static_cast<double>(set->Used()) * 1.6666666);
        if (want < kSetSize) want = kSetSize;
        set->Resize(Math_NextPowerOfTwo(want));
    }
}

// Replaces the array of remembered objects to push, which must hold none still to be pushed, by
// one with room for more than `used`.
void GrowPending(uint32_t used)
{
    s_gc.pendingCapacity = used + used / 2;
    MEM_FREE(s_gc.pending);
    s_gc.pending = static_cast<QBObjectBase**>(MEM_ALLOC_NOCLEAR(s_gc.pendingCapacity * sizeof(QBObjectBase*)));
    s_gc.pendingCount = s_gc.pendingAt = 0;
}

// A fresh array's pages fault on first touch: filling a new one for a set of 90 000 objects took
// a collection's first slice half a millisecond. The frame's idle work makes it ahead of the
// collection, when the biggest set has outgrown it and there is time to touch its pages.
constexpr int64_t kPendingBytesPerMicro = 2048;
void ReservePending(int64_t deadline)
{
    if (s_gc.pendingAt != s_gc.pendingCount) return;
    uint32_t used = 0;
    for (const GCGeneration& gen : s_generations)
        if (gen.rememberedSet) used = std::max(used, gen.rememberedSet->Used());
    if (used <= s_gc.pendingCapacity) return;
    const size_t bytes = (used + used / 2) * sizeof(QBObjectBase*);
    if (Timing_GetMicros() + static_cast<int64_t>(bytes) / kPendingBytesPerMicro > deadline) return;
    GrowPending(used);
    std::memset(static_cast<void*>(s_gc.pending), 0, bytes);
}

// A compaction's start carries the set below the collected generation's into the one above, the
// smaller into the bigger (StartCompaction); the sets below those two then move into emptied
// ones. When the bigger map had to grow for both, its fresh pages and rehash held that slice or
// idle work 13-31 ms, so the idle work before it makes the room ahead, with an eighth to spare for
// what the barrier adds meanwhile, in the time the idle work's share of the collection leaves
// (taken before it, that share fell to the slices).
void MakeRoomForCarry(int64_t deadline)
{
    if (!s_gc.inProgress || s_gc.collectedGeneration < 2 || s_gc.phase == Phase::Compacting) return;
    const int h = s_gc.collectedGeneration - 2;
    GCObjectSet* below = s_generations[h].rememberedSet;
    GCObjectSet* up = s_generations[h + 1].rememberedSet;
    if (!below || !up || below->Used() == 0) return;
    GCObjectSet* bigger = up->Used() < below->Used() ? below : up;
    const uint32_t count = below->Used() + up->Used();
    bigger->MakeRoom(count + count / 8, deadline);
}

constexpr double kSmoothing = 0.02;

void StartCollection(int g)
{
    s_gc.epoch += 1;
    s_gc.collectedGeneration = g;
    s_generations[g].time = 0;
    int32_t lo = INT32_MAX, hi = -1;
    for (int k = 0; k <= g; ++k) {
        if (s_generations[k].minSlot < lo) lo = s_generations[k].minSlot;
        if (s_generations[k].maxSlot > hi) hi = s_generations[k].maxSlot;
    }
    if (hi >= lo) {
        s_gc.rangeMin = lo;
        s_gc.rangeMax = hi + 1;
    } else {
        s_gc.rangeMin = s_gc.rangeMax = 0;
    }
    ClearMarkStack();
    s_gc.inProgress = true;
    s_gc.markedCount = 0;
    s_gc.markLimit = g;
    s_gc.maxAgeCandidate = 0;
    ForgetFreedHolders();
    for (GCGeneration& gen : s_generations) gen.namesForgotten = false;
    if (GCObjectSet* set = s_generations[g].rememberedSet; set && set->Used() > 0) {
        if (set->Used() > s_gc.pendingCapacity) GrowPending(set->Used());
        std::memcpy(s_gc.pending, set->Objects(), set->Used() * sizeof(QBObjectBase*));
        s_gc.pendingCount = set->Used();
    }
}

void PushRoots(int g)
{
    GCGeneration& r = s_generations[g];
    r.rootCount = 0;
    if (s_addRoomRoots) s_addRoomRoots();
    if (g_VMDebugHooks.addRoots) g_VMDebugHooks.addRoots();
    for (int32_t i = 0; i < r.rootCount; ++i) GC_MarkStackPush(r.rootItems[i], true);
}

int64_t SliceBudget()
{
    int64_t budget = 0;
    if (s_gc.lastEntered >= 0) {
        const int64_t grown = s_gc.entered - s_gc.lastEntered;
        s_gc.smoothedGrowth = static_cast<float>(static_cast<double>(grown) * kBudgetFactor * kSmoothing +
                                                 (1.0 - kSmoothing) * s_gc.smoothedGrowth);
        budget = static_cast<int64_t>(s_gc.smoothedGrowth);
    }
    s_gc.lastEntered = s_gc.entered;
    return budget;
}

void RecordStatistics(int g, int32_t frame, bool startedNow, int64_t elapsed)
{
    GCGeneration& r = s_generations[g];
    int32_t m = static_cast<int32_t>(s_gc.markedCount);
    int32_t f = r.freed;
    if (r.lastFrame == -1) {
        r.baselineMarked = m;
        r.baselineFreed = f;
        r.baselineGeneration = g;
    } else if (frame > r.lastFrame + 1) {
        r.baselineGeneration = g;
        // Both halves of the baseline move. With the freed count of the generation's first
        // collection left behind, the growth from it measured each collection's marked count
        // against the first one's freed: a first collection that freed nearly all it marked made
        // every later one after an older collection look grown (heavy garbage: 3 to 11 times),
        // so each escalated, and each of those older collections moved the baseline again.
        for (int k = g + 1; k < GC_GENERATIONS; ++k) {
            if (s_generations[k].lastFrame <= r.lastFrame) continue;
            r.baselineMarked = m;
            r.baselineFreed = f;
            r.freedRatio = m ? static_cast<float>(f) / static_cast<float>(m) : kDefaultRatio;
            r.previousMaxAge = r.maxAge;
            r.baselineGeneration = k;
        }
    }
    r.maxAge = startedNow ? s_gc.maxAgeCandidate : 0;
    for (int k = 0; k <= g; ++k) s_generations[k].promotedIn = 0;
    r.lastFrame = frame;
    r.marked = m;
    r.time += elapsed;
}

void VerifyAfterCollection();
GCTestSlice s_slice{};
}  // namespace

GCTestSlice GCTest_LastSlice() { return s_slice; }

namespace {
GCTestSlice s_idleFigures{};
}  // namespace

GCTestSlice GCTest_TakeIdleFigures()
{
    const GCTestSlice figures = s_idleFigures;
    s_idleFigures = {};
    return figures;
}

namespace {
// Adds the time since `from` to the phase's figure of the last slice; answers the clock's reading.
int64_t Lap(int64_t& figure, int64_t from)
{
    const int64_t now = Timing_GetMicros();
    figure += now - from;
    return now;
}

// Learns the idle work's pace from what it did since the last slice, when it worked long enough
// for a reading, and answers the idle time offered since then.
constexpr int64_t kLeastPaceTime = 20;
constexpr float kPaceSmoothing = 0.25f;
int64_t TakeIdlePeriod()
{
    for (int k = 0; k < 2; ++k) {
        if (s_gc.idleWorkTime[k] >= kLeastPaceTime) {
            const float pace = static_cast<float>(s_gc.idleWork[k]) / static_cast<float>(s_gc.idleWorkTime[k]);
            s_gc.idlePace[k] += kPaceSmoothing * (pace - s_gc.idlePace[k]);
        }
        s_gc.idleWork[k] = s_gc.idleWorkTime[k] = 0;
    }
    const int64_t time = s_gc.idleTime;
    s_gc.idleTime = 0;
    return time;
}

// Once the table holds well over twice what the last collection left, the collection has fallen
// behind what the game makes: the slices then pay what they owe and keep their floors whatever
// the idle work is expected to carry, so the table cannot grow without bound.
constexpr int64_t kBehindGrowth = 2;
constexpr int64_t kBehindSlack = 16384;
bool Behind() { return s_table.count > kBehindGrowth * s_gc.keptByLast + kBehindSlack; }
constexpr int64_t kMostOwed = 4;
constexpr int64_t kMostBudgetsPaid = 2;
// A slice leaves to the idle work what it is expected to carry before the next slice and in as
// many frames again as this: a frame short of idle time then does not make the next slice mark
// for milliseconds past its deadline, which left the frame after it short of idle time too.
// What the idle work keeps falling short of is still paid by the slices.
constexpr int64_t kLentFrames = 4;

// The work the idle work before the next slice is expected to do: at its pace in the phase the
// collection is in, for as long as the last frame wait offered. Nothing without idle time; what
// it does less than expected stays owed.
int64_t IdleCarries(int64_t idleTime)
{
    const bool marking = !s_gc.inProgress || s_gc.phase == Phase::Marking;
    return static_cast<int64_t>(static_cast<double>(s_gc.idlePace[marking ? 0 : 1]) * static_cast<double>(idleTime));
}

// The slot a phase must reach before the slice may stop, less what the idle work since the last
// slice has gone through and the share of the rest it is expected to carry.
int32_t FloorAfterIdleWork(SliceClock& clock)
{
    if (clock.idle || clock.leftToIdle) return INT32_MIN;
    const int64_t expected = static_cast<int64_t>(clock.carried * static_cast<double>(s_gc.stride));
    const int64_t credit = std::min<int64_t>(s_gc.idleSlots + expected, s_gc.stride);
    return static_cast<int32_t>(std::max<int64_t>(PhaseFloor() - credit, s_gc.cursor));
}

// The phases after marking, each going on where the last slice (or idle work) left it, with its
// time added to the figures; answers whether the collection got to its end.
bool RunAfterMarking(int g, SliceClock& clock, GCTestSlice& figures)
{
    int64_t t = Timing_GetMicros();
    if (s_gc.phase == Phase::Disposing) {
        clock.floor = FloorAfterIdleWork(clock);
        const bool done = DisposeUnreachable(g, clock);
        t = Lap(figures.dispose, t);
        if (!done) return false;
        s_gc.markLimit = GC_GENERATIONS;
        StartPhase(Phase::Sweeping, s_gc.rangeMin, s_gc.rangeMax);
        s_gc.swept = 0;
        s_gc.sweepThreaded = GCFree_ThreadInUse();
        // Few are left: the sweep keeps their number down as it goes.
        GCFree_DeleteSweptMaps();
    }
    if (s_gc.phase == Phase::Sweeping) {
        clock.floor = FloorAfterIdleWork(clock);
        const bool done = Sweep(g, clock);
        t = Lap(figures.sweep, t);
        if (!done) return false;
        s_generations[g].freed = s_gc.swept;
        if (g < 2) {
            TrimRanges(g);
            return true;
        }
        StartCompaction(g);
    }
    clock.floor = FloorAfterIdleWork(clock);
    const bool done = Compact(g, clock);
    Lap(figures.compact, t);
    return done;
}

void EndCollection(int g, int32_t frame, bool startedNow, int64_t elapsed)
{
    RecordStatistics(g, frame, startedNow, elapsed);
    s_gc.inProgress = false;
    s_gc.phase = Phase::Marking;
    s_gc.rangeMin = s_gc.rangeMax = 0;
    // What is left owed goes with it: the next collection starts with the next slice's budget.
    s_gc.owed = s_gc.idleSlots = 0;
    s_gc.keptByLast = s_table.count;
    s_gc.toDisposeCount = 0;
    s_gc.disposeShare = 0;
    VerifyAfterCollection();
}
}  // namespace

bool GCCycle_RunSlice(int g, int32_t frame, bool finish)
{
    s_slice = {};
    const int64_t entry = Timing_GetMicros();
    if (finish && s_gc.inProgress) {
        if (s_gc.phase == Phase::Marking) {
            // What marking promoted may hold young objects still waiting on the stack: they
            // must be promoted too, or be remembered, before the collection is dropped.
            if (s_gc.collectedGeneration < kPromotingGenerations) FinishMarking();
            s_gc.inProgress = false;
            s_gc.rangeMin = s_gc.rangeMax = 0;
        } else {
            // Past marking the collection in progress ends first: its sweep may be half done
            // and its compaction has the generations' ranges half drawn.
            const int64_t start = Timing_GetMicros();
            SliceClock unbounded{true, 0, 0};
            RunAfterMarking(s_gc.collectedGeneration, unbounded, s_slice);
            EndCollection(s_gc.collectedGeneration, frame, false, Timing_GetMicros() - start);
        }
    }
    const int64_t budget = SliceBudget();
    const int64_t idleTime = TakeIdlePeriod();
    // What this slice owes: what is owed but what the idle work before the next slice and in a
    // few frames after it is expected to carry (nothing of it for a finishing slice or one
    // behind the game, nor after a frame without idle time), up to its budget, so that what
    // the idle work fell short of does not make the slice after a busy frame twice as long;
    // but once more than a few budgets are owed, up to twice its budget, or the collection
    // would lag ever further behind the game. Paid at once, such a debt held a heavy game's
    // slices sweeping for 40 ms. What the idle work did since the last slice was taken off
    // already.
    const int64_t owed = std::max<int64_t>(s_gc.owed, 0) + budget;
    const int64_t carried = finish || Behind() ? 0 : IdleCarries(idleTime);
    const int64_t lent = kLentFrames * carried;
    const int64_t most = std::max(budget, std::min(owed - kMostOwed * budget, kMostBudgetsPaid * budget));
    const int64_t owes = std::clamp<int64_t>(owed - carried - lent, 0, most);
    const bool leftToIdle = carried > 0 && owes == 0;
    if (!leftToIdle) {
        // What the thread and the ended sweeps left is paid within the slice's time; the rest
        // waits for the next slices or the idle work. A finishing slice pays it all, and one
        // that no idle work is expected to follow pays a share of the references the thread left
        // and of the arrays whatever the time: nothing else would, and the arrays piled up
        // without end.
        const bool noIdle = carried == 0;
        const int64_t until = finish ? INT64_MAX : entry + GC_GetTargetSliceTime();
        GCFree_SubmitWhenIdle(until, noIdle);
        GCFree_DeleteArraysShare(until, noIdle);
    }
    bool startedNow = !s_gc.inProgress;
    if (startedNow) s_gc.shrinkBelow = std::max(s_gc.shrinkBelow, g < GC_GENERATIONS ? g : GC_GENERATIONS);
    if (!leftToIdle) {
        ShrinkRememberedSets(s_gc.shrinkBelow);
        s_gc.shrinkBelow = 0;
    }
    SizeBitmap(startedNow);
    if (startedNow && g >= GC_GENERATIONS) return false;
    const int64_t start = Lap(s_slice.before, entry);
    if (startedNow) StartCollection(g);
    int64_t t = Lap(s_slice.start, start);
    g = s_gc.collectedGeneration;
    s_slice.generation = g;
    GCGeneration& r = s_generations[g];
    const int64_t deadline = start + GC_GetTargetSliceTime();
    SliceClock clock{finish, owes, deadline, deadline + FloorGrace(budget)};
    clock.leftToIdle = leftToIdle;
    clock.carried = owed > 0 ? std::min(1.0, static_cast<double>(carried + lent) / static_cast<double>(owed)) : 1.0;
    s_slice.budget = budget;
    s_slice.owes = owes;
    // Whatever the slice did is paid off; a collection it ends forgets the rest.
    const auto pay = [&clock, owed] {
        s_gc.owed = std::max<int64_t>(owed - clock.work, 0);
        s_gc.idleSlots = 0;
    };

    int64_t waited = 0;
    if (s_gc.phase == Phase::Marking) {
        PushRoots(g);
        t = Lap(s_slice.roots, t);
        const bool marked = ProcessMarkStack(clock);
        s_slice.markWork = clock.work;
        t = Lap(s_slice.stack, t);
        s_slice.mark = t - start;
        if (!marked || !GCFree_BeforeSweep(finish)) {
            pay();
            r.time += t - start;
            return false;
        }
        // Waiting for the thread is not the collection's own time, which steers the choice
        // of generation.
        waited = Lap(s_slice.wait, t) - t;
        StartPhase(Phase::Disposing, s_gc.rangeMin, s_gc.rangeMax);
    }
    const bool done = RunAfterMarking(g, clock, s_slice);
    if (!done) {
        pay();
        r.time += Timing_GetMicros() - start - waited;
        return false;
    }
    s_slice.finished = true;
    EndCollection(g, frame, startedNow, Timing_GetMicros() - start - waited);
    return true;
}

bool GCCycle_RunIdle(int32_t frame, int64_t deadline)
{
    const int64_t start = Timing_GetMicros();
    if (start >= deadline) return false;
    s_gc.idleTime += deadline - start;
    ShrinkRememberedSets(s_gc.shrinkBelow);
    s_gc.shrinkBelow = 0;
    ReservePending(deadline);
    ForgetFreedHoldersAhead(deadline);
    if (!s_gc.inProgress) return false;
    const int g = s_gc.collectedGeneration;
    SliceClock clock{false, 0, deadline};
    clock.idle = true;
    clock.readEvery = kIdleReadEvery;
    const int64_t began = Timing_GetMicros();
    if (s_gc.phase == Phase::Marking) {
        // Marking ends in a slice, which pushes the roots afresh first.
        clock.most = s_gc.owed;
        if (clock.most > 0) ProcessMarkStack(clock);
        s_gc.owed -= clock.work;
        const int64_t took = Timing_GetMicros() - began;
        s_gc.idleWork[0] += clock.work;
        s_gc.idleWorkTime[0] += took;
        s_idleFigures.markWork += clock.work;
        s_idleFigures.mark += took;
        s_idleFigures.generation = g;
        MakeRoomForCarry(deadline);
        return false;
    }
    const int32_t from = s_gc.cursor;
    const Phase phase = s_gc.phase;
    const bool done = RunAfterMarking(g, clock, s_idleFigures);
    s_gc.owed -= clock.work;
    s_gc.idleWork[1] += clock.work;
    s_gc.idleWorkTime[1] += Timing_GetMicros() - began;
    // Slots gone through; a phase that ended pays the next one's floor.
    s_gc.idleSlots += s_gc.phase == phase ? std::max(0, s_gc.cursor - from) : s_gc.stride;
    s_idleFigures.generation = g;
    // Time the frame would have slept is not the collection's own, which steers the choice of
    // generation.
    if (!done) {
        MakeRoomForCarry(deadline);
        return false;
    }
    s_idleFigures.finished = true;
    EndCollection(g, frame, false, 0);
    return true;
}

namespace {
constexpr int32_t kEscalateMarked = 200;
constexpr int64_t kEscalateTime = 500;
constexpr double kGrowthLimit = 2.0;
constexpr double kFreedPerMarked = 4.0;
constexpr double kRatioDrop = 0.5;
constexpr float kRatioStep = 1.1f;
constexpr double kTimeRatio = 2.0;
// The automatic choice never goes past it: the oldest generation is collected only on request.
constexpr int kOldestAutomatic = GC_GENERATIONS - 2;

bool ShouldEscalate(int n)
{
    GCGeneration& r = s_generations[n];
    if (r.baselineMarked == 0 || !(r.marked > kEscalateMarked || r.time > kEscalateTime)) return false;
    double divisor = static_cast<double>(r.baselineMarked) - r.baselineFreed;
    double growth = divisor > 0 ? (static_cast<double>(r.marked) - r.freed) / divisor : 0.0;
    if (growth > kGrowthLimit) return true;
    if (n < 3 && r.marked > 0 && r.freedRatio == 0) return true;
    if (n < 3 && r.marked > 0 && r.freedRatio > 0) {
        double f = static_cast<double>(r.freed) / r.marked;
        bool drop = f < kFreedPerMarked && f / r.freedRatio < kRatioDrop;
        r.freedRatio *= kRatioStep;
        if (drop) return true;
    }
    // Not asked of generation 1: young collections promote what they mark, so one of generation
    // 0 marks only what was made since the last, and one of generation 1 takes over twice as long
    // whatever it frees (under heavy garbage every one of them escalated).
    if (n == 2 && s_generations[n - 1].time > 0 &&
        static_cast<double>(r.time) / s_generations[n - 1].time > kTimeRatio)
        return true;
    return false;
}

// Promotion keeps young collections small, so their figures no longer show the older generation
// filling: it is collected once what was promoted into it since its last collection outnumbers
// half of what that collection kept (with the whole, the table grew to twice the size for as
// little gain in pauses).
constexpr int64_t kLeastPromotedIn = 20000;

bool OlderHasGrown(int n)
{
    if (n + 1 > kOldestAutomatic) return false;
    const GCGeneration& older = s_generations[n + 1];
    return older.promotedIn > std::max<int64_t>(kLeastPromotedIn, older.marked / 2);
}
}  // namespace

int GCCycle_NextGeneration(int collected)
{
    if (OlderHasGrown(collected)) return collected + 1;
    if (!ShouldEscalate(collected)) return 0;
    if (collected + 1 <= kOldestAutomatic) return collected + 1;
    // The oldest generation starts its growth again from this collection. Both halves of the
    // baseline move: with the old freed count left behind, a first collection that freed most
    // of what it met would make every later one look grown, and the choice would stay there.
    GCGeneration& oldest = s_generations[kOldestAutomatic];
    oldest.baselineMarked = oldest.marked;
    oldest.baselineFreed = oldest.freed;
    return kOldestAutomatic;
}

void GCCycle_Figures(int generation, GCStats* out)
{
    if (generation >= 0 && generation < GC_GENERATIONS) {
        out->objectsTouched = s_generations[generation].marked;
        out->objectsCollected = s_generations[generation].freed;
        out->traversalTime = s_generations[generation].time;
    }
    std::copy(std::begin(s_gc.inGeneration), std::end(s_gc.inGeneration), out->objectsInGeneration);
}

namespace {
// Arrays let go of their elements before anything is deleted, so that no release reaches an
// array already gone.
void DeleteTableObjects()
{
    GCObjectTable& t = s_table;
    for (uint32_t s = 0; s < t.capacity; ++s) {
        QBObjectBase* o = t.slots[s];
        if (!o || o->kind != OBJECT_KIND_ARRAY) continue;
        auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
        for (int32_t i = 0; i < a->length; ++i) {
            RValue_Free(&a->items[i]);
            a->items[i] = RValue_Undefined();
        }
        a->length = 0;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t s = 0; s < t.capacity; ++s) {
            QBObjectBase* o = t.slots[s];
            if (!o || (o->kind == OBJECT_KIND_ARRAY) != (pass == 1)) continue;
            t.slots[s] = nullptr;
            o->tableSlot = -1;
            delete o;
        }
    }
}
}  // namespace

void GCCycle_Reset()
{
    for (GCGeneration& g : s_generations) g.Reset();
    ClearMarkStack();
    DeleteTableObjects();
    DeleteSweptArrays();
    MEM_FREE(s_gc.disposed);
    MEM_FREE(s_gc.toDispose);
    ReleaseTable();
    MEM_FREE(s_gc.bitmap);
    MEM_FREE(s_gc.markStack);
    MEM_FREE(s_gc.pending);
    s_gc = Collection{};
}

void GCCycle_SetAside(bool aside)
{
    static Collection s_asideGC;
    static GCGeneration s_asideGenerations[GC_GENERATIONS];
    static GCObjectTable s_asideTable;
    static void (*s_asideRoomRoots)() = nullptr;
    if (aside) {
        s_asideGC = s_gc;
        std::copy(std::begin(s_generations), std::end(s_generations), s_asideGenerations);
        s_asideTable = s_table;
        s_asideRoomRoots = s_addRoomRoots;
        s_gc = Collection{};
        for (GCGeneration& g : s_generations) g = GCGeneration{};
        s_table = {};
        s_addRoomRoots = nullptr;
    } else {
        ReleaseTable();
        s_gc = s_asideGC;
        std::copy(std::begin(s_asideGenerations), std::end(s_asideGenerations), s_generations);
        s_table = s_asideTable;
        s_addRoomRoots = s_asideRoomRoots;
    }
}

namespace {
bool s_verify = false;
int64_t s_failures = 0;
std::unordered_set<const QBObjectBase*>* s_living = nullptr;
int64_t s_problems = 0;

void Problem(const char* what, const void* object)
{
    s_problems += 1;
    g_ReleaseLog->Output("GC verify: %s %p\n", what, object);
}

void VerifyUnflagged(int32_t first, int32_t last, uint32_t w, int g, const DisposeNames& names)
{
    if (!s_verify) return;
    const uint32_t passed = PassedSlots(w) | s_gc.mayDispose[w];
    for (int32_t s = first; s < last; ++s) {
        QBObjectBase* o = s_table.slots[s];
        if (((passed >> (s & 31)) & 1) || !o || o->generation > g || (o->flags & OBJECT_FLAG_DISPOSED)) continue;
        if (names.Find(o)) Problem("Object with a dispose member not flagged", o);
    }
}

// During the walk: false (and a problem counted) when the object is not a living one.
bool VerifyReached(QBObjectBase* object)
{
    if (!object || s_living->count(object)) return true;
    Problem("reachable object was freed:", object);
    return false;
}

// Runs verify mode's walk once; answers the problems found.
int64_t Verify()
{
    std::unordered_set<const QBObjectBase*> living;
    s_problems = 0;
    const GCObjectTable& t = s_table;
    int64_t inGeneration[GC_GENERATIONS] = {};
    for (uint32_t s = 0; s < t.capacity; ++s) {
        QBObjectBase* o = t.slots[s];
        const bool older = (s_gc.older[s >> 5] >> (s & 31)) & 1;
        if (!o) {
            if (older) Problem("empty slot noted as older:", &t.slots[s]);
            continue;
        }
        living.insert(o);
        if (older != (o->generation > 0)) Problem("slot's older note disagrees:", o);
        if (o->tableSlot != static_cast<int32_t>(s)) Problem("table slot disagrees:", o);
        if (o->generation < 0 || o->generation >= GC_GENERATIONS) {
            Problem("generation out of range:", o);
            continue;
        }
        inGeneration[o->generation] += 1;
        // Outside its generation's range the sweep would never look at it.
        const GCGeneration& gen = s_generations[o->generation];
        if (static_cast<int32_t>(s) < gen.minSlot || static_cast<int32_t>(s) > gen.maxSlot)
            Problem("object outside its generation's slot range:", o);
    }
    for (int g = 0; g < GC_GENERATIONS; ++g)
        if (inGeneration[g] != s_gc.inGeneration[g]) Problem("count of objects in generation disagrees:", &s_generations[g]);

    // A walk of its own epoch over everything, which leaves the dispose flags alone.
    const uint32_t markedCount = s_gc.markedCount;
    const int32_t markLimit = s_gc.markLimit;
    s_gc.epoch += 1;
    s_gc.markLimit = GC_GENERATIONS;
    s_gc.keepDisposeFlags = true;
    s_gc.verifying = true;
    s_living = &living;
    ClearMarkStack();
    for (GCGeneration& gen : s_generations) {
        if (gen.rememberedSet)
            for (auto& element : *gen.rememberedSet) GC_MarkStackPush(element.key, true);
        for (int32_t i = 0; i < gen.rootCount; ++i) GC_MarkStackPush(gen.rootItems[i], true);
    }
    FinishMarking();
    s_living = nullptr;
    s_gc.verifying = false;
    s_gc.keepDisposeFlags = false;
    s_gc.markLimit = markLimit;
    s_gc.markedCount = markedCount;
    return s_problems;
}

void VerifyAfterCollection()
{
    if (s_verify) s_failures += Verify();
}
}  // namespace

void GC_SetVerify(bool on)
{
    s_verify = on;
    if (on) s_failures = 0;
}

int64_t GC_VerifyFailures() { return s_failures; }

GCTestGeneration GCTest_Generation(int generation)
{
    const GCGeneration& g = s_generations[generation];
    return {g.minSlot, g.maxSlot, g.rememberedSet ? g.rememberedSet->Size() : 0u,
            g.rememberedSet ? g.rememberedSet->Used() : 0u};
}

bool GCTest_IsRemembered(int generation, QBObjectBase* object)
{
    const GCObjectSet* set = s_generations[generation].rememberedSet;
    return set && set->Find(object) != nullptr;
}

void GCTest_PutInGeneration(QBObjectBase* object, int generation)
{
    const int32_t from = object->generation;
    object->generation = generation;
    s_generations[generation].AddSlot(object->tableSlot);
    NoteGeneration(object->tableSlot, generation);
    if (object->tableSlot >= 0) CountMove(from, generation);
}

GCTestRange GCTest_CollectionRange() { return {s_gc.rangeMin, s_gc.rangeMax}; }

GCTestProgress GCTest_Progress() { return {static_cast<GCTestPhase>(s_gc.phase), s_gc.cursor}; }

bool GCTest_MarkStackNames(const void* address)
{
    return WaitingEntry(address) >= 0 ||
           std::find(s_gc.pending + s_gc.pendingAt, s_gc.pending + s_gc.pendingCount, address) !=
               s_gc.pending + s_gc.pendingCount;
}

void GCTest_SetMadePerSlice(double objects)
{
    s_gc.smoothedGrowth = static_cast<float>(objects * kBudgetFactor);
    s_gc.lastEntered = s_gc.entered;
}

void GCTest_RestartTableScan(uint32_t scanPos)
{
    s_table.freeSlotCount = 0;
    s_table.scanPos = scanPos;
}
