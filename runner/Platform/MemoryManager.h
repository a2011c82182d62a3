#pragma once
// The engine's one allocator: pools for small sizes, tagged big blocks for the rest.
#include <cstddef>
#include <cstdint>
#include <cstring>

using MemoryFailureHandler = void (*)(const char* text, int flag);
using MemoryDumpCallback = void (*)(void* user, const char* key, int64_t value, void* unused);

// A pool of equal-sized elements cut from pages that are never given back. A page is a big
// block whose first three words name the next page of the bucket, the bucket itself and the
// span of its elements; the elements sit at multiples of the element size after that header,
// so they need no header of their own. Free elements are chained through their first word.
// A bucket's first page is small and each next one twice as large, up to the bucket's page
// size, so that a pool little used costs little memory and little start-up time.
class CBucketBase {
public:
    virtual void Init() = 0;
    virtual void Validate() = 0;
    virtual size_t ElementSize() const = 0;
    virtual bool Free(void* element) = 0;

    // One element, from a new page when the free list is empty; null when no page can be had.
    void* Alloc(bool clear)
    {
        void* element = freeHead_;
        if (!element && !(element = MakePage())) return nullptr;
        freeHead_ = *static_cast<void**>(element);
        --freeCount_;
        ++usedCount_;
        if (clear) std::memset(element, 0, elementSize_);
        return element;
    }

    // Up to `most` free elements as one chain, in free-list order, its last link null; makes a
    // page only when none is free. The elements count as used until handed back.
    void* TakeChain(size_t most, size_t* taken);
    // Hands back a chain of `count` elements running from first to last.
    void GiveChain(void* first, void* last, size_t count);

    size_t FreeCount() const { return freeCount_; }
    size_t UsedCount() const { return usedCount_; }

    struct PageHeader {
        PageHeader* next;
        CBucketBase* bucket;
        size_t bytes;  // the elements' span after the header
    };
    static constexpr size_t kPageHeaderSize = sizeof(PageHeader);
    // Fresh pages carry a pattern byte only where a read of an element never written should
    // stand out: under a sanitizer and in unoptimised builds. Elsewhere they keep what the system
    // gave (fresh mappings are zero) and are not written twice.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
    static constexpr bool kFillsFreshPages = true;
#else
    static constexpr bool kFillsFreshPages = false;
#endif
    static constexpr unsigned char kFreshFill = 0x78;
    // The elements' span of a bucket's first page, or of four elements where that is more.
    static constexpr size_t kFirstPageBytes = 16384;

protected:
    constexpr CBucketBase(size_t elementSize, size_t poolBytes)
        : elementSize_(elementSize), poolBytes_(poolBytes), nextPageBytes_(FirstPageBytes(elementSize, poolBytes))
    {
    }
    static constexpr size_t FirstPageBytes(size_t elementSize, size_t poolBytes)
    {
        const size_t first = kFirstPageBytes > 4 * elementSize ? kFirstPageBytes : 4 * elementSize;
        return first < poolBytes ? first : poolBytes;
    }
    // Buckets live in static storage and must outlast every static destructor that frees.
    ~CBucketBase() = default;

    void Reset();
    void Push(void* element)
    {
        *static_cast<void**>(element) = freeHead_;
        freeHead_ = element;
        ++freeCount_;
        --usedCount_;
    }
    bool InPages(const void* address) const;
    void CheckFreeList() const;

private:
    friend class MemoryManager;
    void* MakePage();

    size_t elementSize_;
    size_t poolBytes_;
    size_t nextPageBytes_;
    PageHeader* pages_ = nullptr;
    void* freeHead_ = nullptr;
    size_t freeCount_ = 0;
    size_t usedCount_ = 0;
    bool inPageTable_ = false;  // the manager's general buckets only
};

template <size_t kElementSize, size_t kPoolBytes, bool kStrict>
class CBucket final : public CBucketBase {
    static_assert(kElementSize >= sizeof(void*) && (kElementSize & (kElementSize - 1)) == 0,
                  "elements hold the free-list link and sit at multiples of their size");
    static_assert(kPoolBytes / kElementSize >= 3, "a page gives up one element to alignment");

public:
    constexpr CBucket() : CBucketBase(kElementSize, kPoolBytes) {}
    void Init() override { Reset(); }
    void Validate() override { CheckFreeList(); }
    size_t ElementSize() const override { return kElementSize; }
    bool Free(void* element) override
    {
        if (kStrict && !InPages(element)) return false;
        Push(element);
        return true;
    }
};

// The two strict buckets; their owners use them directly, from one thread, without the
// manager's lock, and MemoryManager::Free never sees their elements.
using ValueCellBucket = CBucket<16, 1048576, true>;
using StackBlockBucket = CBucket<32768, 1048576, true>;

class MemoryManager {
public:
    static void* Alloc(size_t size, const char* file, int line, bool clear);
    static void* AllocBlock(size_t size, const char* file, int line, bool clear);
    static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
    static void Free(void* block);
    static void* Realloc(void* block, size_t size, const char* file, int line);
    // Realloc for callers that write the grown part themselves: its new tail is not cleared.
    static void* ReallocNoClear(void* block, size_t size, const char* file, int line);
    // Realloc for buffers whose growth may fail without ending the game: null, the block kept
    // as it was, instead of a failure report; the new tail is not cleared. Size above 0.
    static void* Resize(void* block, size_t size, const char* file, int line);
    static void* SetLength(void** variable, size_t size, const char* file, int line);
    static bool IsLargeBlock(const void* block);
    static int64_t DumpMemory(MemoryDumpCallback callback, void* user);
    // Bytes of the C heap in use (large blocks included); pool pages count as in use.
    static int64_t HeapBytesInUse();
    // Free bytes inside the pools (the manager's buckets and the value pool).
    static int64_t PoolFreeBytes();
    static void Init();
    static bool PoolsEnabled();
    static void NewFrame();
    static void EnterMainLoop() {}
    static void PushTag(const char*) {}
    static void PopTag() {}
    static void NotePoolPage() {}
    static void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void SetFailureHandler(MemoryFailureHandler handler);
    [[noreturn]] static void ReportCorruption(const void* element, size_t poolBytes, size_t elementSize);

    static ValueCellBucket& ValueCells();
    static StackBlockBucket& StackBlocks();

    // Element size of the general pool whose page holds the address; 0 for anything else.
    static size_t ElementSizeOf(const void* address);

private:
    // Under the lock: the page table and the general buckets, on the first pooled request.
    static bool MakePools();
};

// The file-and-line tag every engine allocation carries.
#define MEM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEM_ALLOC_NOCLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEM_REALLOC(block, size) MemoryManager::Realloc((block), (size), __FILE__, __LINE__)
#define MEM_REALLOC_NOCLEAR(block, size) MemoryManager::ReallocNoClear((block), (size), __FILE__, __LINE__)
#define MEM_FREE(block) MemoryManager::Free(block)
