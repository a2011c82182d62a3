// Copy plus release of one value, per kind: the cost every variable store and argument pass
// pays.
#include <benchmark/benchmark.h>

#include "runner/Code/GC.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefArray.h"

namespace {
// Times one copy and one release for each iteration. The source belongs to the caller and outlives
// the loop.
void CopyFree(benchmark::State& state, const RValue& source)
{
    RValue target = RValue_Undefined();
    for (auto _ : state) {
        RValue_Copy(&target, &source);
        // Keeps the compiler from dropping the copy as a result nobody reads.
        benchmark::DoNotOptimize(target);
        RValue_Free(&target);
        // Each copy starts from an undefined target, as the first one did.
        target = RValue_Undefined();
    }
}

void BM_RValueCopyFree_Number(benchmark::State& state) { CopyFree(state, RValue_Real(3.5)); }

void BM_RValueCopyFree_String(benchmark::State& state)
{
    RValue s;
    RValue_InitString(&s, "a string value");
    CopyFree(state, s);
    RValue_Free(&s);
}

void BM_RValueCopyFree_Array(benchmark::State& state)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    RValue v = RValue_Undefined();
    v.pArray = a;
    v.kind = KIND_ARRAY;
    CopyFree(state, v);
    RValue_Free(&v);
    // The array leaves the object table while its pointer is still valid, so this comes before the
    // delete.
    ObjectTable_FreeSlot(a);
    delete a;
}
}  // namespace

BENCHMARK(BM_RValueCopyFree_Number);
BENCHMARK(BM_RValueCopyFree_String);
BENCHMARK(BM_RValueCopyFree_Array);
