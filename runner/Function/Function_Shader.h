#pragma once
// Shader built-ins.

// Registers the group in its fixed order.
void Shader_Register();
