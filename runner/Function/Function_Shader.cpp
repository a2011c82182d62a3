/*
 * Lets scripts choose a shader, look up its uniforms and samplers, write uniform values and bind
 * textures to stages. Choosing a shader marks it pending and applies it if that is a change; each
 * uniform setter converts its arguments and then goes through UniformWrite, which applies a
 * pending shader, compares, draws the waiting batch and writes. Handles come from the lookup
 * built-ins and are passed back by the script as plain numbers.
 */
#include "runner/Function/Function_Shader.h"

#include "runner/Code/RefArray.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Code/ScriptError.h"

#include <vector>

namespace {

void SetNumber(RValue* result, double x) { RValue_SetReal(result, x); }

// The shader of argument 0, raising for an index outside the table.
CShader* ShaderArg(const CountedArgs& a, bool* ok)
{
    const int32_t index = a.Int32(0);
    *ok = index >= 0 && index < Shader_Count();
    // Callers must test ok and not the pointer: the lookup below runs even after the error, and
    // F_ShaderIsCompiled allows for a null inside the valid range as well.
    if (!*ok) VM_Error("%s", "Illegal shader handle");
    return Shader_Get(index);
}

// Every setter writes with the pending shader in force and the batch drawn with the old values.
// Values the uniform holds already change nothing: the batch goes on growing.
template <class Holds, class Write>
void UniformWrite(Holds&& holds, Write&& write)
{
    // Must come first, as both the comparison and the write concern the uniforms of the shader in
    // force.
    if (Shader_Changed()) Shader_Apply();
    if (holds()) return;
    // Vertices already queued were meant for the old value, so they are drawn before it is
    // replaced. Writing first would change the look of earlier draws.
    VertexBuilder_Flush();
    write();
}

// The array argument's elements as 32-bit words; false (after raising) when there is none.
template <class T>
bool ArrayArg(RValue* arg, std::vector<T>* out, int minimum)
{
    // A null argument stands for one the call did not supply, so it raises like a value of the
    // wrong kind.
    if (!arg || RValue_GetKind(arg) != KIND_ARRAY || !arg->pArray) {
        VM_Error("%s", "Illegal argument type");
        return false;
    }
    RefDynamicArrayOfRValue* array = arg->pArray;
    const int32_t n = Array_Length(array);
    // The minimum is 1 for plain values and 16 for matrices, so an empty array raises in both
    // cases.
    if (n < minimum) {
        VM_Error("%s", "Illegal array count");
        return false;
    }
    out->resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const RValue* e = Array_ElementAt(array, i);
        // Picks the conversion at compile time: 0.5 survives as a float, so floats go through the
        // real conversion, whereas it becomes 0 as an int32_t, which selects the integer one.
        if constexpr (sizeof(T) == 4 && T(0.5) != T(0))
            (*out)[size_t(i)] = T(RValue_ToReal(e));
        else
            (*out)[size_t(i)] = T(RValue_ToInt32(e));
    }
    return true;
}

}  // namespace

// Index -1 means no shader and skips ShaderArg, which would raise for it. An illegal index returns
// before the pending shader is touched, so the earlier choice stays in force.
BUILTIN(F_ShaderSet)
{
    const int32_t index = CountedArgs(argc, args).Int32(0);
    CShader* s = nullptr;
    if (index != -1) {
        bool ok = false;
        s = ShaderArg(CountedArgs(argc, args), &ok);
        if (!ok) return;
    }
    // Choosing the same shader again does not set it anew, but a change still waiting from before
    // is applied on the next line.
    if (s != Shader_Pending()) Shader_SetPending(s);
    if (Shader_Changed()) Shader_Apply();
}

BUILTIN(F_ShaderGetName)
{
    const int32_t index = CountedArgs(argc, args).Int32(0);
    if (!Shader_Exists(index)) {
        VM_Error("Illegal shader index %d", index);
        return;
    }
    RValue_SetString(result, Shader_GetName(index));
}

BUILTIN(F_ShaderReset) { Shader_Reset(); }

// Reports the pending shader, which need not have been applied yet; -1 means none.
BUILTIN(F_ShaderCurrent)
{
    const CShader* s = Shader_Pending();
    SetNumber(result, s ? s->index : -1);
}

// The shader index is checked before the name is read, and an illegal one leaves the result
// unwritten.
BUILTIN(F_ShaderGetUniform)
{
    const CountedArgs a(argc, args);
    bool ok = false;
    const CShader* s = ShaderArg(a, &ok);
    if (!ok) return;
    SetNumber(result, Shader_GetUniform(s, Arg_GetString(args, 1)));
}

BUILTIN(F_ShaderGetSamplerIndex)
{
    const CountedArgs a(argc, args);
    bool ok = false;
    const CShader* s = ShaderArg(a, &ok);
    if (!ok) return;
    SetNumber(result, Shader_GetSamplerIndex(s, Arg_GetString(args, 1)));
}

// The handle takes the first place, so argc 3 gives two values, while argc 7 is cut to the four
// that fit in v. The lambdas borrow v and n by reference, which holds because UniformWrite runs
// them before it returns.
void Shader_SetUniformF(int argc, const RValue* values)
{
    float v[4];
    const int n = argc - 1 > 4 ? 4 : argc - 1;
    for (int i = 0; i < n; ++i) v[i] = float(RValue_ToReal(&values[1 + i]));
    const int handle = argc > 0 ? RValue_ToInt32(&values[0]) : -1;
    UniformWrite([&] { return Shader_UniformHolds(handle, n, v); },
                 [&] { Shader_WriteUniformFloats(handle, n, v); });
}

// Integer twin of Shader_SetUniformF: the element type of v selects the integer comparison, and
// the write has its own function.
void Shader_SetUniformI(int argc, const RValue* values)
{
    int32_t v[4];
    const int n = argc - 1 > 4 ? 4 : argc - 1;
    for (int i = 0; i < n; ++i) v[i] = RValue_ToInt32(&values[1 + i]);
    const int handle = argc > 0 ? RValue_ToInt32(&values[0]) : -1;
    UniformWrite([&] { return Shader_UniformHolds(handle, n, v); }, [&] { Shader_WriteUniformInts(handle, n, v); });
}

BUILTIN(F_ShaderSetUniformI) { Shader_SetUniformI(argc, args); }
BUILTIN(F_ShaderSetUniformF) { Shader_SetUniformF(argc, args); }

// Unlike the scalar setters there is no cut at four: the whole array is compared and written, and
// n is its element count.
template <class T>
void SetUniformArray(int argc, RValue* args)
{
    std::vector<T> v;
    if (!ArrayArg(argc > 1 ? &args[1] : nullptr, &v, 1)) return;
    const int handle = CountedArgs(argc, args).Int32(0), n = int(v.size());
    UniformWrite([&] { return Shader_UniformHolds(handle, n, v.data()); },
                 [&] { Shader_WriteUniformArray(handle, n, v.data()); });
}

// The caller must provide count times 16 floats; count is in matrices, not in floats.
void SetUniformMatrices(int argc, RValue* args, int count, const float* values)
{
    const int handle = CountedArgs(argc, args).Int32(0);
    UniformWrite([&] { return Shader_UniformHoldsMatrices(handle, count, values); },
                 [&] { Shader_WriteUniformMatrices(handle, count, values); });
}

BUILTIN(F_ShaderSetUniformIArray) { SetUniformArray<int32_t>(argc, args); }
BUILTIN(F_ShaderSetUniformFArray) { SetUniformArray<float>(argc, args); }

// The script passes just the handle: the values are the world matrix as it stands at the time of
// the call, so a later change of that matrix does not reach the uniform.
BUILTIN(F_ShaderSetUniformMatrix)
{
    float world[16];
    Matrix_Get(MATRIX_WORLD, world);
    SetUniformMatrices(argc, args, 1, world);
}

BUILTIN(F_ShaderSetUniformMatrixArray)
{
    std::vector<float> v;
    if (!ArrayArg(argc > 1 ? &args[1] : nullptr, &v, 16)) return;
    // Whole matrices only: 40 elements give 40 / 16 = 2 matrices and the last 8 are ignored. The
    // minimum of 16 ensures at least one.
    SetUniformMatrices(argc, args, int(v.size() / 16), v.data());
}

BUILTIN(F_ShaderIsCompiled)
{
    const CountedArgs a(argc, args);
    bool ok = false;
    const CShader* s = ShaderArg(a, &ok);
    if (!ok) return;
    // A null entry within the table answers 0, whereas an index outside it raises.
    SetNumber(result, s && !s->hasError ? 1 : 0);
}

BUILTIN(F_ShadersAreSupported) { SetNumber(result, 1); }

BUILTIN(F_TextureSetStage)
{
    const CountedArgs a(argc, args);
    // Queued vertices still belong to the texture bound now, so they are drawn before the stage
    // changes.
    VertexBuilder_Flush();
    const int32_t stage = a.Int32(0);
    // Stages 0 to 7 are accepted; others are ignored without an error.
    if (stage < 0 || stage >= 8) return;
    SetD3DTexture(stage, TextureEntry_GPUTextureOf(a.PointerOrNumber(1)));
}

// The step between neighbouring texels in texture coordinates: a width of 256 gives 1 / 256 =
// 0.00390625. A missing texture or a size of 0 gives 1, which avoids the division by zero.
static double TexelSize(int argc, RValue* args, bool width)
{
    const GPUTexture* t = TextureEntry_GPUTextureOf(CountedArgs(argc, args).PointerOrNumber(0));
    const int size = t ? (width ? t->width : t->height) : 0;
    return size > 0 ? 1.0 / size : 1.0;
}

BUILTIN(F_TextureGetTexelWidth) { SetNumber(result, TexelSize(argc, args, true)); }
BUILTIN(F_TextureGetTexelHeight) { SetNumber(result, TexelSize(argc, args, false)); }

// The two scalar setters carry -1 instead of a count because the number of values they take
// varies.
static const BuiltinFunctionRow kShaderRows[] = {
    {"shader_set", 1, F_ShaderSet},
    {"shader_get_name", 1, F_ShaderGetName},
    {"shader_reset", 1, F_ShaderReset},
    {"shader_current", 0, F_ShaderCurrent},
    {"shader_get_uniform", 2, F_ShaderGetUniform},
    {"shader_get_sampler_index", 2, F_ShaderGetSamplerIndex},
    {"shader_set_uniform_i", -1, F_ShaderSetUniformI},
    {"shader_set_uniform_i_array", 2, F_ShaderSetUniformIArray},
    {"shader_set_uniform_f", -1, F_ShaderSetUniformF},
    {"shader_set_uniform_f_array", 2, F_ShaderSetUniformFArray},
    {"shader_set_uniform_matrix", 1, F_ShaderSetUniformMatrix},
    {"shader_set_uniform_matrix_array", 2, F_ShaderSetUniformMatrixArray},
    {"shader_is_compiled", 1, F_ShaderIsCompiled},
    {"shaders_are_supported", 0, F_ShadersAreSupported},
    {"texture_set_stage", 2, F_TextureSetStage},
    {"texture_get_texel_width", 1, F_TextureGetTexelWidth},
    {"texture_get_texel_height", 1, F_TextureGetTexelHeight},
};

void Shader_Register() { Function_AddTable(kShaderRows); }
