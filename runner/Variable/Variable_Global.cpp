/*
 * Reads, writes and deletes global variables in two ways: by global slot on the global object, or
 * by variable id along the chain of scopes linked through outerScope. Writes from both ways meet
 * in WriteKeepingFlags, which names the owning object to the collector and keeps the cell's flags.
 * A separate byte array, indexed by user id, holds the global-declaration flags and has to be
 * initialised before a lookup in it can succeed.
 */
#include "runner/Variable/Variable_Global.h"

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Names.h"

QBObjectBase* g_GlobalScopeHead = nullptr;

namespace {
uint8_t* s_globalFlags = nullptr;
int32_t s_globalFlagCount = 0;

constexpr uint32_t kUnsetCellFlags = 7;

void WriteKeepingFlags(QBObjectBase* target, RValue* cell, int32_t arrayIndex, const RValue* value)
{
    // Kind and flags are taken before the write, since writing the element may change both. A cell
    // that was unset gets the default flags instead of its old ones.
    const bool wasUnset = RValue_GetKind(cell) == KIND_UNSET;
    const uint32_t cellFlags = cell->flags;
    GC_PushWriteTarget(target);
    RValue_WriteElement(cell, value, nullptr, arrayIndex);
    GC_PopWriteTarget();
    cell->flags = wasUnset ? kUnsetCellFlags : cellFlags;
}

void MakeEmptyArray(QBObjectBase* holder, RValue* cell)
{
    RValue_Free(cell);
    RefDynamicArrayOfRValue* array = Array_Create();
    // Clears the full 64-bit payload first, so no old bits remain where a pointer is narrower.
    cell->v64 = 0;
    cell->pArray = array;
    cell->kind = KIND_ARRAY;
    GC_WriteBarrier(holder, array);
}
}  // namespace

QBObjectBase* Variable_GlobalScopeHead() { return g_GlobalScopeHead ? g_GlobalScopeHead : g_GlobalObject; }

// Goes from slot to name to variable id to cell, because global slots and member ids are separate
// numberings.
RValue* Variable_GlobalCell(int32_t slot)
{
    if (!g_GlobalObject) return nullptr;
    const char* name = Variable_GlobalName(slot);
    if (!name) return nullptr;
    return g_GlobalObject->GetMapSlot(Variable_GetSlotForName(name));
}

bool Variable_GetGlobal(int32_t slot, int32_t arrayIndex, RValue* out, bool asReference, bool forWrite)
{
    RValue* cell = Variable_GlobalCell(slot);
    if (!cell) return false;
    // A reference read needs an array to refer to, so another kind of value in the cell is
    // discarded for an empty array.
    if (asReference && RValue_GetKind(cell) != KIND_ARRAY) MakeEmptyArray(g_GlobalObject, cell);
    return RValue_ReadElement(out, cell, reinterpret_cast<CInstance*>(g_GlobalObject), arrayIndex, asReference,
                              forWrite);
}

void Variable_SetGlobal(int32_t slot, int32_t arrayIndex, const RValue* value)
{
    RValue* cell = Variable_GlobalCell(slot);
    if (cell) WriteKeepingFlags(g_GlobalObject, cell, arrayIndex, value);
}

bool Variable_GetInGlobalScope(int32_t id, int32_t arrayIndex, RValue* out)
{
    *out = RValue_Unset();
    for (QBObjectBase* scope = Variable_GlobalScopeHead(); scope; scope = scope->outerScope) {
        RValue* cell = scope->GetSlot(id);
        if (!cell) continue;
        RValue_ReadElement(out, cell, reinterpret_cast<CInstance*>(scope), arrayIndex, false, false);
        // An unset result does not end the search: the next outer scope may still hold a value
        // under this id.
        if (RValue_GetKind(out) != KIND_UNSET) break;
    }
    return RValue_GetKind(out) != KIND_UNSET;
}

void Variable_SetInGlobalScope(int32_t id, int32_t arrayIndex, const RValue* value)
{
    // The head takes the write when no scope holds a set value; otherwise the first scope that
    // does is the target.
    QBObjectBase* target = Variable_GlobalScopeHead();
    for (QBObjectBase* scope = Variable_GlobalScopeHead(); scope; scope = scope->outerScope) {
        RValue* cell = scope->FindOwnCell(id);
        if (cell && RValue_GetKind(cell) != KIND_UNSET) {
            target = scope;
            break;
        }
    }
    if (!target) return;
    WriteKeepingFlags(target, target->GetSlot(id), arrayIndex, value);
}

bool Variable_DeleteInGlobalScope(int32_t id, int32_t)
{
    for (QBObjectBase* scope = Variable_GlobalScopeHead(); scope; scope = scope->outerScope) {
        RValue* cell = scope->FindOwnCell(id);
        if (!cell || RValue_GetKind(cell) == KIND_UNSET) continue;
        // The first scope with a set value decides: a non-configurable one refuses the delete, and
        // outer scopes are not tried. Finding nothing to delete counts as success.
        if (!(cell->flags & MEMBER_CONFIGURABLE)) return false;
        GC_PushWriteTarget(scope);
        RValue_Free(cell);
        *cell = RValue_Unset();
        GC_PopWriteTarget();
        return true;
    }
    return true;
}

bool Variable_IsGlobalVar(int32_t id)
{
    // Subtracts in 64 bits so that very low ids cannot overflow. For example, id 100003 gives
    // entry 3, and 110000 lies just past the 10000 flags.
    const int64_t n = int64_t(id) - VARIABLE_FIRST_USER_ID;
    return s_globalFlags && n >= 0 && n < s_globalFlagCount && s_globalFlags[n] != 0;
}

void Variable_InitGlobalVarFlags()
{
    // Releases an earlier array first, so repeated initialisation does not leak.
    Variable_FreeGlobalVarFlags();
    s_globalFlags = static_cast<uint8_t*>(MEM_ALLOC(GLOBAL_VAR_FLAG_COUNT));
    s_globalFlagCount = GLOBAL_VAR_FLAG_COUNT;
}

void Variable_FreeGlobalVarFlags()
{
    MEM_FREE(s_globalFlags);
    s_globalFlags = nullptr;
    s_globalFlagCount = 0;
}

uint8_t* Variable_GlobalVarFlags(int32_t* count)
{
    *count = s_globalFlagCount;
    return s_globalFlags;
}
