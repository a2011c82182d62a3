#pragma once
// What the data-structure built-ins and the engine's direct calls through their routines
// (DS_Direct) share: argument lookups by table index and the copying result setters.
#include "runner/Code/RValue.h"
#include "runner/Code/ScriptError.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Support/DS_Tables.h"

inline void Ds_RaiseBadIndex() { VM_Error("Data structure with index does not exist."); }

// The live container that argument i names; raises the bad-index error otherwise (null only
// while errors are suppressed).
template <class T>
T* Ds_Arg(DsTable<T>& table, RValue* args, int i)
{
    T* container = table.Get(Arg_GetInt32(args, i));
    if (!container) Ds_RaiseBadIndex();
    return container;
}

// A copy of the stored value, or undefined for null.
inline void Ds_SetCopy(RValue* result, const RValue* v)
{
    if (v) {
        RValue_Copy(result, v);
    } else {
        RValue_Free(result);
        *result = RValue_Undefined();
    }
}

// As Ds_SetCopy, with the nested-structure marks (the top byte of the kind word) cleared.
inline void Ds_SetUnmarked(RValue* result, const RValue* v)
{
    Ds_SetCopy(result, v);
    result->kind &= KIND_MASK;
}

// The value of ds_map_add_list / ds_map_add_map: an unmarked number naming a live structure,
// stored with the mark as its whole top byte.
template <class T>
bool Ds_MarkedIndexValue(const RValue* v, DsTable<T>& table, uint32_t mark, RValue* out)
{
    if (v->kind != KIND_NUMBER || !table.Get(Double_ToInt32(v->val))) return false;
    *out = *v;
    out->kind = KIND_NUMBER | mark;
    return true;
}
