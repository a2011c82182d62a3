/*
 * Serves the debugging built-ins: printing values, toggling the overlay, running text commands and
 * listing the active script frames. Messages and command texts are also queued through
 * Debug_QueueMessage, besides what goes to the release log. A command either flips a process-wide
 * switch or fills a report struct, which debug_event returns for any text. Debug_AddRows registers
 * the group.
 */
#include "runner/Function/Function_Debug.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/GC.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Code/ValueText.h"
#include "runner/Font/Font.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Surface.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/StructSetters.h"
#include "runner/Particle/Particle.h"
#include "runner/Path/Motion.h"
#include "runner/Path/Path.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Main.h"
#include "runner/Base/GameHeader.h"
#include "runner/Sound/Audio_Emitter.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/DS_Tables.h"
#include "runner/TimeLine/TimeLine.h"

namespace {

// Bytes of text in one piece, leaving room for the terminator in a 1024-byte buffer.
constexpr size_t kPiece = 1023;

// Console lines are cut at 4095 bytes, so long texts go out in pieces; only the last one ends
// the line.
void WriteDebugText(const char* text)
{
    const size_t length = std::strlen(text);
    if (length <= kPiece + 1) {
        g_ReleaseLog->Output("%s\n", text);
        return;
    }
    char piece[kPiece + 1];
    // Subtracting 1 keeps the last piece from being empty: 2046 bytes give one full piece and a
    // final 1023, and 2047 give two full pieces and a final 1. That last part is written after the
    // loop, with the line end.
    const size_t pieces = (length - 1) / kPiece;
    for (size_t i = 0; i < pieces; ++i) {
        std::memcpy(piece, text + i * kPiece, kPiece);
        piece[kPiece] = '\0';
        g_ReleaseLog->Output("%s", piece);
    }
    g_ReleaseLog->Output("%s\n", text + pieces * kPiece);
}

void SetInt64Member(QBObjectBase* object, const char* name, int64_t value)
{
    const RValue v = RValue_Int64(value);
    Struct_SetValue(object, name, &v, MEMBER_PLAIN);
}

void SetInt32Member(QBObjectBase* object, const char* name, int32_t value)
{
    const RValue v = RValue_Int32(value);
    Struct_SetValue(object, name, &v, MEMBER_PLAIN);
}

// Callback for MemoryManager::DumpMemory; user must be the report struct that was passed along
// with it. A figure without a key has no member name to go under and is skipped.
void StoreMemoryFigure(void* user, const char* key, int64_t value, void*)
{
    if (key) SetInt64Member(static_cast<QBObjectBase*>(user), key, value);
}

// Comparing fewer characters than the prefix has accepts shortened commands. The match is
// case-sensitive, and a text shorter than length simply fails, since strncmp stops at its
// terminator.
bool StartsWith(const char* text, const char* prefix, size_t length)
{
    return std::strncmp(text, prefix, length) == 0;
}
bool StartsWith(const char* text, const char* prefix) { return StartsWith(text, prefix, std::strlen(prefix)); }

using CountLiveFn = int32_t (*)(int32_t* slotCount);

// The counter returns the live entries and may write the number of slots through its pointer. The
// format must hold exactly one %d, for the live count. A null member name keeps that figure out of
// the report, so such a line appears in the log alone.
void ResourceLine(QBObjectBase* result, const char* format, CountLiveFn count, const char* countName,
                  const char* maxName)
{
    int32_t slots = 0;
    const int32_t live = count ? count(&slots) : 0;
    g_ReleaseLog->Output(format, live);
    if (countName) SetInt32Member(result, countName, live);
    if (maxName) SetInt32Member(result, maxName, slots);
}

// Fits the two sprite counts to the counter signature that ResourceLine expects.
int32_t SpritesLive(int32_t* slots)
{
    *slots = Sprite_Count();
    return Sprite_CountLive();
}

// Tables whose owners do not exist yet report 0 until they do.
void ResourceCounts(QBObjectBase* result)
{
    g_ReleaseLog->Output("Resource Counts\n");
    ResourceLine(result, "DS Lists: %d\n", DsList_CountLive, "listCount", "listMaxIndex");
    ResourceLine(result, "DS Maps: %d\n", DsMap_CountLive, "mapCount", "mapMaxIndex");
    ResourceLine(result, "DS Queues: %d\n", DsQueue_CountLive, "queueCount", "queueMaxIndex");
    ResourceLine(result, "DS Grids: %d\n", DsGrid_CountLive, "gridCount", "gridMaxIndex");
    ResourceLine(result, "DS Priority: %d\n", DsPriority_CountLive, "priorityCount", "priorityMaxIndex");
    ResourceLine(result, "DS Stacks: %d\n", DsStack_CountLive, "stackCount", "stackMaxIndex");
    ResourceLine(result, "MP Grids: %d\n", Grid_Count, "mpGridCount", "mpGridMaxIndex");
    // Without a current room there is no instance count, so the line is left out instead of
    // showing 0.
    if (g_RunRoom) g_ReleaseLog->Output("Instances: %d\n", g_RunRoom->count);
    ResourceLine(result, "Sprites: %d\n", SpritesLive, nullptr, nullptr);
    // Counters that know no slot count are wrapped in lambdas that ignore the pointer. Slots then
    // stays 0, so these lines pass no name for a maximum.
    ResourceLine(result, "Surfaces: %d\n", [](int32_t*) { return Surface_Count(); }, nullptr, nullptr);
    ResourceLine(result, "Paths: %d\n", [](int32_t*) { return Path_CountUsed(); }, nullptr, nullptr);
    ResourceLine(result, "Buffers: %d\n", Buffer_CountLive, "bufferCount", "bufferMaxIndex");
    ResourceLine(result, "Fonts: %d\n", [](int32_t*) { return Font_CountLive(); }, nullptr, nullptr);
    ResourceLine(result, "Rooms: %d\n", [](int32_t*) { return Room_CountLive(); }, nullptr, nullptr);
    ResourceLine(result, "Timelines: %d\n", [](int32_t*) { return TimeLine_CountLive(); }, nullptr, nullptr);
    ResourceLine(result, "Audio Emitters: %d\n", Audio_CountEmitters, nullptr, nullptr);
    ResourceLine(result, "Particle Systems: %d\n", [](int32_t*) { return ParticleSystem_Count(); }, nullptr, nullptr);
    ResourceLine(result, "Particle Types: %d\n", [](int32_t*) { return ParticleType_Count(); }, nullptr, nullptr);
    ResourceLine(result, "Particle Emitters: %d\n", [](int32_t*) { return ParticleEmitter_CountLive(); }, nullptr,
                 nullptr);
}
}  // namespace

void Direct_ShowDebugMessage(RValue* value)
{
    char* made = nullptr;
    const char* text = nullptr;
    // A string is used in place; any other kind is written as text into a heap buffer owned by
    // this function.
    if (value->kind == KIND_STRING) {
        text = RValue_StringText(value);
    } else {
        int capacity = 256;
        made = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(capacity)));
        // Gets the addresses of both buffer and capacity, so it can replace the buffer when the
        // text outgrows 256 bytes. The pointer must therefore be read only after this call.
        RValue_AppendText(&made, &capacity, value);
        text = made;
    }
    // The writer measures the text with strlen, which must not get null.
    if (!text) text = "";
    WriteDebugText(text);
    Debug_QueueMessage(1, text);
    // Only after both uses of the text, which may point into this buffer. For a string value there
    // is nothing to free.
    if (made) MEM_FREE(made);
}

BUILTIN(F_ShowDebugMessage)
{
    if (argc < 1) return;
    Direct_ShowDebugMessage(&args[0]);
}

BUILTIN(F_ShowDebugOverlay)
{
    // Changes just the overlay bit; the other debug options keep their state.
    if (Arg_GetBool(args, 0)) Runner_DebugOptions |= DEBUG_OPTION_OVERLAY;
    else Runner_DebugOptions &= ~DEBUG_OPTION_OVERLAY;
}

BUILTIN(F_DebugEvent)
{
    const char* text = Arg_GetString(args, 0);
    if (!text) text = "";
    // The text comes from the script, so it goes in as an argument; as the format itself, a
    // percent sign in it would be interpreted.
    MemoryManager::LogEvent("%s", text);
    VM_NewStruct(result);
    // The object must exist and be initialised before a command stores members in it. With a
    // switch command or an unknown text it is returned without figures.
    Object_InitPlain(result);
    QBObjectBase* report = result->pObj;

    // The first matching prefix wins and anything after it is ignored. DumpMemory needs only its
    // first 6 characters, so "DumpMe" is enough, and MultithreadGCOff needs its first 15.
    if (StartsWith(text, "DumpMemory", 6)) MemoryManager::DumpMemory(StoreMemoryFigure, report);
    else if (StartsWith(text, "VMTraceOn")) g_VMTrace = true;
    else if (StartsWith(text, "VMTraceOff")) g_VMTrace = false;
    else if (StartsWith(text, "VMBadRefsIgnore")) g_VMBadRefsIgnore = true;
    else if (StartsWith(text, "VMBadRefsCrash")) g_VMBadRefsIgnore = false;
    else if (StartsWith(text, "MultithreadGCOn")) GC_RequestThreadUse(true);
    else if (StartsWith(text, "MultithreadGCOff", 15)) GC_RequestThreadUse(false);
    else if (StartsWith(text, "OutputDebugOn")) Console_SetOutputDebugString(true);
    else if (StartsWith(text, "OutputDebugOff")) Console_SetOutputDebugString(false);
    else if (StartsWith(text, "BreakOnError")) g_BreakOnError = true;
    else if (StartsWith(text, "ResourceCounts")) ResourceCounts(report);
    Debug_QueueMessage(1, text);
}

// Innermost first: "name:line" (line + 1) or the name alone for a frame without a line, then 0.
BUILTIN(F_DebugGetCallstack)
{
    constexpr int32_t kDefaultDepth = 100;
    // A missing argument means 100 frames, and a negative one counts as 0.
    int32_t depth = std::max(argc >= 1 ? Arg_GetInt32(args, 0) : kDefaultDepth, 0);
    // A depth beyond the chain must not size the walk's storage.
    int32_t chain = 0;
    // Stops at the end of the chain or at the requested depth, whichever comes first: asking for
    // 1000000 with 5 frames active reserves room for 5.
    for (const ScriptFrame* f = g_ScriptFrameHead; f && chain < depth; f = f->previous) ++chain;
    depth = chain;
    std::vector<const ScriptFrame*> frames(static_cast<size_t>(depth));
    const int32_t n = ScriptFrame_Collect(frames.data(), depth);
    RefDynamicArrayOfRValue* a = Array_Create();
    a->owner = g_CurrentArrayOwner;
    // Releases what the result held before the new array is put in its place.
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = a;
    result->kind = KIND_ARRAY;
    // One slot more than the frames, for the closing 0. If growing fails, the result is still a
    // valid array value, but without these entries.
    if (!Array_Grow(a, n + 1)) return;
    for (int32_t k = 0; k < n; ++k) {
        std::string text = frames[size_t(k)]->codeName ? frames[size_t(k)]->codeName : "";
        // Stored lines count from 0, so 41 is shown as ":42". Widening before the addition keeps
        // the largest 32-bit line number from overflowing.
        if (frames[size_t(k)]->line >= 0) text += ":" + std::to_string(int64_t(frames[size_t(k)]->line) + 1);
        RValue_InitString(&a->items[k], text.c_str());
    }
    // Marks the end of the list. With a depth of 0 it is the only entry.
    a->items[n] = RValue_Real(0.0);
}

static const BuiltinFunctionRow kDebugRows[] = {
    {"show_debug_message", 1, F_ShowDebugMessage},
    {"show_debug_overlay", 1, F_ShowDebugOverlay},
    {"debug_event", 1, F_DebugEvent},
    {"debug_get_callstack", 0, F_DebugGetCallstack},
};

void Debug_AddRows() { Function_AddTable(kDebugRows); }
