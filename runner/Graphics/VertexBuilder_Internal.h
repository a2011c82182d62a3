#pragma once
// Shared by the builder's files.
#include <cstdint>

struct GPUTexture;

// A built-in format id is its own stride; an unknown user format is logged and gets 1.
uint32_t VertexBuilder_Stride(int formatId);
// Releases and frees every ring entry.
void VertexBuilder_ReleaseRing();
// Binds a batch's texture where the active shader samples its base texture (stage 0 without
// one); a shader without that sampler gets nothing bound.
void VertexBuilder_BindBaseTexture(GPUTexture* texture);
