#pragma once
// The engine's drawing state as the text library sets it up around its own vertex buffers: the
// world matrix, the text shaders' uniforms and the vertex formats and submission of its pages.
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/VertexBuffer.h"
