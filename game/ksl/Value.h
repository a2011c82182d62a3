#pragma once
// The value type of game code: owns one RValue and behaves the way the script it stands for
// expects. Copies, assignment and release of counted kinds go through the RValue routines,
// arithmetic through the operator routines, comparisons through RValue_Compare with the
// engine's epsilon.
//
// Plain reals take inline paths that give the same answers as those routines; every other kind
// falls back to them. The fallbacks take and give values by value, never a Value's address, so
// that a local Value holding a number can stay in registers like a tagged double.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "game/ksl/Access.h"
#include "runner/Code/RValue.h"
#include "runner/Code/ValueCompare.h"

class QBObjectBase;

namespace ksl {

class ElementRef;

class Value {
public:
    Value() { Set(kUndefined); }
    // Script number literals are reals.
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    Value(T x)
    {
        Set({static_cast<double>(x), KIND_NUMBER});
    }
    Value(bool b) : v(RValue_Bool(b)) {}
    // An enumerator is the number it names, as the constant it stands for; without this it took
    // the bool constructor and always passed as 1.
    template <class T>
        requires std::is_enum_v<T>
    Value(T x) : Value(static_cast<double>(static_cast<std::underlying_type_t<T>>(x)))
    {
    }
    Value(const char* text) { RValue_InitString(&v, text); }
    Value(const std::string& text) { RValue_InitString(&v, text.c_str()); }
    Value(const Value& other) { Set(Plain(other.v) ? Split(other.v) : CopySlow(Split(other.v))); }
    Value(Value&& other) noexcept
    {
        Set(Split(other.v));
        other.Set(kUndefined);
    }
    Value& operator=(const Value& other)
    {
        if (this == &other) return *this;
        if (Plain(v) && Plain(other.v))
            Set(Split(other.v));
        else
            Set(AssignSlow(Split(v), Split(other.v)));
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            if (Releases(v)) ReleaseSlow(Split(v));
            Set(Split(other.v));
            other.Set(kUndefined);
        }
        return *this;
    }
    // Always inline: a destructor called out of line on an exception path would take the
    // address of every local and keep it in memory.
    [[gnu::always_inline]] ~Value()
    {
        if (Releases(v)) ReleaseSlow(Split(v));
    }

    // A copy of a value the caller keeps (a reference is taken).
    [[gnu::always_inline]] static Value Copy(const RValue& value)
    {
        Value out;
        out.Set(Plain(value) ? Split(value) : CopySlow(Split(value)));
        return out;
    }
    // Takes over a value that the caller gives up.
    static Value Adopt(const RValue& value)
    {
        Value out;
        out.Set(Split(value));
        return out;
    }
    static Value Int64(int64_t n) { return Adopt(RValue_Int64(n)); }
    static Value Int32(int32_t n) { return Adopt(RValue_Int32(n)); }
    static Value Null();
    static Value Object(QBObjectBase* object) { return Adopt(RValue_Object(object)); }
    // A String sharing a record the engine holds (RValue_SetFromStringRecord); null gives "".
    static Value FromRecord(RefCountedString* record)
    {
        Value out;
        RValue_SetFromStringRecord(&out.v, record);
        return out;
    }
    // Gives up the value to a caller that takes it over.
    RValue Release()
    {
        const Parts out = Split(v);
        Set(kUndefined);
        return Join(out);
    }

    uint32_t kind() const { return KindWord(TagOf(v)) & KIND_MASK; }
    bool isUndefined() const { return kind() == KIND_UNDEFINED; }
    bool isString() const { return kind() == KIND_STRING; }
    bool isArray() const { return kind() == KIND_ARRAY; }
    bool isObject() const { return kind() == KIND_OBJECT; }
    QBObjectBase* object() const { return isObject() ? v.pObj : nullptr; }

    double real() const { return IsReal(v) ? v.val : ToRealSlow(Split(v)); }
    int32_t i32() const { return IsReal(v) ? Double_ToInt32(v.val) : ToInt32Slow(Split(v)); }
    int64_t i64() const { return IsReal(v) ? Double_ToInt64(v.val) : ToInt64Slow(Split(v)); }
    // Script conditions: numbers are true above 0.5.
    explicit operator bool() const
    {
        const uint32_t kind = KindWord(TagOf(v));
        return kind == KIND_NUMBER || kind == KIND_BOOL ? v.val > 0.5 : ToBoolSlow(Split(v));
    }
    // The text of a String value; "" for other kinds.
    const char* text() const { return RValue_GetStringOrEmpty(&v); }
    // The value as script printing shows it.
    std::string str() const;
    // Array elements; an index outside the array raises the runtime's error on read.
    ElementRef operator[](int index);
    Value operator[](int index) const;
    int32_t length() const;

    // The operator routines, each the compound assignment (RValue_AddAssign and the rest).
    enum class Op { Add, Sub, Mul, Div, Mod };

    Value& operator+=(const Value& other) { return Apply<Op::Add>(other); }
    Value& operator-=(const Value& other) { return Apply<Op::Sub>(other); }
    Value& operator*=(const Value& other) { return Apply<Op::Mul>(other); }
    Value& operator/=(const Value& other) { return Apply<Op::Div>(other); }
    Value& operator%=(const Value& other) { return Apply<Op::Mod>(other); }
    Value& operator++() { return Step(1); }
    Value& operator--() { return Step(-1); }

    // a op b as a new value: the reals' answer inline, otherwise a copy of a with the compound
    // assignment applied.
    template <Op op>
    static Value Binary(const Value& a, const Value& b)
    {
        Value out;
        double x = a.v.val;
        if (IsReal(a.v) && IsReal(b.v) && Reals<op>(&x, b.v.val))
            out.Set({x, Split(a.v).tag});
        else
            out.Set(BinarySlow(op, Split(a.v), Split(b.v)));
        return out;
    }
    // RValue_Compare(a, b, Math_Epsilon, strict).
    static int Compare(const Value& a, const Value& b, bool strict)
    {
        if (IsReal(a.v) && IsReal(b.v)) return RValue_CompareReals(a.v.val, b.v.val, Math_Epsilon);
        return CompareSlow(Split(a.v), Split(b.v), strict);
    }

    RValue v;

    // A value's two words as the out-of-line routines take them. Passing these, never a
    // Value's address, is what lets a local stay in registers; the payload always travels as a
    // double, whatever it holds, so the compiler sees one type for that word.
    struct Parts {
        double payload;
        uint64_t tag;  // flags, then the kind word above them
    };

private:
    static constexpr Parts kUndefined{0.0, uint64_t(KIND_UNDEFINED) << 32};
    // The flags and kind words are read and written here as one 64-bit word: two 32-bit
    // stores read back by one 64-bit load would stall the processor on every release test.
    static_assert(std::endian::native == std::endian::little && offsetof(RValue, kind) == offsetof(RValue, flags) + 4);
    static uint64_t TagOf(const RValue& x)
    {
        uint64_t tag;
        std::memcpy(&tag, &x.flags, sizeof tag);
        return tag;
    }
    static void SetTag(RValue& x, uint64_t tag) { std::memcpy(&x.flags, &tag, sizeof tag); }
    static uint32_t KindWord(uint64_t tag) { return static_cast<uint32_t>(tag >> 32); }
    static Parts Split(const RValue& x) { return {x.val, TagOf(x)}; }
    static RValue Join(Parts p)
    {
        RValue out;
        out.val = p.payload;
        SetTag(out, p.tag);
        return out;
    }
    void Set(Parts p)
    {
        v.val = p.payload;
        SetTag(v, p.tag);
    }
    // What RValue_Free would release: a string, an array, an owned pointer. An object holds no
    // count (the collector owns it), so dropping one is nothing.
    [[gnu::always_inline]] static bool Releases(const RValue& x)
    {
        const uint64_t tag = TagOf(x);
        constexpr uint32_t kCounted = 1u << KIND_STRING | 1u << KIND_ARRAY;
        const uint32_t kind = KindWord(tag);
        return ((kCounted >> (kind & 31)) & 1) != 0 ||
               ((kind & KIND_MASK) == KIND_PTR && (static_cast<uint32_t>(tag) & RVALUE_FLAG_OWNED) != 0);
    }
    // Numbers without marker bits: what the inline paths handle.
    static bool IsReal(const RValue& x) { return KindWord(TagOf(x)) == KIND_NUMBER; }
    // Kinds a Value copies bitwise. An object is among them: it holds no count, and the
    // collector's write barrier that RValue_CopyRef runs belongs to stores into objects, which
    // copy through the runtime's own routines; a Value lives only while game code runs, when
    // no collection does.
    [[gnu::always_inline]] static bool Plain(const RValue& x)
    {
        const uint32_t kind = KindWord(TagOf(x)) & KIND_MASK;
        return kind != KIND_STRING && kind != KIND_ARRAY && kind != KIND_PTR;
    }
    // The real case of each operator routine; false where the routine must decide (a zero
    // divisor of %, which raises its error).
    template <Op op>
    static bool Reals(double* left, double right)
    {
        if constexpr (op == Op::Add) *left += right;
        else if constexpr (op == Op::Sub) *left -= right;
        else if constexpr (op == Op::Mul) *left *= right;
        else if constexpr (op == Op::Div) *left /= right;
        else {
            if (right == 0.0) return false;
            *left = std::fmod(*left, right);
        }
        return true;
    }
    template <Op op>
    Value& Apply(const Value& other)
    {
        double x = v.val;
        if (IsReal(v) && IsReal(other.v) && Reals<op>(&x, other.v.val))
            v.val = x;
        else
            Set(ApplySlow(op, Split(v), Split(other.v)));
        return *this;
    }
    Value& Step(int32_t n)
    {
        if (IsReal(v))
            v.val += n;
        else
            Set(StepSlow(Split(v), n));
        return *this;
    }

    [[gnu::cold]] static Parts CopySlow(Parts source);
    [[gnu::cold]] static Parts AssignSlow(Parts target, Parts source);
    [[gnu::cold]] static void ReleaseSlow(Parts value);
    static double ToRealSlow(Parts value);
    static int32_t ToInt32Slow(Parts value);
    static int64_t ToInt64Slow(Parts value);
    static bool ToBoolSlow(Parts value);
    // The compound assignment on left (given up to it), answering the new left value; on a
    // raised error the caller still holds what it gave.
    [[gnu::cold]] static Parts ApplySlow(Op op, Parts left, Parts right);
    [[gnu::cold]] static Parts BinarySlow(Op op, Parts left, Parts right);
    [[gnu::cold]] static Parts StepSlow(Parts value, int32_t n);
    [[gnu::cold]] static int CompareSlow(Parts a, Parts b, bool strict);
};
static_assert(sizeof(Value) == sizeof(RValue), "a Value is an RValue");

inline Value operator+(const Value& a, const Value& b) { return Value::Binary<Value::Op::Add>(a, b); }
inline Value operator-(const Value& a, const Value& b) { return Value::Binary<Value::Op::Sub>(a, b); }
inline Value operator*(const Value& a, const Value& b) { return Value::Binary<Value::Op::Mul>(a, b); }
inline Value operator/(const Value& a, const Value& b) { return Value::Binary<Value::Op::Div>(a, b); }
inline Value operator%(const Value& a, const Value& b) { return Value::Binary<Value::Op::Mod>(a, b); }
inline Value operator-(const Value& a) { return Value(0) - a; }

// RValue_Compare with Math_Epsilon; undefined against a number is neither less nor greater.
inline bool operator==(const Value& a, const Value& b) { return Value::Compare(a, b, false) == 0; }
inline bool operator<(const Value& a, const Value& b) { return Value::Compare(a, b, true) == -1; }
inline bool operator<=(const Value& a, const Value& b)
{
    const int order = Value::Compare(a, b, true);
    return order == -1 || order == 0;
}
inline bool operator>(const Value& a, const Value& b) { return Value::Compare(a, b, true) == 1; }
inline bool operator>=(const Value& a, const Value& b)
{
    const int order = Value::Compare(a, b, true);
    return order == 1 || order == 0;
}

// What reads of a value through a reference (an element, a member) offer directly.
template <class Ref>
class ValueReads {
public:
    double real() const { return Get().real(); }
    int32_t i32() const { return Get().i32(); }
    int64_t i64() const { return Get().i64(); }
    std::string str() const { return Get().str(); }
    QBObjectBase* object() const { return Get().object(); }
    explicit operator bool() const { return static_cast<bool>(Get()); }

private:
    Value Get() const { return static_cast<Value>(static_cast<const Ref&>(*this)); }
};

// A copy of a cell's value; a plain one is copied inline.
inline Value CopyOf(const RValue& cell) { return HoldsPlain(cell) ? Value::Adopt(cell) : Value::Copy(cell); }

// An element of an array held in a cell: reads copy the element, writes follow the array's
// copy-on-write rule and grow it. The owner, when given, is the collector's write target.
// Elements in bounds and plain values written in place take the direct paths of Access.h.
class ElementRef : public ValueReads<ElementRef> {
public:
    ElementRef(QBObjectBase* owner, RValue* cell, int index) : m_owner(owner), m_cell(cell), m_index(index) {}
    ElementRef(const ElementRef&) = default;
    operator Value() const
    {
        if (const RValue* element = InBoundsElement(m_cell, m_index)) return CopyOf(*element);
        return Read();
    }
    ElementRef& operator=(const Value& value)
    {
        if (!StorePlainElement(m_cell, m_index, value.v)) Write(value);
        return *this;
    }
    template <NumberArgument T>
    ElementRef& operator=(T number)
    {
        if (!StorePlainElement(m_cell, m_index, RValue_Real(static_cast<double>(number)))) Write(Value(number));
        return *this;
    }
    ElementRef& operator=(const ElementRef& other) { return *this = static_cast<Value>(other); }
    ElementRef& operator+=(const Value& value)
    {
        if (!AddToNumberElement(m_cell, m_index, value.v)) Add(value);
        return *this;
    }
    Value operator[](int index) const { return static_cast<Value>(*this)[index]; }

private:
    Value Read() const;
    void Write(const Value& value) const;
    void Add(const Value& value) const;
    QBObjectBase* m_owner;
    RValue* m_cell;
    int m_index;
};

inline ElementRef Value::operator[](int index) { return ElementRef(nullptr, &v, index); }
inline Value Value::operator[](int index) const { return ElementRef(nullptr, const_cast<RValue*>(&v), index); }

}  // namespace ksl
