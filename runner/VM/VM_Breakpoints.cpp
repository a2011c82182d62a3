/*
 * Keeps a fixed table of bytecode addresses with the instruction words found there, and a flag
 * that holds patching off. Adding or removing a slot changes the table alone; applying and
 * restoring are the steps that write to the bytecode. So the words have to be restored before the
 * table changes: a slot added over an applied break word would save that word as the instruction,
 * and a slot removed while applied would lose the real one.
 */
#include "runner/VM/VM_Breakpoints.h"

#include <cstring>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/Platform/MemoryManager.h"

namespace {

BreakpointSlot s_slots[VM_BREAKPOINT_SLOTS] = {};
bool s_suspended = false;

void FreeSlot(BreakpointSlot& slot)
{
    if (slot.condition) MEM_FREE(slot.condition);
    slot = BreakpointSlot{};
}

BreakpointSlot* Find(const uint32_t* address)
{
    for (int32_t i = 0; i < VM_BREAKPOINT_USABLE; ++i)
        if (s_slots[i].address == address) return &s_slots[i];
    return nullptr;
}

// The length counts bytes and the map has one entry per 4-byte word, negative where no instruction
// starts. Offset 6 fails the alignment test; offset 8 looks up entry 2.
bool StartsInstruction(const VMBuffer* buffer, const uint8_t* at)
{
    if (!buffer || !buffer->words || buffer->length <= 0) return false;
    const auto* start = reinterpret_cast<const uint8_t*>(buffer->words);
    if (at < start || at >= start + buffer->length) return false;
    const auto offset = static_cast<int32_t>(at - start);
    if (offset % 4 != 0) return false;
    if (buffer->wordMap) return buffer->wordMap[offset / 4] >= 0;
    std::vector<int32_t> map(size_t(buffer->length) / 4 + 1);
    VM_MarkInstructions(buffer->words, buffer->length, map.data());
    return map[size_t(offset) / 4] >= 0;
}

}  // namespace

void VM_ClearBreakpoints()
{
    for (BreakpointSlot& slot : s_slots) FreeSlot(slot);
}

void VM_AddBreakpoint(uint32_t* address, int32_t conditionSize, const uint8_t* condition)
{
    if (!address || Find(address)) return;
    // A free slot has a null address, so searching for null finds the first free one. That is why
    // the public functions turn a null address away before they call Find.
    BreakpointSlot* slot = Find(nullptr);
    if (!slot) return;
    slot->address = address;
    slot->savedWord = *address;
    if (conditionSize > 0 && condition) {
        slot->condition = static_cast<uint8_t*>(MEM_ALLOC(size_t(conditionSize)));
        std::memcpy(slot->condition, condition, size_t(conditionSize));
        slot->conditionSize = conditionSize;
    }
}

void VM_RemoveBreakpoint(uint32_t* address)
{
    if (!address) return;
    if (BreakpointSlot* slot = Find(address)) FreeSlot(*slot);
}

void VM_ApplyBreakpoints()
{
    if (s_suspended) return;
    for (const BreakpointSlot& slot : s_slots)
        if (slot.address) *slot.address = VM_BREAK_WORD;
}

void VM_RestoreBreakpointWords()
{
    // Unlike applying, this ignores the suspended flag, so words patched earlier can still be put
    // back.
    for (const BreakpointSlot& slot : s_slots)
        if (slot.address) *slot.address = slot.savedWord;
}

void VM_SetBreakpointsSuspended(bool suspended) { s_suspended = suspended; }
bool VM_BreakpointsSuspended() { return s_suspended; }

const BreakpointSlot* VM_FindBreakpoint(const uint32_t* address) { return address ? Find(address) : nullptr; }

int32_t VM_BreakpointCount()
{
    int32_t n = 0;
    for (const BreakpointSlot& slot : s_slots) n += slot.address != nullptr;
    return n;
}

bool VM_IsInstructionAddress(const void* address)
{
    const auto* at = static_cast<const uint8_t*>(address);
    // Every entry: scripts' code is not in the code table.
    for (const CCode* code = g_CodeList; code; code = code->next)
        if (StartsInstruction(code->codeBuffer, at)) return true;
    return false;
}

DebugStringTable Debug_StringTable;
VMDebugHooks g_VMDebugHooks;
