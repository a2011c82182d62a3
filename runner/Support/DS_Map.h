#pragma once
// The hash map behind the ds_map built-ins, JSON objects and the engine's result maps. The
// bucket array is fixed at creation and never rehashes; iteration visits the buckets in index
// order and each bucket in insertion order, so the engine CRC-32 of the keys decides the order
// scripts see. Beside the buckets, a growing index chains the nodes by their full 32-bit hash,
// so lookups stay constant-time however long the chains of a small bucket array grow.
// A map of a few entries makes no bucket array and no index: its nodes wait in one list in
// insertion order, lookups walk that list, and iteration computes the bucket order from their
// hashes, the same order the buckets give.
#include <cstdint>
#include <memory>

#include "runner/Code/RValue.h"
#include "runner/Platform/RobinHoodMap.h"

class DS_GCProxy;
struct RefCountedString;

// A string key whose hash and text record are made once, for the keys the engine's event and
// reply maps use over and over. Keep it in a function-local static: it is never freed.
struct DsMapKey {
    explicit DsMapKey(const char* text);
    RefCountedString* record;
    uint32_t hash;
};

struct CDS_MapEntry {
    RValue key;
    RValue value;
};

struct CDS_MapNode {
    CDS_MapNode* prev;
    CDS_MapNode* next;
    // The next node in the same index slot. Nodes of one hash share a bucket and keep that
    // bucket's order here too.
    CDS_MapNode* slotNext;
    uint32_t hash;
    // The key's string record lives for the rest of the run and the node holds no count on it.
    bool lastingKey;
    CDS_MapEntry entry;
};

struct CDS_MapBucket {
    CDS_MapNode* first;
    CDS_MapNode* last;
};

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 256;

    // bucketCount is rounded up to a power of two of at least 1 (at most 2^24).
    explicit CDS_Map(int32_t bucketCount = kDefaultBuckets);
    // Clears first, so the nested structures its marked values name go too.
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Strings hash by the engine CRC-32 of their text, numbers by the CRC-32 of their 8
    // bytes, object-like kinds by that of the pointer's low 4 bytes, undefined and unset as 0;
    // int32, int64, bool, null and iterator keys hash as the number they convert to.
    static uint32_t HashKey(const RValue* key);

    // False, with nothing changed, when the key is present.
    bool Add(const RValue* key, const RValue* value);
    // The string key with the string value text, or the number when text is null; with a
    // record the value is that string and the map takes over the caller's reference to it.
    bool AddStringKey(const char* key, double number, const char* text = nullptr, RefCountedString* record = nullptr);
    bool AddStringKey(const DsMapKey& key, double number, const char* text = nullptr,
                      RefCountedString* record = nullptr);
    // A map made together with room for the nodes of n entries, in one block: for maps built
    // from a known set of pairs. A clear makes the room free again; delete frees the block.
    static CDS_Map* MakeWithNodes(int32_t n, int32_t bucketCount = kDefaultBuckets);
    static void operator delete(void* block) { ::operator delete(block); }
    // Raises "Illegal key type for ds_map" for keys of kind vec3, vec4, vec44, accessor, null,
    // iterator or unset. A present key keeps its place; out (when given) receives a copy of
    // the old value, or of the new one when the key was absent.
    void Set(const RValue* key, const RValue* value, RValue* out = nullptr);
    // Absent key: added, answers false. Present key: its value replaced, answers true.
    bool Replace(const RValue* key, const RValue* value);
    // A nested structure the value names stays.
    void Delete(const RValue* key);
    CDS_MapEntry* Find(const RValue* key);
    bool Exists(const RValue* key) { return Find(key) != nullptr; }
    // Keys in iteration order; null when there is none.
    RValue* FindFirst();
    RValue* FindLast();
    // The key after (before) the first entry, in iteration order, whose key equals the given
    // one. Constant-time on average: the walk from the first entry is taken only where a key of
    // another hash could also equal the given one.
    RValue* FindNext(const RValue* key);
    RValue* FindPrevious(const RValue* key);
    int32_t Size() const { return count; }
    // Destroys the nested structures that marked values name, then empties the map and lets
    // go of the proxy; holds "DsMutex" throughout.
    void Clear();
    // Shallow, in the source's iteration order, each key hashed into this map's buckets; no
    // duplicate test. Copying a map into itself changes nothing.
    void Copy(const CDS_Map* source);

    // Iteration order.
    CDS_MapNode* FirstNode() const;
    CDS_MapNode* NextNode(const CDS_MapNode* node) const;
    CDS_MapNode* LastNode() const;
    CDS_MapNode* PrevNode(const CDS_MapNode* node) const;

    // Entries a map holds before it makes its bucket array.
    static constexpr int32_t kListedEntries = 16;

    // Null while the entries are listed.
    CDS_MapBucket* buckets = nullptr;
    uint32_t mask = 0;
    int32_t count = 0;
    // Set while a clear or destruction of this map runs, so a mark that leads back here is
    // skipped instead of destroying the map a second time.
    bool inDestroyPass = false;
    DS_GCProxy* proxy = nullptr;

private:
    using NearIndex = RobinHoodMap<int64_t, int32_t>;

    CDS_MapNode* FindNode(const RValue* key, uint32_t hash) const;
    // Takes over the reference to record, and to keyRecord unless it is lasting.
    bool AddPair(RefCountedString* keyRecord, bool lasting, uint32_t hash, double number, const char* text,
                 RefCountedString* record);
    CDS_MapNode* NewNode();
    void FreeNode(CDS_MapNode* node);
    // Puts the node at the end of its index slot, after any node of the same hash.
    void IndexNode(CDS_MapNode* node);
    // The first node in iteration order whose key equals the given one, hash or not.
    CDS_MapNode* FirstEqualNode(const RValue* key);
    void Append(const RValue* key, const RValue* value, uint32_t hash);
    // Puts a node whose entry is filled in at the end of the iteration order of its hash; the
    // caller counts its key (KeyAdded).
    void Link(CDS_MapNode* node, uint32_t hash);
    CDS_MapNode** SlotOf(uint32_t hash) const;
    // Doubles the index slots once the entries outnumber them.
    void GrowSlots();
    void Unlink(CDS_MapNode* node);
    // Keep the key counts and the near index in step with the keys.
    void KeyAdded(const RValue* key);
    void KeyRemoved(const RValue* key);
    void CountNear(const RValue* key, int32_t delta);
    // Made on the first lookup that needs it; made again when the precision has changed.
    void PrepareNearIndex();
    // Keys in the cells that a key of the given number could equal.
    int32_t NearKeys(double number) const;
    // Releases and frees every entry; nested structures stay.
    void FreeEntries();
    // Moves the listed entries into a new bucket array, each bucket in insertion order.
    void MakeBuckets();
    uint32_t BucketOf(const CDS_MapNode* node) const { return node->hash & mask; }

    // While there is no bucket array: every node in insertion order, linked by prev and next.
    CDS_MapNode* listFirst = nullptr;
    CDS_MapNode* listLast = nullptr;

    // The index: chains of nodes by full hash, made with the bucket array (or, after a clear,
    // with the first entry) and dropped by a clear, so an empty map holds none.
    CDS_MapNode** slots = nullptr;
    uint32_t slotMask = 0;
    // Keys whose equality reaches keys of other hashes in ways the near index does not cover.
    int32_t oddKeys = 0;
    // The near index: counts of number keys and of string keys that read as numbers, per cell
    // of the number line sized by the precision it was made for, so that a lookup can tell
    // whether a key of another hash could equal the one asked for.
    std::unique_ptr<NearIndex> nearCells;
    double nearPrecision = 0;

    // The room made with the map (MakeWithNodes).
    CDS_MapNode* nodeBlock = nullptr;
    int32_t blockSize = 0;
    int32_t blockUsed = 0;
};
