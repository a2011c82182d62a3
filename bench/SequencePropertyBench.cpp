// Script access to sequence properties against a plain struct member (goal: within 3x), all by
// the runtime's member paths: a read through GetVarRefForRead, a write through the cell
// GetVarRefForWrite gives and RValue_WriteElement. The property read is an instance's
// headPosition; the property write a node's posx, which also rebuilds the node's matrix.
#include <benchmark/benchmark.h>

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefArray.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Variable/Variable_Names.h"

namespace {

struct Objects {
    Objects()
    {
        GC_SetManagesEngineObjects(false);
        plain = GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        *plain->GetVarRefForWrite(Variable_GetSlotForName("headPosition")) = RValue_Real(1);
        *plain->GetVarRefForWrite(Variable_GetSlotForName("posx")) = RValue_Real(1);
        auto* playing = new CSequenceInstance();
        playing->headPosition = 1;
        instance = playing;
        node = new TrackEvalNode();
    }
    ~Objects()
    {
        delete node;
        delete instance;
        ObjectTable_FreeSlot(plain);
        delete plain;
        GC_SetManagesEngineObjects(true);
    }
    QBObjectBase* plain;
    QBObjectBase* instance;
    QBObjectBase* node;
};

void Read(benchmark::State& state, QBObjectBase* object)
{
    const int32_t id = Variable_GetSlotForName("headPosition");
    double sum = 0;
    for (auto _ : state) sum += object->GetVarRefForRead(id)->val;
    benchmark::DoNotOptimize(sum);
}

void Write(benchmark::State& state, QBObjectBase* object)
{
    const int32_t id = Variable_GetSlotForName("posx");
    double x = 0;
    for (auto _ : state) {
        RValue value = RValue_Real(x);
        RValue_WriteElement(object->GetVarRefForWrite(id), &value, reinterpret_cast<CInstance*>(object),
                            ARRAY_NO_INDEX);
        x += 1;
    }
    benchmark::ClobberMemory();
}

void Access(benchmark::State& state, void (*access)(benchmark::State&, QBObjectBase*), QBObjectBase* Objects::*which)
{
    Objects o;
    access(state, o.*which);
}

BENCHMARK_CAPTURE(Access, PlainMember_Read, Read, &Objects::plain);
BENCHMARK_CAPTURE(Access, SequenceProperty_ReadHeadPosition, Read, &Objects::instance);
BENCHMARK_CAPTURE(Access, PlainMember_Write, Write, &Objects::plain);
BENCHMARK_CAPTURE(Access, SequenceProperty_WriteNodePosx, Write, &Objects::node);

}  // namespace
