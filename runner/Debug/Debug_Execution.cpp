// The debugger's control of running code: the checks of the debug loop (polling the link during
// long runs, stepping by source line, the pause request), the breakpoint trap's questions, and
// watches and breakpoint conditions run as small bytecode programs.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Code/RValue.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/VM/VM_Exec.h"
#include "runner/VM/VM_Frame.h"
#include "runner/VM/VM_StackMap.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Debug/Debug_LinkState.h"
#include "runner/Debug/Debug_SourceLines.h"
#include "runner/Debug/Debug_Wire.h"
#include "runner/Debug/Debug_Values.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/FrameLoopState.h"
#include "runner/Base/GameHeader.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Names.h"

namespace {

constexpr int32_t kPollInstructions = 20000;
constexpr int64_t kPollMicros = 500000;
constexpr char kUnableToEvaluate[] = "Unable to evaluate";
// Not a real code index: the watch's entry binds to no compiled routine and no CODE entry.
constexpr uint32_t kWatchCodeIndex = 0x7FFFFFFFu;

int32_t s_pollCount = 0;
// Watches run inside the link's own servicing, which must not be entered again from them.
int32_t s_watchDepth = 0;
CInstance* s_watchInstance = nullptr;

int32_t CallDepth(const VMFrame* frame)
{
    int32_t depth = 0;
    for (const VMFrame* f = frame; f; f = f->outer) depth += f->callDepth + 1;
    return depth;
}

bool StepBreaks(VMFrame* f, const DebugStepRequest& step)
{
    if (f->sourceIndex == 0) return false;
    const int32_t line = Debug_FrameLine(f);
    if (f->sourceIndex == step.sourceIndex && line == step.line) return false;
    if (step.kind != 0 && (CallDepth(f) > step.depth || (step.kind == 2 && f->sourceIndex == step.sourceIndex)))
        return false;
    return true;
}

uint32_t DebugCheck(VMFrame* f, uint32_t word)
{
    DebugLink& link = Debug_Link();
    if (!g_DebuggerPaused && s_watchDepth == 0 && ++s_pollCount > kPollInstructions) {
        s_pollCount = 0;
        if (Timing_GetMicros() - link.lastServiceTime > kPollMicros) Debug_Tick();
    }
    const bool stop = (link.step.kind != -1 && StepBreaks(f, link.step)) || link.pauseRequest;
    if (!stop) return word;
    link.pauseRequest = false;
    link.step.kind = -1;
    return VM_STEP_BREAK_WORD;
}

bool TrapPauses(const BreakpointSlot* slot)
{
    // Without the header's debug flag every trap pauses.
    if (g_GameHeader.debugFlag == 0 || !slot || !slot->condition) return true;
    return Debug_EvaluateCondition(slot->condition, slot->conditionSize);
}

void Paused() { Debug_SetPaused(true); }
void WaitWhilePaused() { Debug_WaitWhilePaused(); }

// The watch instance survives collections while a room is current.
void AddWatchRoot()
{
    if (s_watchInstance) GCRootList_Add(s_watchInstance, true);
}

CInstance* WatchInstance()
{
    if (s_watchInstance) return s_watchInstance;
    s_watchInstance = new CInstance(0.0f, 0.0f, 0, 0, false);
    // Rooted while the link lasts, it outlives the object table (the collector frees it last at
    // shutdown, and a restart makes the table anew); it is in none of the object's lists.
    s_watchInstance->object = nullptr;
    return s_watchInstance;
}

// A watch block as it arrives: bounded by the bytes left, the names still unresolved.
struct WatchBlock {
    std::vector<uint8_t> code;
    struct Ref {
        std::string name;
        uint32_t kind;
        uint32_t offset;
    };
    std::vector<Ref> variables;
    std::vector<Ref> functions;
    std::vector<std::string> strings;
    std::vector<uint32_t> stringMarks;
};

std::string ReadText(DebugReader& in)
{
    uint32_t n = in.U32();
    const uint8_t* bytes = in.Span(&n);
    std::string text(reinterpret_cast<const char*>(bytes), n);
    // The debugger's strings carry their zero.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
}

void ReadWatchBlock(DebugReader& in, WatchBlock* block)
{
    ReadText(in);
    uint32_t size = in.U32();
    const uint8_t* code = in.Span(&size);
    block->code.assign(code, code + size);
    for (uint32_t g = in.Count(in.U32(), 8); g > 0; --g) {
        std::string name = ReadText(in);
        for (uint32_t k = in.Count(in.U32(), 8); k > 0; --k) {
            const uint32_t kind = in.U32();
            block->variables.push_back({name, kind, in.U32()});
        }
    }
    for (uint32_t f = in.Count(in.U32(), 8); f > 0; --f) {
        std::string name = ReadText(in);
        for (uint32_t k = in.Count(in.U32(), 4); k > 0; --k) block->functions.push_back({name, 0, in.U32()});
    }
    for (uint32_t s = in.Count(in.U32(), 4); s > 0; --s) block->strings.push_back(ReadText(in));
    for (uint32_t m = in.Count(in.U32(), 4); m > 0; --m) block->stringMarks.push_back(in.U32());
}

// A word patched at a byte offset, which must leave the whole word inside the code.
bool WordAt(std::vector<uint8_t>& code, int64_t offset, uint32_t** word)
{
    if (offset < 0 || offset % 4 != 0 || offset + 4 > int64_t(code.size())) return false;
    *word = reinterpret_cast<uint32_t*>(code.data() + offset);
    return true;
}

// False when an offset breaks the rules: the block is then not run.
bool Patch(WatchBlock& block, bool condition)
{
    if (block.code.size() % 4 != 0) return false;
    uint32_t* word = nullptr;
    for (const WatchBlock::Ref& v : block.variables) {
        if (!WordAt(block.code, int64_t(v.offset) + 4, &word)) return false;
        const int32_t id = Variable_FindIdByKind(v.name.c_str(), int32_t(v.kind));
        *word = (*word & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu);
    }
    for (const WatchBlock::Ref& f : block.functions) {
        if (!WordAt(block.code, int64_t(f.offset) + (condition ? 4 : 0), &word)) return false;
        int32_t id = -1;
        Function_FindByName(f.name.c_str(), &id);
        *word = uint32_t(id);
    }
    for (const uint32_t mark : block.stringMarks) {
        if (!WordAt(block.code, int64_t(mark) - 4, &word)) return false;
        *word = 0xC0070000u;
    }
    return true;
}

// Runs a patched block: its value, or "Unable to evaluate" and false.
bool RunBlock(WatchBlock& block, bool condition, RValue* out)
{
    *out = RValue_Undefined();
    if (!Patch(block, condition)) {
        RValue_InitString(out, kUnableToEvaluate);
        return false;
    }
    std::vector<const char*> strings;
    for (const std::string& s : block.strings) strings.push_back(s.c_str());
    const DebugStringTable saved = Debug_StringTable;
    Debug_StringTable = {strings.data(), int32_t(strings.size())};
    auto* words = static_cast<uint32_t*>(MEM_ALLOC(block.code.size() + 4));
    // An empty watch has no code to copy (and no buffer to copy from).
    std::copy(block.code.begin(), block.code.end(), reinterpret_cast<uint8_t*>(words));
    const bool ok = Debug_RunWatchCode("watch", words, int32_t(block.code.size()), out);
    Debug_StringTable = saved;
    return ok;
}

}  // namespace

void Debug_InstallInterpreterHooks()
{
    g_VMDebugHooks.check = DebugCheck;
    g_VMDebugHooks.trapPauses = TrapPauses;
    g_VMDebugHooks.paused = Paused;
    g_VMDebugHooks.waitWhilePaused = WaitWhilePaused;
    GC_SetDebuggerRootsHook(AddWatchRoot);
}

void Debug_RemoveInterpreterHooks()
{
    g_VMDebugHooks = VMDebugHooks{};
    GC_SetDebuggerRootsHook(nullptr);
    s_pollCount = 0;
    // The next server makes another.
    Debug_ReleaseWatchInstance();
}

void Debug_ReleaseWatchInstance()
{
    // Unrooted from here: the collector takes it.
    s_watchInstance = nullptr;
}

void Debug_RequestStep(int32_t kind)
{
    DebugStepRequest& step = Debug_Link().step;
    VMFrame* frame = VM_CurrentFrame();
    step.code = frame ? frame->code : nullptr;
    step.sourceIndex = frame ? frame->sourceIndex : 0;
    step.line = Debug_FrameLine(frame);
    step.depth = CallDepth(frame);
    step.kind = kind;
    Debug_Link().pauseRequest = false;
    g_DebuggerPaused = false;
}

bool Debug_RunWatchCode(const char* codeName, uint32_t* words, int32_t size, RValue* out)
{
    // The entry owns the words from here.
    CCode code(kWatchCodeIndex, 0);
    code.name = codeName;
    auto* buffer = new VMBuffer();
    buffer->words = words;
    buffer->length = size;
    code.codeBuffer = buffer;
    VMVerifier verifier(words, size);
    const VMVerdict verdict = verifier.Check(0);
    if (!verdict.ok) {
        RValue_InitString(out, kUnableToEvaluate);
        return false;
    }
    code.stackBytes = verdict.stackBytes;
    CInstance* self = WatchInstance();
    VMFrame* current = VM_CurrentFrame();
    const uint8_t suppress = g_SuppressErrors;
    const bool occurred = g_ErrorOccurred;
    DebugLink& link = Debug_Link();
    const DebugStepRequest step = link.step;
    const bool pauseRequest = link.pauseRequest;
    g_SuppressErrors = 1;
    g_ErrorOccurred = false;
    link.step.kind = -1;
    link.pauseRequest = false;
    // No break word may stop the watch.
    VM_RestoreBreakpointWords();
    RValue result = RValue_Undefined();
    ++s_watchDepth;
    try {
        VM_ExecuteCode(&code, current ? current->self : self, current ? current->other : self, &result,
                       current ? current->locals : nullptr, 0, nullptr);
    } catch (...) {
        g_ErrorOccurred = true;
    }
    --s_watchDepth;
    if (!VM_BreakpointsSuspended()) VM_ApplyBreakpoints();
    link.step = step;
    link.pauseRequest = pauseRequest;
    const bool ok = !g_ErrorOccurred;
    if (ok) {
        *out = result;
    } else {
        RValue_Free(&result);
        RValue_InitString(out, kUnableToEvaluate);
    }
    g_SuppressErrors = suppress;
    g_ErrorOccurred = occurred;
    return ok;
}

void Debug_EvaluateWatches(DebugWriter& out, DebugReader& in)
{
    const uint32_t n = in.Count(in.U32(), 4);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = in.U32();
        WatchBlock block;
        ReadWatchBlock(in, &block);
        RValue value;
        RunBlock(block, false, &value);
        out.U32(id);
        Debug_WriteValue(out, &value);
        RValue_Free(&value);
    }
}

bool Debug_EvaluateCondition(const uint8_t* condition, int32_t size)
{
    DebugReader in(condition, size_t(std::max(size, 0)));
    WatchBlock block;
    ReadWatchBlock(in, &block);
    RValue value;
    const bool pause = !RunBlock(block, true, &value) || RValue_ToReal(&value) > 0.5;
    RValue_Free(&value);
    return pause;
}
