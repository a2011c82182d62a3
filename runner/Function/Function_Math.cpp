/*
 * Implements the number, random, trigonometry and vector built-ins that scripts call, and
 * registers them by name. A built-in reads its arguments through the Arg_ getters, computes in
 * double or in float depending on the routine, and stores its answer in result. The Direct_
 * functions offer some of the same operations on plain values, and several built-ins call them so
 * that both routes share one formula. Two pieces of state carry over between calls: the random
 * generator, which a draw advances, and Math_Epsilon, the tolerance behind Snap and ArcDomain.
 * InitMathFunctions registers the two local tables among rows owned by other files.
 */
#include "runner/Function/Function_Math.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/os/Clock.h"
#include "runner/Base/Common.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_String.h"
#include "runner/Function/Function_Type.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/RunEnvironment.h"
#include "runner/Code/ScriptError.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr float kPiSingle = 3.1415927f;

// Trigonometric results closer to 0 than the tolerance are 0, so that sin(pi) is exactly 0.
double Snap(double r) { return Math_Epsilon > std::fabs(r) ? 0.0 : r; }

// Narrows on reading, so the callers' differences and products are formed in float. Switching one
// of them to Arg_GetReal would change the low digits scripts see.
float ArgFloat(RValue* args, int i) { return static_cast<float>(Arg_GetFloat(args, i)); }

// A 63-bit number from two generator outputs: the second one's low 31 bits above the first.
uint64_t Draw63()
{
    // The two draws are separate statements because C++ leaves the operand order inside one
    // expression open; a given seed must yield the same low and high parts everywhere.
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    return (high << 32) | low;
}

// Widens n by one away from 0, so that n itself can be drawn: 5 becomes 6 and gives 0 to 5, while
// -5 becomes -6 and gives -5 to 0.
int64_t IRandom(int64_t n)
{
    // Formed in unsigned arithmetic, so the largest n wraps instead of overflowing.
    const uint64_t m = n >= 0 ? uint64_t(n) + 1 : uint64_t(n) - 1;
    return Random_Int64(static_cast<int64_t>(m));
}

// Any whole number of [min(a, b), max(a, b)]. The span is unsigned, so ranges wider than 2^63
// stay inside their bounds; the span of the whole 64-bit range wraps to 0 and takes the raw draw.
int64_t IRandomRange(int64_t a, int64_t b)
{
    // The ends may come in either order. For (3, -2), lo is -2, the span is 6, r is 0 to 5 and the
    // result -2 to 3. Equal ends give a span of 1 and return that value, still using up a draw.
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    const uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
    const uint64_t r = span ? Draw63() % span : Draw63();
    return static_cast<int64_t>(uint64_t(lo) + r);
}

// Uses its own fixed tolerance, independent of Math_Epsilon. Because trunc drops the fraction, the
// snap is toward 0: 3.00005 becomes 3, while 2.99995 is compared with 2 and stays as it is.
double LengthdirSnap(float v)
{
    const float whole = std::trunc(v);
    // Adding 0 turns a negative zero into 0.
    if (std::fabs(v - whole) < 0.0001f) return static_cast<double>(whole + 0.0f);
    return static_cast<double>(v);
}

double LengthdirX(float length, float direction)
{
    // Direction is in degrees. For length 10 and direction 90 the float angle is slightly off a
    // right angle, the cosine is about -0.00000004, and LengthdirSnap turns the product into a
    // plain 0.
    const float r = direction * kPiSingle / 180.0f;
    const float c = static_cast<float>(std::cos(static_cast<double>(r)));
    return LengthdirSnap(c * length);
}

double LengthdirY(float length, float direction)
{
    const float r = direction * kPiSingle / 180.0f;
    const float s = static_cast<float>(std::sin(static_cast<double>(r)));
    // The sine is negated because y grows downward here while directions turn counter-clockwise:
    // length 10 at direction 90 gives -10, which is up.
    return LengthdirSnap(-(s * length));
}

// The winner is followed through the arguments, so max(5, 1, 3) is 5; ties keep the earlier
// argument, and the winning value is copied unchanged (a numeric string stays a string).
template <class At, class Read>
void MinMax(RValue* result, int count, At at, Read read, bool wantMax)
{
    if (count <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    // The first argument is the starting winner. NaN compares false either way, so a later NaN is
    // passed over, while a NaN in first place stays the result.
    RValue_Copy(result, at(0));
    double best = read(0);
    for (int i = 1; i < count; ++i) {
        const double c = read(i);
        if (wantMax ? best < c : best > c) {
            RValue_Copy(result, at(i));
            best = c;
        }
    }
}


// Lets an argument overshoot [-1, 1] by up to Math_Epsilon, as rounding can cause, and clamps it
// so asin and acos stay in their domain. Beyond that it reports the message and hands back 0. NaN
// fails both comparisons and passes through.
double ArcDomain(double x, const char* message)
{
    if (x < -1.0 - Math_Epsilon || x > 1.0 + Math_Epsilon) {
        VM_ErrorMessage(message);
        return 0.0;
    }
    return std::clamp(x, -1.0, 1.0);
}
}  // namespace

// The result takes the sign of m and stays below it in magnitude: 6 gives 0 to 5, -6 gives -5 to
// 0. A zero m returns the raw draw, which avoids a division by 0. The draw comes first, so the
// generator advances in every case.
int64_t Random_Int64(int64_t m)
{
    const uint64_t r = Draw63();
    if (m == 0) return static_cast<int64_t>(r);
    // Negated in unsigned arithmetic, because the lowest int64_t has no positive counterpart and
    // negating it as signed would overflow.
    const uint64_t magnitude = m < 0 ? 0 - uint64_t(m) : uint64_t(m);
    const int64_t v = static_cast<int64_t>(r % magnitude);
    return m < 0 ? -v : v;
}

double Direct_Abs(double x) { return std::fabs(x); }
double Direct_Sign(double x) { return x > 0 ? 1.0 : x == 0 ? 0.0 : -1.0; }
double Direct_DegToRad(double x) { return x * kPi / 180.0; }
double Direct_Random(double x) { return Random_Real(1.0) * x; }
// Starts from the smaller end and adds a fraction of the distance, so swapped ends describe the
// same range.
double Direct_RandomRange(double a, double b) { return std::min(a, b) + Random_Real(1.0) * std::fabs(b - a); }
double Direct_IRandom(int64_t n)
{
    // Takes the same step away from 0 as IRandom, but in double. From 2^53 up, adding 1 can be
    // lost to rounding, so the two forms may then differ.
    const double m = n >= 0 ? static_cast<double>(n) + 1.0 : static_cast<double>(n) - 1.0;
    return static_cast<double>(Random_Int64(Double_ToInt64(m)));
}
double Direct_IRandomRange(int64_t a, int64_t b) { return static_cast<double>(IRandomRange(a, b)); }
double Direct_LengthdirX(float length, float direction) { return LengthdirX(length, direction); }
double Direct_LengthdirY(float length, float direction) { return LengthdirY(length, direction); }

RValue* Direct_Min(RValue* result, int count, RValue** args)
{
    // The fast path has no built-in call around it, so it names itself for the getters.
    CurrentBuiltinNameScope name("min");
    // Here the arguments are an array of pointers, not the contiguous array F_Min receives. Each
    // pointer is treated as a one-element argument list, hence the index 0; the two lambdas hide
    // that difference from MinMax.
    MinMax(
        result, count, [args](int i) { return args[i]; }, [args](int i) { return Arg_GetReal(args[i], 0); }, false);
    return result;
}

RValue* Direct_Max(RValue* result, int count, RValue** args)
{
    CurrentBuiltinNameScope name("max");
    MinMax(
        result, count, [args](int i) { return args[i]; }, [args](int i) { return Arg_GetReal(args[i], 0); }, true);
    return result;
}

BUILTIN(F_Random)
{
    RValue_SetReal(result, Direct_Random(Arg_GetReal(args, 0)));
}

BUILTIN(F_RandomRange)
{
    RValue_SetReal(result, Direct_RandomRange(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}

BUILTIN(F_IRandom)
{
    RValue_SetReal(result, static_cast<double>(IRandom(Arg_GetInt64(args, 0))));
}

BUILTIN(F_IRandomRange)
{
    RValue_SetReal(result, static_cast<double>(IRandomRange(Arg_GetInt64(args, 0), Arg_GetInt64(args, 1))));
}

BUILTIN(F_RandomSetSeed)
{
    Random_SetSeed(Arg_GetUInt32(args, 0));
    RValue_SetReal(result, 0.0);
}

BUILTIN(F_RandomGetSeed) { RValue_SetReal(result, Random_GetSeed()); }

BUILTIN(F_Randomize)
{
    // A seed fixed by the run environment wins over the clock, so such a run repeats its random
    // sequence even when the script calls randomize.
    if (RunEnvironment_Get().seeded) {
        Random_SetSeed(RunEnvironment_Get().seed);
        RValue_SetReal(result, RunEnvironment_Get().seed);
        return;
    }
    // The engine clock counts from its start; the system clock's reading at that start makes
    // the sum differ from run to run.
    static const int64_t startCounter = os::SystemClock().NowMicros() - Timing_GetMicros();
    const uint64_t t = uint64_t(Timing_GetMicros()) + uint64_t(startCounter);
    const uint32_t lo = static_cast<uint32_t>(t), hi = static_cast<uint32_t>(t >> 32);
    // Folds 64 bits into 32. The last two terms swap the halves of lo, so its fast-changing low
    // bits also reach the top: with hi 0 and lo 0x00010002 the seed is 0x00030003.
    const uint32_t seed = (lo + hi) ^ (lo >> 16) ^ (lo << 16);
    Random_SetSeed(seed);
    RValue_SetReal(result, seed);
}

BUILTIN(F_Abs)
{
    RValue_SetReal(result, std::fabs(Arg_GetReal(args, 0)));
}

// Rounds 2.5 to 2 and 3.5 to 4. NaN, infinities and magnitudes from 2^63 up give 0, as llrint has
// no valid result for them.
BUILTIN(F_Round)
{
    const double x = Arg_GetReal(args, 0);
    // NaN fails the test too. The default rounding mode takes halves to the even neighbour.
    RValue_SetReal(result, std::fabs(x) < 9223372036854775808.0 ? static_cast<double>(std::llrint(x)) : 0.0);
}

BUILTIN(F_Floor)
{
    RValue_SetReal(result, std::floor(Arg_GetReal(args, 0)));
}
BUILTIN(F_Ceil)
{
    RValue_SetReal(result, std::ceil(Arg_GetReal(args, 0)));
}
BUILTIN(F_Sign)
{
    RValue_SetReal(result, Direct_Sign(Arg_GetReal(args, 0)));
}

BUILTIN(F_Frac)
{
    const double x = Arg_GetReal(args, 0);
    // The fraction keeps the sign of x: -1.25 gives -0.25, where subtracting the floor would give
    // 0.75.
    RValue_SetReal(result, x - std::trunc(x));
}

BUILTIN(F_Sqrt)
{
    const double x = Arg_GetReal(args, 0);
    // Written as a negated test so that NaN is caught along with negatives. This path leaves
    // result untouched.
    if (!(x >= 0.0)) {
        VM_ErrorMessage(std::isnan(x) ? "Cannot apply sqrt to NaN" : "Cannot apply sqrt to negative number.");
        return;
    }
    RValue_SetReal(result, std::sqrt(x));
}

BUILTIN(F_Sqr)
{
    const double x = Arg_GetReal(args, 0);
    RValue_SetReal(result, x * x);
}

BUILTIN(F_Exp)
{
    RValue_SetReal(result, std::exp(Arg_GetReal(args, 0)));
}
BUILTIN(F_Ln)
{
    RValue_SetReal(result, std::log(Arg_GetReal(args, 0)));
}
BUILTIN(F_Log2)
{
    RValue_SetReal(result, std::log(Arg_GetReal(args, 0)) / std::log(2.0));
}
BUILTIN(F_Log10)
{
    RValue_SetReal(result, std::log10(Arg_GetReal(args, 0)));
}

BUILTIN(F_Logn)
{
    // The base comes first: logn(2, 8) is 3. Reading it in its own statement also fixes the order
    // in which the getters run, as in power and the arctan2 pair.
    const double n = Arg_GetReal(args, 0);
    RValue_SetReal(result, std::log(Arg_GetReal(args, 1)) / std::log(n));
}

BUILTIN(F_Power)
{
    const double x = Arg_GetReal(args, 0);
    RValue_SetReal(result, std::pow(x, Arg_GetReal(args, 1)));
}

BUILTIN(F_Sin)
{
    RValue_SetReal(result, Snap(std::sin(Arg_GetReal(args, 0))));
}

BUILTIN(F_Cos)
{
    // Unlike sin, both the angle and the cosine pass through float. At a right angle that leaves
    // about -0.00000004 instead of a far smaller double residue, so whether it snaps to 0 depends
    // on Math_Epsilon being larger than that.
    const float x = static_cast<float>(Arg_GetReal(args, 0));
    RValue_SetReal(result, Snap(static_cast<float>(std::cos(static_cast<double>(x)))));
}

BUILTIN(F_Tan)
{
    RValue_SetReal(result, Snap(std::tan(Arg_GetReal(args, 0))));
}

BUILTIN(F_Arcsin)
{
    // Reads its argument in float, whereas arccos and the degree variants read a double.
    const double x = ArcDomain(ArgFloat(args, 0), "Error in function arcsin().");
    RValue_SetReal(result, Snap(std::asin(x)));
}

BUILTIN(F_Arccos)
{
    const double x = ArcDomain(Arg_GetReal(args, 0), "Error in function arccos().");
    RValue_SetReal(result, Snap(std::acos(x)));
}

BUILTIN(F_Arctan)
{
    RValue_SetReal(result, Snap(std::atan(Arg_GetReal(args, 0))));
}

BUILTIN(F_Arctan2)
{
    const double y = Arg_GetReal(args, 0);
    RValue_SetReal(result, Snap(std::atan2(y, Arg_GetReal(args, 1))));
}

BUILTIN(F_DSin)
{
    RValue_SetReal(result, Snap(std::sin(Arg_GetReal(args, 0) * kPi / 180.0)));
}

BUILTIN(F_DCos)
{
    RValue_SetReal(result, Snap(std::cos(Arg_GetReal(args, 0) * kPi / 180.0)));
}

BUILTIN(F_DTan)
{
    RValue_SetReal(result, Snap(std::tan(Arg_GetReal(args, 0) * kPi / 180.0)));
}

BUILTIN(F_DArcsin)
{
    const double x = ArcDomain(Arg_GetReal(args, 0), "Error in function arcsin().");
    // Snap runs after the conversion, so the tolerance is measured in degrees here and in the
    // other inverse degree functions.
    RValue_SetReal(result, Snap(std::asin(x) * 180.0 / kPi));
}

BUILTIN(F_DArccos)
{
    const double x = ArcDomain(Arg_GetReal(args, 0), "Error in function arccos().");
    RValue_SetReal(result, Snap(std::acos(x) * 180.0 / kPi));
}

BUILTIN(F_DArctan)
{
    RValue_SetReal(result, Snap(std::atan(Arg_GetReal(args, 0)) * 180.0 / kPi));
}

BUILTIN(F_DArctan2)
{
    const double y = Arg_GetReal(args, 0);
    RValue_SetReal(result, Snap(std::atan2(y, Arg_GetReal(args, 1)) * 180.0 / kPi));
}

BUILTIN(F_DegToRad)
{
    RValue_SetReal(result, Direct_DegToRad(Arg_GetReal(args, 0)));
}
BUILTIN(F_RadToDeg)
{
    RValue_SetReal(result, Arg_GetReal(args, 0) * 180.0 / kPi);
}

BUILTIN(F_Min)
{
    MinMax(
        result, argc, [args](int i) { return &args[i]; }, [args](int i) { return Arg_GetReal(args, i); }, false);
}

BUILTIN(F_Max)
{
    MinMax(
        result, argc, [args](int i) { return &args[i]; }, [args](int i) { return Arg_GetReal(args, i); }, true);
}

BUILTIN(F_Mean)
{
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
    RValue_SetReal(result, argc > 0 ? sum / argc : 0.0);
}

BUILTIN(F_Median)
{
    if (argc <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_GetReal(args, i);
    // NaN orders after every number, so the order stays strict and the sort inside its bounds.
    std::sort(values.begin(), values.end(),
              [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    // An even count takes the upper of the two middle values without averaging: for 1, 2, 3, 4 the
    // index is 2 and the result 3.
    RValue_SetReal(result, values[static_cast<size_t>(argc / 2)]);
}

BUILTIN(F_Choose)
{
    if (argc <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    int k = static_cast<int>(std::floor(static_cast<float>(Random_Int(argc))));
    // These bounds keep the index inside args whatever the draw and its trip through float
    // produce.
    if (k >= argc) k = argc - 1;
    if (k < 0) k = 0;
    RValue_Copy(result, &args[k]);
}

BUILTIN(F_Clamp)
{
    const double x = Arg_GetReal(args, 0), lo = Arg_GetReal(args, 1), hi = Arg_GetReal(args, 2);
    // The upper limit is applied last, so it wins when the limits are crossed: clamp(5, 10, 0)
    // gives 0. std::clamp would be undefined for such limits.
    RValue_SetReal(result, std::min(hi, std::max(lo, x)));
}

BUILTIN(F_Lerp)
{
    const double a = Arg_GetReal(args, 0), b = Arg_GetReal(args, 1), t = Arg_GetReal(args, 2);
    // t is not limited to [0, 1], so values outside extrapolate: lerp(10, 20, 1.5) is 25.
    RValue_SetReal(result, a + (b - a) * t);
}

BUILTIN(F_PointDistance)
{
    const float dx = ArgFloat(args, 2) - ArgFloat(args, 0);
    const float dy = ArgFloat(args, 3) - ArgFloat(args, 1);
    RValue_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

BUILTIN(F_PointDistance3D)
{
    const float dx = ArgFloat(args, 3) - ArgFloat(args, 0);
    const float dy = ArgFloat(args, 4) - ArgFloat(args, 1);
    const float dz = ArgFloat(args, 5) - ArgFloat(args, 2);
    RValue_SetReal(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

BUILTIN(F_PointDirection)
{
    const float dx = ArgFloat(args, 2) - ArgFloat(args, 0);
    const float dy = ArgFloat(args, 3) - ArgFloat(args, 1);
    // Vertical directions are answered exactly, without atan2 rounding, and coincident points give
    // 0.
    if (dx == 0.0f) {
        RValue_SetReal(result, dy > 0.0f ? 270.0 : dy < 0.0f ? 90.0 : 0.0);
        return;
    }
    const float d = static_cast<float>(std::atan2(dy, dx)) * 180.0f / kPiSingle;
    // Turns atan2's angle, with y downward, into a counter-clockwise direction from 0 up to 360.
    // From (0, 0) to (1, 1), d is 45 and the result 315; to (1, -1), d is -45 and the result 45.
    RValue_SetReal(result, d <= 0.0f ? -d : 360.0f - d);
}

BUILTIN(F_LengthdirX)
{
    RValue_SetReal(result, LengthdirX(ArgFloat(args, 0), ArgFloat(args, 1)));
}

BUILTIN(F_LengthdirY)
{
    RValue_SetReal(result, LengthdirY(ArgFloat(args, 0), ArgFloat(args, 1)));
}

BUILTIN(F_DotProduct)
{
    RValue_SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 2) + Arg_GetReal(args, 1) * Arg_GetReal(args, 3));
}

BUILTIN(F_DotProduct3D)
{
    RValue_SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 3) + Arg_GetReal(args, 1) * Arg_GetReal(args, 4) +
                        Arg_GetReal(args, 2) * Arg_GetReal(args, 5));
}

BUILTIN(F_DotProductNormalised)
{
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1), x2 = ArgFloat(args, 2), y2 = ArgFloat(args, 3);
    const float l1 = std::sqrt(x1 * x1 + y1 * y1), l2 = std::sqrt(x2 * x2 + y2 * y2);
    // Dividing by both lengths leaves the cosine of the angle between the vectors: (3, 4) and (4,
    // 3) give 24 / 25, or 0.96.
    RValue_SetReal(result, (x1 * x2 + y1 * y2) / (l1 * l2));
}

BUILTIN(F_DotProduct3DNormalised)
{
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1), z1 = ArgFloat(args, 2);
    const float x2 = ArgFloat(args, 3), y2 = ArgFloat(args, 4), z2 = ArgFloat(args, 5);
    const float l1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1), l2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    RValue_SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / (l1 * l2));
}

BUILTIN(F_MathSetEpsilon)
{
    const double x = Arg_GetReal(args, 0);
    // NaN and values outside [0, 1) are ignored, and the current tolerance stays in force.
    if (!(x >= 0.0 && x < 1.0)) return;
    // Zero is replaced by a tiny tolerance, because Snap compares strictly and with 0 would let
    // sin(pi) show its rounding residue.
    Math_Epsilon = x == 0.0 ? 0.00000000001 : x;
}

BUILTIN(F_MathGetEpsilon) { RValue_SetReal(result, Math_Epsilon); }

BUILTIN(F_AngleDifference)
{
    // Registered for one argument while it reads two; a missing second one counts as 0.
    const float a = ArgFloat(args, 0);
    const float b = argc > 1 ? ArgFloat(args, 1) : 0.0f;
    // Wraps the difference into [-180, 180). The inner fmod bounds it to within 360 of 0, so
    // adding 540 makes it positive before the outer one. For 350 and 10: 340, 880, 160, then -20.
    // A difference of exactly 180 comes out as -180.
    const float d = std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f;
    RValue_SetReal(result, d);
}

namespace {
// A row holds the script name, the argument count and the routine. The count is -1 for routines
// that loop over argc, and alternative spellings share one routine.
const BuiltinFunctionRow kNumberRows[] = {
    {"random", 1, F_Random},
    {"random_range", 2, F_RandomRange},
    {"irandom", 1, F_IRandom},
    {"irandom_range", 2, F_IRandomRange},
    {"random_set_seed", 1, F_RandomSetSeed},
    {"random_get_seed", 0, F_RandomGetSeed},
    {"randomize", 0, F_Randomize},
    {"randomise", 0, F_Randomize},
    {"abs", 1, F_Abs},
    {"round", 1, F_Round},
    {"floor", 1, F_Floor},
    {"ceil", 1, F_Ceil},
    {"sign", 1, F_Sign},
    {"frac", 1, F_Frac},
    {"sqrt", 1, F_Sqrt},
    {"sqr", 1, F_Sqr},
    {"exp", 1, F_Exp},
    {"ln", 1, F_Ln},
    {"log2", 1, F_Log2},
    {"log10", 1, F_Log10},
    {"sin", 1, F_Sin},
    {"cos", 1, F_Cos},
    {"tan", 1, F_Tan},
    {"arcsin", 1, F_Arcsin},
    {"arccos", 1, F_Arccos},
    {"arctan", 1, F_Arctan},
    {"arctan2", 2, F_Arctan2},
    {"dsin", 1, F_DSin},
    {"dcos", 1, F_DCos},
    {"dtan", 1, F_DTan},
    {"darcsin", 1, F_DArcsin},
    {"darccos", 1, F_DArccos},
    {"darctan", 1, F_DArctan},
    {"darctan2", 2, F_DArctan2},
    {"degtorad", 1, F_DegToRad},
    {"radtodeg", 1, F_RadToDeg},
    {"power", 2, F_Power},
    {"logn", 2, F_Logn},
    {"min", -1, F_Min},
    {"max", -1, F_Max},
    {"mean", -1, F_Mean},
    {"median", -1, F_Median},
    {"choose", -1, F_Choose},
    {"clamp", 3, F_Clamp},
    {"lerp", 3, F_Lerp},
};

// Kept apart from kNumberRows because the conversion and string rows are registered between the
// two tables.
const BuiltinFunctionRow kGeometryRows[] = {
    {"point_distance", 4, F_PointDistance},
    {"point_direction", 4, F_PointDirection},
    {"lengthdir_x", 2, F_LengthdirX},
    {"lengthdir_y", 2, F_LengthdirY},
    {"point_distance_3d", 6, F_PointDistance3D},
    {"dot_product", 4, F_DotProduct},
    {"dot_product_normalised", 4, F_DotProductNormalised},
    {"dot_product_normalized", 4, F_DotProductNormalised},
    {"dot_product_3d", 6, F_DotProduct3D},
    {"dot_product_3d_normalised", 6, F_DotProduct3DNormalised},
    {"dot_product_3d_normalized", 6, F_DotProduct3DNormalised},
    {"math_set_epsilon", 1, F_MathSetEpsilon},
    {"math_get_epsilon", 0, F_MathGetEpsilon},
    {"angle_difference", 1, F_AngleDifference},
};
}  // namespace

// The group's rows come from the files that own the routines; the runs interleave in this fixed
// order.
void InitMathFunctions()
{
    Type_AddTestRows();
    Array_AddRows();
    Function_AddTable(kNumberRows);
    Type_AddConversionRows();
    String_AddRows();
    Function_AddTable(kGeometryRows);
    Type_AddWeakRefRows();
}
