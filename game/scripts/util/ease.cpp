// Eased progress along one of a fixed set of curves. Every test and product goes through the
// runtime's value operations, so the comparison epsilon and the operator errors are the
// script's own; products are taken left to right.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(ease)

namespace {
// The elastic curve's period and twice the double nearest pi.
constexpr double kElasticPeriod = 0.3;
constexpr double kTwoPi = 6.283185307179586;
// Types 0 to 15 are matched; 14 and 15 have no curve and, like an unmatched type, yield 1.
constexpr int kMatchedTypes = 16;

// The type that equals the value within the epsilon, or -1.
int MatchType(const Value& type)
{
    for (int k = 0; k < kMatchedTypes; ++k)
        if (type == Value::Int32(k)) return k;
    return -1;
}
}  // namespace

KSL_SCRIPT(ease)
{
    Value t = c.arg(0);
    Value type = c.arg(1);
    if (type == Value()) type = Value::Int32(0);
    if (t <= 0) return 0.0;
    if (t >= 1) return 1.0;
    switch (MatchType(type)) {
    case 0: return t;
    case 1: return t * t;
    case 2: return t * (2 - t);
    case 3:
        if (t < 0.5) return 2 * t * t;
        return -1 + (4 - 2 * t) * t;
    case 4: return t * t * t;
    case 5:
        --t;
        return t * t * t + 1;
    case 6:
        if (t < 0.5) return 4 * t * t * t;
        return (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
    case 7: return t * t * t * t;
    case 8:
        --t;
        return 1 - t * t * t * t;
    case 9:
        if (t < 0.5) return 8 * t * t * t * t;
        --t;
        return 1 - 8 * t * t * t * t;
    case 10: return t * t * t * t * t;
    case 11:
        --t;
        return 1 + t * t * t * t * t;
    case 12:
        if (t < 0.5) return 16 * t * t * t * t * t;
        --t;
        return 1 + 16 * t * t * t * t * t;
    case 13: {
        const Value p = kElasticPeriod;
        const Value s = p / 4;
        const Value wave = ksl::sin(c, ((t - s) * kTwoPi) / p);
        const Value decay = ksl::power(c, 2, -10 * t);
        return decay * wave + 1;
    }
    default: return 1.0;
    }
}

KSL_GLOBAL_SCRIPT(ease)
{
    c.global()[v::ease] = c.method(ksl_Script_ease, c.self().get());
    return {};
}
