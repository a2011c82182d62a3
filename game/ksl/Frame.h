#pragma once
// The running script: its self, other and arguments, the script frame it pushed, and the ways
// game code reaches members, built-ins, other scripts, method values and `with` blocks. Every
// guard here restores what it changed however its scope is left, exceptions included.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/ksl/Names.h"
#include "game/ksl/Value.h"
#include "game/ksl/WriteTarget.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Code/With.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"

namespace ksl {

class Frame;
class MemberRef;

// A struct, instance or the global object, for member access.
class ObjectRef {
public:
    explicit ObjectRef(QBObjectBase* object) : m_object(object) {}
    ObjectRef(const ObjectRef&) = default;
    ObjectRef& operator=(const ObjectRef&) = default;
    // Not trivial on purpose: a pass variable left unused (for (auto _ : With(c, t))) then
    // draws no warning.
    ~ObjectRef() {}
    MemberRef operator[](const Var& member) const;
    QBObjectBase* get() const { return m_object; }
    operator Value() const { return Value::Object(m_object); }

private:
    QBObjectBase* m_object;
};

// A member of an object by variable id. Reads look in the object, then its prototype; a member
// set nowhere raises "Unable to get variable ...". Writes store into the object's own member
// with the object as write target (a property found there runs its setter). A member of a
// target number (an instance id, an object index, -3) reads from the first instance it names
// and writes to every one. A member the object's own map holds is read and written through the
// direct paths of Access.h where they apply.
class MemberRef : public ValueReads<MemberRef> {
public:
    MemberRef(QBObjectBase* object, int32_t id) : m_object(object), m_target(0), m_id(id), m_byTarget(false) {}
    MemberRef(int32_t target, int32_t id) : m_object(nullptr), m_target(target), m_id(id), m_byTarget(true) {}
    MemberRef(const MemberRef&) = default;
    [[gnu::always_inline]] operator Value() const
    {
        if (const RValue* cell = OwnMemberCell(m_object, m_id)) {
            if (HoldsPlain(*cell)) return Value::Adopt(*cell);
            if (ReadsAsItStands(cell)) return Value::Copy(*cell);
        }
        return Read(ARRAY_NO_INDEX);
    }
    [[gnu::always_inline]] MemberRef& operator=(const Value& value)
    {
        if (!StoreInPlace(value.v)) Store(value);
        return *this;
    }
    template <NumberArgument T>
    MemberRef& operator=(T number)
    {
        if (!StoreInPlace(RValue_Real(static_cast<double>(number)))) Store(Value(number));
        return *this;
    }
    MemberRef& operator=(const MemberRef& other) { return *this = static_cast<Value>(other); }
    MemberRef& operator+=(const Value& value)
    {
        if (RValue* cell = NumberCell(value)) cell->val += value.v.val;
        else Add(value);
        return *this;
    }
    MemberRef& operator-=(const Value& value)
    {
        if (RValue* cell = NumberCell(value)) cell->val -= value.v.val;
        else Subtract(value);
        return *this;
    }
    // An element of the array the member holds.
    class Element;
    inline Element operator[](int index) const;
    MemberRef operator[](const Var& member) const;
    // Whether the member is set on the object or its prototype.
    bool exists() const;

private:
    friend class Element;
    // A plain value over a plain one in the own member cell; false otherwise. Nothing is called
    // between the making of the value and its store (an old value to release goes the ordinary
    // way): across a call the value waits on the stack, and a loop that writes the member
    // pays that round trip on every pass.
    [[gnu::always_inline]] bool StoreInPlace(const RValue& value) const
    {
        RValue* cell = HoldsPlain(value) ? OwnMemberCell(m_object, m_id) : nullptr;
        if (!cell || !HoldsPlain(*cell)) return false;
        // Word by word: the next read of the member loads its kind word alone, which does not
        // forward from one 16-byte store and stalls the loop that writes it each pass.
        uint64_t tag;
        std::memcpy(&tag, &value.flags, sizeof tag);
        cell->val = value.val;
        std::memcpy(&cell->flags, &tag, sizeof tag);
        return true;
    }
    // Own number member and number operand: the compound assignment is a plain add.
    RValue* NumberCell(const Value& value) const
    {
        if (RValue_GetKind(&value.v) != KIND_NUMBER) return nullptr;
        RValue* cell = OwnMemberCell(m_object, m_id);
        return cell && RValue_GetKind(cell) == KIND_NUMBER ? cell : nullptr;
    }
    Value Read(int32_t arrayIndex) const;
    void Store(const Value& value) const;
    void Add(const Value& value) const;
    void Subtract(const Value& value) const;
    template <class StoreOn>
    void Write(StoreOn&& store) const;
    QBObjectBase* m_object;
    int32_t m_target;
    int32_t m_id;
    bool m_byTarget;
};

class MemberRef::Element : public ValueReads<MemberRef::Element> {
public:
    Element(const MemberRef& member, int index) : m_member(member), m_index(index) {}
    Element(const Element&) = default;
    operator Value() const
    {
        if (const RValue* cell = OwnMemberCell(m_member.m_object, m_member.m_id))
            if (const RValue* element = InBoundsElement(cell, m_index)) return CopyOf(*element);
        return m_member.Read(m_index);
    }
    Element& operator=(const Value& value)
    {
        if (!StoreInPlace(value.v)) Store(value);
        return *this;
    }
    template <NumberArgument T>
    Element& operator=(T number)
    {
        if (!StoreInPlace(RValue_Real(static_cast<double>(number)))) Store(Value(number));
        return *this;
    }
    Element& operator=(const Element& other) { return *this = static_cast<Value>(other); }
    Element& operator+=(const Value& value)
    {
        const RValue* cell = OwnMemberCell(m_member.m_object, m_member.m_id);
        if (!cell || !AddToNumberElement(cell, m_index, value.v)) Add(value);
        return *this;
    }

private:
    bool StoreInPlace(const RValue& value) const
    {
        const RValue* cell = OwnMemberCell(m_member.m_object, m_member.m_id);
        return cell && StorePlainElement(cell, m_index, value);
    }
    void Store(const Value& value) const;
    void Add(const Value& value) const;
    MemberRef m_member;
    int m_index;
};

inline MemberRef ObjectRef::operator[](const Var& member) const { return MemberRef(m_object, member.id()); }

inline MemberRef::Element MemberRef::operator[](int index) const { return Element(*this, index); }

// target.member: a struct or instance value, or a number naming instances.
inline MemberRef at(const Value& target, const Var& member)
{
    if (target.isObject()) return MemberRef(target.object(), member.id());
    return MemberRef(target.i32(), member.id());
}

class Frame {
public:
    // Pushes the script frame and makes self the array owner; raises "Stack overflow detected
    // - <name>" past the nesting limit.
    Frame(const CodeDef& code, CInstance* self, CInstance* other, int argc, RValue** args, uint32_t line);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    ObjectRef self() const { return ObjectRef(reinterpret_cast<QBObjectBase*>(m_self)); }
    ObjectRef other() const { return ObjectRef(reinterpret_cast<QBObjectBase*>(m_other)); }
    ObjectRef global() const { return ObjectRef(g_GlobalObject); }
    CInstance* selfInstance() const { return m_self; }
    CInstance* otherInstance() const { return m_other; }

    int argc() const { return m_argc; }
    // A copy of argument i; undefined when it was not passed.
    Value arg(int i) const { return i >= 0 && i < m_argc ? Value::Copy(*m_args[i]) : Value(); }
    RValue** args() const { return m_args; }

    void setLine(uint32_t line) { m_frame.line = static_cast<int32_t>(line); }
    int32_t line() const { return m_frame.line; }
    const char* codeName() const { return m_frame.codeName; }
    const ScriptFrame* scriptFrame() const { return &m_frame; }

    // A method value over a compiled routine, bound to the object when one is given.
    Value method(ScriptRoutine routine, QBObjectBase* bound = nullptr) const;
    // The statics struct of the running function (made on first use); inside a constructor the
    // struct every instance has as prototype.
    ObjectRef statics() const;
    // Only inside a constructor: true on the constructor's first run in this game.
    bool firstRun() const { return m_firstRun; }

    // The deepest nesting of script frames allowed.
    static constexpr int kMaxDepth = 2048;
    static int Depth() { return s_depth; }

private:
    friend class With;
    friend struct ConstructorRun;
    // Raises the overflow error; returns only while errors are suppressed.
    [[gnu::cold]] static void RefuseEntry(const char* codeName);
    static inline int s_depth = 0;
    ScriptFrame m_frame;
    const CodeDef& m_code;
    CInstance* m_self;
    CInstance* m_other;
    RValue** m_args;
    int m_argc;
    int m_writeDepth;
    int64_t m_savedOwner;
    bool m_firstRun = false;
};

// Inline: every call of a compiled routine runs these, so they touch globals and nothing else.
inline Frame::Frame(const CodeDef& code, CInstance* self, CInstance* other, int argc, RValue** args, uint32_t line)
    : m_code(code), m_self(self), m_other(other), m_args(args), m_argc(argc)
{
    // Checked before anything changes, so a refused entry leaves nothing to undo.
    if (s_depth >= kMaxDepth) [[unlikely]]
        RefuseEntry(code.name);
    m_writeDepth = GC_WriteTargetDepth();
    m_savedOwner = g_CurrentArrayOwner;
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
    ScriptFrame_Push(&m_frame, code.name, static_cast<int32_t>(line));
    ++s_depth;
}

inline Frame::~Frame()
{
    --s_depth;
    ScriptFrame_Restore(m_frame.previous);
    g_CurrentArrayOwner = m_savedOwner;
    const int now = GC_WriteTargetDepth();
    if (now > m_writeDepth) [[unlikely]]
        GC_PopWriteTargets(now - m_writeDepth);
}

// The place of a call in game code: converting the frame records the line in it. As a default
// argument the builtin gives the caller's line (std::source_location would say the same, but
// clang 14 cannot build it with this standard library).
struct Site {
    Site(Frame& frame, uint32_t line = __builtin_LINE()) : c(frame) { frame.setLine(line); }
    Frame& c;
};

// An argument as the runtime takes it: a Value is passed as it stands; anything else is
// converted into a temporary of the caller's full expression, which lives until the call
// returns. Every call form converts through these, so a call instantiates nothing per
// argument type beyond the conversion itself.
[[gnu::always_inline]] inline const Value& Pass(const Value& value) { return value; }
[[gnu::always_inline]] inline Value Pass(const char* text) { return Value(text); }
template <class T>
[[gnu::always_inline]] inline Value Pass(const T& other)
{
    return Value(other);
}

// The arguments' addresses, as one array built in the call's full expression.
template <int N>
struct ArgPointers {
    RValue* p[N];
    RValue** get() { return p; }
};
template <>
struct ArgPointers<0> {
    RValue** get() { return nullptr; }
};
template <class... V>
[[gnu::always_inline]] inline ArgPointers<sizeof...(V)> PointersTo(const V&... a)
{
    if constexpr (sizeof...(V) == 0) return {};
    else return {{const_cast<RValue*>(&a.v)...}};
}

// run(argc, args) with the arguments' addresses.
template <class Run, class... A>
[[gnu::always_inline]] inline Value PassArgs(Run&& run, const A&... a)
{
    return run(static_cast<int>(sizeof...(A)), PointersTo(Pass(a)...).get());
}

// Calls built-in #index through VM_CallBuiltin with the running frame's self and other.
Value CallBuiltinIndex(Frame& c, int32_t index, int argc, RValue** args);

// The same with the arguments side by side (VM_CallBuiltinValues), as the typed wrappers lay
// them out; inline, so the result is built in the caller's slot, which holds nothing yet.
[[gnu::always_inline]] inline Value CallBuiltinValues(Frame& c, int32_t index, int argc, RValue* values)
{
    Value result;
    VM_CallBuiltinValues(c.selfInstance(), c.otherInstance(), &result.v, argc, index, values);
    return result;
}

// A bitwise copy that the built-in borrows, taken word by word: a value just written as number
// and kind then forwards from those two stores instead of stalling one 16-byte load.
[[gnu::always_inline]] inline RValue Borrowed(const RValue& value)
{
    uint64_t low, high;
    std::memcpy(&low, &value, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&value) + 8, 8);
    // Kept apart: the compiler would merge them into the one wide load again.
    asm("" : "+r"(low), "+r"(high));
    RValue out;
    std::memcpy(&out, &low, 8);
    std::memcpy(reinterpret_cast<char*>(&out) + 8, &high, 8);
    return out;
}
// Calls any callable value through VM_CallMethod; self is the given object, or the caller's.
Value CallValue(Frame& c, const RValue& callee, QBObjectBase* self, int argc, RValue** args);
inline Value CallValue(Frame& c, const Value& callee, QBObjectBase* self, int argc, RValue** args)
{
    return CallValue(c, callee.v, self, argc, args);
}

// The cell a read of the member would copy when that is the object's own or else its
// prototype's, set and no property; null for every other case (made on read, a getter, unset).
inline const RValue* StandingMemberCell(QBObjectBase* object, int32_t id)
{
    const RValue* cell = OwnMemberCell(object, id);
    if (!cell && object && object->prototype) cell = OwnMemberCell(object->prototype, id);
    return cell && ReadsAsItStands(cell) ? cell : nullptr;
}

// Built-ins read their arguments side by side, so the call lays them out that way here and
// spares the built-in a copy through pointers. One instantiation per argument count.
template <class... V>
[[gnu::always_inline]] inline Value CallSlot(Site s, BuiltinSlot& slot, const V&... a)
{
    if constexpr (sizeof...(V) == 0) {
        // A built-in taking any number may look at its first argument before the count.
        RValue none = RValue_Undefined();
        return CallBuiltinValues(s.c, slot.entry.id, 0, &none);
    } else {
        RValue values[] = {Borrowed(a.v)...};
        return CallBuiltinValues(s.c, slot.entry.id, static_cast<int>(sizeof...(V)), values);
    }
}

template <class... A>
[[gnu::always_inline]] inline Value CallBuiltin(Site s, BuiltinSlot& slot, const A&... a)
{
    return CallSlot(s, slot, Pass(a)...);
}

// A script's direct entry (see KSL_DECLARE_SCRIPT): runs it with the caller's self and other.
// It answers a value the caller takes over.
using DirectEntry = RValue (*)(CInstance* self, CInstance* other, int argc, RValue** args);

// Inline into the caller, so that the caller's frame and the argument temporaries stay its own.
template <class... A>
[[gnu::always_inline]] inline Value CallScript(Site s, DirectEntry entry, const A&... a)
{
    return Value::Adopt(entry(s.c.selfInstance(), s.c.otherInstance(), static_cast<int>(sizeof...(A)),
                              PointersTo(Pass(a)...).get()));
}

// Calls a method value or a function id: fn(args...).
template <class... A>
Value call(Site s, const Value& callee, const A&... a)
{
    return CallValue(s.c, callee, nullptr, static_cast<int>(sizeof...(A)), PointersTo(Pass(a)...).get());
}

// Calls a member of a struct as a method with the struct as self: object.member(args...).
// A method standing in its cell is called from there without a copy: the call reads it before
// its routine runs, and no collection frees it while game code runs.
template <class... A>
Value callMember(Site s, const Value& object, const Var& member, const A&... a)
{
    QBObjectBase* const target = object.object();
    if (const RValue* method = StandingMemberCell(target, member.id()))
        return CallValue(s.c, *method, target, static_cast<int>(sizeof...(A)), PointersTo(Pass(a)...).get());
    const Value callee = MemberRef(target, member.id());
    return CallValue(s.c, callee, target, static_cast<int>(sizeof...(A)), PointersTo(Pass(a)...).get());
}

// `with (target) { ... }`: for (auto inst : With(c, target)) { ... }. Self and other of the
// frame follow the block and are restored when it ends, also by break or an exception.
class With {
public:
    With(Frame& c, const Value& target);
    ~With();
    With(const With&) = delete;
    With& operator=(const With&) = delete;

    struct End {};
    class Iterator {
    public:
        explicit Iterator(With* with) : m_with(with) {}
        ObjectRef operator*() const { return m_with->m_c.self(); }
        Iterator& operator++()
        {
            m_with->Advance();
            return *this;
        }
        bool operator!=(End) const { return m_with->m_active; }

    private:
        With* m_with;
    };
    Iterator begin() { return Iterator(this); }
    End end() { return End(); }
    // The number of passes With_Begin answered.
    int passes() const { return m_passes; }

private:
    void Advance();
    Frame& m_c;
    WithState m_state;
    int m_passes;
    bool m_active;
};

// The value a caught exception carries.
inline Value Caught(const QBKSLException& e) { return Value::Copy(e.value); }
// `throw value`: the value travels as it is, without an exception struct around it.
[[noreturn]] void Throw(const Value& value);

void RestoreAfterCatch(ScriptFrame* head, int writeDepth, int64_t arrayOwner);

// try { body } catch (e) { handler(e) }: on a caught exception the frame chain, the write
// targets and the array owner are back where they were when the block was entered.
template <class Body, class Handler>
void Try(Frame& c, Body&& body, Handler&& handler)
{
    ScriptFrame* const head = g_ScriptFrameHead;
    const int depth = GC_PopWriteTargets(0);
    const int64_t owner = g_CurrentArrayOwner;
    try {
        body();
    } catch (const QBKSLException& e) {
        Value error = Caught(e);
        RestoreAfterCatch(head, depth, owner);
        (void)c;
        handler(error);
    }
}

}  // namespace ksl
