#include "game/ksl/Value.h"

#include "game/ksl/WriteTarget.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Code/ValueOps.h"
#include "runner/Code/ValueText.h"
#include "runner/Platform/MemoryManager.h"

namespace ksl {

Value Value::Null()
{
    RValue null = RValue_Undefined();
    null.kind = KIND_NULL;
    return Adopt(null);
}

std::string Value::str() const
{
    char* text = nullptr;
    int capacity = 0;
    struct Free {
        char** p;
        ~Free() { MEM_FREE(*p); }
    } free{&text};
    RValue copy = v;
    RValue_AppendText(&text, &capacity, &copy);
    return text ? std::string(text) : std::string();
}

int32_t Value::length() const { return kind() == KIND_ARRAY && v.pArray ? Array_Length(v.pArray) : 0; }

Value& Value::operator+=(const Value& other)
{
    RValue_AddAssign(&v, &other.v);
    return *this;
}
Value& Value::operator-=(const Value& other)
{
    RValue_SubAssign(&v, &other.v);
    return *this;
}
Value& Value::operator*=(const Value& other)
{
    RValue_MulAssign(&v, &other.v);
    return *this;
}
Value& Value::operator/=(const Value& other)
{
    RValue_DivAssign(&v, &other.v);
    return *this;
}
Value& Value::operator%=(const Value& other)
{
    RValue_ModAssign(&v, &other.v);
    return *this;
}
Value& Value::operator++()
{
    RValue_AddAssignInt(&v, 1);
    return *this;
}
Value& Value::operator--()
{
    RValue_AddAssignInt(&v, -1);
    return *this;
}

Value operator+(const Value& a, const Value& b)
{
    Value out = a;
    out += b;
    return out;
}
Value operator-(const Value& a, const Value& b)
{
    Value out = a;
    out -= b;
    return out;
}
Value operator*(const Value& a, const Value& b)
{
    Value out = a;
    out *= b;
    return out;
}
Value operator/(const Value& a, const Value& b)
{
    Value out = a;
    out /= b;
    return out;
}
Value operator%(const Value& a, const Value& b)
{
    Value out = a;
    out %= b;
    return out;
}
Value operator-(const Value& a) { return Value(0) - a; }

bool operator==(const Value& a, const Value& b) { return RValue_Compare(&a.v, &b.v, Math_Epsilon, false) == 0; }
bool operator<(const Value& a, const Value& b) { return RValue_Compare(&a.v, &b.v, Math_Epsilon, true) == -1; }
bool operator<=(const Value& a, const Value& b)
{
    const int order = RValue_Compare(&a.v, &b.v, Math_Epsilon, true);
    return order == -1 || order == 0;
}
bool operator>(const Value& a, const Value& b) { return RValue_Compare(&a.v, &b.v, Math_Epsilon, true) == 1; }
bool operator>=(const Value& a, const Value& b)
{
    const int order = RValue_Compare(&a.v, &b.v, Math_Epsilon, true);
    return order == 1 || order == 0;
}

}  // namespace ksl
