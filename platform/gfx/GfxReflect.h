#pragma once
// Reflection tables of a GLSL program, read from the driver that will run it, so that offsets
// and sizes agree with it. Used by the gfx_reflect tool and by tests.
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxShaderBlob.h"

#include <string>

// Compiles and links the pair on an OpenGL device and describes each stage as its info blob
// does: uniform blocks bound below 14 belong to the vertex stage, from 14 on to the pixel stage;
// samplers belong to the pixel stage. Every uniform other than a sampler must sit in a block.
// GFX_ERROR_UNSUPPORTED for a device without a compiler; GFX_E_INVALIDARG with the reasons in
// errors when the sources do not build or break those rules.
GfxResult GfxReflectProgram(GfxDevice* device, const std::string& vertexSource, const std::string& pixelSource,
                            GfxShaderInfo* vertexInfo, GfxShaderInfo* pixelInfo, std::string* errors);
