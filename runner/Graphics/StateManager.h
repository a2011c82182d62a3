#pragma once
// Turns the GPU state values the cache sends on into device state objects and the constant
// buffers of the built-in shaders, re-creating an object only when one of its inputs changed.
#include "runner/Graphics/GPUState.h"

#include <cstdint>

enum StateStaleFlags : uint32_t {
    STATE_STALE_MATRICES = 0x1,
    STATE_STALE_BLEND = 0x2,
    STATE_STALE_DEPTHSTENCIL = 0x4,
    STATE_STALE_RASTERIZER = 0x8,
    STATE_STALE_SAMPLER0 = 0x10,  // << stage
    STATE_STALE_SAMPLERS = 0xFF0,
    STATE_STALE_PIXEL_MATERIAL = 0x1000,
    STATE_STALE_VERTEX_MATERIAL = 0x2000,
    STATE_STALE_LIGHTING = 0x4000,
    STATE_STALE_CONSTANTS = 0x1 | 0x1000 | 0x2000 | 0x4000,
    STATE_STALE_OBJECTS = 0x2 | 0x4 | 0x8 | 0xFF0,
};

struct StateSamplerValues {
    uint32_t v[GPU_SAMPLER_TYPES - 1];
};

// What the device has been told, so that objects can be made from it at any time.
struct StateMirror {
    uint32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, writeMask;
    bool blendEnable, depthEnable, depthWrite;
    uint32_t depthFunc, fillMode, cullMode;
    bool lighting, alphaTest;
    uint32_t alphaRef;
    bool fogEnable;
    uint32_t fogColour;
    float fogStart, fogEnd;
    bool stencilEnable;
    uint32_t stencilRef, stencilReadMask, stencilWriteMask, stencilFunc, stencilFail, stencilDepthFail,
        stencilPass;
    StateSamplerValues sampler[GPU_SAMPLER_STAGES];
};

// The mirror as it stands; tests read it at each draw.
const StateMirror& StateManager_Mirror();

void StateManager_SetRenderState(int index, uint32_t value);
// Types 0..8; type 9 belongs to the texture code.
void StateManager_SetSamplerState(int stage, int type, uint32_t value);
// The texture code says when a stage gets or loses a texture; a sampler object is only made for
// a stage that has one.
void StateManager_SetStageTextureBound(int stage, bool bound);

void StateManager_MarkStale(uint32_t flags);
uint32_t StateManager_StaleFlags();

// Makes and binds every stale object; builtInShader also uploads the stale constant buffers.
void StateManager_Apply(bool builtInShader);
void StateManager_ResetMirror();
void StateManager_SaveMirror();
void StateManager_RestoreMirror();
void StateManager_ReleaseAll();

uint32_t StateManager_MapBlend(uint32_t value);
uint32_t StateManager_MapAlphaBlend(uint32_t value);
uint32_t StateManager_MapComparison(uint32_t value);
uint32_t StateManager_MapStencilOp(uint32_t value);

// Lights 0..7; colours are 0xBBGGRR with red in the low byte. Out-of-range indices are ignored.
void StateManager_SetDirectionalLight(int index, float x, float y, float z, uint32_t colour);
void StateManager_SetPointLight(int index, float x, float y, float z, float range, uint32_t colour);
void StateManager_EnableLight(int index, bool enabled);
void StateManager_SetAmbient(uint32_t colour);
// The lights as user shaders read them: ambient rgba; per light its negated normalised
// direction (w = 1), its colour (zero when off) and its position and range.
void StateManager_FillShaderLights(float ambient[4], float direction[32], float colour[32], float posRange[32]);

// The constant buffers' contents as the built-in shaders read them.
constexpr int STATE_MATRIX_CONSTANTS_BYTES = 192;
constexpr int STATE_VERTEX_MATERIAL_BYTES = 16;
constexpr int STATE_LIGHTING_BYTES = 528;
constexpr int STATE_PIXEL_MATERIAL_BYTES = 32;
void StateManager_FillMatrixConstants(float out[48]);
void StateManager_FillVertexMaterial(uint32_t out[4]);
void StateManager_FillLighting(float out[132]);
void StateManager_FillPixelMaterial(uint32_t out[8]);
