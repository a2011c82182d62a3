// The game-data reply: the game's code, objects, scripts, names, room creation code and time
// lines as the debugger learns them, each part under its tag.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/Debug/Debug_LinkState.h"
#include "runner/Debug/Debug_Wire.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Debug/Debug_SideFile.h"
#include "runner/Script/Script_Main.h"
#include "runner/TimeLine/TimeLine.h"
#include "runner/Variable/Variable_NameCount.h"
#include "runner/Variable/Variable_Names.h"

namespace {

constexpr uint32_t kTagVersion = 0x5645525F, kTagCode = 0x434F4445, kTagObjects = 0x4F424A5F,
                   kTagScripts = 0x53435254, kTagFunctions = 0x46554E43, kTagCreationCode = 0x43434F44,
                   kTagTimeLines = 0x544D4C4E;
// Stands where a code index would. Whether an address follows it depends on the section:
// WriteCodeRef still sends one, while scripts and rooms without code send this value alone.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Event types 0 to 14 each get a count in the reply, even when it is zero; handlers with a higher
// type are not sent.
constexpr int32_t kEventTypes = 15;

// Compiled code has no bytecode: its address is 0.
const void* BytecodeAddress(const CCode* code)
{
    return code && code->codeBuffer ? code->codeBuffer->words : nullptr;
}

// Takes a script id in either form: SCRIPT_ID_BASE + 3 and plain 3 both lead to script 3.
const CCode* ScriptCode(int32_t id)
{
    const CScript* script = Script_Get(id >= SCRIPT_ID_BASE ? id - SCRIPT_ID_BASE : id);
    return script ? script->GetCode() : nullptr;
}

// Writes both fields even for null code, so a reader can take index and address without a test in
// between.
void WriteCodeRef(DebugWriter& out, const CCode* code)
{
    out.U32(code ? uint32_t(code->index) : kNone);
    out.Pointer(BytecodeAddress(code));
}

void WriteCode(DebugWriter& out)
{
    out.U32(kTagCode);
    out.U32(uint32_t(g_CodeListCount));
    int32_t written = 0;
    // The count has already been sent, so the walk also stops there and never writes more entries
    // than announced.
    for (const CCode* code = g_CodeList; code && written < g_CodeListCount; code = code->next, ++written) {
        out.U32(uint32_t(code->index));
        out.String(code->name);
    }
    g_ReleaseLog->Output("%d code buffers added (%d)\n", written, int(out.Position()));
}

void WriteObject(DebugWriter& out, int32_t index, CObject* object)
{
    out.U32(uint32_t(index));
    out.U32(object->flags & (OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT));
    out.U32(uint32_t(object->spriteIndex));
    out.U32(uint32_t(object->maskIndex));
    out.U32(uint32_t(object->depth));
    out.U32(uint32_t(object->parentIndex));
    out.String(object->name);
    for (int32_t type = 0; type < kEventTypes; ++type) {
        std::vector<std::pair<uint32_t, CObjectEvent*>> own;
        for (auto& element : object->events) {
            CObjectEvent* handler = element.value;
            // The key holds the event type in its upper 32 bits and the number in its lower 32:
            // 0x0000000300000002 is type 3, number 2. The owner test leaves out handlers that
            // belong to another object, such as inherited ones.
            if (int32_t(element.key >> 32) == type && handler && handler->owner == index)
                own.emplace_back(uint32_t(element.key & 0xFFFFFFFF), handler);
        }
        // Sorting by number makes the reply independent of the order in which the map is walked.
        std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out.U32(uint32_t(own.size()));
        for (const auto& [number, handler] : own) {
            out.U32(number);
            WriteCodeRef(out, handler->code);
            out.String(handler->code ? handler->code->name : nullptr);
        }
    }
}

void WriteObjects(DebugWriter& out)
{
    out.U32(kTagObjects);
    // Empty slots are skipped, so the total is known only after the loop; BeginCount keeps its
    // place ahead of the entries and EndCount supplies it. The other sections with gaps do the
    // same.
    const int32_t count = out.BeginCount();
    uint32_t n = 0;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        if (CObject* object = Object_Get(i)) {
            WriteObject(out, i, object);
            ++n;
        }
    }
    out.EndCount(count, n);
}

void WriteScripts(DebugWriter& out)
{
    out.U32(kTagScripts);
    const int32_t count = out.BeginCount();
    uint32_t n = 0;
    for (int32_t i = 0; i < Script_Count(); ++i) {
        const CScript* script = Script_Get(i);
        if (!script) continue;
        const CCode* code = script->GetCode();
        const void* block = BytecodeAddress(code);
        // A script with neither bytecode nor a compiled entry sends kNone and its name, without
        // the two addresses. A compiled one sends its index and two null addresses.
        if (!code && !script->compiledEntry) {
            out.U32(kNone);
        } else {
            // Drops the top bit, so 0x80000005 is sent as 5.
            out.U32(script->codeIndex & 0x7FFFFFFFu);
            out.Pointer(block);
            // The second address is where the script's own code begins, a byte offset into the
            // block. A non-null block implies a non-null code, so the dereference needs no test of
            // its own.
            out.Pointer(block ? static_cast<const uint8_t*>(block) + code->signatureOrStart : nullptr);
        }
        out.String(Script_NameOf(script));
        ++n;
    }
    out.EndCount(count, n);
}

void WriteNames(DebugWriter& out)
{
    out.U32(kTagFunctions);
    const int32_t functions = Function_Count();
    out.U32(uint32_t(functions));
    // No id is sent: a function's id is its position in this list, so entries must not be skipped
    // or reordered.
    for (int32_t i = 0; i < functions; ++i) out.String(Function_Entries()[i].Name());
    const int32_t count = out.BeginCount();
    uint32_t n = 0;
    for (int32_t i = 0; i < Variable_UserNameCount(); ++i) {
        const int32_t id = VARIABLE_FIRST_USER_ID + i;
        const char* name = Variable_GetName(id);
        // Ids without a real name come back as this placeholder. Leaving them out makes gaps,
        // which is why each variable carries its id.
        if (!name || std::strcmp(name, "<unknown variable>") == 0) continue;
        out.S32(id);
        out.String(name);
        ++n;
    }
    out.EndCount(count, n);
}

void WriteCreationCode(DebugWriter& out)
{
    out.U32(kTagCreationCode);
    const int32_t rooms = Room_GetCount();
    out.U32(uint32_t(std::max(rooms, 0)));
    for (int32_t r = 0; r < rooms; ++r) {
        CRoom* room = Room_Get(r);
        // An empty room slot still gets an entry, because the reader can only tell a room's index
        // by its position.
        out.String(room ? room->name : nullptr);
        if (room && room->creationCode)
            WriteCodeRef(out, room->creationCode);
        else
            out.U32(kNone);
        const int32_t count = out.BeginCount();
        uint32_t n = 0;
        for (int32_t i = 0; room && i < room->instanceRecords.count; ++i) {
            const RoomInstanceRecord* record = room->instanceRecords.items[i];
            // Instances without creation code are left out, so most of a room's records may send
            // nothing.
            const CCode* code = record ? Code_Get(record->creationCode) : nullptr;
            if (!code) continue;
            WriteCodeRef(out, code);
            out.String(LoadGame_DebugInstanceName(record->id));
            out.U32(uint32_t(record->id));
            ++n;
        }
        out.EndCount(count, n);
    }
}

void WriteTimeLines(DebugWriter& out)
{
    out.U32(kTagTimeLines);
    const int32_t count = TimeLine_GetCount();
    out.U32(uint32_t(std::max(count, 0)));
    for (int32_t t = 0; t < count; ++t) {
        out.String(TimeLine_GetName(t));
        const CTimeLine* line = TimeLine_Get(t);
        const int32_t moments = line ? line->GetCount() : 0;
        out.U32(uint32_t(moments));
        for (int32_t m = 0; m < moments; ++m) {
            out.U32(uint32_t(line->GetTime(m)));
            const CObjectEvent* handler = line->GetEvent(m);
            int32_t script = -1;
            // An event attached to the moment takes precedence, even if it has no code; only
            // without one is the script id looked up. When neither gives code, the reference is
            // kNone with a null address.
            const CCode* code = handler ? handler->code : line->GetScript(m, &script) ? ScriptCode(script) : nullptr;
            WriteCodeRef(out, code);
        }
    }
}

}  // namespace

// The sections carry tags and counts but no byte lengths, so a reader must parse each one fully to
// find the next. A field added to one section shifts all that follow, and the debugger's reader
// has to change with it.
void Debug_WriteGameData(DebugWriter& out)
{
    out.U32(kTagVersion);
    out.U32(16);
    out.U32(0);
    WriteCode(out);
    WriteObjects(out);
    WriteScripts(out);
    WriteNames(out);
    WriteCreationCode(out);
    WriteTimeLines(out);
}
