#pragma once
// Shared by the builder's files.
#include <cstdint>

// A built-in format id is its own stride; an unknown user format is logged and gets 1.
uint32_t VertexBuilder_Stride(int formatId);
// Releases and frees every ring entry.
void VertexBuilder_ReleaseRing();
