#include <unordered_set>

#include "runner/Code/GCInternal.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Console.h"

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
}  // namespace

void GC_SetVerify(bool on)
{
    s_verify = on;
    if (on) s_failures = 0;
}

int64_t GC_VerifyFailures() { return s_failures; }

bool GC_VerifyReached(QBObjectBase* object)
{
    if (!object || s_living->count(object)) return true;
    Problem("reachable object was freed:", object);
    return false;
}

int64_t GC_Verify()
{
    std::unordered_set<const QBObjectBase*> living;
    s_problems = 0;
    GCObjectTable& t = g_ObjectTable;
    for (uint32_t s = 0; s < t.capacity; ++s) {
        QBObjectBase* o = t.slots[s];
        if (!o) continue;
        living.insert(o);
        if (o->tableSlot != static_cast<int32_t>(s)) Problem("table slot disagrees:", o);
        if (o->generation < 0 || o->generation >= GC_GENERATIONS) {
            Problem("generation out of range:", o);
            continue;
        }
        // Outside its generation's range the sweep would never look at it.
        const GCGeneration& gen = g_GCGenerations[o->generation];
        if (static_cast<int32_t>(s) < gen.minSlot || static_cast<int32_t>(s) > gen.maxSlot)
            Problem("object outside its generation's slot range:", o);
    }

    // A walk of its own epoch over everything, which leaves the dispose flags alone.
    const uint32_t markedCount = g_GC.markedCount;
    const int32_t markLimit = g_GC.markLimit;
    g_GC.epoch += 1;
    g_GC.markLimit = GC_GENERATIONS;
    g_GC.keepDisposeFlags = true;
    g_GC.verifying = true;
    s_living = &living;
    GC_ClearMarkStack();
    for (GCGeneration& gen : g_GCGenerations) {
        if (gen.rememberedSet)
            for (auto& element : *gen.rememberedSet) GC_MarkStackPush(element.value, true);
        for (int32_t i = 0; i < gen.rootCount; ++i) GC_MarkStackPush(gen.rootItems[i], true);
    }
    int64_t unused = 0;
    GC_ProcessMarkStack(true, 0, 0, &unused);
    s_living = nullptr;
    g_GC.verifying = false;
    g_GC.keepDisposeFlags = false;
    g_GC.markLimit = markLimit;
    g_GC.markedCount = markedCount;
    return s_problems;
}

void GC_VerifyAfterCollection()
{
    if (s_verify) s_failures += GC_Verify();
}
