#include "runner/Function/Function_Math.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/os/Clock.h"
#include "runner/Base/Common.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Timing.h"
#include "runner/Script/ScriptError.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr float kPiSingle = 3.1415927f;

// Trigonometric results closer to 0 than the tolerance are 0, so that sin(pi) is exactly 0.
double Snap(double r) { return Math_Epsilon > std::fabs(r) ? 0.0 : r; }

float ArgFloat(RValue* args, int i) { return static_cast<float>(Arg_GetFloat(args, i)); }

// A 63-bit number from two generator outputs: the second one's low 31 bits above the first.
uint64_t Draw63()
{
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    return (high << 32) | low;
}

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
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    const uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
    const uint64_t r = span ? Draw63() % span : Draw63();
    return static_cast<int64_t>(uint64_t(lo) + r);
}

double LengthdirSnap(float v)
{
    const float whole = std::trunc(v);
    // Adding 0 turns a negative zero into 0.
    if (std::fabs(v - whole) < 0.0001f) return static_cast<double>(whole + 0.0f);
    return static_cast<double>(v);
}

double LengthdirX(float length, float direction)
{
    const float r = direction * kPiSingle / 180.0f;
    const float c = static_cast<float>(std::cos(static_cast<double>(r)));
    return LengthdirSnap(c * length);
}

double LengthdirY(float length, float direction)
{
    const float r = direction * kPiSingle / 180.0f;
    const float s = static_cast<float>(std::sin(static_cast<double>(r)));
    return LengthdirSnap(-(s * length));
}

// The winner is followed through the arguments, so max(5, 1, 3) is 5; ties keep the earlier
// argument, and the winning value is copied unchanged (a numeric string stays a string).
template <class At, class Read>
void MinMax(RValue* result, int count, At at, Read read, bool wantMax)
{
    if (count <= 0) {
        RValue_Free(result);
        *result = RValue_Real(0.0);
        return;
    }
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

// The fast paths have no built-in call around them, so they name themselves for the getters.
class BuiltinName {
public:
    explicit BuiltinName(const char* name) : m_saved(g_CurrentBuiltinName) { g_CurrentBuiltinName = name; }
    ~BuiltinName() { g_CurrentBuiltinName = m_saved; }
    BuiltinName(const BuiltinName&) = delete;
    BuiltinName& operator=(const BuiltinName&) = delete;

private:
    const char* m_saved;
};

double ArcDomain(double x, const char* message)
{
    if (x < -1.0 - Math_Epsilon || x > 1.0 + Math_Epsilon) {
        VM_ErrorMessage(message);
        return 0.0;
    }
    return std::clamp(x, -1.0, 1.0);
}

void SetReal(RValue* result, double x) { *result = RValue_Real(x); }
}  // namespace

int64_t Random_Int64(int64_t m)
{
    const uint64_t r = Draw63();
    if (m == 0) return static_cast<int64_t>(r);
    const uint64_t magnitude = m < 0 ? 0 - uint64_t(m) : uint64_t(m);
    const int64_t v = static_cast<int64_t>(r % magnitude);
    return m < 0 ? -v : v;
}

double Direct_Abs(double x) { return std::fabs(x); }
double Direct_Sign(double x) { return x > 0 ? 1.0 : x == 0 ? 0.0 : -1.0; }
double Direct_DegToRad(double x) { return x * kPi / 180.0; }
double Direct_Random(double x) { return Random_Real(1.0) * x; }
double Direct_RandomRange(double a, double b) { return std::min(a, b) + Random_Real(1.0) * std::fabs(b - a); }
double Direct_IRandom(int64_t n)
{
    const double m = n >= 0 ? static_cast<double>(n) + 1.0 : static_cast<double>(n) - 1.0;
    return static_cast<double>(Random_Int64(Double_ToInt64(m)));
}
double Direct_IRandomRange(int64_t a, int64_t b) { return static_cast<double>(IRandomRange(a, b)); }
double Direct_LengthdirX(float length, float direction) { return LengthdirX(length, direction); }
double Direct_LengthdirY(float length, float direction) { return LengthdirY(length, direction); }

RValue* Direct_Min(RValue* result, int count, RValue** args)
{
    BuiltinName name("min");
    MinMax(
        result, count, [args](int i) { return args[i]; }, [args](int i) { return Arg_GetReal(args[i], 0); }, false);
    return result;
}

RValue* Direct_Max(RValue* result, int count, RValue** args)
{
    BuiltinName name("max");
    MinMax(
        result, count, [args](int i) { return args[i]; }, [args](int i) { return Arg_GetReal(args[i], 0); }, true);
    return result;
}

void F_Random(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Direct_Random(Arg_GetReal(args, 0)));
}

void F_RandomRange(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Direct_RandomRange(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}

void F_IRandom(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, static_cast<double>(IRandom(Arg_GetInt64(args, 0))));
}

void F_IRandomRange(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, static_cast<double>(IRandomRange(Arg_GetInt64(args, 0), Arg_GetInt64(args, 1))));
}

void F_RandomSetSeed(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Random_SetSeed(Arg_GetUInt32(args, 0));
    SetReal(result, 0.0);
}

void F_RandomGetSeed(RValue* result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Random_GetSeed()); }

void F_Randomize(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    // The engine clock counts from its start; the system clock's reading at that start makes
    // the sum differ from run to run.
    static const int64_t startCounter = os::SystemClock().NowMicros() - Timing_GetMicros();
    const uint64_t t = uint64_t(Timing_GetMicros()) + uint64_t(startCounter);
    const uint32_t lo = static_cast<uint32_t>(t), hi = static_cast<uint32_t>(t >> 32);
    const uint32_t seed = (lo + hi) ^ (lo >> 16) ^ (lo << 16);
    Random_SetSeed(seed);
    SetReal(result, seed);
}

void F_Abs(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, std::fabs(Arg_GetReal(args, 0)));
}

void F_Round(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg_GetReal(args, 0);
    // NaN fails the test too. The default rounding mode takes halves to the even neighbour.
    SetReal(result, std::fabs(x) < 9223372036854775808.0 ? static_cast<double>(std::llrint(x)) : 0.0);
}

void F_Floor(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, std::floor(Arg_GetReal(args, 0)));
}
void F_Ceil(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, std::ceil(Arg_GetReal(args, 0)));
}
void F_Sign(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Direct_Sign(Arg_GetReal(args, 0)));
}

void F_Frac(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg_GetReal(args, 0);
    SetReal(result, x - std::trunc(x));
}

void F_Sqrt(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg_GetReal(args, 0);
    if (!(x >= 0.0)) {
        VM_ErrorMessage(std::isnan(x) ? "Cannot apply sqrt to NaN" : "Cannot apply sqrt to negative number.");
        return;
    }
    SetReal(result, std::sqrt(x));
}

void F_Sqr(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg_GetReal(args, 0);
    SetReal(result, x * x);
}

void F_Exp(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, std::exp(Arg_GetReal(args, 0)));
}
void F_Ln(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, std::log(Arg_GetReal(args, 0)));
}
void F_Log2(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, std::log(Arg_GetReal(args, 0)) / std::log(2.0));
}
void F_Log10(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, std::log10(Arg_GetReal(args, 0)));
}

void F_Logn(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double n = Arg_GetReal(args, 0);
    SetReal(result, std::log(Arg_GetReal(args, 1)) / std::log(n));
}

void F_Power(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg_GetReal(args, 0);
    SetReal(result, std::pow(x, Arg_GetReal(args, 1)));
}

void F_Sin(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Snap(std::sin(Arg_GetReal(args, 0))));
}

void F_Cos(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const float x = static_cast<float>(Arg_GetReal(args, 0));
    SetReal(result, Snap(static_cast<float>(std::cos(static_cast<double>(x)))));
}

void F_Tan(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Snap(std::tan(Arg_GetReal(args, 0))));
}

void F_Arcsin(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = ArcDomain(ArgFloat(args, 0), "Error in function arcsin().");
    SetReal(result, Snap(std::asin(x)));
}

void F_Arccos(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = ArcDomain(Arg_GetReal(args, 0), "Error in function arccos().");
    SetReal(result, Snap(std::acos(x)));
}

void F_Arctan(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Snap(std::atan(Arg_GetReal(args, 0))));
}

void F_Arctan2(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double y = Arg_GetReal(args, 0);
    SetReal(result, Snap(std::atan2(y, Arg_GetReal(args, 1))));
}

void F_DSin(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Snap(std::sin(Arg_GetReal(args, 0) * kPi / 180.0)));
}

void F_DCos(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Snap(std::cos(Arg_GetReal(args, 0) * kPi / 180.0)));
}

void F_DTan(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Snap(std::tan(Arg_GetReal(args, 0) * kPi / 180.0)));
}

void F_DArcsin(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = ArcDomain(Arg_GetReal(args, 0), "Error in function arcsin().");
    SetReal(result, Snap(std::asin(x) * 180.0 / kPi));
}

void F_DArccos(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = ArcDomain(Arg_GetReal(args, 0), "Error in function arccos().");
    SetReal(result, Snap(std::acos(x) * 180.0 / kPi));
}

void F_DArctan(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Snap(std::atan(Arg_GetReal(args, 0)) * 180.0 / kPi));
}

void F_DArctan2(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double y = Arg_GetReal(args, 0);
    SetReal(result, Snap(std::atan2(y, Arg_GetReal(args, 1)) * 180.0 / kPi));
}

void F_DegToRad(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Direct_DegToRad(Arg_GetReal(args, 0)));
}
void F_RadToDeg(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Arg_GetReal(args, 0) * 180.0 / kPi);
}

void F_Min(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    MinMax(
        result, argc, [args](int i) { return &args[i]; }, [args](int i) { return Arg_GetReal(args, i); }, false);
}

void F_Max(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    MinMax(
        result, argc, [args](int i) { return &args[i]; }, [args](int i) { return Arg_GetReal(args, i); }, true);
}

void F_Mean(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
    SetReal(result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_GetReal(args, i);
    // NaN orders after every number, so the order stays strict and the sort inside its bounds.
    std::sort(values.begin(), values.end(),
              [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    SetReal(result, values[static_cast<size_t>(argc / 2)]);
}

void F_Choose(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetReal(result, 0.0);
        return;
    }
    int k = static_cast<int>(std::floor(static_cast<float>(Random_Int(argc))));
    if (k >= argc) k = argc - 1;
    if (k < 0) k = 0;
    RValue_Copy(result, &args[k]);
}

void F_Clamp(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg_GetReal(args, 0), lo = Arg_GetReal(args, 1), hi = Arg_GetReal(args, 2);
    SetReal(result, std::min(hi, std::max(lo, x)));
}

void F_Lerp(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const double a = Arg_GetReal(args, 0), b = Arg_GetReal(args, 1), t = Arg_GetReal(args, 2);
    SetReal(result, a + (b - a) * t);
}

void F_PointDistance(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const float dx = ArgFloat(args, 2) - ArgFloat(args, 0);
    const float dy = ArgFloat(args, 3) - ArgFloat(args, 1);
    SetReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_PointDistance3D(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const float dx = ArgFloat(args, 3) - ArgFloat(args, 0);
    const float dy = ArgFloat(args, 4) - ArgFloat(args, 1);
    const float dz = ArgFloat(args, 5) - ArgFloat(args, 2);
    SetReal(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const float dx = ArgFloat(args, 2) - ArgFloat(args, 0);
    const float dy = ArgFloat(args, 3) - ArgFloat(args, 1);
    if (dx == 0.0f) {
        SetReal(result, dy > 0.0f ? 270.0 : dy < 0.0f ? 90.0 : 0.0);
        return;
    }
    const float d = static_cast<float>(std::atan2(dy, dx)) * 180.0f / kPiSingle;
    SetReal(result, d <= 0.0f ? -d : 360.0f - d);
}

void F_LengthdirX(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, LengthdirX(ArgFloat(args, 0), ArgFloat(args, 1)));
}

void F_LengthdirY(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, LengthdirY(ArgFloat(args, 0), ArgFloat(args, 1)));
}

void F_DotProduct(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 2) + Arg_GetReal(args, 1) * Arg_GetReal(args, 3));
}

void F_DotProduct3D(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 3) + Arg_GetReal(args, 1) * Arg_GetReal(args, 4) +
                        Arg_GetReal(args, 2) * Arg_GetReal(args, 5));
}

void F_DotProductNormalised(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1), x2 = ArgFloat(args, 2), y2 = ArgFloat(args, 3);
    const float l1 = std::sqrt(x1 * x1 + y1 * y1), l2 = std::sqrt(x2 * x2 + y2 * y2);
    SetReal(result, (x1 * x2 + y1 * y2) / (l1 * l2));
}

void F_DotProduct3DNormalised(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1), z1 = ArgFloat(args, 2);
    const float x2 = ArgFloat(args, 3), y2 = ArgFloat(args, 4), z2 = ArgFloat(args, 5);
    const float l1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1), l2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / (l1 * l2));
}

void F_MathSetEpsilon(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const double x = Arg_GetReal(args, 0);
    if (!(x >= 0.0 && x < 1.0)) return;
    Math_Epsilon = x == 0.0 ? 0.00000000001 : x;
}

void F_MathGetEpsilon(RValue* result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Math_Epsilon); }

void F_AngleDifference(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Registered for one argument while it reads two; a missing second one counts as 0.
    const float a = ArgFloat(args, 0);
    const float b = argc > 1 ? ArgFloat(args, 1) : 0.0f;
    const float d = std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f;
    SetReal(result, d);
}

namespace {
const BuiltinFunctionRow kMathGroup[] = {
    {"is_bool", 1, F_IsBool},
    {"is_real", 1, F_IsReal},
    {"is_numeric", 1, F_IsNumeric},
    {"is_string", 1, F_IsString},
    {"is_array", 1, F_IsArray},
    {"is_undefined", 1, F_IsUndefined},
    {"is_int32", 1, F_IsInt32},
    {"is_int64", 1, F_IsInt64},
    {"is_ptr", 1, F_IsPtr},
    {"is_vec3", 1, F_IsVec3},
    {"is_vec4", 1, F_IsVec4},
    {"is_matrix", 1, F_IsMatrix},
    {"is_struct", 1, F_IsStruct},
    {"qbAsm", 1, F_QbAsm},
    {"method", 2, F_Method},
    {"method_get_index", 1, F_MethodGetIndex},
    {"method_get_self", 1, F_MethodGetSelf},
    {"is_method", 1, F_IsMethod},
    {"is_nan", 1, F_IsNaN},
    {"is_infinity", 1, F_IsInfinity},
    {"typeof", 1, F_Typeof},
    {"instanceof", 1, F_Instanceof},
    {"array_length", 1, F_ArrayLength},
    {"array_length_1d", 1, F_ArrayLength},
    {"array_length_2d", 2, F_ArrayLength2D},
    {"array_height_2d", 1, F_ArrayHeight2D},
    {"array_get", 2, F_ArrayGet},
    {"array_set", 3, F_ArraySet},
    {"array_set_pre", 3, F_ArraySetPre},
    {"array_set_post", 3, F_ArraySetPost},
    {"array_get_2D", 2, F_ArrayGet2D},
    {"array_set_2D", 3, F_ArraySet2D},
    {"array_set_2D_pre", 3, F_ArraySet2DPre},
    {"array_set_2D_post", 3, F_ArraySet2DPost},
    {"array_equals", 2, F_ArrayEquals},
    {"array_create", -1, F_ArrayCreate},
    {"array_copy", 5, F_ArrayCopy},
    {"array_resize", 2, F_ArrayResize},
    {"array_push", -1, F_ArrayPush},
    {"array_pop", 1, F_ArrayPop},
    {"array_insert", -1, F_ArrayInsert},
    {"array_delete", 3, F_ArrayDelete},
    {"array_sort", 2, F_ArraySort},
    {"@@array_set_owner@@", 1, F_ArraySetOwner},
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
    {"real", 1, F_Real},
    {"bool", 1, F_Bool},
    {"string", 1, F_String},
    {"int64", 1, F_Int64},
    {"ptr", 1, F_Ptr},
    {"string_format", 3, F_StringFormat},
    {"chr", 1, F_Chr},
    {"ansi_char", 1, F_AnsiChar},
    {"ord", 1, F_Ord},
    {"string_length", 1, F_StringLength},
    {"string_pos", 2, F_StringPos},
    {"string_pos_ext", 3, F_StringPosExt},
    {"string_last_pos", 2, F_StringLastPos},
    {"string_last_pos_ext", 3, F_StringLastPosExt},
    {"string_copy", 3, F_StringCopy},
    {"string_char_at", 2, F_StringCharAt},
    {"string_ord_at", 2, F_StringOrdAt},
    {"string_byte_length", 1, F_StringByteLength},
    {"string_byte_at", 2, F_StringByteAt},
    {"string_set_byte_at", 3, F_StringSetByteAt},
    {"string_delete", 3, F_StringDelete},
    {"string_insert", 3, F_StringInsert},
    {"string_lower", 1, F_StringLower},
    {"string_upper", 1, F_StringUpper},
    {"string_repeat", 2, F_StringRepeat},
    {"string_letters", 1, F_StringLetters},
    {"string_digits", 1, F_StringDigits},
    {"string_lettersdigits", 1, F_StringLettersDigits},
    {"string_replace", 3, F_StringReplace},
    {"string_replace_all", 3, F_StringReplaceAll},
    {"string_count", 2, F_StringCount},
    {"string_hash_to_newline", 1, F_StringHashToNewline},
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
    {"weak_ref_create", 1, F_WeakRefCreate},
    {"weak_ref_alive", 1, F_WeakRefAlive},
    {"weak_ref_any_alive", -1, F_WeakRefAnyAlive},
};
static_assert(sizeof(kMathGroup) / sizeof(kMathGroup[0]) == 138, "the group has 138 entries");
}  // namespace

void InitMathFunctions() { Function_AddTable(kMathGroup, sizeof(kMathGroup) / sizeof(kMathGroup[0])); }
