#include "runner/VM/VM_StackMap.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_ExecInternal.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Script/Script_Main.h"

namespace {
constexpr uint32_t V = VM_VARIABLE_ENTRY_SIZE;
constexpr uint32_t W = sizeof(intptr_t);

enum class Kind : uint8_t { Raw, String, Variable, With };

struct Slot {
    Kind kind;
    uint32_t width;  // bytes; a with record's size is told by its words
    // An int32 pushed as a constant (scopes and with targets popped from the stack, the
    // targets of a try hook).
    bool known = false;
    int32_t value = 0;
    bool SameShape(const Slot& o) const { return kind == o.kind && width == o.width; }
};
using Stack = std::vector<Slot>;

Slot SlotOfType(uint8_t type)
{
    switch (type) {
    case VM_TYPE_VARIABLE: return {Kind::Variable, V};
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING: return {Kind::String, VM_STRING_ENTRY_SIZE};
    default: return {Kind::Raw, VM_StackEntrySize(type)};
    }
}

// The stack effect of instructions, pops first and then pushes (every instruction pops all
// its operands before it pushes anything).
class Effect {
public:
    explicit Effect(Stack* s) : m_s(s) {}

    // Removes the top bytes, whatever their entries (a move of the stack pointer); a raw entry
    // may be taken in part, an entry that owns something only whole.
    bool Pop(uint32_t bytes)
    {
        while (bytes > 0) {
            if (m_s->empty()) return false;
            Slot& top = m_s->back();
            if (top.kind == Kind::With) return false;
            if (top.width <= bytes) {
                bytes -= top.width;
                m_s->pop_back();
            } else if (top.kind == Kind::Raw) {
                top.width -= bytes;
                top.known = false;
                bytes = 0;
            } else {
                return false;
            }
        }
        return true;
    }
    // Removes raw bytes (numbers): an entry that owns something is never read as one.
    bool PopRaw(uint32_t bytes)
    {
        uint32_t sum = 0;
        for (size_t i = m_s->size(); sum < bytes; sum += (*m_s)[i].width)
            if (i-- == 0 || (*m_s)[i].kind != Kind::Raw) return false;
        return Pop(bytes);
    }
    // Removes n whole value entries.
    bool PopValues(uint32_t n)
    {
        for (; n > 0; --n) {
            if (m_s->empty() || m_s->back().kind != Kind::Variable) return false;
            m_s->pop_back();
        }
        return true;
    }
    // Removes an entry of the type: a value or string only whole and of its kind.
    bool PopType(uint8_t type)
    {
        if (type == VM_TYPE_VARIABLE) return PopValues(1);
        if (type == VM_TYPE_STRING || type == VM_TYPE_DEBUG_STRING) {
            if (m_s->empty() || m_s->back().kind != Kind::String) return false;
            m_s->pop_back();
            return true;
        }
        return PopRaw(VM_StackEntrySize(type));
    }
    // An int32: its value when it was pushed as a constant.
    bool PopInt(std::optional<int32_t>* value)
    {
        *value = std::nullopt;
        if (m_s->empty()) return false;
        const Slot top = m_s->back();
        if (top.kind == Kind::Raw && top.width == 4 && top.known) *value = top.value;
        return PopRaw(4);
    }
    bool PopWith()
    {
        if (m_s->empty() || m_s->back().kind != Kind::With) return false;
        m_s->pop_back();
        return true;
    }
    // Takes the top bytes off as whole entries (for the moves of dup and pop.e), top last.
    bool Take(uint32_t bytes, Stack* out)
    {
        size_t i = m_s->size();
        uint32_t sum = 0;
        while (sum < bytes && i > 0) sum += (*m_s)[--i].width;
        if (sum != bytes) return false;
        out->assign(m_s->begin() + ptrdiff_t(i), m_s->end());
        for (const Slot& slot : *out)
            if (slot.kind == Kind::With) return false;
        m_s->resize(i);
        return true;
    }

    void Push(const Slot& slot) { m_s->push_back(slot); }
    void PushType(uint8_t type)
    {
        if (VM_StackEntrySize(type) > 0) Push(SlotOfType(type));
    }
    void PushInt(int32_t value) { Push({Kind::Raw, 4, true, value}); }
    void PushAll(const Stack& slots) { m_s->insert(m_s->end(), slots.begin(), slots.end()); }

private:
    Stack* m_s;
};

// The variable operand's pops (index, then scope, then the target values of the two scopes
// that take them), as DecodeVariable and the push and pop handlers make them.
bool VariablePops(uint32_t word, const uint32_t* operand, Effect* e)
{
    int32_t scope = VM_WordLow16(word);
    if (VM_WordHasOperand(word)) {
        const uint32_t op = operand[0];
        if ((!(op & VM_VAR_NO_INDEX) || (op & VM_VAR_ARRAY_REF)) && !e->PopRaw(4)) return false;
        if (!(op & VM_VAR_SCOPE_IN_WORD)) {
            std::optional<int32_t> popped;
            if (!e->PopInt(&popped)) return false;
            // A scope worked out at run time names instances; code that wants the target
            // scopes pushes them as constants.
            scope = popped.value_or(0);
        }
    }
    if (scope == VM_SCOPE_STACKTOP) return e->PopValues(1);
    if (scope == VM_SCOPE_MEMBER) return e->PopValues(2);
    return true;
}

constexpr int32_t kNoBranch = INT32_MIN;

struct Step {
    bool ok = true;         // false: the walk cannot follow the instruction
    bool next = true;       // control goes on to the next instruction
    int32_t branch = kNoBranch;  // and may go to this offset
    bool branchKeepsTop = false;  // popenv: the branch back to the body keeps the with record
};

class Walk {
public:
    // map marks the instruction starts (VM_MarkInstructions).
    Walk(const uint32_t* words, int32_t length, const int32_t* map)
        : m_words(words), m_length(length & ~3), m_map(map)
    {
        m_states.resize(size_t(m_length / 4) + 1);
    }

    // Follows every path from start, and from the catch and finally code of each try block it
    // meets. False, with Fault and FaultAt saying why and where, when a path cannot be followed:
    // an entry taken that is not there or not of the kind the instruction reads, paths that meet
    // with different stacks, a branch or try target that is not an instruction of the code.
    bool Run(int32_t start)
    {
        for (int32_t at : m_touched) m_states[size_t(at / 4)] = State{};
        m_touched.clear();
        m_pool.clear();
        m_endMixed = false;
        m_work.clear();
        m_tries.clear();
        m_fault = nullptr;
        m_maxBytes = 0;
        m_after.clear();
        if (!Reach(start, m_after, start)) return false;
        if (!Drain()) return false;
        // Catch and finally code is reached through the try records; their resume position is
        // the try hook's, with the exception value on top.
        for (size_t i = 0; i < m_tries.size(); ++i) {
            for (int32_t target : {m_tries[i].catchTarget, m_tries[i].finallyTarget}) {
                if (target == -1) continue;
                Stack s = m_tries[i].below;
                s.push_back({Kind::Variable, V});
                if (!Reach(target, s, m_tries[i].hookAt) || !Drain()) return false;
            }
        }
        return true;
    }

    const char* Fault() const { return m_fault ? m_fault : ""; }
    int32_t FaultAt() const { return m_faultAt; }
    // The most bytes the stack holds on any path followed.
    uint32_t MaxBytes() const { return m_maxBytes; }

    // The stack before the instruction at the offset; false when no path reaches it.
    bool Before(int32_t offset, Stack* out) const
    {
        if (!IsInstruction(offset)) return false;
        const State& state = m_states[size_t(offset / 4)];
        if (state.at < 0) return false;
        out->assign(m_pool.begin() + state.at, m_pool.begin() + state.at + state.size);
        return true;
    }

    // The stack where control runs off the end of the code; false when none does, or paths
    // do so with different stacks.
    bool AtEnd(Stack* out) const
    {
        const State& state = m_states[size_t(m_length / 4)];
        if (state.at < 0 || m_endMixed) return false;
        out->assign(m_pool.begin() + state.at, m_pool.begin() + state.at + state.size);
        return true;
    }

    // The instruction that ends where `end` begins, or -1.
    int32_t InstructionEndingAt(int32_t end) const
    {
        for (int32_t at = end - 4; at >= 0 && at >= end - 12; at -= 4)
            if (IsInstruction(at) && at + int32_t(VM_InstructionSize(m_words[at / 4])) == end) return at;
        return -1;
    }

    // The instruction's effect on s; with operandsOnly, only its pops.
    Step Apply(int32_t offset, Stack* s, bool operandsOnly)
    {
        const uint32_t w = m_words[offset / 4];
        const uint32_t* operand = m_words + offset / 4 + 1;
        Effect e(s);
        Step step;
        step.ok = ApplyWord(w, operand, offset, &e, operandsOnly, &step);
        return step;
    }

private:
    struct TryBlock {
        int32_t hookAt;
        int32_t catchTarget;
        int32_t finallyTarget;
        Stack below;
    };

    bool Fail(int32_t at, const char* why)
    {
        m_fault = why;
        m_faultAt = at;
        return false;
    }

    bool IsInstruction(int32_t offset) const
    {
        return offset >= 0 && offset < m_length && (offset & 3) == 0 && m_map[offset / 4] >= 0 &&
               offset + int32_t(VM_InstructionSize(m_words[offset / 4])) <= m_length;
    }

    // Control goes from the instruction at `from` to offset with the stack s (never a part of
    // the pool, which may move).
    bool Reach(int32_t offset, const Stack& s, int32_t from)
    {
        if (!IsInstruction(offset) && offset != m_length)
            return Fail(from, "control goes to no instruction of the code");
        State& state = m_states[size_t(offset / 4)];
        if (offset == m_length && state.at >= 0) {
            // Ran off the end again (the call returns 0): with another stack, what is left there
            // is not known.
            if (!SameShapeAs(state, s)) m_endMixed = true;
            return true;
        }
        if (state.at < 0) {
            state = {int32_t(m_pool.size()), uint32_t(s.size())};
            m_pool.insert(m_pool.end(), s.begin(), s.end());
            m_touched.push_back(offset);
            if (offset != m_length) m_work.push_back(offset);
            return true;
        }
        // Paths that meet must agree; a constant they disagree on is no longer known.
        Slot* const kept = m_pool.data() + state.at;
        if (!SameShapeAs(state, s)) return Fail(from, "paths meet with different stacks");
        for (size_t i = 0; i < s.size(); ++i)
            if (kept[i].known && (!s[i].known || s[i].value != kept[i].value)) kept[i].known = false;
        return true;
    }

    bool Drain()
    {
        while (!m_work.empty()) {
            const int32_t offset = m_work.back();
            m_work.pop_back();
            // Copied out of the pool, which grows as the walk reaches new instructions; the two
            // scratch stacks keep their room from one instruction to the next.
            const State& state = m_states[size_t(offset / 4)];
            Stack& before = m_before;
            Stack& after = m_after;
            before.assign(m_pool.begin() + state.at, m_pool.begin() + state.at + state.size);
            after = before;
            const Step step = Apply(offset, &after, false);
            if (!step.ok) return Fail(offset, "the stack does not hold what the instruction takes");
            if (!NoteTryHook(offset, before)) return false;
            // A with record is at most five words (a list of instances lives on the heap).
            uint32_t bytes = 0;
            for (const Slot& slot : after) bytes += slot.kind == Kind::With ? 5 * W : slot.width;
            m_maxBytes = std::max(m_maxBytes, bytes);
            const int32_t size = int32_t(VM_InstructionSize(m_words[offset / 4]));
            if (step.next && !Reach(offset + size, after, offset)) return false;
            if (step.branch != kNoBranch) {
                if (!Reach(step.branch, step.branchKeepsTop ? before : after, offset)) return false;
            }
        }
        return true;
    }

    // A call of "@@try_hook@@": its catch and finally code resume with the stack the hook
    // leaves below its two arguments, which must be constants naming instructions (or -1).
    bool NoteTryHook(int32_t offset, const Stack& before)
    {
        const uint32_t w = m_words[offset / 4];
        if (VM_WordOpcode(w) != VM_OP_CALL || VM_WordType1(w) != VM_TYPE_INT32 || !VM_WordHasOperand(w)) return true;
        const int32_t id = int32_t(m_words[offset / 4 + 1]);
        if (id < 0 || id >= Function_Count() || id >= VM_CALL_SCRIPT_BASE) return true;
        const char* name = Function_Entries()[id].Name();
        if (!name || std::string_view(name) != "@@try_hook@@") return true;
        if (uint16_t(w) != 2 || before.size() < 2) return Fail(offset, "a try block without its two targets");
        const Slot& first = before[before.size() - 1];
        const Slot& second = before[before.size() - 2];
        if (!first.known || !second.known) return Fail(offset, "a try target that is not a constant");
        for (int32_t target : {first.value, second.value})
            if (target != -1 && !IsInstruction(target)) return Fail(offset, "a try target that is no instruction");
        m_tries.push_back({offset, first.value, second.value, Stack(before.begin(), before.end() - 2)});
        return true;
    }

    static bool ApplyWord(uint32_t w, const uint32_t* operand, int32_t offset, Effect* e, bool operandsOnly,
                          Step* step)
    {
        const uint8_t t1 = VM_WordType1(w), t2 = VM_WordType2(w);
        const uint8_t opcode = VM_WordOpcode(w);
        switch (opcode) {
        case VM_OP_PUSH:
            if (t1 == VM_TYPE_VARIABLE) {
                if (!VariablePops(w, operand, e)) return false;
                if (!operandsOnly) e->Push({Kind::Variable, V});
            } else if (t1 == VM_TYPE_INT16 || (t1 == VM_TYPE_INT32 && VM_WordHasOperand(w))) {
                if (!operandsOnly) e->PushInt(t1 == VM_TYPE_INT16 ? VM_WordLow16(w) : int32_t(operand[0]));
            } else if (t1 != VM_TYPE_UNDEFINED && !operandsOnly) {
                e->PushType(t1);
            }
            return true;
        case VM_OP_PUSH_LOCAL:
        case VM_OP_PUSH_GLOBAL:
        case VM_OP_PUSH_BUILTIN:
            if (!operandsOnly) e->Push({Kind::Variable, V});
            return true;
        case VM_OP_PUSH_IMMEDIATE:
            if (!operandsOnly) e->PushInt(VM_WordLow16(w));
            return true;
        case VM_OP_POP:
            if (t1 == VM_TYPE_INT32) return e->PopType(t2) && VariablePops(w, operand, e);
            if (t1 == VM_TYPE_VARIABLE) {
                if (!VariablePops(w, operand, e)) return false;
                if (t2 == VM_TYPE_DELETE) {
                    if (!operandsOnly) e->Push({Kind::Variable, V});
                    return true;
                }
                return t2 == VM_TYPE_UNDEFINED || e->PopType(t2);
            }
            if (t1 == VM_TYPE_INT16) {
                // The top entry moves below the next D bytes, then the stack pointer moves by S.
                const uint32_t width = VM_StackEntrySize(t2);
                const int32_t d = int32_t(int8_t(w & 0xFF)) * 4, s = int32_t(int8_t((w >> 8) & 0xFF)) * 4;
                if (s < 0) return false;
                if (width > 0 && d > 0) {
                    Stack top, below;
                    if (!e->Take(width, &top) || !e->Take(uint32_t(d), &below)) return false;
                    if (operandsOnly) return true;
                    e->PushAll(top);
                    e->PushAll(below);
                }
                return e->Pop(uint32_t(s));
            }
            step->next = false;  // malformed: a fatal error
            return true;
        case VM_OP_DUP: {
            const uint32_t width = VM_StackEntrySize(t1);
            if (!(w & VM_DUP_SWAP)) {
                if (width == 0 || t1 == VM_TYPE_INT16 || operandsOnly) return true;
                Stack copied;
                if (!e->Take(((w & 0x7FFF) + 1) * width, &copied)) return false;
                e->PushAll(copied);
                // Variables and strings are copied with their references; other types copy
                // the bytes, which then own nothing.
                const bool owning = t1 == VM_TYPE_VARIABLE || t1 == VM_TYPE_STRING || t1 == VM_TYPE_DEBUG_STRING;
                for (Slot& slot : copied) {
                    if (owning && !slot.SameShape(SlotOfType(t1))) return false;
                    if (!owning && slot.kind != Kind::Raw) slot = {Kind::Raw, slot.width};
                }
                e->PushAll(copied);
                return true;
            }
            if (t1 != VM_TYPE_INT32 && t1 != VM_TYPE_VARIABLE) {
                step->next = false;  // a fatal error
                return true;
            }
            Stack moved, below;
            if (!e->Take((w & 0x7FF) * width, &moved) || !e->Take(((w >> 11) & 0xF) * width, &below)) return false;
            if (operandsOnly) return true;
            e->PushAll(moved);
            e->PushAll(below);
            return true;
        }
        case VM_OP_CONV: {
            std::optional<int32_t> value;
            const bool integer = t1 == VM_TYPE_INT32;
            if (integer ? !e->PopInt(&value) : !e->PopType(t1)) return false;
            if (operandsOnly) return true;
            if (w & VM_CONV_JS_BOOL) e->Push({Kind::Raw, 4});
            else if (w & VM_CONV_JS_NUMBER) e->Push({Kind::Variable, V});
            else if (value && (t2 == VM_TYPE_VARIABLE || t2 == VM_TYPE_INT32))
                e->Push({SlotOfType(t2).kind, SlotOfType(t2).width, true, *value});
            else e->PushType(t2);
            return true;
        }
        case VM_OP_NEG:
        case VM_OP_NOT: {
            if (!e->PopType(t1)) return false;
            if (operandsOnly) return true;
            const uint32_t mode = VM_WordMode(w);
            // The script's logical not answers a bool; its other forms a value.
            if (opcode == VM_OP_NOT && mode == 1) e->PushType(VM_TYPE_BOOL);
            else e->PushType(mode == 1 || mode == 2 || t1 == VM_TYPE_STRING ? uint8_t(VM_TYPE_VARIABLE) : t1);
            return true;
        }
        case VM_OP_SET:
            if (!e->PopType(t1) || !e->PopType(t2)) return false;
            if (!operandsOnly) e->Push({Kind::Raw, 4});
            return true;
        case VM_OP_B: step->next = false; step->branch = offset + VM_WordBranchOffset(w); return true;
        case VM_OP_BT:
        case VM_OP_BF: step->branch = offset + VM_WordBranchOffset(w); return e->PopRaw(4);
        case VM_OP_CALL: {
            int argc = uint16_t(w);
            if (t1 == VM_TYPE_VARIABLE) {
                if (!e->PopValues(2)) return false;
            } else if (t1 != VM_TYPE_INT32) {
                step->next = false;  // a fatal error
                return true;
            } else if (const int32_t id = int32_t(operand[0]); id == VM_CALL_SCRIPT_FROM_STACK) {
                if (!e->PopValues(1)) return false;
                if (argc > 0) --argc;
            } else if (id >= VM_CALL_SCRIPT_BASE && id < VM_CALL_EXTENSION_BASE) {
                const CScript* script = Script_Get(id - VM_CALL_SCRIPT_BASE);
                if (!script || !script->code) {
                    // A fatal error, which releases the arguments first.
                    step->next = false;
                    return e->PopValues(uint32_t(argc));
                }
                // A script without bytecode is not run: undefined goes on top of its arguments.
                if (!script->code->codeBuffer) argc = 0;
            }
            if (!e->PopValues(uint32_t(argc))) return false;
            if (!operandsOnly) e->Push({Kind::Variable, V});
            return true;
        }
        case VM_OP_PUSHENV: {
            if (w & VM_PUSHENV_STRUCT) {
                if (!e->PopValues(1)) return false;
            } else {
                std::optional<int32_t> target;
                if (!e->PopInt(&target)) return false;
                if (target == VM_SCOPE_STACKTOP && !e->PopValues(1)) return false;
            }
            // The body runs with the record; a target with nothing to visit goes to popenv
            // with a record too.
            step->branch = offset + VM_WordBranchOffset(w);
            if (!operandsOnly) e->Push({Kind::With, 0});
            return true;
        }
        case VM_OP_POPENV:
            if (VM_WordTypes(w) != VM_POPENV_EXIT_TYPES) {
                step->branch = offset + VM_WordBranchOffset(w);
                step->branchKeepsTop = true;
            }
            return e->PopWith();
        case VM_OP_RET:
            step->next = false;
            return t1 == VM_TYPE_INT16 || e->PopType(t1);
        case VM_OP_EXIT: step->next = false; return true;
        case VM_OP_POPZ:
        case VM_OP_BREAK:
            if (VM_WordTopByte(w) != VM_TOP_BREAK) return e->PopType(t1);
            switch (VM_WordLow16(w)) {
            case VM_BREAK_TRAP:
            case VM_BREAK_CHKINDEX:
            case VM_BREAK_SAVEAREF:
            case VM_BREAK_RESTOREAREF:
            case VM_BREAK_SETSTATIC: return true;
            case VM_BREAK_PUSHAF:
            case VM_BREAK_PUSHAC:
                if (!e->PopRaw(4) || !e->PopValues(1)) return false;
                if (!operandsOnly) e->Push({Kind::Variable, V});
                return true;
            case VM_BREAK_POPAF: return e->PopRaw(4) && e->PopValues(2);
            case VM_BREAK_SETOWNER: return e->PopRaw(4);
            case VM_BREAK_ISSTATICOK:
            case VM_BREAK_ISNULLVAL:
                if (!operandsOnly) e->Push({Kind::Raw, 4});
                return true;
            default: step->next = false; return true;
            }
        default: {
            // mul to shr
            const uint8_t result = VM_BinaryResultType(w);
            if (!e->PopType(t1) || !e->PopType(t2)) return false;
            // Operands the operation cannot combine fail it: this path ends here.
            if (result == VM_TYPE_UNDEFINED) step->next = false;
            else if (!operandsOnly) e->PushType(result);
            return true;
        }
        }
    }

    const uint32_t* m_words;
    int32_t m_length;
    const int32_t* m_map;
    // Where each instruction's stack lies in the pool (at -1: not reached yet).
    struct State {
        int32_t at = -1;
        uint32_t size = 0;
    };
    std::vector<State> m_states;

    bool SameShapeAs(const State& state, const Stack& s) const
    {
        return state.size == s.size() && std::equal(s.begin(), s.end(), m_pool.begin() + state.at,
                                                    [](const Slot& x, const Slot& y) { return x.SameShape(y); });
    }
    Stack m_pool;
    Stack m_before, m_after;
    bool m_endMixed = false;
    std::vector<int32_t> m_touched;
    std::vector<int32_t> m_work;
    std::vector<TryBlock> m_tries;
    const char* m_fault = nullptr;
    int32_t m_faultAt = 0;
    uint32_t m_maxBytes = 0;
};

// The bytes of the with record at p (its top), or 0 when it does not fit below `bottom`.
size_t WithRecordSize(const uint8_t* p, const uint8_t* bottom)
{
    if (size_t(bottom - p) < 3 * W) return 0;
    if (VM_Read<intptr_t>(p) == -1) return 5 * W <= size_t(bottom - p) ? 5 * W : 0;
    size_t size = 0;
    while (p + size + W <= bottom) {
        const intptr_t word = VM_Read<intptr_t>(p + size);
        size += W;
        if (word == 0) return size + 2 * W <= size_t(bottom - p) ? size + 2 * W : 0;
    }
    return 0;
}

// Walks the entries from top (the last of s) down; with release, releases what they own. With
// upToBottom, the walk stops at bottom, which must fall between two entries.
bool WalkEntries(const Stack& s, uint8_t* top, uint8_t* bottom, bool release, bool upToBottom)
{
    uint8_t* p = top;
    for (size_t i = s.size(); i-- > 0;) {
        if (upToBottom && p == bottom) return true;
        const Slot& slot = s[i];
        size_t size = slot.width;
        if (slot.kind == Kind::With) {
            size = WithRecordSize(p, bottom);
            if (size == 0) return false;
        }
        if (size_t(bottom - p) < size) return false;
        if (release) {
            if (slot.kind == Kind::String) VM_ReleaseEntry(VM_TYPE_STRING, p);
            else if (slot.kind == Kind::Variable) VM_ReleaseEntry(VM_TYPE_VARIABLE, p);
            else if (slot.kind == Kind::With && VM_Read<intptr_t>(p) == -1) {
                MEM_FREE(reinterpret_cast<void*>(VM_Read<intptr_t>(p + 2 * W)));
                VM_Write<intptr_t>(p + 2 * W, 0);
            }
        }
        p += size;
    }
    return p == bottom;
}
}  // namespace

namespace {
// The entries left at the instruction, with top moved past a failed instruction's operands.
bool PendingAt(Walk& walk, int32_t offset, VMStackPoint point, Stack* pending, uint8_t** top, uint8_t* bottom)
{
    Stack before;
    const int32_t at = point == VMStackPoint::CallReturnsTo ? walk.InstructionEndingAt(offset) : offset;
    if (!walk.Before(at, &before)) return false;
    *pending = before;
    if (!walk.Apply(at, pending, true).ok) return false;
    // The failed instruction's operands lie above the pending entries; a call's were taken
    // off the stack with it.
    if (point == VMStackPoint::Failed) {
        auto bytes = [](const Stack& s) {
            size_t sum = 0;
            for (const Slot& slot : s) sum += slot.width;
            return sum;
        };
        auto withs = [](const Stack& s) {
            return std::count_if(s.begin(), s.end(), [](const Slot& slot) { return slot.kind == Kind::With; });
        };
        if (withs(*pending) != withs(before)) return false;
        const size_t operands = bytes(before) - bytes(*pending);
        if (size_t(bottom - *top) < operands) return false;
        *top += operands;
    }
    return true;
}

// The walk kept while a VMStackMapReuse is alive, and the code and start it walked.
struct KeptWalk {
    const uint32_t* words = nullptr;
    int32_t length = 0;
    const int32_t* map = nullptr;
    int32_t start = 0;
    bool ok = false;
    std::unique_ptr<Walk> walk;
};
thread_local KeptWalk* t_keptWalk = nullptr;

// The walk of the code from start, or null when it cannot be followed.
Walk* WalkFrom(const VMBuffer* buffer, int32_t start, std::unique_ptr<Walk>* own)
{
    KeptWalk* kept = t_keptWalk;
    if (!kept) {
        *own = std::make_unique<Walk>(buffer->words, buffer->length, buffer->wordMap);
        return (*own)->Run(start) ? own->get() : nullptr;
    }
    if (!kept->walk || kept->words != buffer->words || kept->length != buffer->length ||
        kept->map != buffer->wordMap || kept->start != start) {
        kept->walk = std::make_unique<Walk>(buffer->words, buffer->length, buffer->wordMap);
        kept->words = buffer->words;
        kept->length = buffer->length;
        kept->map = buffer->wordMap;
        kept->start = start;
        kept->ok = kept->walk->Run(start);
    }
    return kept->ok ? kept->walk.get() : nullptr;
}

bool ReleaseEntries(const VMBuffer* buffer, int32_t start, int32_t offset, VMStackPoint point, uint8_t* top,
                    uint8_t* bottom, bool upToBottom)
{
    if (!buffer || !buffer->words || !buffer->wordMap || !top || !bottom || top > bottom) return false;
    std::unique_ptr<Walk> own;
    Walk* const found = WalkFrom(buffer, start, &own);
    if (!found) return false;
    Walk& walk = *found;
    Stack pending;
    if (point == VMStackPoint::End || point == VMStackPoint::EndBelowValue) {
        if (!walk.AtEnd(&pending)) return false;
        if (point == VMStackPoint::EndBelowValue) {
            if (pending.empty() || pending.back().kind != Kind::Variable || size_t(bottom - top) < V) return false;
            pending.pop_back();
            top += V;
        }
    } else if (!PendingAt(walk, offset, point, &pending, &top, bottom)) {
        return false;
    }
    if (!WalkEntries(pending, top, bottom, false, upToBottom)) return false;
    WalkEntries(pending, top, bottom, true, upToBottom);
    return true;
}
}  // namespace

VMStackMapReuse::VMStackMapReuse() : m_owner(t_keptWalk == nullptr)
{
    if (m_owner) t_keptWalk = new KeptWalk;
}

VMStackMapReuse::~VMStackMapReuse()
{
    if (!m_owner) return;
    delete t_keptWalk;
    t_keptWalk = nullptr;
}

bool VM_ReleasePendingEntries(const VMBuffer* buffer, int32_t start, int32_t offset, VMStackPoint point, uint8_t* top,
                              uint8_t* bottom)
{
    return ReleaseEntries(buffer, start, offset, point, top, bottom, false);
}

bool VM_ReleaseEntriesAbove(const VMBuffer* buffer, int32_t start, int32_t offset, VMStackPoint point, uint8_t* top,
                            uint8_t* stop)
{
    return ReleaseEntries(buffer, start, offset, point, top, stop, true);
}

namespace {
bool KnownType(uint8_t type) { return type <= VM_TYPE_UNDEFINED || type == VM_TYPE_INT16; }

// What is wrong with the instruction's word alone, or null: type nibbles the bytecode does not
// define, an operand the handler reads that the word does not carry.
const char* DecodeFault(uint32_t w)
{
    const uint8_t opcode = VM_WordOpcode(w), t1 = VM_WordType1(w);
    switch (opcode) {
    case VM_OP_B:
    case VM_OP_BT:
    case VM_OP_BF:
    case VM_OP_PUSHENV:
    case VM_OP_POPENV:
    case VM_OP_PUSH_IMMEDIATE: return nullptr;  // no types: the low bits are an offset or a value
    case VM_OP_BREAK:
        if (VM_WordTopByte(w) == VM_TOP_BREAK) return nullptr;
        break;
    default: break;
    }
    if (!KnownType(t1) || !KnownType(VM_WordType2(w))) return "an unknown type";
    const bool reads = (opcode == VM_OP_PUSH && VM_OperandSize(t1) > 0 && t1 != VM_TYPE_VARIABLE &&
                        t1 != VM_TYPE_DEBUG_STRING) ||
                       opcode == VM_OP_PUSH_LOCAL || opcode == VM_OP_PUSH_GLOBAL || opcode == VM_OP_PUSH_BUILTIN ||
                       (opcode == VM_OP_CALL && t1 == VM_TYPE_INT32);
    if (reads && !VM_WordHasOperand(w)) return "an instruction without its operand";
    return nullptr;
}

std::vector<int32_t> InstructionMap(const uint32_t* words, int32_t length)
{
    std::vector<int32_t> map(size_t(length / 4) + 1);
    VM_MarkInstructions(words, length, map.data());
    return map;
}
}  // namespace

struct VMVerifier::Words {
    Words(const uint32_t* words, int32_t length) : map(InstructionMap(words, length)), walk(words, length, map.data())
    {
        for (int32_t at = 0; at < length; at += int32_t(VM_InstructionSize(words[at / 4]))) {
            const uint32_t w = words[at / 4];
            if (at + int32_t(VM_InstructionSize(w)) > length) decode = {false, at, "an instruction runs past the end", 0};
            else if (const char* fault = DecodeFault(w)) decode = {false, at, fault, 0};
            if (!decode.ok) break;
        }
    }
    std::vector<int32_t> map;
    Walk walk;
    VMVerdict decode;
};

VMVerifier::VMVerifier(const uint32_t* words, int32_t length)
    : m_words(std::make_unique<Words>(words, length > 0 ? length & ~3 : 0))
{
}

VMVerifier::~VMVerifier() = default;

VMVerdict VMVerifier::Check(int32_t start)
{
    if (!m_words->decode.ok) return m_words->decode;
    Walk& walk = m_words->walk;
    const int32_t length = int32_t(m_words->map.size() - 1) * 4;
    if (start < 0 || start > length || (start & 3) || m_words->map[size_t(start / 4)] < 0)
        return {false, start, "the entry starts at no instruction", 0};
    if (!walk.Run(start)) return {false, walk.FaultAt(), walk.Fault(), 0};
    // Each run reserves this much on entering; no sound code comes near it.
    constexpr uint32_t kMostStackBytes = 16u << 20;
    if (walk.MaxBytes() > kMostStackBytes) return {false, start, "the stack grows past 16 MiB", 0};
    return {true, 0, "", walk.MaxBytes()};
}

bool VM_VerifyBytecode(std::string* failure)
{
    if (!Code_BytecodeCheck()) return true;
    // Entries that share bytecode share its decoding.
    std::map<std::pair<const uint32_t*, int32_t>, std::unique_ptr<VMVerifier>> verifiers;
    std::vector<uint32_t> stackBytes(size_t(std::max(Code_BytecodeCount(), 0)), 0);
    for (int32_t index = 0; index < Code_BytecodeCount(); ++index) {
        CodeBytecode code;
        if (!Code_GetBytecode(index, &code)) continue;
        auto& verifier = verifiers[{code.words, code.length}];
        if (!verifier) verifier = std::make_unique<VMVerifier>(code.words, code.length);
        const VMVerdict verdict = verifier->Check(code.start);
        if (!verdict.ok) {
            char text[512];
            std::snprintf(text, sizeof text, "code %s at %d: %s", code.name ? code.name : "(unnamed)", verdict.offset,
                          verdict.fault);
            *failure = text;
            return false;
        }
        stackBytes[size_t(index)] = verdict.stackBytes;
    }
    Code_SetStackBytes(std::move(stackBytes));
    return true;
}
