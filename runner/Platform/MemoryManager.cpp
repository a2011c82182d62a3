#include "runner/Platform/MemoryManager.h"

#include "runner/Platform/Console.h"
#include "runner/Platform/Mutex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include <pthread.h>

#include <linux/futex.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PRISMVALE_SANITIZER_HEAP 1
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Free bytes of the collector's value-cell pool, when that pool is linked in.
int64_t RValuePool_FreeBytes() __attribute__((weak));

namespace {

constexpr const char* kFile = "Platform/MemoryManager";

#ifdef PRISMVALE_NO_POOLS
constexpr bool kPoolsBuilt = false;
#else
constexpr bool kPoolsBuilt = true;
#endif

using AliasU32 = uint32_t __attribute__((may_alias));

// Big-block header, 32 bytes in front of the caller's bytes: 0, requested size, two markers,
// then zeros (so that nothing stale there can pass for an aligned-block marker).
constexpr size_t kBigHeader = 32;
constexpr uint32_t kBigMarkerA = 0xDEADC0DE;
constexpr uint32_t kBigMarkerB = 0xBAADB00B;
constexpr uint64_t kMaxBigBlock = 0xFFFFFFFFull - kBigHeader;

// Aligned block: the two words in front of a moved address.
constexpr uint32_t kAlignMarker = 0x1234ABCD;
constexpr uint32_t kAlignMoved = 0x80000000u;

constexpr size_t kLargestPooled = 512;
constexpr size_t kPooledPage = 16384;
constexpr size_t kFirstTablePairs = 16;

// A recursive lock over the pools' shared state; the threads' caches spare it on the common
// paths. While the process has a single thread nothing can contend, so it is taken with plain
// stores, as the C library does for its own locks; otherwise one compare-and-swap takes it and
// one exchange drops it, with a futex wait only when another thread holds it (the protocol of
// the C library's mutexes).
// Constant-initialised, so it serves static initialisers that allocate before main.
class RecursiveLock {
public:
    constexpr explicit RecursiveLock(const char* label) : label_(label) {}

    void Lock()
    {
        const uintptr_t me = Self();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        uint32_t expected = 0;
        if (__libc_single_threaded)
            state_.store(1, std::memory_order_relaxed);
        else if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }

    void Unlock()
    {
        if (--depth_ != 0) return;
        owner_.store(0, std::memory_order_relaxed);
        if (__libc_single_threaded)
            state_.store(0, std::memory_order_relaxed);
        else if (state_.exchange(0, std::memory_order_release) == 2)
            syscall(SYS_futex, &state_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

    const char* Label() const { return label_; }

private:
    // 0 free, 1 held, 2 held with sleepers. No spinning first: a spinning waiter only pulls
    // the pool's cache lines away from the thread that holds the lock.
    void LockContended()
    {
        while (state_.exchange(2, std::memory_order_acquire) != 0)
            syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, 2u, nullptr, nullptr, 0);
    }

    static uintptr_t Self()
    {
        static thread_local char token;
        return reinterpret_cast<uintptr_t>(&token);
    }

    static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
    std::atomic<uint32_t> state_{0};
    std::atomic<uintptr_t> owner_{0};
    uint32_t depth_ = 0;
    const char* label_;
};

RecursiveLock g_lock{"MemoryManagerMutex"};

std::atomic<bool> g_poolsEnabled{false};
// Set once the page table exists; before that no pool element can have been handed out.
std::atomic<bool> g_tableMade{false};
std::atomic<MemoryFailureHandler> g_failureHandler{nullptr};
std::atomic<uint64_t> g_frame{0};
std::atomic<bool> g_corruptionSeen{false};

// Page table: (first byte, last byte) of every general pool page, as one sorted run of
// addresses, so a lookup is a single lower bound over it. It changes under the lock but is
// searched without it, since every free of a big block searches it: a change makes the
// sequence odd while it lasts, and a search that overlapped one starts again. A grown table
// takes the old one's place and the old one stays allocated, as a search may still be reading
// it; the tables left that way add up to less than twice the last one.
std::atomic<uint64_t> g_tableSequence{0};
std::atomic<uintptr_t*> g_table{nullptr};
std::atomic<size_t> g_tableAddresses{0};
size_t g_tableCapacityPairs = 0;  // under the lock
uintptr_t* g_outgrownTables[64] = {};
size_t g_outgrownCount = 0;

// Element size of each general pool, by class index.
// 192 between 128 and 256: the script objects (structs and arrays) sit just above 128 bytes.
constexpr size_t kClassSizes[] = {8, 16, 32, 64, 128, 192, 256, 512, kPooledPage};
constexpr size_t kClasses = std::size(kClassSizes);

CBucket<kClassSizes[0], 131072, false> g_pool8;
CBucket<kClassSizes[1], 262144, false> g_pool16;
CBucket<kClassSizes[2], 262144, false> g_pool32;
CBucket<kClassSizes[3], 524288, false> g_pool64;
CBucket<kClassSizes[4], 524288, false> g_pool128;
// The 192-byte bucket (the template takes powers of two only).
class CBucket192 final : public CBucketBase {
public:
    constexpr CBucket192() : CBucketBase(kClassSizes[5], 1048576) {}
    void Init() override { Reset(); }
    void Validate() override { CheckFreeList(); }
    size_t ElementSize() const override { return kClassSizes[5]; }
    bool Free(void* element) override
    {
        Push(element);
        return true;
    }
};
CBucket192 g_pool192;
CBucket<kClassSizes[6], 1048576, false> g_pool256;
CBucket<kClassSizes[7], 2097152, false> g_pool512;
CBucket<kClassSizes[8], 262144, false> g_pool16384;
ValueCellBucket g_valueCells;
StackBlockBucket g_stackBlocks;

// The chains handed back whole to each general bucket, the newest at the head of its free list
// and each on top of the one before: a thread cache's refill takes one without walking its
// elements, which lie wherever they were freed. A chain's last element and length ride in the
// second word of its first and last elements, so that any number are known (the sweep of a
// heavy frame hands back hundreds). Anything else done to the free list forgets them.
struct GivenChains {
    // Shorter ones (a single free from a thread without a cache) are not worth a record.
    static constexpr size_t kLeast = 8;
    void* top;
    size_t count;

    static void*& Second(void* element) { return static_cast<void**>(element)[1]; }

    // Before the chain goes on top of a free list headed by `head`.
    void Add(void* head, void* first, void* last, size_t n, size_t elementSize)
    {
        if (count > 0 && top != head) count = 0;
        if (n < kLeast || elementSize < 2 * sizeof(void*)) {
            count = 0;
            return;
        }
        Second(first) = last;
        Second(last) = reinterpret_cast<void*>(n);
        top = first;
        count += 1;
    }

    // The recorded chain heading the free list when it holds no more than `most`; the free list
    // then goes on at its last element's link.
    bool Take(void* head, size_t most, void** last, size_t* n)
    {
        if (count == 0 || top != head) {
            count = 0;
            return false;
        }
        void* end = Second(head);
        const size_t length = reinterpret_cast<size_t>(Second(end));
        if (length > most) {
            count = 0;
            return false;
        }
        *last = end;
        *n = length;
        count -= 1;
        top = *static_cast<void**>(end);
        return true;
    }
};
// Under the manager's lock, as the buckets' free lists are.
GivenChains g_givenChains[kClasses] = {};

CBucketBase* const g_general[kClasses] = {&g_pool8,   &g_pool16,  &g_pool32,  &g_pool64,   &g_pool128,
                                          &g_pool192, &g_pool256, &g_pool512, &g_pool16384};

void Log(tagIConsole* console, const char* text)
{
    if (console) console->Output("%s", text);
}

size_t ClassIndex(size_t size)
{
    if (size == kPooledPage) return kClasses - 1;
    if (size <= 8) return 0;
    const size_t power = static_cast<size_t>(std::bit_width(size - 1)) - 3;
    return power < 5 ? power : power + (size > 192);
}

// Table entries are read and written as atomics, since searches run beside changes. Reading
// with acquire and writing with release keeps a search's entries between its two readings of
// the sequence, and a change's entries after its odd sequence, with no fence (on x86 these are
// plain moves).
uintptr_t Entry(uintptr_t* table, size_t at)
{
    return std::atomic_ref<uintptr_t>(table[at]).load(std::memory_order_acquire);
}

void SetEntry(uintptr_t* table, size_t at, uintptr_t address)
{
    std::atomic_ref<uintptr_t>(table[at]).store(address, std::memory_order_release);
}

// First index whose address is not below the key.
size_t LowerBound(uintptr_t* table, size_t count, uintptr_t key)
{
    if (count == 0) return 0;
    size_t base = 0;
    while (count > 1) {
        const size_t half = count / 2;
        base = Entry(table, base + half) < key ? base + half : base;
        count -= half;
    }
    return base + (Entry(table, base) < key);
}

// The bytes of one general pool page (its header included) and the class it serves.
struct PageSpan {
    uintptr_t first = UINTPTR_MAX;
    uintptr_t last = 0;
    size_t klass = 0;
    bool Holds(uintptr_t key) const { return key > first && key <= last; }
};

// Without the lock. The page's header is read only once the span is known to be in the
// table, and a caller that holds an element of a page was handed it after the page was made.
bool FindPage(uintptr_t key, PageSpan* span)
{
    for (;;) {
        const uint64_t before = g_tableSequence.load(std::memory_order_acquire);
        if (before & 1) continue;
        uintptr_t* table = g_table.load(std::memory_order_acquire);
        const size_t count = g_tableAddresses.load(std::memory_order_acquire);
        const size_t at = LowerBound(table, count, key);
        const bool found = at < count && (at & 1) == 1;
        const uintptr_t first = found ? Entry(table, at - 1) : 0;
        const uintptr_t last = found ? Entry(table, at) : 0;
        if (g_tableSequence.load(std::memory_order_relaxed) != before) continue;
        if (!found) return false;
        span->first = first;
        span->last = last;
        span->klass = ClassIndex(reinterpret_cast<const CBucketBase::PageHeader*>(first)->bucket->ElementSize());
        return true;
    }
}

// The C heap may be interposed (a heap profiler's preload) by a malloc that itself calls
// operator new and delete. While a call of ours into the C heap runs, the pools' state may be
// half-changed (a page being entered, a table being grown), so this thread's requests meanwhile
// keep off it: allocations go to the C heap, frees of pool elements only onto the thread's cache.
constinit thread_local int t_inCHeap = 0;

// The compiler takes the C heap's routines for its own, reading no variable of ours: without the
// fences it would drop the count's change around the call.
struct CHeapCall {
    CHeapCall()
    {
        ++t_inCHeap;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~CHeapCall()
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        --t_inCHeap;
    }
    CHeapCall(const CHeapCall&) = delete;
    CHeapCall& operator=(const CHeapCall&) = delete;
};

void* CMalloc(size_t bytes)
{
    CHeapCall call;
    return std::malloc(bytes);
}

void* CCalloc(size_t count, size_t bytes)
{
    CHeapCall call;
    return std::calloc(count, bytes);
}

void* CRealloc(void* block, size_t bytes)
{
    CHeapCall call;
    return std::realloc(block, bytes);
}

void CFree(void* block)
{
    CHeapCall call;
    std::free(block);
}

// Under the lock.
bool EnterPage(uintptr_t first, uintptr_t last)
{
    uintptr_t* table = g_table.load(std::memory_order_relaxed);
    const size_t count = g_tableAddresses.load(std::memory_order_relaxed);
    uintptr_t* target = table;
    if (count / 2 + 1 >= g_tableCapacityPairs) {
        if (g_outgrownCount == std::size(g_outgrownTables)) return false;
        const size_t pairs = g_tableCapacityPairs + g_tableCapacityPairs / 2;
        target = static_cast<uintptr_t*>(CMalloc(pairs * 2 * sizeof(uintptr_t)));
        if (!target) return false;
        for (size_t i = 0; i < count; ++i) SetEntry(target, i, Entry(table, i));
        g_tableCapacityPairs = pairs;
    }
    const size_t at = LowerBound(target, count, first);
    const uint64_t sequence = g_tableSequence.load(std::memory_order_relaxed);
    g_tableSequence.store(sequence + 1, std::memory_order_relaxed);
    for (size_t i = count; i-- > at;) SetEntry(target, i + 2, Entry(target, i));
    SetEntry(target, at, first);
    SetEntry(target, at + 1, last);
    if (target != table) {
        g_table.store(target, std::memory_order_release);
        g_outgrownTables[g_outgrownCount++] = table;
    }
    g_tableAddresses.store(count + 2, std::memory_order_release);
    g_tableSequence.store(sequence + 2, std::memory_order_release);
    return true;
}

// Under the lock; the first pooled request, before any search.
bool MakeTable()
{
    auto* table = static_cast<uintptr_t*>(CMalloc(kFirstTablePairs * 2 * sizeof(uintptr_t)));
    if (!table) return false;
    g_tableCapacityPairs = kFirstTablePairs;
    g_tableAddresses.store(0, std::memory_order_relaxed);
    g_table.store(table, std::memory_order_relaxed);
    return true;
}

// Each thread keeps a few free elements of every class, so that the common allocation and
// free touch no shared state: with other threads running, the lock's atomic operations cost
// several times the rest of the work. Pages are never given back, so a page span a thread has
// once looked up stays true and is kept as a hint, sparing the locked table search.
constexpr size_t kCacheBytes = 65536;
constexpr uint32_t kMostCached = 256;
// Hints are kept two to each megabyte of address space (pages do not keep to megabytes), the
// newer first: a sweep frees blocks of hundreds of pages in turn, and a few hints taken round
// in turn all missed.
constexpr size_t kHintSets = 256;
constexpr size_t kHints = 2 * kHintSets;
inline PageSpan* HintSet(PageSpan* hints, uintptr_t key) { return hints + 2 * ((key >> 20) % kHintSets); }

// Most elements a thread keeps of each class; a table, so the free path does not divide.
constexpr std::array<uint32_t, kClasses> kCacheLimits = [] {
    std::array<uint32_t, kClasses> limits{};
    for (size_t klass = 0; klass < kClasses; ++klass) {
        const size_t fit = kCacheBytes / kClassSizes[klass];
        limits[klass] = fit > kMostCached ? kMostCached : fit < 4 ? 4 : static_cast<uint32_t>(fit);
    }
    return limits;
}();

enum class CacheState : uint8_t { Unset, Cached, Uncached };

// Constant-initialised and trivially destructible, so it stays usable while the thread ends;
// a thread-specific key's destructor hands its elements back.
struct ThreadCache {
    void* head[kClasses] = {};
    // The last element of each list, null when empty or not known (after a refill, whose chain
    // the bucket cut without saying where it ended): trimming hands back the oldest part
    // without walking it when the tail is known.
    void* tail[kClasses] = {};
    // Written by the owner only; read under the lock for the pool statistics.
    std::atomic<uint32_t> count[kClasses] = {};
    PageSpan hints[kHints] = {};
    CacheState state = CacheState::Unset;
    // The list of live caches, under the lock.
    ThreadCache* prev = nullptr;
    ThreadCache* next = nullptr;
};

thread_local ThreadCache t_cache;
ThreadCache* g_caches = nullptr;
pthread_key_t g_cacheKey;
bool g_cacheKeyMade = false;

void*& Link(void* element) { return *static_cast<void**>(element); }

void* CacheTail(ThreadCache& cache, size_t klass)
{
    void* last = cache.tail[klass];
    if (!last && (last = cache.head[klass]))
        while (Link(last)) last = Link(last);
    return last;
}

// Under the lock: the whole chain goes back to its bucket.
void ReturnChain(ThreadCache& cache, size_t klass)
{
    void* first = cache.head[klass];
    if (!first) return;
    g_general[klass]->GiveChain(first, CacheTail(cache, klass), cache.count[klass].load(std::memory_order_relaxed));
    cache.head[klass] = cache.tail[klass] = nullptr;
    cache.count[klass].store(0, std::memory_order_relaxed);
}

// Runs as the thread ends, after its own thread-local destructors (which may free).
void EndCache(void* owner)
{
    ThreadCache& cache = *static_cast<ThreadCache*>(owner);
    ScopedLock hold(g_lock);
    for (size_t klass = 0; klass < kClasses; ++klass) ReturnChain(cache, klass);
    (cache.prev ? cache.prev->next : g_caches) = cache.next;
    if (cache.next) cache.next->prev = cache.prev;
    cache.prev = cache.next = nullptr;
    // A free made later still in this thread goes straight to the pools.
    cache.state = CacheState::Uncached;
}

// Under the lock.
void RegisterCache(ThreadCache& cache)
{
    if (!g_cacheKeyMade) g_cacheKeyMade = pthread_key_create(&g_cacheKey, EndCache) == 0;
    if (!g_cacheKeyMade || pthread_setspecific(g_cacheKey, &cache) != 0) {
        cache.state = CacheState::Uncached;
        return;
    }
    cache.next = g_caches;
    if (g_caches) g_caches->prev = &cache;
    g_caches = &cache;
    cache.state = CacheState::Cached;
}

// The slow paths stay out of line, so the common paths keep a small frame.
[[gnu::noinline]] int SearchPoolClass(ThreadCache& cache, uintptr_t key)
{
    PageSpan span;
    if (!FindPage(key, &span)) return -1;
    PageSpan* set = HintSet(cache.hints, key);
    set[1] = set[0];
    set[0] = span;
    return static_cast<int>(span.klass);
}

// Class of the general pool page holding the address, or -1.
inline int PoolClassOf(const void* address)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(address);
    ThreadCache& cache = t_cache;
    const PageSpan* set = HintSet(cache.hints, key);
    if (set[0].Holds(key)) return static_cast<int>(set[0].klass);
    if (set[1].Holds(key)) return static_cast<int>(set[1].klass);
    return SearchPoolClass(cache, key);
}

[[gnu::noinline]] void* RefillCache(ThreadCache& cache, size_t klass)
{
    ScopedLock hold(g_lock);
    CBucketBase* bucket = g_general[klass];
    if (cache.state == CacheState::Unset) RegisterCache(cache);
    if (cache.state != CacheState::Cached) {
        g_givenChains[klass].count = 0;
        return bucket->Alloc(false);
    }
    size_t taken = 0;
    void* chain = bucket->TakeChain(kCacheLimits[klass] / 2, &taken);
    if (!chain) return nullptr;
    // Frees an interposed C heap made while the bucket made a page sit in the cache already:
    // they go after the chain, keeping their tail.
    const uint32_t had = cache.count[klass].load(std::memory_order_relaxed);
    if (void* kept = cache.head[klass]) {
        void* end = chain;
        while (Link(end)) end = Link(end);
        Link(end) = kept;
    } else {
        cache.tail[klass] = nullptr;
    }
    cache.head[klass] = Link(chain);
    cache.count[klass].store(static_cast<uint32_t>(taken - 1) + had, std::memory_order_relaxed);
    return chain;
}

inline void* TakeElement(size_t klass)
{
    ThreadCache& cache = t_cache;
    if (void* element = cache.head[klass]) {
        cache.head[klass] = Link(element);
        // Freed elements lie anywhere: the next one's link is asked for before it is needed.
        __builtin_prefetch(cache.head[klass], 1);
        if (!cache.head[klass]) cache.tail[klass] = nullptr;
        cache.count[klass].store(cache.count[klass].load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        return element;
    }
    return RefillCache(cache, klass);
}

// Keeps the newest half of a cache that grew past its bound; the rest goes back to the pool.
[[gnu::noinline]] void TrimCache(ThreadCache& cache, size_t klass)
{
    const uint32_t keep = kCacheLimits[klass] / 2;
    void* end = CacheTail(cache, klass);
    void* last = cache.head[klass];
    for (uint32_t i = 1; i < keep; ++i) last = Link(last);
    void* first = Link(last);
    Link(last) = nullptr;
    cache.tail[klass] = last;
    const uint32_t count = cache.count[klass].load(std::memory_order_relaxed);
    {
        ScopedLock hold(g_lock);
        g_general[klass]->GiveChain(first, end, count - keep);
    }
    cache.count[klass].store(keep, std::memory_order_relaxed);
}

// False when the thread has no cache; the element then went straight back to its pool.
[[gnu::noinline]] bool EnsureCache(ThreadCache& cache, size_t klass, void* element)
{
    // Inside a call into the C heap the pools are not ours to change: a thread without a cache
    // leaves the element where it is (a few bytes, and only under an interposed C heap).
    if (t_inCHeap != 0) return false;
    ScopedLock hold(g_lock);
    if (cache.state == CacheState::Unset) RegisterCache(cache);
    if (cache.state == CacheState::Cached) return true;
    g_general[klass]->GiveChain(element, element, 1);
    return false;
}

inline void GiveElement(size_t klass, void* element)
{
    ThreadCache& cache = t_cache;
    if (cache.state != CacheState::Cached && !EnsureCache(cache, klass, element)) return;
    if (!cache.head[klass]) cache.tail[klass] = element;
    Link(element) = cache.head[klass];
    cache.head[klass] = element;
    const uint32_t count = cache.count[klass].load(std::memory_order_relaxed) + 1;
    cache.count[klass].store(count, std::memory_order_relaxed);
    if (count > kCacheLimits[klass] && t_inCHeap == 0) TrimCache(cache, klass);
}

uintptr_t PageSize()
{
    static const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return pageSize;
}

// Our blocks whose header reaches back onto the page before them: few (a header is 32 bytes of
// a page), and the only ones a free must recognise without reading in front of the block. An
// open-addressed set on the C heap, under the lock.
class StraddlingBlocks {
public:
    void Add(const void* block)
    {
        ScopedLock hold(g_lock);
        if ((m_count + 1) * 2 > m_capacity && !Grow()) return;
        Put(reinterpret_cast<uintptr_t>(block));
    }
    void Remove(const void* block)
    {
        ScopedLock hold(g_lock);
        const uintptr_t key = reinterpret_cast<uintptr_t>(block);
        size_t at = Find(key);
        if (at == kAbsent) return;
        // Backward-shift deletion keeps every probe run unbroken.
        m_keys[at] = 0;
        --m_count;
        for (size_t next = (at + 1) & (m_capacity - 1); m_keys[next]; next = (next + 1) & (m_capacity - 1)) {
            const uintptr_t moved = m_keys[next];
            m_keys[next] = 0;
            --m_count;
            Put(moved);
        }
    }
    bool Contains(const void* block)
    {
        ScopedLock hold(g_lock);
        return Find(reinterpret_cast<uintptr_t>(block)) != kAbsent;
    }

private:
    static constexpr size_t kAbsent = SIZE_MAX;

    size_t Slot(uintptr_t key) const { return static_cast<size_t>((key >> 3) * 0x9E3779B97F4A7C15ull >> 32) & (m_capacity - 1); }
    size_t Find(uintptr_t key) const
    {
        if (m_capacity == 0) return kAbsent;
        for (size_t at = Slot(key); m_keys[at]; at = (at + 1) & (m_capacity - 1))
            if (m_keys[at] == key) return at;
        return kAbsent;
    }
    void Put(uintptr_t key)
    {
        size_t at = Slot(key);
        while (m_keys[at]) at = (at + 1) & (m_capacity - 1);
        m_keys[at] = key;
        ++m_count;
    }
    bool Grow()
    {
        const size_t capacity = m_capacity ? m_capacity * 2 : 64;
        auto* keys = static_cast<uintptr_t*>(CCalloc(capacity, sizeof(uintptr_t)));
        if (!keys) return false;
        uintptr_t* old = m_keys;
        const size_t oldCapacity = m_capacity;
        m_keys = keys;
        m_capacity = capacity;
        m_count = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i]) Put(old[i]);
        CFree(old);
        return true;
    }

    uintptr_t* m_keys = nullptr;
    size_t m_capacity = 0;
    size_t m_count = 0;
};

// Constant-initialised and never destroyed: frees run until the process ends.
StraddlingBlocks g_straddling;

bool Straddles(const void* block, size_t bytes) { return (reinterpret_cast<uintptr_t>(block) & (PageSize() - 1)) < bytes; }

// Whether the bytes just in front of an address may be read. A header in front of a block
// lies on the same page, or on the page before, which for a block we did not make (a C heap
// block mapped on its own) need not exist; our own blocks whose header lies there are known.
bool CanReadBefore(const char* p, size_t bytes)
{
    if (reinterpret_cast<uintptr_t>(p) < bytes) return false;
    return !Straddles(p, bytes) || g_straddling.Contains(p);
}

// The header of a foreign block may lie in a sanitizer's red zone or in a chunk the C heap has
// freed; reading it is deliberate.
__attribute__((no_sanitize("address", "thread"))) bool ReadBigHeader(const void* block, uint32_t* size)
{
    const char* p = static_cast<const char*>(block);
    if ((reinterpret_cast<uintptr_t>(p) & 7) != 0 || !CanReadBefore(p, kBigHeader)) return false;
    const AliasU32* w = reinterpret_cast<const AliasU32*>(p - kBigHeader);
    if (w[2] != kBigMarkerA || w[3] != kBigMarkerB) return false;
    if (size) *size = w[1];
    return true;
}

// The big block an aligned block was cut from, or null.
__attribute__((no_sanitize("address", "thread"))) const char* AlignedOrigin(const void* block, uint32_t* originSize)
{
    const char* p = static_cast<const char*>(block);
    if ((reinterpret_cast<uintptr_t>(p) & 7) != 0 || !CanReadBefore(p, 8)) return nullptr;
    const AliasU32* w = reinterpret_cast<const AliasU32*>(p - 8);
    if (w[0] != kAlignMarker || (w[1] & kAlignMoved) == 0) return nullptr;
    const uintptr_t distance = w[1] & ~kAlignMoved;
    if (distance < 8 || distance > reinterpret_cast<uintptr_t>(p)) return nullptr;
    const char* origin = p - distance;
    return ReadBigHeader(origin, originSize) ? origin : nullptr;
}

void* BigAlloc(size_t size, bool clear)
{
    if (size > kMaxBigBlock) return nullptr;
    void* raw = clear ? CCalloc(1, size + kBigHeader) : CMalloc(size + kBigHeader);
    if (!raw) return nullptr;
    AliasU32* w = static_cast<AliasU32*>(raw);
    w[0] = 0;
    w[1] = static_cast<uint32_t>(size);
    w[2] = kBigMarkerA;
    w[3] = kBigMarkerB;
    w[4] = w[5] = w[6] = w[7] = 0;
    char* block = static_cast<char*>(raw) + kBigHeader;
    if (Straddles(block, kBigHeader)) g_straddling.Add(block);
    return block;
}

// Before the C heap takes a big block back or moves it.
void ForgetBig(const void* block)
{
    if (Straddles(block, kBigHeader)) g_straddling.Remove(block);
}

// Anything the page table does not own: a big block, an aligned block, or the C heap's.
void ReleaseOutsidePools(void* block)
{
    char* p = static_cast<char*>(block);
    if (ReadBigHeader(p, nullptr)) {
        ForgetBig(p);
        CFree(p - kBigHeader);
        return;
    }
    if (const char* origin = AlignedOrigin(p, nullptr)) {
        if (Straddles(p, 8)) g_straddling.Remove(p);
        ForgetBig(origin);
        CFree(const_cast<char*>(origin) - kBigHeader);
        return;
    }
    CFree(block);
}

// Under the lock: what the pools hold free, the value pool's cells included. Pool pages are
// heap blocks in use, so these bytes are counted there too.
int64_t PoolFreeBytesLocked()
{
    int64_t poolFree = 0;
    for (size_t klass = 0; klass < kClasses; ++klass)
        poolFree += static_cast<int64_t>(g_general[klass]->FreeCount() * kClassSizes[klass]);
    poolFree += static_cast<int64_t>(g_valueCells.FreeCount() * g_valueCells.ElementSize());
    poolFree += static_cast<int64_t>(g_stackBlocks.FreeCount() * g_stackBlocks.ElementSize());
    for (const ThreadCache* cache = g_caches; cache; cache = cache->next)
        for (size_t klass = 0; klass < kClasses; ++klass)
            poolFree += static_cast<int64_t>(cache->count[klass].load(std::memory_order_relaxed) * kClassSizes[klass]);
    if (RValuePool_FreeBytes) poolFree += RValuePool_FreeBytes();
    return poolFree;
}

// Under the lock: heap bytes in use less what the pools hold free.
int64_t BytesInUse() { return MemoryManager::HeapBytesInUse() - PoolFreeBytesLocked(); }

void LogUsage(int64_t used)
{
    if (g_MemoryLog)
        g_MemoryLog->Output("Total memory used = %lld(0x%08llx) bytes %.2fMB\n", static_cast<long long>(used),
                            static_cast<unsigned long long>(used), static_cast<double>(used) / 1048576.0);
}

void ReportFailure(size_t size)
{
    const MemoryFailureHandler handler = g_failureHandler.load(std::memory_order_acquire);
    if (!handler) return;
    {
        ScopedLock hold(g_lock);
        LogUsage(BytesInUse());
    }
    // The handler raises a runtime error and may not return: never call it holding the lock.
    char text[1024];
    std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    handler(text, 1);
}

}  // namespace

namespace {
// Every element of a new page is written at once (its free-list link): a large page has its
// memory mapped in one call rather than by a fault per 4 KB, which costs the most on a virtual
// machine. Smaller blocks mostly come from memory the C heap has mapped already.
void PopulateFresh(char* block, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    constexpr size_t kPopulateFrom = 65536;
    if (size < kPopulateFrom) return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + PageSize() - 1) & ~(PageSize() - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(PageSize() - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
}
}  // namespace

void CBucketBase::Reset()
{
    nextPageBytes_ = FirstPageBytes(elementSize_, poolBytes_);
    pages_ = nullptr;
    freeHead_ = nullptr;
    freeCount_ = 0;
    usedCount_ = 0;
    if (inPageTable_) g_givenChains[ClassIndex(elementSize_)].count = 0;
}

void* CBucketBase::MakePage()
{
    const size_t bytes = nextPageBytes_;
    const size_t total = bytes + elementSize_ + kPageHeaderSize;
    // The general buckets make pages under the manager's lock: no failure report from there,
    // the request that needed the page reports once the lock is dropped.
    char* page = static_cast<char*>(inPageTable_ ? MemoryManager::AllocBlock(total, kFile, __LINE__, false)
                                                 : MemoryManager::Alloc(total, kFile, __LINE__, false));
    if (!page) return nullptr;
    if (inPageTable_) g_givenChains[ClassIndex(elementSize_)].count = 0;
    const uintptr_t first = reinterpret_cast<uintptr_t>(page);
    if (inPageTable_ && !EnterPage(first, first + total - 1)) {
        ReleaseOutsidePools(page);
        return nullptr;
    }
    PopulateFresh(page, total);
    if (kFillsFreshPages) std::memset(page + kPageHeaderSize, kFreshFill, total - kPageHeaderSize);
    PageHeader* header = reinterpret_cast<PageHeader*>(page);
    header->next = pages_;
    header->bucket = this;
    header->bytes = bytes;
    pages_ = header;
    nextPageBytes_ = bytes * 2 < poolBytes_ ? bytes * 2 : poolBytes_;

    const uintptr_t start = (first + kPageHeaderSize + elementSize_ - 1) / elementSize_ * elementSize_;
    const size_t count = bytes / elementSize_ - 1;
    for (size_t i = 0; i < count; ++i) {
        void* element = reinterpret_cast<void*>(start + i * elementSize_);
        *static_cast<void**>(element) = freeHead_;
        freeHead_ = element;
    }
    freeCount_ += count;
    return freeHead_;
}

void* CBucketBase::TakeChain(size_t most, size_t* taken)
{
    *taken = 0;
    if (most == 0) return nullptr;
    GivenChains* given = inPageTable_ ? &g_givenChains[ClassIndex(elementSize_)] : nullptr;
    void* first = freeHead_;
    void* last = nullptr;
    size_t count = 0;
    if (!given || !first || !given->Take(first, 2 * most, &last, &count)) {
        if (given) given->count = 0;
        if (!first && !(first = MakePage())) return nullptr;
        last = first;
        count = 1;
        while (count < most && *static_cast<void**>(last)) {
            last = *static_cast<void**>(last);
            ++count;
        }
    }
    freeHead_ = *static_cast<void**>(last);
    *static_cast<void**>(last) = nullptr;
    freeCount_ -= count;
    usedCount_ += count;
    *taken = count;
    return first;
}

void CBucketBase::GiveChain(void* first, void* last, size_t count)
{
    if (inPageTable_) g_givenChains[ClassIndex(elementSize_)].Add(freeHead_, first, last, count, elementSize_);
    *static_cast<void**>(last) = freeHead_;
    freeHead_ = first;
    freeCount_ += count;
    usedCount_ -= count;
}

bool CBucketBase::InPages(const void* address) const
{
    const char* p = static_cast<const char*>(address);
    for (const PageHeader* page = pages_; page; page = page->next) {
        const char* start = reinterpret_cast<const char*>(page) + kPageHeaderSize;
        if (p >= start && p < start + page->bytes) return true;
    }
    return false;
}

void CBucketBase::CheckFreeList() const
{
    for (void* element = freeHead_; element; element = *static_cast<void**>(element))
        if (!InPages(element)) MemoryManager::ReportCorruption(element, poolBytes_, elementSize_);
}

namespace {
// A big block that stays big is resized by the C heap, which can often extend it in place or
// remap it rather than copy; a growing table pays no fresh clear-and-copy per step. The new tail
// is cleared like any new block unless the caller writes it; only Resize (quiet) handles a
// failure itself.
void* GrowBig(void* block, size_t oldSize, size_t size, bool quiet, bool clear)
{
    ForgetBig(block);
    void* moved = CRealloc(static_cast<char*>(block) - kBigHeader, size + kBigHeader);
    if (!moved) {
        if (Straddles(block, kBigHeader)) g_straddling.Add(block);
        if (!quiet) ReportFailure(size);
        return nullptr;
    }
    static_cast<AliasU32*>(moved)[1] = static_cast<uint32_t>(size);
    char* grown = static_cast<char*>(moved) + kBigHeader;
    if (Straddles(grown, kBigHeader)) g_straddling.Add(grown);
    if (size > oldSize && clear) std::memset(grown + oldSize, 0, size - oldSize);
    return grown;
}

// The usable size of a block the manager made; anything else is a fault in the caller, and
// resizing it would corrupt the heap.
void SizeOfOwn(void* block, size_t* oldSize, bool* big)
{
    *big = false;
    if (kPoolsBuilt && g_tableMade.load(std::memory_order_acquire)) {
        const int klass = PoolClassOf(block);
        if (klass >= 0) {
            *oldSize = kClassSizes[klass];
            return;
        }
    }
    uint32_t recorded = 0;
    if (ReadBigHeader(block, &recorded)) {
        *oldSize = recorded;
        *big = true;
        return;
    }
    if (const char* origin = AlignedOrigin(block, &recorded)) {
        // An aligned block becomes an ordinary one; what it held up to its origin's end is kept.
        *oldSize = recorded - static_cast<size_t>(static_cast<const char*>(block) - origin);
        return;
    }
    Log(g_ReleaseLog, "Why are we reallocing a block that we didn't alloc?!\n");
    std::abort();
}

}  // namespace

bool MemoryManager::MakePools()
{
    if (g_tableMade.load(std::memory_order_relaxed)) return true;
    if (!MakeTable()) return false;
    for (CBucketBase* general : g_general) {
        general->Init();
        general->inPageTable_ = true;
    }
    g_tableMade.store(true, std::memory_order_release);
    return true;
}

void* MemoryManager::Alloc(size_t size, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    void* block = AllocBlock(size, file, line, clear);
    if (!block) ReportFailure(size);
    return block;
}

namespace {
bool ServedByPools(size_t size)
{
    return kPoolsBuilt && (size <= kLargestPooled || size == kPooledPage) &&
           g_poolsEnabled.load(std::memory_order_relaxed);
}
}  // namespace

void* MemoryManager::AllocBlock(size_t size, const char*, int, bool clear)
{
    if (ServedByPools(size) && t_inCHeap == 0) {
        if (!g_tableMade.load(std::memory_order_acquire)) {
            ScopedLock hold(g_lock);
            if (!MakePools()) return nullptr;
        }
        const size_t klass = ClassIndex(size);
        void* element = TakeElement(klass);
        if (element && clear) std::memset(element, 0, kClassSizes[klass]);
        return element;
    }
    return BigAlloc(size, clear);
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char*, int, bool clear)
{
    if (size == 0) return nullptr;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kAlignMoved) return nullptr;
    if (size > kMaxBigBlock) return nullptr;
    char* origin = static_cast<char*>(BigAlloc(size + alignment - 1, clear));
    if (!origin) return nullptr;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(origin) + alignment - 1) & ~(uintptr_t)(alignment - 1);
    char* block = reinterpret_cast<char*>(at);
    if (block != origin) {
        // Big blocks are at least 8-aligned, so a moved block leaves room for the marker; what a
        // big-block header check would read in front of it is cleared.
        const size_t distance = static_cast<size_t>(block - origin);
        char* scrub = distance >= kBigHeader ? block - kBigHeader : origin;
        std::memset(scrub, 0, static_cast<size_t>(block - 8 - scrub));
        AliasU32* w = reinterpret_cast<AliasU32*>(block - 8);
        w[0] = kAlignMarker;
        w[1] = static_cast<uint32_t>(distance) | kAlignMoved;
        if (Straddles(block, 8)) g_straddling.Add(block);
    }
    return block;
}

void MemoryManager::Free(void* block)
{
    if (!block) return;
    if (kPoolsBuilt && g_tableMade.load(std::memory_order_acquire)) {
        // The page table holds only the general buckets, which take back any element.
        const int klass = PoolClassOf(block);
        if (klass >= 0) {
            GiveElement(static_cast<size_t>(klass), block);
            return;
        }
    }
    ReleaseOutsidePools(block);
}

namespace {
void* ReallocOwn(void* block, size_t size, const char* file, int line, bool clear)
{
    if (!block) return MemoryManager::Alloc(size, file, line, clear);
    size_t oldSize = 0;
    bool big = false;
    SizeOfOwn(block, &oldSize, &big);
    if (size == oldSize) return block;
    if (size == 0) {
        MemoryManager::Free(block);
        return nullptr;
    }
    if (big && size <= kMaxBigBlock && !ServedByPools(size)) return GrowBig(block, oldSize, size, false, clear);
    void* grown = MemoryManager::Alloc(size, file, line, clear);
    if (!grown) return nullptr;
    std::memcpy(grown, block, oldSize < size ? oldSize : size);
    MemoryManager::Free(block);
    return grown;
}
}  // namespace

void* MemoryManager::Realloc(void* block, size_t size, const char* file, int line)
{
    return ReallocOwn(block, size, file, line, true);
}

void* MemoryManager::ReallocNoClear(void* block, size_t size, const char* file, int line)
{
    return ReallocOwn(block, size, file, line, false);
}

void* MemoryManager::Resize(void* block, size_t size, const char* file, int line)
{
    if (size == 0) return nullptr;
    if (!block) return AllocBlock(size, file, line, false);
    size_t oldSize = 0;
    bool big = false;
    SizeOfOwn(block, &oldSize, &big);
    if (size == oldSize) return block;
    if (big && size <= kMaxBigBlock && !ServedByPools(size)) return GrowBig(block, oldSize, size, true, false);
    void* moved = AllocBlock(size, file, line, false);
    if (!moved) return nullptr;
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    Free(block);
    return moved;
}

void* MemoryManager::SetLength(void** variable, size_t size, const char* file, int line)
{
    *variable = Realloc(*variable, size, file, line);
    return *variable;
}

bool MemoryManager::IsLargeBlock(const void* block)
{
    if (!block) return false;
    if (kPoolsBuilt && g_tableMade.load(std::memory_order_acquire) && PoolClassOf(block) >= 0) return false;
    return ReadBigHeader(block, nullptr) || AlignedOrigin(block, nullptr);
}

size_t MemoryManager::ElementSizeOf(const void* address)
{
    if (!address || !g_tableMade.load(std::memory_order_acquire)) return 0;
    const int klass = PoolClassOf(address);
    return klass >= 0 ? kClassSizes[klass] : 0;
}

int64_t MemoryManager::HeapBytesInUse()
{
#ifdef PRISMVALE_SANITIZER_HEAP
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

int64_t MemoryManager::PoolFreeBytes()
{
    ScopedLock hold(g_lock);
    return PoolFreeBytesLocked();
}

int64_t MemoryManager::DumpMemory(MemoryDumpCallback callback, void* user)
{
    int64_t used;
    {
        ScopedLock hold(g_lock);
        used = BytesInUse();
    }
    if (callback) callback(user, "totalUsed", used, nullptr);
    LogUsage(used);
    return used;
}

void MemoryManager::Init()
{
    ScopedLock hold(g_lock);
    g_poolsEnabled.store(kPoolsBuilt, std::memory_order_relaxed);
}

bool MemoryManager::PoolsEnabled() { return g_poolsEnabled.load(std::memory_order_relaxed); }

void MemoryManager::NewFrame() { g_frame.fetch_add(1, std::memory_order_relaxed); }

void MemoryManager::LogEvent(const char* format, ...)
{
    // Formatted for memory tracking, which has no output in this runner.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
}

void MemoryManager::SetFailureHandler(MemoryFailureHandler handler)
{
    g_failureHandler.store(handler, std::memory_order_release);
}

void MemoryManager::ReportCorruption(const void* element, size_t poolBytes, size_t elementSize)
{
    g_corruptionSeen.store(true, std::memory_order_relaxed);
    if (g_ReleaseLog)
        g_ReleaseLog->Output("Memory corruption: free element %p lies outside its pool (pool %zu bytes, element %zu bytes)\n",
                             element, poolBytes, elementSize);
    std::abort();
}

ValueCellBucket& MemoryManager::ValueCells() { return g_valueCells; }
StackBlockBucket& MemoryManager::StackBlocks() { return g_stackBlocks; }

// Global new and delete: every object starts zero-filled and comes from the manager.
namespace {

constexpr int kNewLine = 1673;

void* NewBlock(size_t size)
{
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = MemoryManager::Alloc(size, kFile, kNewLine, true)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* NewAligned(size_t size, std::align_val_t alignment)
{
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = MemoryManager::AllocAligned(size, static_cast<size_t>(alignment), kFile, kNewLine, true))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

template <typename Make>
void* NewNoThrow(Make make) noexcept
{
    try {
        return make();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Called, never inlined, even in the files compiled with this one: a heap profiler that takes
// the program's new and delete in place of these must see every use of them, or it frees
// blocks it never made.
[[gnu::noipa]] void* operator new(std::size_t size) { return NewBlock(size); }
[[gnu::noipa]] void* operator new[](std::size_t size) { return NewBlock(size); }
[[gnu::noipa]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return NewNoThrow([&] { return NewBlock(size); });
}
[[gnu::noipa]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return NewNoThrow([&] { return NewBlock(size); });
}
[[gnu::noipa]] void* operator new(std::size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
[[gnu::noipa]] void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
[[gnu::noipa]] void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewNoThrow([&] { return NewAligned(size, alignment); });
}
[[gnu::noipa]] void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewNoThrow([&] { return NewAligned(size, alignment); });
}

[[gnu::noipa]] void operator delete(void* block) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete[](void* block) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete(void* block, std::size_t) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete[](void* block, std::size_t) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete(void* block, const std::nothrow_t&) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete[](void* block, const std::nothrow_t&) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete(void* block, std::align_val_t) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete[](void* block, std::align_val_t) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete(void* block, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(block); }
[[gnu::noipa]] void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager::Free(block); }
