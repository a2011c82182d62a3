#include "runner/Support/DS_Map.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "runner/Code/RefString.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Base/Crc32.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Tables.h"

namespace {
// 256 MiB of buckets; larger requests would only fail in the allocator.
constexpr int32_t kMaxBuckets = 1 << 24;

uint32_t BucketCountFor(int32_t requested)
{
    if (requested <= 1) return 1;
    if (requested >= kMaxBuckets) return kMaxBuckets;
    uint32_t n = 1;
    while (n < static_cast<uint32_t>(requested)) n <<= 1;
    return n;
}

uint32_t HashNumber(double x) { return Crc32_Buffer(&x, sizeof x); }

// The first index; it doubles whenever the entries outnumber its slots.
constexpr uint32_t kFirstSlots = 16;

// The hashes are CRC-32s, whose low bits follow the key's bytes too closely to pick a slot
// unmixed.
uint32_t SlotHash(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

// Below this size FindNext and FindPrevious just walk; no near index is worth making.
constexpr int32_t kWalkLimit = 16;

// Keys that equal a key of another hash only as number against number within the precision or
// number against a string that reads as that number. Others may (int32 against a number in
// single precision, a null array against undefined, NaN against every number at precision 0,
// unset raising an error), so a map holding one walks.
bool PlainKey(const RValue* key)
{
    switch (RValue_GetKind(key)) {
    case KIND_NUMBER: return !std::isnan(key->val);
    case KIND_STRING:
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_UNDEFINED: return true;
    case KIND_ARRAY: return key->pArray != nullptr;
    default: return false;
    }
}

// No text strtod reads starts otherwise: spaces, a sign, then a digit, a point, "inf" or "nan".
bool MayReadAsNumber(const char* text)
{
    if (!text) return false;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    if (*text == '+' || *text == '-') ++text;
    char c = *text;
    return (c >= '0' && c <= '9') || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N';
}

// The number a key equals across kinds: a number's value, or the number a string reads as.
bool NumberOfKey(const RValue* key, double* out)
{
    uint32_t kind = RValue_GetKind(key);
    if (kind == KIND_NUMBER) {
        *out = key->val;
        return true;
    }
    if (kind != KIND_STRING || !MayReadAsNumber(RValue_StringText(key))) return false;
    bool failed = false;
    double x = String_ParseReal(RValue_StringText(key), false, &failed);
    if (failed) return false;
    *out = x;
    return true;
}

// Numbers equal within the precision fall in the same or neighbouring cells: the cells are
// twice as wide as needed, against rounding. A precision of 0 gives every value its own cell;
// -0 and 0 share one.
double CellOf(double x, double precision)
{
    return (precision > 0 ? std::floor(x / (4 * precision)) : x) + 0.0;
}

int64_t CellKey(double cell)
{
    int64_t bits;
    std::memcpy(&bits, &cell, sizeof bits);
    return bits;
}

bool LegalSetKey(const RValue* key)
{
    switch (RValue_GetKind(key)) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_UNDEFINED:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: return true;
    default: return false;
    }
}
}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount)
{
    mask = BucketCountFor(bucketCount) - 1;
}

CDS_Map::~CDS_Map()
{
    Clear();
    MEM_FREE(buckets);
    buckets = nullptr;
}

uint32_t CDS_Map::HashKey(const RValue* key)
{
    switch (RValue_GetKind(key)) {
    case KIND_STRING: return Crc32_String(RValue_StringText(key));
    case KIND_NUMBER: return HashNumber(key->val);
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR: {
        // The low half of the pointer, as a 32-bit engine hashed it.
        uint32_t low = static_cast<uint32_t>(key->v64);
        return Crc32_Buffer(&low, sizeof low);
    }
    case KIND_UNDEFINED:
    case KIND_UNSET: return 0;
    default: return HashNumber(RValue_ToReal(key));
    }
}

CDS_MapNode* CDS_Map::FindNode(const RValue* key, uint32_t hash) const
{
    // The nodes of this hash in bucket order: the same compares, in the same order, as a walk
    // of the bucket that skips other hashes. Listed nodes of one hash share a bucket, so list
    // order is their bucket order.
    if (!buckets) {
        for (CDS_MapNode* n = listFirst; n; n = n->next)
            if (n->hash == hash && DS_Equal(&n->entry.key, key)) return n;
        return nullptr;
    }
    if (!slots) return nullptr;
    for (CDS_MapNode* n = *SlotOf(hash); n; n = n->slotNext)
        if (n->hash == hash && DS_Equal(&n->entry.key, key)) return n;
    return nullptr;
}

CDS_MapNode** CDS_Map::SlotOf(uint32_t hash) const { return &slots[SlotHash(hash) & slotMask]; }

void CDS_Map::GrowSlots()
{
    const uint32_t oldCount = slots ? slotMask + 1 : 0;
    const uint32_t newCount = slots ? oldCount * 2 : kFirstSlots;
    auto* grown = static_cast<CDS_MapNode**>(MEM_ALLOC(static_cast<size_t>(newCount) * sizeof(CDS_MapNode*)));
    // Slot i splits into slots i and i + oldCount, each keeping the old chain's order.
    for (uint32_t i = 0; i < oldCount; ++i) {
        CDS_MapNode** tails[2] = {&grown[i], &grown[i + oldCount]};
        for (CDS_MapNode* n = slots[i]; n; n = n->slotNext) {
            CDS_MapNode**& tail = tails[(SlotHash(n->hash) & oldCount) ? 1 : 0];
            *tail = n;
            tail = &n->slotNext;
        }
        *tails[0] = *tails[1] = nullptr;
    }
    MEM_FREE(slots);
    slots = grown;
    slotMask = newCount - 1;
}

CDS_MapNode* CDS_Map::FirstEqualNode(const RValue* key)
{
    if (count > kWalkLimit && oddKeys == 0 && PlainKey(key) && std::isfinite(g_DsPrecision)) {
        CDS_MapNode* found = FindNode(key, HashKey(key));
        double number;
        if (!NumberOfKey(key, &number)) return found;
        PrepareNearIndex();
        double ignored;
        int32_t others = NearKeys(number) - (found && NumberOfKey(&found->entry.key, &ignored) ? 1 : 0);
        if (others == 0) return found;
    }
    for (CDS_MapNode* n = FirstNode(); n; n = NextNode(n))
        if (DS_Equal(key, &n->entry.key)) return n;
    return nullptr;
}

void CDS_Map::KeyAdded(const RValue* key)
{
    if (!PlainKey(key)) ++oddKeys;
    if (nearCells) CountNear(key, 1);
}

void CDS_Map::KeyRemoved(const RValue* key)
{
    if (!PlainKey(key)) --oddKeys;
    if (nearCells) CountNear(key, -1);
}

void CDS_Map::CountNear(const RValue* key, int32_t delta)
{
    double number;
    if (!NumberOfKey(key, &number)) return;
    int64_t cell = CellKey(CellOf(number, nearPrecision));
    int32_t* n = nearCells->Find(cell);
    if (delta > 0) {
        if (n) ++*n;
        else nearCells->Insert(cell, 1);
    } else if (n && --*n == 0) {
        nearCells->Remove(cell);
    }
}

void CDS_Map::PrepareNearIndex()
{
    if (nearCells && nearPrecision == g_DsPrecision) return;
    nearPrecision = g_DsPrecision;
    nearCells = std::make_unique<NearIndex>(static_cast<uint32_t>(count) * 2);
    for (CDS_MapNode* n = FirstNode(); n; n = NextNode(n)) CountNear(&n->entry.key, 1);
}

int32_t CDS_Map::NearKeys(double number) const
{
    double cell = CellOf(number, nearPrecision);
    int64_t cells[3] = {CellKey(cell), CellKey(cell - 1), CellKey(cell + 1)};
    // Past 2^53 (and at infinity) the neighbours round onto the cell itself.
    int used = nearPrecision > 0 ? 3 : 1;
    int32_t total = 0;
    for (int i = 0; i < used; ++i) {
        bool repeated = false;
        for (int j = 0; j < i; ++j) repeated = repeated || cells[j] == cells[i];
        const int32_t* n = repeated ? nullptr : nearCells->Find(cells[i]);
        if (n) total += *n;
    }
    return total;
}

CDS_MapEntry* CDS_Map::Find(const RValue* key)
{
    CDS_MapNode* n = FindNode(key, HashKey(key));
    return n ? &n->entry : nullptr;
}

CDS_MapNode* CDS_Map::NewNode()
{
    if (blockUsed < blockSize) return &nodeBlock[blockUsed++];
    return static_cast<CDS_MapNode*>(MEM_ALLOC_NOCLEAR(sizeof(CDS_MapNode)));
}

void CDS_Map::FreeNode(CDS_MapNode* node)
{
    const auto at = reinterpret_cast<uintptr_t>(node), first = reinterpret_cast<uintptr_t>(nodeBlock);
    if (at - first < static_cast<uintptr_t>(blockSize) * sizeof(CDS_MapNode)) return;
    MEM_FREE(node);
}

CDS_Map* CDS_Map::MakeWithNodes(int32_t n, int32_t bucketCount)
{
    if (n <= 0) return new CDS_Map(bucketCount);
    static_assert(sizeof(CDS_Map) % alignof(CDS_MapNode) == 0);
    void* block = ::operator new(sizeof(CDS_Map) + static_cast<size_t>(n) * sizeof(CDS_MapNode));
    auto* map = new (block) CDS_Map(bucketCount);
    map->nodeBlock = reinterpret_cast<CDS_MapNode*>(static_cast<char*>(block) + sizeof(CDS_Map));
    map->blockSize = n;
    return map;
}

void CDS_Map::Append(const RValue* key, const RValue* value, uint32_t hash)
{
    CDS_MapNode* node = NewNode();
    DS_CopyInto(proxy, &node->entry.key, key);
    DS_CopyInto(proxy, &node->entry.value, value);
    node->lastingKey = false;
    Link(node, hash);
    KeyAdded(&node->entry.key);
}

void CDS_Map::Link(CDS_MapNode* node, uint32_t hash)
{
    node->hash = hash;
    node->next = nullptr;
    if (!buckets && count >= kListedEntries) MakeBuckets();
    if (buckets) {
        CDS_MapBucket& b = buckets[hash & mask];
        node->prev = b.last;
        if (b.last) b.last->next = node;
        else b.first = node;
        b.last = node;
        if (!slots || static_cast<uint32_t>(count) > slotMask) GrowSlots();
        IndexNode(node);
    } else {
        node->prev = listLast;
        if (listLast) listLast->next = node;
        else listFirst = node;
        listLast = node;
    }
    ++count;
}

void CDS_Map::IndexNode(CDS_MapNode* node)
{
    CDS_MapNode** at = SlotOf(node->hash);
    while (*at) at = &(*at)->slotNext;
    *at = node;
    node->slotNext = nullptr;
}

void CDS_Map::Unlink(CDS_MapNode* node)
{
    CDS_MapNode*& first = buckets ? buckets[node->hash & mask].first : listFirst;
    CDS_MapNode*& last = buckets ? buckets[node->hash & mask].last : listLast;
    if (node->prev) node->prev->next = node->next;
    else first = node->next;
    if (node->next) node->next->prev = node->prev;
    else last = node->prev;
    if (buckets) {
        CDS_MapNode** at = SlotOf(node->hash);
        while (*at != node) at = &(*at)->slotNext;
        *at = node->slotNext;
    }
    KeyRemoved(&node->entry.key);
    --count;
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    uint32_t hash = HashKey(key);
    if (FindNode(key, hash)) return false;
    if (DS_NeedsProxy(key) || DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_MAP, this);
    Append(key, value, hash);
    return true;
}

namespace {
// The engine's result maps (events, replies) use a few key texts over and over: each is made
// once and shared, sparing two allocations and two frees per key. A slot, once filled, keeps
// its text for the rest of the run, so the maps' nodes take no count on it; texts that miss
// their slot are made as usual.
constexpr uint32_t kSharedKeySlots = 256;
constexpr size_t kLongestSharedKey = 32;
std::atomic<RefCountedString*> s_sharedKeys[kSharedKeySlots];

// A string record holding the text: a slot's (lasting set, no count taken) or a counted one.
RefCountedString* KeyRecord(const char* text, uint32_t hash, bool* lasting)
{
    std::atomic<RefCountedString*>& slot = s_sharedKeys[hash % kSharedKeySlots];
    RefCountedString* shared = slot.load(std::memory_order_acquire);
    *lasting = shared && std::strcmp(shared->text, text) == 0;
    if (*lasting) return shared;
    RefCountedString* made = RefCountedString_Create(text);
    if (shared || static_cast<size_t>(made->length) > kLongestSharedKey) return made;
    RefCountedString* expected = nullptr;
    // The slot takes the count over.
    *lasting = slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel);
    return made;
}
}  // namespace

DsMapKey::DsMapKey(const char* text) : record(RefCountedString_Create(text)), hash(Crc32_String(text)) {}

bool CDS_Map::AddStringKey(const char* key, double number, const char* text, RefCountedString* record)
{
    const uint32_t hash = Crc32_String(key);
    bool lasting = false;
    RefCountedString* keyRecord = KeyRecord(key, hash, &lasting);
    return AddPair(keyRecord, lasting, hash, number, text, record);
}

bool CDS_Map::AddStringKey(const DsMapKey& key, double number, const char* text, RefCountedString* record)
{
    return AddPair(key.record, true, key.hash, number, text, record);
}

bool CDS_Map::AddPair(RefCountedString* keyRecord, bool lasting, uint32_t hash, double number, const char* text,
                      RefCountedString* record)
{
    // Filled in place and looked up from there: the node is not linked yet, so it cannot find
    // itself.
    CDS_MapNode* node = NewNode();
    RValue& k = node->entry.key;
    k.v64 = 0;
    k.pString = keyRecord;
    k.flags = 0;
    k.kind = KIND_STRING;
    if (FindNode(&k, hash)) {
        if (!lasting) RefCountedString_Release(keyRecord);
        if (record) RefCountedString_Release(record);
        if (blockUsed > 0 && node == &nodeBlock[blockUsed - 1]) --blockUsed;
        else FreeNode(node);
        return false;
    }
    node->lastingKey = lasting;
    // Texts and numbers need no proxy: the node takes the two values over as they are.
    RValue& v = node->entry.value;
    if (record) {
        v.v64 = 0;
        v.pString = record;
        v.flags = 0;
        v.kind = KIND_STRING;
    } else if (text) {
        RValue_InitString(&v, text);
    } else {
        v = RValue_Real(number);
    }
    Link(node, hash);
    // A string key counts in the near index only when it reads as a number.
    if (nearCells) CountNear(&k, 1);
    return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out)
{
    if (!LegalSetKey(key)) {
        VM_Error("Illegal key type for ds_map");
        return;
    }
    if (DS_NeedsProxy(key) || DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_MAP, this);
    uint32_t hash = HashKey(key);
    CDS_MapNode* n = FindNode(key, hash);
    if (!n) {
        if (out) RValue_Copy(out, value);
        Append(key, value, hash);
        return;
    }
    if (out) RValue_Copy(out, &n->entry.value);
    // The stored key may change kind (an int32 finding a number) or, between keys of one hash,
    // value.
    KeyRemoved(&n->entry.key);
    if (n->lastingKey) {
        // Nothing to release: the node held no count on the lasting record.
        DS_CopyInto(proxy, &n->entry.key, key);
        n->lastingKey = false;
    } else {
        DS_Store(proxy, &n->entry.key, key);
    }
    KeyAdded(&n->entry.key);
    DS_Store(proxy, &n->entry.value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    uint32_t hash = HashKey(key);
    CDS_MapNode* n = FindNode(key, hash);
    if (!n) {
        if (DS_NeedsProxy(key) || DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_MAP, this);
        Append(key, value, hash);
        return false;
    }
    if (DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_MAP, this);
    DS_Store(proxy, &n->entry.value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key)
{
    CDS_MapNode* n = FindNode(key, HashKey(key));
    if (!n) return;
    Unlink(n);
    if (!n->lastingKey) RValue_Free(&n->entry.key);
    RValue_Free(&n->entry.value);
    FreeNode(n);
}

void CDS_Map::MakeBuckets()
{
    buckets = static_cast<CDS_MapBucket*>(MEM_ALLOC(static_cast<size_t>(mask + 1) * sizeof(CDS_MapBucket)));
    while (static_cast<uint32_t>(count) > slotMask) GrowSlots();
    for (CDS_MapNode* n = listFirst; n;) {
        IndexNode(n);
        CDS_MapNode* following = n->next;
        CDS_MapBucket& b = buckets[BucketOf(n)];
        n->next = nullptr;
        n->prev = b.last;
        if (b.last) b.last->next = n;
        else b.first = n;
        b.last = n;
        n = following;
    }
    listFirst = listLast = nullptr;
}

// Listed entries: the order is by bucket, then by insertion, which is list order.

CDS_MapNode* CDS_Map::FirstNode() const
{
    if (!buckets) {
        CDS_MapNode* best = listFirst;
        for (CDS_MapNode* n = listFirst; n; n = n->next)
            if (BucketOf(n) < BucketOf(best)) best = n;
        return best;
    }
    for (uint32_t b = 0; b <= mask; ++b)
        if (buckets[b].first) return buckets[b].first;
    return nullptr;
}

CDS_MapNode* CDS_Map::NextNode(const CDS_MapNode* node) const
{
    if (!buckets) {
        const uint32_t bucket = BucketOf(node);
        for (CDS_MapNode* n = node->next; n; n = n->next)
            if (BucketOf(n) == bucket) return n;
        CDS_MapNode* best = nullptr;
        for (CDS_MapNode* n = listFirst; n; n = n->next)
            if (BucketOf(n) > bucket && (!best || BucketOf(n) < BucketOf(best))) best = n;
        return best;
    }
    if (node->next) return node->next;
    for (uint32_t b = (node->hash & mask) + 1; b <= mask; ++b)
        if (buckets[b].first) return buckets[b].first;
    return nullptr;
}

CDS_MapNode* CDS_Map::LastNode() const
{
    if (!buckets) {
        CDS_MapNode* best = listLast;
        for (CDS_MapNode* n = listLast; n; n = n->prev)
            if (BucketOf(n) > BucketOf(best)) best = n;
        return best;
    }
    for (uint32_t b = mask + 1; b-- > 0;)
        if (buckets[b].last) return buckets[b].last;
    return nullptr;
}

CDS_MapNode* CDS_Map::PrevNode(const CDS_MapNode* node) const
{
    if (!buckets) {
        const uint32_t bucket = BucketOf(node);
        for (CDS_MapNode* n = node->prev; n; n = n->prev)
            if (BucketOf(n) == bucket) return n;
        CDS_MapNode* best = nullptr;
        for (CDS_MapNode* n = listLast; n; n = n->prev)
            if (BucketOf(n) < bucket && (!best || BucketOf(n) > BucketOf(best))) best = n;
        return best;
    }
    if (node->prev) return node->prev;
    for (uint32_t b = node->hash & mask; b-- > 0;)
        if (buckets[b].last) return buckets[b].last;
    return nullptr;
}

RValue* CDS_Map::FindFirst()
{
    CDS_MapNode* n = FirstNode();
    return n ? &n->entry.key : nullptr;
}

RValue* CDS_Map::FindLast()
{
    CDS_MapNode* n = LastNode();
    return n ? &n->entry.key : nullptr;
}

RValue* CDS_Map::FindNext(const RValue* key)
{
    CDS_MapNode* n = FirstEqualNode(key);
    CDS_MapNode* next = n ? NextNode(n) : nullptr;
    return next ? &next->entry.key : nullptr;
}

RValue* CDS_Map::FindPrevious(const RValue* key)
{
    CDS_MapNode* n = FirstEqualNode(key);
    CDS_MapNode* before = n ? PrevNode(n) : nullptr;
    return before ? &before->entry.key : nullptr;
}

void CDS_Map::FreeEntries()
{
    auto freeChain = [this](CDS_MapNode* n) {
        while (n) {
            CDS_MapNode* next = n->next;
            if (!n->lastingKey) RValue_Free(&n->entry.key);
            RValue_Free(&n->entry.value);
            FreeNode(n);
            --count;
            n = next;
        }
    };
    freeChain(listFirst);
    listFirst = listLast = nullptr;
    // Stops at the last entry: a large bucket array with few entries is not walked to its end.
    for (uint32_t b = 0; buckets && b <= mask && count > 0; ++b) {
        freeChain(buckets[b].first);
        buckets[b].first = buckets[b].last = nullptr;
    }
    MEM_FREE(slots);
    slots = nullptr;
    slotMask = 0;
    blockUsed = 0;
    oddKeys = 0;
    nearCells.reset();
}

void CDS_Map::Clear()
{
    ScopedLock lock(DsMutex());
    bool wasInPass = inDestroyPass;
    inDestroyPass = true;
    // Nested structures go in iteration order; most maps hold none, and one pass in any order
    // tells.
    bool marked = false;
    for (CDS_MapNode* n = listFirst; n && !marked; n = n->next) marked = (n->entry.value.kind & DS_MARKS) != 0;
    for (uint32_t b = 0, seen = 0; buckets && b <= mask && seen < static_cast<uint32_t>(count) && !marked; ++b)
        for (CDS_MapNode* n = buckets[b].first; n && !marked; n = n->next, ++seen)
            marked = (n->entry.value.kind & DS_MARKS) != 0;
    if (marked)
        for (CDS_MapNode* n = FirstNode(); n; n = NextNode(n))
            if (n->entry.value.kind & DS_MARKS) DS_DestroyNested(&n->entry.value);
    FreeEntries();
    DS_ReleaseProxy(&proxy);
    inDestroyPass = wasInPass;
}

void CDS_Map::Copy(const CDS_Map* source)
{
    if (source == this) return;
    FreeEntries();
    if (!source) return;
    if (source->proxy) DS_MakeProxy(&proxy, DS_KIND_MAP, this);
    for (CDS_MapNode* n = source->FirstNode(); n; n = source->NextNode(n))
        Append(&n->entry.key, &n->entry.value, HashKey(&n->entry.key));
}
