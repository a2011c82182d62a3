#include "runner/Support/DS_Map.h"

#include <cstring>

#include "runner/Code/ValueCompare.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Script/ScriptError.h"
#include "runner/Support/Crc32.h"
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
    uint32_t n = BucketCountFor(bucketCount);
    buckets = static_cast<CDS_MapBucket*>(MEM_ALLOC(static_cast<size_t>(n) * sizeof(CDS_MapBucket)));
    mask = n - 1;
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
    for (CDS_MapNode* n = buckets[hash & mask].first; n; n = n->next)
        if (n->hash == hash && DS_Equal(&n->entry.key, key)) return n;
    return nullptr;
}

CDS_MapEntry* CDS_Map::Find(const RValue* key)
{
    CDS_MapNode* n = FindNode(key, HashKey(key));
    return n ? &n->entry : nullptr;
}

void CDS_Map::Append(const RValue* key, const RValue* value, uint32_t hash)
{
    auto* node = static_cast<CDS_MapNode*>(MEM_ALLOC_NOCLEAR(sizeof(CDS_MapNode)));
    DS_CopyInto(proxy, &node->entry.key, key);
    DS_CopyInto(proxy, &node->entry.value, value);
    node->hash = hash;
    CDS_MapBucket& b = buckets[hash & mask];
    node->next = nullptr;
    node->prev = b.last;
    if (b.last) b.last->next = node;
    else b.first = node;
    b.last = node;
    ++count;
}

void CDS_Map::Unlink(CDS_MapNode* node)
{
    CDS_MapBucket& b = buckets[node->hash & mask];
    if (node->prev) node->prev->next = node->next;
    else b.first = node->next;
    if (node->next) node->next->prev = node->prev;
    else b.last = node->prev;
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

bool CDS_Map::AddStringKey(const char* key, double number, const char* text)
{
    RValue k, v;
    RValue_InitString(&k, key);
    if (text) RValue_InitString(&v, text);
    else v = RValue_Real(number);
    bool added = Add(&k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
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
    DS_Store(proxy, &n->entry.key, key);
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
    RValue_Free(&n->entry.key);
    RValue_Free(&n->entry.value);
    MEM_FREE(n);
}

CDS_MapNode* CDS_Map::FirstNode() const
{
    for (uint32_t b = 0; b <= mask; ++b)
        if (buckets[b].first) return buckets[b].first;
    return nullptr;
}

CDS_MapNode* CDS_Map::NextNode(const CDS_MapNode* node) const
{
    if (node->next) return node->next;
    for (uint32_t b = (node->hash & mask) + 1; b <= mask; ++b)
        if (buckets[b].first) return buckets[b].first;
    return nullptr;
}

CDS_MapNode* CDS_Map::LastNode() const
{
    for (uint32_t b = mask + 1; b-- > 0;)
        if (buckets[b].last) return buckets[b].last;
    return nullptr;
}

CDS_MapNode* CDS_Map::PrevNode(const CDS_MapNode* node) const
{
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
    for (CDS_MapNode* n = FirstNode(); n; n = NextNode(n))
        if (DS_Equal(key, &n->entry.key)) {
            CDS_MapNode* next = NextNode(n);
            return next ? &next->entry.key : nullptr;
        }
    return nullptr;
}

RValue* CDS_Map::FindPrevious(const RValue* key)
{
    CDS_MapNode* before = nullptr;
    for (CDS_MapNode* n = FirstNode(); n; before = n, n = NextNode(n))
        if (DS_Equal(key, &n->entry.key)) return before ? &before->entry.key : nullptr;
    return nullptr;
}

void CDS_Map::FreeEntries()
{
    // Stops at the last entry: a large bucket array with few entries is not walked to its end.
    for (uint32_t b = 0; b <= mask && count > 0; ++b) {
        CDS_MapNode* n = buckets[b].first;
        if (!n) continue;
        while (n) {
            CDS_MapNode* next = n->next;
            RValue_Free(&n->entry.key);
            RValue_Free(&n->entry.value);
            MEM_FREE(n);
            --count;
            n = next;
        }
        buckets[b].first = buckets[b].last = nullptr;
    }
}

void CDS_Map::Clear()
{
    ScopedLock lock(DsMutex());
    bool wasInPass = inDestroyPass;
    inDestroyPass = true;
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
