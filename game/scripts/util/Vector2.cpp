// A pair of numbers, x and y. The methods live in the constructor's statics, shared by every
// Vector2; each changes only the struct it is called on and answers undefined.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(Vector2)
KSL_VAR(x)
KSL_VAR(y)

namespace {
Value OrZero(const Value& value) { return value == Value() ? Value(0) : value; }
}  // namespace

KSL_CONSTRUCTOR(Vector2)
{
    const Value x = OrZero(c.arg(0)), y = OrZero(c.arg(1));
    c.self()[v::x] = x;
    c.self()[v::y] = y;
    return {};
}

KSL_METHOD(Vector2, SetPosition)
{
    const Value x = c.arg(0), y = c.arg(1);
    if (!(x == Value())) c.self()[v::x] = x;
    if (!(y == Value())) c.self()[v::y] = y;
    return {};
}

KSL_METHOD(Vector2, SetX)
{
    c.self()[v::x] = c.arg(0);
    return {};
}

KSL_METHOD(Vector2, SetY)
{
    c.self()[v::y] = c.arg(0);
    return {};
}

KSL_METHOD(Vector2, Add)
{
    const Value other = c.arg(0);
    c.self()[v::x] = c.self()[v::x] + ksl::at(other, v::x);
    c.self()[v::y] = c.self()[v::y] + ksl::at(other, v::y);
    return {};
}

KSL_GLOBAL_SCRIPT(Vector2)
{
    c.global()[v::Vector2] = c.method(Vector2.routine());
    return {};
}
