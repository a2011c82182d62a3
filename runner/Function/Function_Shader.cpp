#include "runner/Function/Function_Shader.h"

#include "runner/Function/Function_Registry.h"

// Rows without a routine raise "not implemented: <name>" until their area is built.

static const BuiltinFunctionRow kShaderRows[] = {
    {"shader_set", 1, nullptr},
    {"shader_get_name", 1, nullptr},
    {"shader_reset", 1, nullptr},
    {"shader_current", 0, nullptr},
    {"shader_get_uniform", 2, nullptr},
    {"shader_get_sampler_index", 2, nullptr},
    {"shader_set_uniform_i", -1, nullptr},
    {"shader_set_uniform_i_array", 2, nullptr},
    {"shader_set_uniform_f", -1, nullptr},
    {"shader_set_uniform_f_array", 2, nullptr},
    {"shader_set_uniform_matrix", 1, nullptr},
    {"shader_set_uniform_matrix_array", 2, nullptr},
    {"shader_is_compiled", 1, nullptr},
    {"shaders_are_supported", 0, nullptr},
    {"texture_set_stage", 2, nullptr},
    {"texture_get_texel_width", 1, nullptr},
    {"texture_get_texel_height", 1, nullptr},
};

void Shader_Register() { Function_AddTable(kShaderRows); }
