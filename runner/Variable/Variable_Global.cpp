#include "runner/Variable/Variable_Global.h"

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/BufferStream.h"
#include "runner/Variable/Variable_Names.h"

QBObjectBase* g_GlobalScopeHead = nullptr;

namespace {
uint8_t* s_globalFlags = nullptr;
int32_t s_globalFlagCount = 0;

constexpr uint32_t kUnsetCellFlags = 7;

void WriteKeepingFlags(QBObjectBase* target, RValue* cell, int32_t arrayIndex, const RValue* value)
{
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
    cell->v64 = 0;
    cell->pArray = array;
    cell->kind = KIND_ARRAY;
    GC_WriteBarrier(holder, array);
}
}  // namespace

QBObjectBase* Variable_GlobalScopeHead() { return g_GlobalScopeHead ? g_GlobalScopeHead : g_GlobalObject; }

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
        if (RValue_GetKind(out) != KIND_UNSET) break;
    }
    return RValue_GetKind(out) != KIND_UNSET;
}

void Variable_SetInGlobalScope(int32_t id, int32_t arrayIndex, const RValue* value)
{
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
    const int64_t n = int64_t(id) - VARIABLE_FIRST_USER_ID;
    return s_globalFlags && n >= 0 && n < s_globalFlagCount && s_globalFlags[n] != 0;
}

void Variable_InitGlobalVarFlags()
{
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

void Variable_SaveGlobals(IBuffer* buffer)
{
    BufferStream out(buffer);
    const int32_t count = Variable_GlobalCount();
    out.WriteS32(count);
    for (int32_t slot = 0; slot < count; ++slot) {
        RValue* cell = Variable_GlobalCell(slot);
        RValue unset = RValue_Unset();
        RValue_WriteToBuffer(cell ? cell : &unset, buffer);
    }
    out.WriteS32(s_globalFlagCount);
    for (int32_t i = 0; i < s_globalFlagCount; ++i) out.WriteS32(s_globalFlags[i]);
}

namespace {
// Without apply the block is only read and checked.
bool ReadGlobals(IBuffer* buffer, bool apply)
{
    BufferStream in(buffer);
    int32_t count;
    if (!in.ReadS32(&count)) return false;
    if (count != Variable_GlobalCount()) {
        VM_Error("Save game format has changed");
        return false;
    }
    for (int32_t slot = 0; slot < count; ++slot) {
        RValue value = RValue_Unset();
        if (!RValue_ReadFromBuffer(&value, buffer)) return false;
        if (RValue* cell = apply ? Variable_GlobalCell(slot) : nullptr) {
            GC_PushWriteTarget(g_GlobalObject);
            RValue_Assign(cell, &value);
            GC_PopWriteTarget();
        }
        RValue_Free(&value);
    }
    int32_t flagCount;
    if (!in.ReadS32(&flagCount)) return false;
    // A count beyond the flag range or the bytes left is a damaged state, not a bigger game.
    if (flagCount < 0 || flagCount > GLOBAL_VAR_FLAG_COUNT || size_t(flagCount) > in.Remaining() / 4) return false;
    if (apply && flagCount == 0) Variable_FreeGlobalVarFlags();
    if (apply && flagCount > 0) Variable_InitGlobalVarFlags();
    for (int32_t i = 0; i < flagCount; ++i) {
        int32_t flag;
        in.ReadS32(&flag);
        if (apply) s_globalFlags[i] = flag != 0;
    }
    return true;
}
}  // namespace

bool Variable_LoadGlobals(IBuffer* buffer) { return ReadGlobals(buffer, true); }
bool Variable_CheckGlobals(IBuffer* buffer) { return ReadGlobals(buffer, false); }
