/*
 * Gives scripts matrix building and arithmetic, a matrix stack, access to GPU render and sampler
 * state, and light definitions. A built-in reads its values from args, works on local copies and
 * answers through result; bad input goes to Raise and leaves the function early. Simple state
 * setters and getters are templates over constant descriptors, which the tables at the end bind to
 * script names. The matrix stack and the record of lights are static objects that keep their
 * contents between calls, while render and sampler state is held behind the GPUState functions.
 * InitMatrixFunctions has to run before scripts use the stack, because it makes the bottom entry
 * an identity matrix.
 */
#include "runner/Function/Function_Matrix.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Flush.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"

namespace {

// Pi over 180 in single precision: 90 degrees becomes about 1.5708.
constexpr float DEG_TO_RAD = 0.017453292f;

// Returns void so that a built-in can write "return Raise(...)" and stop in one statement. The
// text goes through "%s", so a percent sign in a message is printed as it stands.
void Raise(const char* text) { VM_Error("%s", text); }

// The kind is tested before pArray is touched, because the pointer has meaning only for an array
// value. The length must be exactly 16; a longer array is refused too.
bool IsMatrixArray(const RValue* v)
{
    return RValue_GetKind(v) == KIND_ARRAY && v->pArray && v->pArray->length == 16;
}

bool IsArray(const RValue* v) { return RValue_GetKind(v) == KIND_ARRAY && v->pArray; }

// Does no bounds check: callers establish the array kind and its length first, through
// IsMatrixArray or the length test in ReadValues.
double ElementAt(const RValue* array, int i) { return RValue_ToReal(&array->pArray->items[i]); }

// The caller has checked that v holds 16 entries.
Matrix4 ReadMatrix(const RValue* v)
{
    Matrix4 m;
    // Script numbers are doubles and are narrowed to float here, so a matrix read and returned
    // unchanged can differ from the script's in the last digits.
    for (int i = 0; i < 16; ++i) m[i] = float(ElementAt(v, i));
    return m;
}

// Widens the 16 floats to double first, since the array handed to the script is built from reals.
// m must point to at least 16 floats.
void ReturnMatrix(RValue* result, const float* m)
{
    double values[16];
    for (int i = 0; i < 16; ++i) values[i] = m[i];
    RValue_MakeRealArrayFrom(result, 16, values);
}


BUILTIN(F_MatrixGet)
{
    const int type = Arg_GetInt32(args, 0);
    // The test takes the legal types to be one unbroken run from MATRIX_VIEW to MATRIX_WORLD, so a
    // new type must be numbered inside that run to be accepted here and in F_MatrixSet.
    if (type < MATRIX_VIEW || type > MATRIX_WORLD) return Raise("Illegal matrix type");
    float m[16];
    Matrix_Get(type, m);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixSet)
{
    const int type = Arg_GetInt32(args, 0);
    if (type < MATRIX_VIEW || type > MATRIX_WORLD) return Raise("Illegal matrix type");
    // Two checks give two messages: something that is not an array at all fails here, an array of
    // the wrong length fails on the next line.
    if (argc != 2 || !IsArray(&args[1])) return Raise("Illegal argument type, expecting matrix");
    if (!IsMatrixArray(&args[1])) return Raise("Illegal matrix");
    const Matrix4 m = ReadMatrix(&args[1]);
    // The world matrix has a setter of its own; the other types share the plain one. The local
    // copy m stays alive until either call returns.
    if (type == MATRIX_WORLD)
        Matrix_SetAndInvalidate(type, m.data());
    else
        Matrix_Set(type, m.data());
}

BUILTIN(F_MatrixBuildIdentity)
{
    float m[16];
    Matrix_SetIdentity(m);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuild)
{
    if (argc != 9) return Raise("Illegal argument count or type");
    // Angles arrive in degrees and are negated as well as converted, which sets the direction of
    // turn: with a z angle of 90 the point (1, 0, 0) goes to (0, -1, 0).
    const float X = -Arg_GetFloat(args, 3) * DEG_TO_RAD, Y = -Arg_GetFloat(args, 4) * DEG_TO_RAD,
                Z = -Arg_GetFloat(args, 5) * DEG_TO_RAD;
    const float sx = Arg_GetFloat(args, 6), sy = Arg_GetFloat(args, 7), sz = Arg_GetFloat(args, 8);
    const float sX = std::sin(X), cX = std::cos(X), sY = std::sin(Y), cY = std::cos(Y), sZ = std::sin(Z),
                cZ = std::cos(Z);
    // Four groups of four for a row vector multiplied from the left, with the position in the last
    // group, as F_MatrixTransformVertex reads it. The product turns about Y, then X, then Z, then
    // scales along the output axes, then moves. With no rotation, scale (2, 3, 4) and position
    // (10, 20, 30), the point (1, 1, 1) becomes (12, 23, 34). Changing the order of the factors
    // changes the result for existing scripts.
    const float m[16] = {
        (cZ * cY - sX * sZ * sY) * sx, (sZ * cY + sX * cZ * sY) * sy, -sY * cX * sz, 0,
        -sZ * cX * sx, cZ * cX * sy, sX * sz, 0,
        (sX * sZ * cY + cZ * sY) * sx, (sZ * sY - sX * cZ * cY) * sy, cY * cX * sz, 0,
        float(Arg_GetFloat(args, 0)), float(Arg_GetFloat(args, 1)), float(Arg_GetFloat(args, 2)), 1,
    };
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildLookAt)
{
    // The nine arguments form three consecutive xyz triples in one buffer, and the builder gets a
    // pointer to the start of each: elements 0, 3 and 6.
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = float(Arg_GetFloat(args, i));
    float m[16];
    Matrix_BuildLookAt(m, v, v + 3, v + 6);
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildOrtho)
{
    float m[16];
    Matrix_BuildOrtho(m, float(Arg_GetFloat(args, 0)), float(Arg_GetFloat(args, 1)), float(Arg_GetFloat(args, 2)),
                      float(Arg_GetFloat(args, 3)));
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildPerspective)
{
    const float w = float(Arg_GetFloat(args, 0)), h = float(Arg_GetFloat(args, 1));
    // Tested after narrowing to float, so a double too small for a float also counts as zero.
    // Width and height are divisors in a perspective projection; negative values are let through.
    if (w == 0.0f || h == 0.0f)
        return Raise("matrix_build_projection_perspective() - can't have width or height of zero");
    float m[16];
    Matrix_BuildPerspective(m, w, h, float(Arg_GetFloat(args, 2)), float(Arg_GetFloat(args, 3)));
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixBuildPerspectiveFov)
{
    const float fov = float(Arg_GetFloat(args, 0)), aspect = float(Arg_GetFloat(args, 1));
    // Both values enter the projection's scale as divisors, the field of view through its tangent,
    // so zero is refused before the matrix is built.
    if (fov == 0.0f || aspect == 0.0f)
        return Raise("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    float m[16];
    // Scripts give the field of view in degrees and the builder gets radians, so 60 is passed as
    // about 1.047. The aspect and the two distances go through unchanged.
    Matrix_BuildPerspectiveFov(m, fov * DEG_TO_RAD, aspect, float(Arg_GetFloat(args, 2)),
                               float(Arg_GetFloat(args, 3)));
    ReturnMatrix(result, m);
}

BUILTIN(F_MatrixMultiply)
{
    if (argc != 2) return VM_Error("Illegal argument count expected 2 got %d", argc);
    if (!IsArray(&args[0]) || !IsArray(&args[1])) return Raise("Illegal argument type expected array");
    if (!IsMatrixArray(&args[0]) || !IsMatrixArray(&args[1]))
        return Raise("Illegal matrix expected array with 16 elements");
    // Both operands are copied into locals before the result is written, so passing the same array
    // twice works. Their order is kept, which matters because matrix multiplication is not
    // commutative.
    const Matrix4 a = ReadMatrix(&args[0]), b = ReadMatrix(&args[1]);
    ReturnMatrix(result, Matrix_Product(a.data(), b.data()).data());
}

BUILTIN(F_MatrixTransformVertex)
{
    // A shorter array has no matrix to read.
    if (!IsMatrixArray(&args[0])) return Raise("Illegal argument type");
    // Reads the entries as doubles instead of using ReadMatrix, so the transform is done without
    // narrowing the matrix to float.
    double m[16];
    for (int i = 0; i < 16; ++i) m[i] = ElementAt(&args[0], i);
    const double x = Arg_GetReal(args, 1), y = Arg_GetReal(args, 2), z = Arg_GetReal(args, 3);
    // Treats the vertex as (x, y, z, 1), so elements 12 to 14 are added as a translation. Elements
    // 3, 7, 11 and 15 are not read and there is no division by w: a perspective matrix gives
    // undivided coordinates.
    RValue_MakeRealArray(result, 3, x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                         x * m[2] + y * m[6] + z * m[10] + m[14]);
}

// The scripts' own matrix stack; the top is the entry at the depth.

constexpr int MATRIX_STACK_TOP = 50;

// Holds the bottom entry plus 50 pushed ones, which is why the array has one more element than the
// limit. depth stays within 0 to 50 between calls, and entries above it hold leftovers that a push
// overwrites before they can be read.
struct MatrixStack {
    Matrix4 entries[MATRIX_STACK_TOP + 1];
    int depth = 0;

    // Resetting entry 0 is enough, because a push writes its entry before raising the depth to it.
    void Clear()
    {
        depth = 0;
        Matrix_SetIdentity(entries[0].data());
    }
};

// The stack is created on first use and shared by the stack built-ins. Its bottom entry becomes an
// identity matrix through Clear, not through construction, hence the call in InitMatrixFunctions.
MatrixStack& Stack()
{
    static MatrixStack stack;
    return stack;
}

// Without an argument the top is duplicated, so a script can change the copy and pop back to the
// old one. With a matrix, the new top is the product of that matrix and the present top, so
// transforms build up level by level.
BUILTIN(F_MatrixStackPush)
{
    MatrixStack& s = Stack();
    // At depth 49 a push still fits, into entry 50; at depth 50 the next entry would lie beyond
    // the array, so the push raises.
    if (s.depth >= MATRIX_STACK_TOP) return Raise("matrix_stack_push() - stack is full");
    if (argc < 1) {
        s.entries[s.depth + 1] = s.entries[s.depth];
    } else {
        if (!IsArray(&args[0])) return Raise("matrix_stack_push() - argument must be matrix");
        if (!IsMatrixArray(&args[0])) return Raise("matrix_stack_push() - matrix not valid");
        const Matrix4 m = ReadMatrix(&args[0]);
        // The product goes into the entry above the top, so the old top stays intact for a later
        // pop, and the output does not overlap either operand.
        Matrix_Multiply(s.entries[s.depth + 1].data(), m.data(), s.entries[s.depth].data());
    }
    // Raised last: a push refused for a bad argument has already returned and leaves the stack as
    // it was.
    ++s.depth;
}

BUILTIN(F_MatrixStackPop)
{
    MatrixStack& s = Stack();
    // From depth 1 this returns to the bottom entry with its contents kept. Popping at depth 0
    // makes the depth -1, and Clear then restores 0 and replaces the bottom entry with an identity
    // matrix, so the index never stays negative.
    if (--s.depth < 0) s.Clear();
}

// Replaces the top outright, without multiplying and without changing the depth. At depth 0 it
// overwrites the bottom entry, and later pushes with a matrix build on that.
BUILTIN(F_MatrixStackSet)
{
    if (argc != 1 || !IsArray(&args[0])) return Raise("matrix_stack_set() - expects matrix");
    if (!IsMatrixArray(&args[0])) return Raise("matrix_stack_set() - Illegal matrix");
    MatrixStack& s = Stack();
    s.entries[s.depth] = ReadMatrix(&args[0]);
}

BUILTIN(F_MatrixStackClear) { Stack().Clear(); }

BUILTIN(F_MatrixStackTop) { ReturnMatrix(result, Stack().entries[Stack().depth].data()); }

// Looks at the depth alone: after matrix_stack_set on an empty stack the answer is still 1,
// although the bottom entry may no longer be an identity matrix.
BUILTIN(F_MatrixStackIsEmpty) { *result = RValue_Real(Stack().depth == 0 ? 1 : 0); }

// GPU state setters and getters. Most differ only in the state they touch, how the value is
// read and the text of their argument-count error, so one routine serves each shape and a
// descriptor carries the differences.

void Answer(RValue* result, double value) { *result = RValue_Real(value); }

// How a script number maps to the 32-bit word in which a state is kept: as a signed integer, as 0
// or 1, or as a packed float. The setter and getter of a state must agree on whether it is a
// float, or the word is misread.
enum class ValueForm { Integer, Boolean, Float };

// Turns one argument into a state word. An integer keeps its bit pattern, so -1 becomes
// 0xFFFFFFFF; a float is packed by GPUState_FloatBits and has to be unpacked by
// GPUState_BitsFloat.
uint32_t ReadState(RValue* args, int index, ValueForm form)
{
    switch (form) {
    case ValueForm::Boolean: return Arg_GetBool(args, index) ? 1 : 0;
    case ValueForm::Float: return GPUState_FloatBits(float(Arg_GetFloat(args, index)));
    case ValueForm::Integer: break;
    }
    return uint32_t(Arg_GetInt32(args, index));
}

// The reverse of ReadState. Integers pass through int32_t so that 0xFFFFFFFF is answered as -1;
// StoredValue, used for whole-state maps, reads the same word as unsigned.
double StateAsNumber(uint32_t value, ValueForm form)
{
    switch (form) {
    case ValueForm::Boolean: return value != 0 ? 1 : 0;
    case ValueForm::Float: return GPUState_BitsFloat(value);
    case ValueForm::Integer: break;
    }
    return double(int32_t(value));
}

// What distinguishes one simple render state setter from another. Instances are constexpr at
// namespace scope, which gives them the static storage a reference template argument needs.
struct RenderSetter {
    int state;
    ValueForm form;
    const char* countError;
};

// A built-in has a fixed signature with no room for extra data, so the descriptor is a template
// argument and each instantiation is a separate function for the tables. Success answers -1; a
// wrong count raises without changing the state.
template <const RenderSetter& D>
BUILTIN(F_SetRenderState)
{
    if (argc != 1) return Raise(D.countError);
    GPUState_SetRenderState(D.state, ReadState(args, 0, D.form));
    Answer(result, -1);
}

// "true\false" holds a form feed, not a slash: the text scripts have always been shown.
constexpr RenderSetter kSetBlendEnable{GPU_RS_BLENDENABLE, ValueForm::Integer,
    "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"};
// Read as an integer, like blendenable, so a script's 2 is sent on as 2, while the z-write and
// alpha-test switches reduce their argument to 0 or 1. The matching getter is Boolean and answers
// 1 for any non-zero word.
constexpr RenderSetter kSetZTestEnable{GPU_RS_ZTESTENABLE, ValueForm::Integer,
    "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)"};
constexpr RenderSetter kSetZWriteEnable{GPU_RS_ZWRITEENABLE, ValueForm::Boolean,
    "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)"};
constexpr RenderSetter kSetAlphaTestEnable{GPU_RS_ALPHATESTENABLE, ValueForm::Boolean,
    "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)"};
constexpr RenderSetter kSetAlphaTestRef{GPU_RS_ALPHATESTREF, ValueForm::Integer,
    "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"};
constexpr RenderSetter kSetZFunc{GPU_RS_ZFUNC, ValueForm::Integer, "gpu_set_zfunc() - should be passed a single parameter"};
constexpr RenderSetter kSetCullMode{GPU_RS_CULLMODE, ValueForm::Integer,
    "gpu_set_cullmode() - should be passed a single parameter"};

BUILTIN(F_GpuSetBlendMode)
{
    if (argc != 1) return Raise("gpu_set_blendmode() - should be passed a single parameter");
    GPUState_SetBlendMode(Arg_GetInt32(args, 0));
    // gpu_set_blendmode_ext_sepalpha leaves this flag at 1; choosing a plain blend mode puts it
    // back to 0 so that alpha stops using separate factors.
    GPUState_SetRenderState(GPU_RS_SEPALPHAENABLE, 0);
    Answer(result, -1);
}

// Either count separate arguments or one array; answers false after raising.
bool ReadValues(int argc, RValue* args, int count, bool arrayMayBeLonger, const char* countError,
                const char* arrayError, double* out)
{
    // Callers ask for 2 or 4 values, so a lone argument cannot be mistaken for the separate form
    // and is taken as the array.
    if (argc == count) {
        for (int i = 0; i < count; ++i) out[i] = Arg_GetReal(args, i);
        return true;
    }
    if (argc != 1) {
        Raise(countError);
        return false;
    }
    // A value that is not an array gets length -1, which fails the next test and raises the array
    // message, so no separate check is needed.
    const int length = IsArray(&args[0]) ? args[0].pArray->length : -1;
    // With count 2 and longer arrays allowed, five entries are accepted and the first two used.
    // With count 4 and longer arrays not allowed, five entries are refused.
    if (length < count || (length > count && !arrayMayBeLonger)) {
        Raise(arrayError);
        return false;
    }
    for (int i = 0; i < count; ++i) out[i] = ElementAt(&args[0], i);
    return true;
}

BUILTIN(F_GpuSetBlendModeExt)
{
    double v[2];
    if (!ReadValues(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                    "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
        return;
    // One factor serves both colour and alpha, so all four blend states are written and none is
    // left from an earlier separate-alpha call. The cast goes through int32_t because converting a
    // negative double straight to an unsigned type is undefined; fractions are cut, so 5.9 becomes
    // 5.
    GPUState_SetRenderState(GPU_RS_SRCBLEND, uint32_t(int32_t(v[0])));
    GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, uint32_t(int32_t(v[0])));
    GPUState_SetRenderState(GPU_RS_DESTBLEND, uint32_t(int32_t(v[1])));
    GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, uint32_t(int32_t(v[1])));
    GPUState_SetRenderState(GPU_RS_SEPALPHAENABLE, 0);
    Answer(result, -1);
}

BUILTIN(F_GpuSetBlendModeExtSepAlpha)
{
    double v[4];
    if (!ReadValues(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
        return;
    // The input order is colour source, colour destination, alpha source, alpha destination, the
    // same order in which gpu_get_blendmode_ext_sepalpha returns them, so its array can be passed
    // back whole.
    GPUState_SetRenderState(GPU_RS_SRCBLEND, uint32_t(int32_t(v[0])));
    GPUState_SetRenderState(GPU_RS_DESTBLEND, uint32_t(int32_t(v[1])));
    GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, uint32_t(int32_t(v[2])));
    GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, uint32_t(int32_t(v[3])));
    GPUState_SetRenderState(GPU_RS_SEPALPHAENABLE, 1);
    Answer(result, -1);
}

BUILTIN(F_GpuSetColourWriteEnable)
{
    double v[4];
    if (!ReadValues(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                    "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
        return;
    // Value i controls bit i, and a value counts as on above 0.5. The input (1, 1, 1, 0) gives
    // mask 7, which F_GpuGetColourWriteEnable unpacks in the same order.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (v[i] > 0.5) mask |= 1u << i;
    GPUState_SetRenderState(GPU_RS_COLORWRITEENABLE, mask);
    Answer(result, -1);
}

BUILTIN(F_GpuSetFog)
{
    double v[4];
    if (!ReadValues(argc, args, 4, false,
                    "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                    "gpu_set_fog() - invalid array (must be 4 values)", v))
        return;
    const bool enable = v[0] > 0.5;
    GPUState_SetRenderState(GPU_RS_FOGENABLE, enable ? 1 : 0);
    // Turning fog off leaves its colour and distances as they were, though all four values must
    // still be supplied.
    if (enable) {
        // The top byte of the colour is replaced by 0xFF whatever the script passed: 255 becomes
        // 0xFF0000FF. Going through int64_t lets a colour above the int32_t range keep its low 24
        // bits.
        GPUState_SetRenderState(GPU_RS_FOGCOLOR, (uint32_t(int64_t(v[1])) & 0xFFFFFFu) | 0xFF000000u);
        GPUState_SetRenderState(GPU_RS_FOGSTART, GPUState_FloatBits(float(v[2])));
        GPUState_SetRenderState(GPU_RS_FOGEND, GPUState_FloatBits(float(v[3])));
    }
    Answer(result, -1);
}

// Sampler setters: one value for every stage, or (stage, value); a stage outside 0..7 is ignored.
struct SamplerSetter {
    // One script setting can drive two sampler states, such as both texture axes. With one type
    // the second slot is zero-filled and must not be used, which is why typeCount is kept. The
    // special cases for filtering and anisotropy look at types[0].
    int types[2];
    int typeCount;
    ValueForm form;
    bool inverted;  // repeat is sent as "not clamped"
    const char* allError;
    const char* extError;
};

// Compared as signed, so -1, held as 0xFFFFFFFF, fails the lower bound. 1 and 16 are accepted, 0
// and 17 refused. A refusal is logged and not raised, so the script carries on.
bool AnisoInRange(uint32_t value)
{
    if (int32_t(value) >= 1 && int32_t(value) <= 16) return true;
    g_ReleaseLog->Output("%s", "gpu_set_tex_max_aniso() - value must be between 1 and 16");
    return false;
}

// Answers false (after the log line, for anisotropy) when the value is refused.
template <const SamplerSetter& D>
bool ReadSamplerValue(RValue* args, int index, uint32_t* value)
{
    *value = ReadState(args, index, D.form);
    // Repeat on is sent as 0 and repeat off as 1. kGetTexRepeat undoes this by answering 1 when
    // the stored word is 0.
    if (D.inverted) *value = *value ? 0 : 1;
    return D.types[0] != GPU_SS_MAXANISO || AnisoInRange(*value);
}

// Writes the same word to each sampler state of the setting. The stage is not checked here;
// callers pass one that is already in range.
template <const SamplerSetter& D>
void SetSampler(int stage, uint32_t value)
{
    for (int t = 0; t < D.typeCount; ++t) GPUState_SetSamplerState(stage, D.types[t], value);
}

template <const SamplerSetter& D>
BUILTIN(F_SetSamplerAll)
{
    if (argc != 1) return Raise(D.allError);
    uint32_t value;
    // Texture filtering for every stage goes through one GPUState call instead of the loop. In
    // this branch value stays unset and is not read.
    if (D.types[0] == GPU_SS_MAGFILTER)
        GPUState_SetTextureFilterAll(Arg_GetBool(args, 0));
    else if (ReadSamplerValue<D>(args, 0, &value))
        for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) SetSampler<D>(stage, value);
    Answer(result, -1);
}

template <const SamplerSetter& D>
BUILTIN(F_SetSamplerExt)
{
    if (argc != 2) return Raise(D.extError);
    const int stage = Arg_GetInt32(args, 0);
    uint32_t value;
    // The order of the tests matters: the value is read only for a valid stage, so a bad stage
    // gives no anisotropy log line, and SetSampler runs only once value has been filled. The
    // answer is -1 in every case that passes the count check.
    if (stage >= 0 && stage < GPU_SAMPLER_STAGES && ReadSamplerValue<D>(args, 1, &value)) SetSampler<D>(stage, value);
    Answer(result, -1);
}

// A single switch sets magnification and minification together; filtering between mip levels is a
// setting of its own, kTexMipFilter.
constexpr SamplerSetter kTexFilter{{GPU_SS_MAGFILTER, GPU_SS_MINFILTER}, 2, ValueForm::Boolean, false,
    "gpu_set_texfilter() - should be passed a single parameter",
    "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"};
constexpr SamplerSetter kTexRepeat{{GPU_SS_ADDRESSU, GPU_SS_ADDRESSV}, 2, ValueForm::Boolean, true,
    "gpu_set_texrepeat() - should be passed a single parameter",
    "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"};
constexpr SamplerSetter kTexMipFilter{{GPU_SS_MIPFILTER}, 1, ValueForm::Integer, false,
    "gpu_set_texmipfilter() - should be passed a single parameter",
    "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"};
constexpr SamplerSetter kTexMipBias{{GPU_SS_MIPBIAS}, 1, ValueForm::Float, false,
    "gpu_set_texmipbias() - should be passed a single parameter",
    "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"};
constexpr SamplerSetter kTexMinMip{{GPU_SS_MINMIP}, 1, ValueForm::Float, false,
    "gpu_set_texminmip() - should be passed a single parameter",
    "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"};
constexpr SamplerSetter kTexMaxMip{{GPU_SS_MAXMIP}, 1, ValueForm::Float, false,
    "gpu_set_texmaxmip() - should be passed a single parameter",
    "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"};
constexpr SamplerSetter kTexMaxAniso{{GPU_SS_MAXANISO}, 1, ValueForm::Integer, false,
    "gpu_set_texmaxaniso() - should be passed a single parameter",
    "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"};
constexpr SamplerSetter kTexMipEnable{{GPU_SS_MIPENABLE}, 1, ValueForm::Integer, false,
    "gpu_set_texmipenable() - should be passed a single parameter",
    "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"};

// Getters of one render state.
struct RenderGetter {
    int state;
    ValueForm form;
    const char* argError;
};

// The counterpart of F_SetRenderState, with the descriptor again as a template argument. It reads
// the current word and converts it for the script.
template <const RenderGetter& D>
BUILTIN(F_GetRenderState)
{
    if (argc != 0) return Raise(D.argError);
    Answer(result, StateAsNumber(GPUState_GetRenderState(D.state), D.form));
}

constexpr RenderGetter kGetBlendEnable{GPU_RS_BLENDENABLE, ValueForm::Boolean,
    "gpu_get_blendenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetZTestEnable{GPU_RS_ZTESTENABLE, ValueForm::Boolean,
    "gpu_get_ztestenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetZWriteEnable{GPU_RS_ZWRITEENABLE, ValueForm::Boolean,
    "gpu_get_zwriteenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetAlphaTestEnable{GPU_RS_ALPHATESTENABLE, ValueForm::Boolean,
    "gpu_get_alphatestenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetZFunc{GPU_RS_ZFUNC, ValueForm::Integer, "gpu_get_zfunc() - shouldn't take any arguments"};
constexpr RenderGetter kGetCullMode{GPU_RS_CULLMODE, ValueForm::Integer,
    "gpu_get_cullmode() - shouldn't take any arguments"};
constexpr RenderGetter kGetAlphaTestRef{GPU_RS_ALPHATESTREF, ValueForm::Integer,
    "gpu_get_alphatestref() - shouldn't take any arguments"};
constexpr RenderGetter kGetBlendSrc{GPU_RS_SRCBLEND, ValueForm::Integer,
    "gpu_get_blendmode_src() - shouldn't take any arguments"};
constexpr RenderGetter kGetBlendDest{GPU_RS_DESTBLEND, ValueForm::Integer,
    "gpu_get_blendmode_dest() - shouldn't take any arguments"};
constexpr RenderGetter kGetBlendSrcAlpha{GPU_RS_SRCBLENDALPHA, ValueForm::Integer,
    "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"};
constexpr RenderGetter kGetBlendDestAlpha{GPU_RS_DESTBLENDALPHA, ValueForm::Integer,
    "gpu_get_blendmode_destalpha() - shouldn't take any arguments"};

// Works the simple mode number back from the blend factors, since no mode is stored here. Factors
// that match none of the four known pairs answer -1.
BUILTIN(F_GpuGetBlendMode)
{
    if (argc != 0) return Raise("gpu_get_blendmode() - shouldn't take any arguments");
    const uint32_t src = GPUState_GetRenderState(GPU_RS_SRCBLEND), dest = GPUState_GetRenderState(GPU_RS_DESTBLEND);
    int mode = -1;
    // A simple mode requires alpha to use the same factors as colour. With (5, 6) for both the
    // answer is 0; with (5, 6) for colour and (1, 1) for alpha it is -1. The separate-alpha flag
    // is not consulted, so equal pairs set through the separate call still give a mode.
    if (src == GPUState_GetRenderState(GPU_RS_SRCBLENDALPHA) && dest == GPUState_GetRenderState(GPU_RS_DESTBLENDALPHA)) {
        if (src == 5 && dest == 6) mode = 0;
        else if (src == 5 && dest == 2) mode = 1;
        else if (src == 5 && dest == 4) mode = 2;
        else if (src == 1 && dest == 4) mode = 3;
    }
    Answer(result, mode);
}

BUILTIN(F_GpuGetBlendModeExt)
{
    if (argc != 0) return Raise("gpu_get_blendmode_ext() - shouldn't take any arguments");
    RValue_MakeRealArray(result, 2, GPUState_GetRenderState(GPU_RS_SRCBLEND),
                         GPUState_GetRenderState(GPU_RS_DESTBLEND));
}

BUILTIN(F_GpuGetBlendModeExtSepAlpha)
{
    if (argc != 0) return Raise("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
    RValue_MakeRealArray(result, 4, GPUState_GetRenderState(GPU_RS_SRCBLEND),
                         GPUState_GetRenderState(GPU_RS_DESTBLEND), GPUState_GetRenderState(GPU_RS_SRCBLENDALPHA),
                         GPUState_GetRenderState(GPU_RS_DESTBLENDALPHA));
}

BUILTIN(F_GpuGetColourWriteEnable)
{
    if (argc != 0) return Raise("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    const uint32_t mask = GPUState_GetRenderState(GPU_RS_COLORWRITEENABLE);
    RValue_MakeRealArray(result, 4, mask & 1 ? 1 : 0, mask & 2 ? 1 : 0, mask & 4 ? 1 : 0, mask & 8 ? 1 : 0);
}

// Returns values in the order gpu_set_fog takes them. The colour is the whole state word,
// including the 0xFF top byte the setter added, which the setter strips and adds again when the
// array is passed back.
BUILTIN(F_GpuGetFog)
{
    RValue_MakeRealArray(result, 4, GPUState_GetRenderState(GPU_RS_FOGENABLE) ? 1 : 0,
                         GPUState_GetRenderState(GPU_RS_FOGCOLOR),
                         GPUState_BitsFloat(GPUState_GetRenderState(GPU_RS_FOGSTART)),
                         GPUState_BitsFloat(GPUState_GetRenderState(GPU_RS_FOGEND)));
}

// Sampler getters: stage 0, or (stage); a stage outside 0..7 answers the starting value.
struct SamplerGetter {
    // One sampler state stands for the setting even where the setter writes two: filtering is read
    // from magnification and repeat from the U axis.
    int type;
    ValueForm form;
    int asFlag;  // 1: answers 1 when the value is 1; 0: answers 1 when it is 0; -1: the value
    double outOfRange;
    const char* allError;
    const char* extError;
};

template <const SamplerGetter& D>
double SamplerAnswer(int stage)
{
    const uint32_t v = GPUState_GetSamplerState(stage, D.type);
    // Flag getters compare the whole word and ignore form: with asFlag 0 a word of 0 answers 1,
    // and any other word answers 0.
    if (D.asFlag >= 0) return v == uint32_t(D.asFlag) ? 1 : 0;
    return StateAsNumber(v, D.form);
}

template <const SamplerGetter& D>
BUILTIN(F_GetSamplerStage0)
{
    if (argc != 0) return Raise(D.allError);
    Answer(result, SamplerAnswer<D>(0));
}

template <const SamplerGetter& D>
BUILTIN(F_GetSamplerExt)
{
    if (argc != 1) return Raise(D.extError);
    const int stage = Arg_GetInt32(args, 0);
    // A stage out of range does not raise. The conditional avoids asking for a sampler that does
    // not exist: stage 8 answers 0 for filtering and -1 for mip bias.
    Answer(result, stage >= 0 && stage < GPU_SAMPLER_STAGES ? SamplerAnswer<D>(stage) : D.outOfRange);
}

constexpr SamplerGetter kGetTexFilter{GPU_SS_MAGFILTER, ValueForm::Integer, 1, 0,
    "gpu_get_texfilter() - shouldn't take any arguments",
    "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
constexpr SamplerGetter kGetTexRepeat{GPU_SS_ADDRESSU, ValueForm::Integer, 0, 0,
    "gpu_get_texrepeat() - shouldn't take any arguments",
    "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
constexpr SamplerGetter kGetTexMipFilter{GPU_SS_MIPFILTER, ValueForm::Integer, -1, -1,
    "gpu_get_texmipfilter() - shouldn't take any arguments",
    "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetTexMipBias{GPU_SS_MIPBIAS, ValueForm::Float, -1, -1,
    "gpu_get_texmipbias() - shouldn't take any parameters",
    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetTexMinMip{GPU_SS_MINMIP, ValueForm::Float, -1, -1,
    "gpu_get_texminmip() - shouldn't take any parameters",
    "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetTexMaxMip{GPU_SS_MAXMIP, ValueForm::Float, -1, -1,
    "gpu_get_texmaxmip() - shouldn't take any parameters", "gpu_get_texmaxmip_ext() - should take stage index"};
constexpr SamplerGetter kGetTexMaxAniso{GPU_SS_MAXANISO, ValueForm::Integer, -1, -1,
    "gpu_get_texmaxaniso() - shouldn't take any parameters", "gpu_get_texmaxaniso_ext() - should take stage index"};
constexpr SamplerGetter kGetTexMipEnable{GPU_SS_MIPENABLE, ValueForm::Integer, -1, -1,
    "gpu_get_texmipenable() - shouldn't take any parameters",
    "gpu_get_texmipenable_ext() - should take stage index"};

// The state stack and whole-state maps.

BUILTIN(F_GpuPushState) { GPUState_Push(); }

BUILTIN(F_GpuPopState) { GPUState_Pop(); }

// Ties a map key to a state and to the way its word is turned into a number. F_GpuGetState and
// SetStateFromEntry use the same tables, so a saved map can be loaded again; changing a key breaks
// that for scripts that use the old one.
struct StateKey {
    const char* key;
    int index;
    ValueForm form;
};

// Render states scripts can name, in table order.
constexpr StateKey kRenderKeys[] = {
    {"ztestenable", GPU_RS_ZTESTENABLE, ValueForm::Integer},
    {"zwriteenable", GPU_RS_ZWRITEENABLE, ValueForm::Integer},
    {"alphatestenable", GPU_RS_ALPHATESTENABLE, ValueForm::Integer},
    {"srcblend", GPU_RS_SRCBLEND, ValueForm::Integer},
    {"destblend", GPU_RS_DESTBLEND, ValueForm::Integer},
    {"cullmode", GPU_RS_CULLMODE, ValueForm::Integer},
    {"zfunc", GPU_RS_ZFUNC, ValueForm::Integer},
    {"alphatestref", GPU_RS_ALPHATESTREF, ValueForm::Integer},
    {"alphatestfunc", GPU_RS_ALPHATESTFUNC, ValueForm::Integer},
    {"blendenable", GPU_RS_BLENDENABLE, ValueForm::Integer},
    {"fogenable", GPU_RS_FOGENABLE, ValueForm::Integer},
    {"fogcolor", GPU_RS_FOGCOLOR, ValueForm::Integer},
    {"fogstart", GPU_RS_FOGSTART, ValueForm::Float},
    {"fogend", GPU_RS_FOGEND, ValueForm::Float},
    {"colorwriteenable", GPU_RS_COLORWRITEENABLE, ValueForm::Integer},
    {"sepalphaenable", GPU_RS_SEPALPHAENABLE, ValueForm::Integer},
    {"srcblendalpha", GPU_RS_SRCBLENDALPHA, ValueForm::Integer},
    {"destblendalpha", GPU_RS_DESTBLENDALPHA, ValueForm::Integer},
};

// Sampler keys by type; the stage number follows the key.
constexpr StateKey kSamplerKeys[] = {
    {"magfilter", GPU_SS_MAGFILTER, ValueForm::Integer}, {"minfilter", GPU_SS_MINFILTER, ValueForm::Integer},
    {"addressu", GPU_SS_ADDRESSU, ValueForm::Integer},   {"addressv", GPU_SS_ADDRESSV, ValueForm::Integer},
    {"mipfilter", GPU_SS_MIPFILTER, ValueForm::Integer}, {"mipmip", GPU_SS_MINMIP, ValueForm::Float},
    {"maxmip", GPU_SS_MAXMIP, ValueForm::Float},         {"mipbias", GPU_SS_MIPBIAS, ValueForm::Float},
    {"maxaniso", GPU_SS_MAXANISO, ValueForm::Integer},   {"mipenable", GPU_SS_MIPENABLE, ValueForm::Integer},
};

// Integer words are stored as unsigned, so 0xFF0000FF is kept as 4278190335, which a double holds
// exactly.
double StoredValue(uint32_t bits, ValueForm form)
{
    return form == ValueForm::Float ? double(GPUState_BitsFloat(bits)) : double(bits);
}

// The inverse of StoredValue. Going through int64_t accepts 4278190335, which would not fit an
// int32_t, and also turns -1 into 0xFFFFFFFF.
uint32_t ValueToState(double value, ValueForm form)
{
    return form == ValueForm::Float ? GPUState_FloatBits(float(value)) : uint32_t(int64_t(value));
}

BUILTIN(F_GpuGetState)
{
    std::vector<std::string> names;
    std::vector<DsMapPair> pairs;
    // Needed for correctness, not just speed: pairs keeps c_str() pointers into names, and growth
    // of the vector would move the strings and leave those pointers dangling. The ten sampler keys
    // at eight stages need 80 places, so the later push_back calls do not reallocate.
    names.reserve(std::size(kSamplerKeys) * GPU_SAMPLER_STAGES);
    for (const StateKey& k : kRenderKeys)
        pairs.push_back({k.key, StoredValue(GPUState_GetRenderState(k.index), k.form), nullptr});
    for (const StateKey& k : kSamplerKeys)
        for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) {
            // The stage is appended to the key, giving names from "magfilter0" to "magfilter7".
            // Render keys are literals and need no such storage.
            names.push_back(std::string(k.key) + std::to_string(stage));
            pairs.push_back({names.back().c_str(), StoredValue(GPUState_GetSamplerState(stage, k.index), k.form),
                             nullptr});
        }
    Answer(result, DsMap_CreateWithPairs(int32_t(pairs.size()), pairs.data()));
}

// Applies one map entry. Render keys must match in full and are tried first; a sampler key needs
// just its beginning to match, with the stage read from the rest. A key that fits neither table is
// ignored.
void SetStateFromEntry(const char* key, const RValue* value)
{
    for (const StateKey& k : kRenderKeys)
        if (std::strcmp(key, k.key) == 0)
            return GPUState_SetRenderState(k.index, ValueToState(RValue_ToReal(value), k.form));
    for (const StateKey& k : kSamplerKeys) {
        const size_t length = std::strlen(k.key);
        // The first sampler key that matches as a prefix wins, so no key in the table may be the
        // beginning of another. For "addressu3" the first 8 characters match and atoi reads 3 from
        // what is left.
        if (std::strncmp(key, k.key, length) != 0) continue;
        GPUState_SetSamplerState(std::atoi(key + length), k.index, ValueToState(RValue_ToReal(value), k.form));
        return;
    }
}

BUILTIN(F_GpuSetState)
{
    if (argc != 1) return Raise("gpu_set_state() - wrong number of arguments - should take ds_map");
    CDS_Map* map = DsMap_Get(Arg_GetInt32(args, 0));
    if (!map) return Raise("gpu_set_state() - ds_map index is invalid");
    // The entries present are what gets applied, so a map with a single key changes a single state
    // and leaves the others alone. Keys that are not strings are skipped without an error.
    for (CDS_MapNode* node = map->FirstNode(); node; node = map->NextNode(node))
        if (RValue_GetKind(&node->entry.key) == KIND_STRING)
            SetStateFromEntry(RValue_GetStringOrEmpty(&node->entry.key), &node->entry.value);
}

// Lights: what scripts defined, kept for reading back; the state manager has the copy that draws.
struct ScriptLight {
    bool enabled = false;
    // 0 for a directional light, 1 for a point light. It decides which of the two vectors
    // draw_light_get reports.
    int kind = 0;
    // The unit direction with its sign reversed, then 1; all zero while the light is a point
    // light.
    float direction[4] = {0, 0, 0, 0};
    // Position followed by range; all zero while the light is directional.
    float point[4] = {0, 0, 0, 0};
    // Channels from 0 to 1, the lowest byte of the script's colour first. The fourth is 1 once the
    // light has been defined and 0 before that.
    float colour[4] = {0, 0, 0, 0};
};

// Starts with all lights off and undefined. The eight entries match the limits tested in
// LightIndex and F_DrawLightGet, which have to change with the array.
struct ScriptLighting {
    ScriptLight lights[8];
    int32_t ambient = 0;
    bool on = false;
};

ScriptLighting& Lighting()
{
    static ScriptLighting lighting;
    return lighting;
}

// Splits a colour from its lowest byte upwards: 0x336699 gives 0.6, 0.4, 0.2. The top byte is
// ignored and the fourth channel is fixed at 1.
void ColourChannels(uint32_t colour, float out[4])
{
    for (int c = 0; c < 3; ++c) out[c] = float((colour >> (8 * c)) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// Answers false after raising when the index is outside 0..7.
bool LightIndex(RValue* args, int* index)
{
    *index = Arg_GetInt32(args, 0);
    if (*index >= 0 && *index < 8) return true;
    Raise("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

BUILTIN(F_DrawLightDefineAmbient)
{
    const int32_t colour = Arg_GetInt32(args, 0);
    // Kept exactly as passed, with no masking, so draw_light_get_ambient returns the same number.
    Lighting().ambient = colour;
    StateManager_SetAmbient(uint32_t(colour));
}

BUILTIN(F_DrawLightDefineDirection)
{
    int index;
    if (!LightIndex(args, &index)) return;
    float x = float(Arg_GetFloat(args, 1)), y = float(Arg_GetFloat(args, 2)), z = float(Arg_GetFloat(args, 3));
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector has no direction and is left as it is, which avoids dividing by zero.
    // Otherwise (3, 0, 4), of length 5, becomes (0.6, 0, 0.8).
    if (length != 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 4));
    // The state manager gets the direction as the script meant it and a colour whose top byte is
    // forced to 0xFF.
    StateManager_SetDirectionalLight(index, x, y, z, (colour & 0xFFFFFFu) | 0xFF000000u);
    ScriptLight& l = Lighting().lights[index];
    l.kind = 0;
    // The record holds the opposite direction: (0.6, 0, 0.8) is kept, and later read back, as
    // (-0.6, 0, -0.8) followed by 1. A script that feeds the answer into a new definition has to
    // reverse it first.
    const float direction[4] = {-x, -y, -z, 1.0f};
    std::memcpy(l.direction, direction, sizeof direction);
    // Wipes the position from an earlier point light in this slot. The enabled flag is left alone,
    // so redefining a light does not switch it on or off.
    std::memset(l.point, 0, sizeof l.point);
    ColourChannels(colour, l.colour);
}

BUILTIN(F_DrawLightDefinePoint)
{
    int index;
    if (!LightIndex(args, &index)) return;
    const float x = float(Arg_GetFloat(args, 1)), y = float(Arg_GetFloat(args, 2)), z = float(Arg_GetFloat(args, 3)),
                range = float(Arg_GetFloat(args, 4));
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 5));
    // Unlike a directional light, the colour is passed with its top byte cleared. The record does
    // not show the difference, because ColourChannels ignores that byte.
    StateManager_SetPointLight(index, x, y, z, range, colour & 0xFFFFFFu);
    ScriptLight& l = Lighting().lights[index];
    l.kind = 1;
    const float point[4] = {x, y, z, range};
    std::memcpy(l.point, point, sizeof point);
    // The mirror of the directional case: the old direction is cleared so that the record
    // describes one kind of light.
    std::memset(l.direction, 0, sizeof l.direction);
    ColourChannels(colour, l.colour);
}

BUILTIN(F_DrawLightEnable)
{
    int index;
    if (!LightIndex(args, &index)) return;
    const bool enable = Arg_GetBool(args, 1);
    // Recorded and forwarded together, so that what scripts read back agrees with the copy that
    // draws. Enabling does not depend on the light having been defined first.
    Lighting().lights[index].enabled = enable;
    StateManager_EnableLight(index, enable);
}

// The switch for lighting as a whole, kept apart from the lights' own flags: turning it off and on
// again leaves each light enabled or disabled as before.
BUILTIN(F_DrawSetLighting)
{
    const bool on = Arg_GetBool(args, 0);
    Lighting().on = on;
    GPUState_SetLighting(on);
}

BUILTIN(F_DrawLightGetAmbient) { Answer(result, Lighting().ambient); }

BUILTIN(F_DrawLightGet)
{
    if (argc != 1) return Raise("draw_light_get() - wrong number of arguments - should take light index");
    const int index = Arg_GetInt32(args, 0);
    if (index < 0 || index >= 8) return Raise("draw_light_get() - light index out of range");
    const ScriptLight& l = Lighting().lights[index];
    // A slot that was never defined has kind 0, so it reports a zero direction.
    const float* v = l.kind == 0 ? l.direction : l.point;
    double colour = 0;
    // Rebuilds the colour from the highest channel down, undoing ColourChannels; lround removes
    // the error left by dividing by 255. For (1, 0, 0, 1) the running value is 255, 65280,
    // 16711680 and then 4278190335, which is why it is a double and not a 32-bit integer. An
    // undefined light gives 0.
    for (int c = 3; c >= 0; --c) colour = colour * 256 + double(std::lround(l.colour[c] * 255.0f));
    // The layout scripts rely on: enabled, kind, four vector values, colour. The meaning of the
    // four depends on kind.
    RValue_MakeRealArray(result, 7, l.enabled ? 1 : 0, l.kind, v[0], v[1], v[2], v[3], colour);
}

BUILTIN(F_DrawGetLighting) { Answer(result, Lighting().on ? 1 : 0); }

}  // namespace

// Each row gives the script name, the declared argument count and the function. This table is kept
// apart because the flush rows are registered straight after it.
static const BuiltinFunctionRow kMatrixRows[] = {
    {"matrix_get", 1, F_MatrixGet},
    {"matrix_set", 2, F_MatrixSet},
    {"matrix_build_identity", 0, F_MatrixBuildIdentity},
    {"matrix_build", 9, F_MatrixBuild},
    {"matrix_build_lookat", 9, F_MatrixBuildLookAt},
    {"matrix_build_projection_ortho", 4, F_MatrixBuildOrtho},
    {"matrix_build_projection_perspective", 4, F_MatrixBuildPerspective},
    {"matrix_build_projection_perspective_fov", 4, F_MatrixBuildPerspectiveFov},
    {"matrix_multiply", 2, F_MatrixMultiply},
    {"matrix_transform_vertex", 4, F_MatrixTransformVertex},
};

// Rows with a count of -1 belong to functions that take either separate values or one array and
// check the count themselves in ReadValues. Spelling variants, such as color and colour or
// texfilter and tex_filter, name the same function, so a change to one reaches both.
static const BuiltinFunctionRow kMatrixRowsAfterFlushes[] = {
    {"matrix_stack_push", 0, F_MatrixStackPush},
    {"matrix_stack_pop", 0, F_MatrixStackPop},
    {"matrix_stack_set", 1, F_MatrixStackSet},
    {"matrix_stack_clear", 0, F_MatrixStackClear},
    {"matrix_stack_top", 0, F_MatrixStackTop},
    {"matrix_stack_is_empty", 0, F_MatrixStackIsEmpty},
    {"gpu_set_blendenable", 1, F_SetRenderState<kSetBlendEnable>},
    {"gpu_set_ztestenable", 1, F_SetRenderState<kSetZTestEnable>},
    {"gpu_set_zfunc", 1, F_SetRenderState<kSetZFunc>},
    {"gpu_set_zwriteenable", 1, F_SetRenderState<kSetZWriteEnable>},
    {"gpu_set_fog", -1, F_GpuSetFog},
    {"gpu_set_cullmode", 1, F_SetRenderState<kSetCullMode>},
    {"gpu_set_blendmode", 1, F_GpuSetBlendMode},
    {"gpu_set_blendmode_ext", -1, F_GpuSetBlendModeExt},
    {"gpu_set_blendmode_ext_sepalpha", -1, F_GpuSetBlendModeExtSepAlpha},
    {"gpu_set_colorwriteenable", -1, F_GpuSetColourWriteEnable},
    {"gpu_set_colourwriteenable", -1, F_GpuSetColourWriteEnable},
    {"gpu_set_alphatestenable", 1, F_SetRenderState<kSetAlphaTestEnable>},
    {"gpu_set_alphatestref", 1, F_SetRenderState<kSetAlphaTestRef>},
    {"gpu_set_texfilter", 1, F_SetSamplerAll<kTexFilter>},
    {"gpu_set_texfilter_ext", 2, F_SetSamplerExt<kTexFilter>},
    {"gpu_set_texrepeat", 1, F_SetSamplerAll<kTexRepeat>},
    {"gpu_set_texrepeat_ext", 2, F_SetSamplerExt<kTexRepeat>},
    {"gpu_set_tex_filter", 1, F_SetSamplerAll<kTexFilter>},
    {"gpu_set_tex_filter_ext", 2, F_SetSamplerExt<kTexFilter>},
    {"gpu_set_tex_repeat", 1, F_SetSamplerAll<kTexRepeat>},
    {"gpu_set_tex_repeat_ext", 2, F_SetSamplerExt<kTexRepeat>},
    {"gpu_set_tex_mip_filter", 1, F_SetSamplerAll<kTexMipFilter>},
    {"gpu_set_tex_mip_filter_ext", 2, F_SetSamplerExt<kTexMipFilter>},
    {"gpu_set_tex_mip_bias", 1, F_SetSamplerAll<kTexMipBias>},
    {"gpu_set_tex_mip_bias_ext", 2, F_SetSamplerExt<kTexMipBias>},
    {"gpu_set_tex_min_mip", 1, F_SetSamplerAll<kTexMinMip>},
    {"gpu_set_tex_min_mip_ext", 2, F_SetSamplerExt<kTexMinMip>},
    {"gpu_set_tex_max_mip", 1, F_SetSamplerAll<kTexMaxMip>},
    {"gpu_set_tex_max_mip_ext", 2, F_SetSamplerExt<kTexMaxMip>},
    {"gpu_set_tex_max_aniso", 1, F_SetSamplerAll<kTexMaxAniso>},
    {"gpu_set_tex_max_aniso_ext", 2, F_SetSamplerExt<kTexMaxAniso>},
    {"gpu_set_tex_mip_enable", 1, F_SetSamplerAll<kTexMipEnable>},
    {"gpu_set_tex_mip_enable_ext", 2, F_SetSamplerExt<kTexMipEnable>},
    {"gpu_get_blendenable", 0, F_GetRenderState<kGetBlendEnable>},
    {"gpu_get_ztestenable", 0, F_GetRenderState<kGetZTestEnable>},
    {"gpu_get_zfunc", 0, F_GetRenderState<kGetZFunc>},
    {"gpu_get_zwriteenable", 0, F_GetRenderState<kGetZWriteEnable>},
    {"gpu_get_fog", 0, F_GpuGetFog},
    {"gpu_get_cullmode", 0, F_GetRenderState<kGetCullMode>},
    {"gpu_get_blendmode", 0, F_GpuGetBlendMode},
    {"gpu_get_blendmode_ext", 0, F_GpuGetBlendModeExt},
    {"gpu_get_blendmode_ext_sepalpha", 0, F_GpuGetBlendModeExtSepAlpha},
    {"gpu_get_blendmode_src", 0, F_GetRenderState<kGetBlendSrc>},
    {"gpu_get_blendmode_dest", 0, F_GetRenderState<kGetBlendDest>},
    {"gpu_get_blendmode_srcalpha", 0, F_GetRenderState<kGetBlendSrcAlpha>},
    {"gpu_get_blendmode_destalpha", 0, F_GetRenderState<kGetBlendDestAlpha>},
    {"gpu_get_colorwriteenable", 0, F_GpuGetColourWriteEnable},
    {"gpu_get_colourwriteenable", 0, F_GpuGetColourWriteEnable},
    {"gpu_get_alphatestenable", 0, F_GetRenderState<kGetAlphaTestEnable>},
    {"gpu_get_alphatestref", 0, F_GetRenderState<kGetAlphaTestRef>},
    {"gpu_get_texfilter", 0, F_GetSamplerStage0<kGetTexFilter>},
    {"gpu_get_texfilter_ext", 1, F_GetSamplerExt<kGetTexFilter>},
    {"gpu_get_texrepeat", 0, F_GetSamplerStage0<kGetTexRepeat>},
    {"gpu_get_texrepeat_ext", 1, F_GetSamplerExt<kGetTexRepeat>},
    {"gpu_get_tex_filter", 0, F_GetSamplerStage0<kGetTexFilter>},
    {"gpu_get_tex_filter_ext", 1, F_GetSamplerExt<kGetTexFilter>},
    {"gpu_get_tex_repeat", 0, F_GetSamplerStage0<kGetTexRepeat>},
    {"gpu_get_tex_repeat_ext", 1, F_GetSamplerExt<kGetTexRepeat>},
    {"gpu_get_tex_mip_filter", 0, F_GetSamplerStage0<kGetTexMipFilter>},
    {"gpu_get_tex_mip_filter_ext", 1, F_GetSamplerExt<kGetTexMipFilter>},
    {"gpu_get_tex_mip_bias", 0, F_GetSamplerStage0<kGetTexMipBias>},
    {"gpu_get_tex_mip_bias_ext", 1, F_GetSamplerExt<kGetTexMipBias>},
    {"gpu_get_tex_min_mip", 0, F_GetSamplerStage0<kGetTexMinMip>},
    {"gpu_get_tex_min_mip_ext", 1, F_GetSamplerExt<kGetTexMinMip>},
    {"gpu_get_tex_max_mip", 0, F_GetSamplerStage0<kGetTexMaxMip>},
    {"gpu_get_tex_max_mip_ext", 1, F_GetSamplerExt<kGetTexMaxMip>},
    {"gpu_get_tex_max_aniso", 1, F_GetSamplerStage0<kGetTexMaxAniso>},
    {"gpu_get_tex_max_aniso_ext", 2, F_GetSamplerExt<kGetTexMaxAniso>},
    {"gpu_get_tex_mip_enable", 0, F_GetSamplerStage0<kGetTexMipEnable>},
    {"gpu_get_tex_mip_enable_ext", 1, F_GetSamplerExt<kGetTexMipEnable>},
    {"gpu_push_state", 0, F_GpuPushState},
    {"gpu_pop_state", 0, F_GpuPopState},
    {"gpu_get_state", 0, F_GpuGetState},
    {"gpu_set_state", 1, F_GpuSetState},
    {"draw_light_define_ambient", 1, F_DrawLightDefineAmbient},
    {"draw_light_define_direction", 5, F_DrawLightDefineDirection},
    {"draw_light_define_point", 6, F_DrawLightDefinePoint},
    {"draw_light_enable", 2, F_DrawLightEnable},
    {"draw_set_lighting", 1, F_DrawSetLighting},
    {"draw_light_get_ambient", 0, F_DrawLightGetAmbient},
    {"draw_light_get", 1, F_DrawLightGet},
    {"draw_get_lighting", 0, F_DrawGetLighting},
};

// Clears the stack before any script can push, since the bottom entry is not an identity matrix
// until then. The flush rows go in between the two tables, so these three registrations must stay
// in this order for the functions to keep their places.
void InitMatrixFunctions()
{
    Stack().Clear();
    Function_AddTable(kMatrixRows);
    Flush_AddRows();
    Function_AddTable(kMatrixRowsAfterFlushes);
}
