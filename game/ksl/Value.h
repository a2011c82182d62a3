#pragma once
// The value type of game code: owns one RValue and behaves the way the script it stands for
// expects. Copies, assignment and release go through the RValue routines, arithmetic through
// the operator routines, comparisons through RValue_Compare with the engine's epsilon.
#include <cstdint>
#include <string>
#include <type_traits>

#include "game/ksl/Access.h"
#include "runner/Code/RValue.h"

class QBObjectBase;

namespace ksl {

class ElementRef;

class Value {
public:
    Value() : v(RValue_Undefined()) {}
    // Script number literals are reals.
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
    Value(T x) : v(RValue_Real(static_cast<double>(x)))
    {
    }
    Value(bool b) : v(RValue_Bool(b)) {}
    Value(const char* text) { RValue_InitString(&v, text); }
    Value(const std::string& text) { RValue_InitString(&v, text.c_str()); }
    Value(const Value& other) { RValue_CopyConstruct(&v, &other.v); }
    Value(Value&& other) noexcept : v(other.v) { other.v = RValue_Undefined(); }
    Value& operator=(const Value& other)
    {
        RValue_Assign(&v, &other.v);
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            RValue_Free(&v);
            v = other.v;
            other.v = RValue_Undefined();
        }
        return *this;
    }
    ~Value() { RValue_Free(&v); }

    // A copy of a value the caller keeps (a reference is taken).
    static Value Copy(const RValue& value)
    {
        Value out;
        RValue_CopyConstruct(&out.v, &value);
        return out;
    }
    // Takes over a value that the caller gives up.
    static Value Adopt(const RValue& value)
    {
        Value out;
        out.v = value;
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
        RValue out = v;
        v = RValue_Undefined();
        return out;
    }

    uint32_t kind() const { return RValue_GetKind(&v); }
    bool isUndefined() const { return kind() == KIND_UNDEFINED; }
    bool isString() const { return kind() == KIND_STRING; }
    bool isArray() const { return kind() == KIND_ARRAY; }
    bool isObject() const { return kind() == KIND_OBJECT; }
    QBObjectBase* object() const { return isObject() ? v.pObj : nullptr; }

    double real() const { return RValue_ToReal(&v); }
    int32_t i32() const { return RValue_ToInt32(&v); }
    int64_t i64() const { return RValue_ToInt64(&v); }
    // Script conditions: numbers are true above 0.5.
    explicit operator bool() const { return RValue_ToBool(&v); }
    // The text of a String value; "" for other kinds.
    const char* text() const { return RValue_GetStringOrEmpty(&v); }
    // The value as script printing shows it.
    std::string str() const;
    // Array elements; an index outside the array raises the runtime's error on read.
    ElementRef operator[](int index);
    Value operator[](int index) const;
    int32_t length() const;

    Value& operator+=(const Value& other);
    Value& operator-=(const Value& other);
    Value& operator*=(const Value& other);
    Value& operator/=(const Value& other);
    Value& operator%=(const Value& other);
    Value& operator++();
    Value& operator--();

    RValue v;
};
static_assert(sizeof(Value) == sizeof(RValue), "a Value is an RValue");

Value operator+(const Value& a, const Value& b);
Value operator-(const Value& a, const Value& b);
Value operator*(const Value& a, const Value& b);
Value operator/(const Value& a, const Value& b);
Value operator%(const Value& a, const Value& b);
Value operator-(const Value& a);

// RValue_Compare with Math_Epsilon; undefined against a number is neither less nor greater.
bool operator==(const Value& a, const Value& b);
bool operator<(const Value& a, const Value& b);
bool operator<=(const Value& a, const Value& b);
bool operator>(const Value& a, const Value& b);
bool operator>=(const Value& a, const Value& b);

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
