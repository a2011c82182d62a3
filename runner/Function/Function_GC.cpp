/*
 * Gives scripts control over the garbage collector and a view of its statistics. Most built-ins
 * pass one setting to or from the GC_ functions, while F_GCGetStats takes a snapshot and builds a
 * struct from it, with one array member holding a count per generation.
 */
#include "runner/Function/Function_GC.h"

#include "runner/Code/GC.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"

namespace {
void SetNumberMember(QBObjectBase* object, const char* name, double value)
{
    // A real holds no reference, so this temporary needs no release.
    const RValue v = RValue_Real(value);
    Struct_SetValue(object, name, &v, MEMBER_PLAIN);
}
}  // namespace

BUILTIN(F_GCCollect) { GC_RequestCollection(); }

BUILTIN(F_GCEnable) { GC_SetAutomatic(Arg_GetBool(args, 0)); }

BUILTIN(F_GCIsEnabled)
{
    RValue_SetReal(result, GC_IsAutomatic() ? 1.0 : 0.0);
}

BUILTIN(F_GCTargetFrameTime)
{
    const int64_t micros = Arg_GetInt64(args, 0);
    // Negative times are clamped, so -5 is stored as 0.
    GC_SetTargetSliceTime(micros < 0 ? 0 : micros);
}

BUILTIN(F_GCGetTargetFrameTime)
{
    RValue_SetInt64(result, GC_GetTargetSliceTime());
}

BUILTIN(F_GCGetStats)
{
    GCStats stats;
    GC_GetStats(&stats);
    // The new struct sits in result from here on, and its plain setup comes before any member is
    // added.
    QBObjectBase* object = VM_NewStruct(result);
    Object_InitPlain(result);
    SetNumberMember(object, "objects_touched", static_cast<double>(stats.objectsTouched));
    SetNumberMember(object, "objects_collected", static_cast<double>(stats.objectsCollected));
    SetNumberMember(object, "traversal_time", static_cast<double>(stats.traversalTime));
    SetNumberMember(object, "collection_time", static_cast<double>(stats.threadFreeTime));
    SetNumberMember(object, "gc_frame", static_cast<double>(stats.frame));
    SetNumberMember(object, "generation_collected", stats.generationCollected);
    SetNumberMember(object, "num_generations", GC_GENERATIONS);

    // The member exists before the array is made, so the struct holds the array from the start.
    const RValue undefined = RValue_Undefined();
    Struct_SetValue(object, "num_objects_in_generation", &undefined, MEMBER_PLAIN);
    // The lookup returns the cell just added, so the array can be written in place. Without a cell
    // the struct keeps only its number members.
    RValue* cell = object->FindMemberByName("num_objects_in_generation");
    if (!cell) return;
    RefDynamicArrayOfRValue* array = Array_Create();
    // The payload is cleared and the pointer stored before the kind changes, so the cell never
    // claims an array it lacks.
    cell->v64 = 0;
    cell->pArray = array;
    cell->kind = KIND_ARRAY;
    // This write bypasses Struct_SetValue, so the collector is told of the new link from struct to
    // array by hand.
    GC_WriteBarrier(object, array);
    Array_Grow(array, GC_GENERATIONS);
    // Item g holds the count of generation g, so the array has GC_GENERATIONS entries.
    for (int g = 0; g < GC_GENERATIONS; ++g) array->items[g] = RValue_Real(static_cast<double>(stats.objectsInGeneration[g]));
}

static const BuiltinFunctionRow kGCRows[] = {
    {"gc_collect", 0, F_GCCollect, BuiltinWhen::NewFormat},
    {"gc_enable", 1, F_GCEnable, BuiltinWhen::NewFormat},
    {"gc_is_enabled", 0, F_GCIsEnabled, BuiltinWhen::NewFormat},
    {"gc_get_stats", 0, F_GCGetStats, BuiltinWhen::NewFormat},
    {"gc_target_frame_time", 1, F_GCTargetFrameTime, BuiltinWhen::NewFormat},
    {"gc_get_target_frame_time", 1, F_GCGetTargetFrameTime, BuiltinWhen::NewFormat},
};

void GC_AddRows() { Function_AddTable(kGCRows); }
