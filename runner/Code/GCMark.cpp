#include <cstring>

#include "runner/Code/GCInternal.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/WeakRef.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"

namespace {
inline void SetBit(uint32_t* bitmap, uint32_t bitCount, int32_t slot)
{
    if (slot >= 0 && static_cast<uint32_t>(slot) < bitCount) bitmap[slot >> 5] |= 1u << (slot & 31);
}

// Epoch test and stamp shared by Mark and MarkSelf.
inline bool Stamp(QBObjectBase* object)
{
    if (!(object->visitEpoch < g_GC.epoch)) return false;
    object->visitEpoch = g_GC.epoch;
    g_GC.markedCount += 1;
    if (!g_GC.keepDisposeFlags) object->flags &= ~OBJECT_FLAG_DISPOSED;
    return true;
}

inline bool HoldsObject(const RValue* v)
{
    uint32_t k = RValue_GetKind(v);
    return (k == KIND_OBJECT || k == KIND_ACCESSOR) && v->pObj;
}
}  // namespace

void GC_MarkStackPush(QBObjectBase* object, bool force)
{
    // Verify mode looks an object up among the living before it touches it.
    if (g_GC.verifying && !GC_VerifyReached(object)) return;
    if (!object || (object->flags & OBJECT_FLAG_ON_MARK_STACK) || object->visitEpoch == g_GC.epoch) return;
    if (!force && object->generation > g_GC.markLimit) return;
    object->flags |= OBJECT_FLAG_ON_MARK_STACK;
    if (g_GC.markCount == g_GC.markCapacity) {
        uint32_t grown = g_GC.markCapacity ? g_GC.markCapacity * 2 : 1;
        g_GC.markStack = static_cast<GCMarkEntry*>(MEM_REALLOC(g_GC.markStack, grown * sizeof(GCMarkEntry)));
        g_GC.markCapacity = grown;
    }
    g_GC.markStack[g_GC.markCount++] = {object, static_cast<uint8_t>(force ? 1 : 0)};
}

void GC_MarkValue(const RValue* value)
{
    uint32_t k = RValue_GetKind(value);
    if ((k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR) && value->pObj) GC_MarkStackPush(value->pObj, false);
}

bool QBObjectBase::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!g_GC.force && generation > g_GC.markLimit) return false;
    g_GC.force = false;
    if (!Stamp(this)) return false;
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

void GC_SizeBitmap(bool clearAll)
{
    uint32_t words = (g_ObjectTable.capacity + 31) / 32;
    if (words > g_GC.bitmapWords) {
        g_GC.bitmap = static_cast<uint32_t*>(MEM_REALLOC(g_GC.bitmap, words * sizeof(uint32_t)));
        std::memset(g_GC.bitmap + g_GC.bitmapWords, 0, (words - g_GC.bitmapWords) * sizeof(uint32_t));
        g_GC.bitmapWords = words;
    }
    if (clearAll && g_GC.bitmap) std::memset(g_GC.bitmap, 0, g_GC.bitmapWords * sizeof(uint32_t));
}

void GC_ClearMarkStack()
{
    for (uint32_t i = g_GC.processed; i < g_GC.markCount; ++i)
        g_GC.markStack[i].object->flags &= ~OBJECT_FLAG_ON_MARK_STACK;
    g_GC.markCount = 0;
    g_GC.processed = 0;
}

bool GC_ProcessMarkStack(bool finish, int64_t budget, int64_t deadline, int64_t* now)
{
    int64_t n = 0;
    const uint32_t bitCount = g_GC.bitmapWords * 32;
    while (g_GC.processed < g_GC.markCount) {
        GCMarkEntry entry = g_GC.markStack[g_GC.processed];
        if (entry.force) g_GC.force = true;
        entry.object->Mark(g_GC.bitmap, bitCount);
        g_GC.force = false;
        entry.object->flags &= ~OBJECT_FLAG_ON_MARK_STACK;
        g_GC.processed += 1;
        n += 1;
        // The clock is read only every 32 entries, and not before the budget is spent.
        if (!finish && n >= budget && (n & 31) == 0) {
            int64_t t = Timing_GetMicros();
            if (t > deadline) {
                *now = t;
                return false;
            }
        }
    }
    // Everything pushed so far is done: the array starts over.
    g_GC.markCount = 0;
    g_GC.processed = 0;
    return true;
}
