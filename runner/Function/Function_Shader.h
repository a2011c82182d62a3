#pragma once
// Shader built-ins.
#include "runner/Code/RValue.h"

// Registers the group in its fixed order.
void Shader_Register();

// Direct entries of compiled scripts: the scalar uniform setters (values[0] is the handle).
void Shader_SetUniformF(int argc, const RValue* values);
void Shader_SetUniformI(int argc, const RValue* values);
