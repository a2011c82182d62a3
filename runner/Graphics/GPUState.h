#pragma once
// The requested GPU states and the values last sent on. Setting a state is a compare and two mask
// updates; only the vertex builder's flush sends the differences to the state manager, so a state
// set and set back before the next draw costs the device nothing.
#include <cstdint>

class IBuffer;

constexpr int GPU_RENDER_STATE_COUNT = 36;
constexpr int GPU_SAMPLER_STAGES = 8;
constexpr int GPU_SAMPLER_TYPES = 10;
constexpr int GPU_SAMPLER_SLOTS = GPU_SAMPLER_STAGES * GPU_SAMPLER_TYPES;
constexpr int GPU_STATE_STACK_SIZE = 32;

enum GPURenderState : int {
    GPU_RS_ZTESTENABLE = 1,
    GPU_RS_FILLMODE = 2,
    GPU_RS_ZWRITEENABLE = 4,
    GPU_RS_ALPHATESTENABLE = 5,
    GPU_RS_SRCBLEND = 6,
    GPU_RS_DESTBLEND = 7,
    GPU_RS_CULLMODE = 8,
    GPU_RS_ZFUNC = 9,
    GPU_RS_ALPHATESTREF = 10,
    GPU_RS_ALPHATESTFUNC = 11,
    GPU_RS_BLENDENABLE = 12,
    GPU_RS_FOGENABLE = 13,
    GPU_RS_FOGCOLOR = 15,
    GPU_RS_FOGSTART = 17,  // float bits
    GPU_RS_FOGEND = 18,    // float bits
    GPU_RS_LIGHTING = 21,
    GPU_RS_COLORWRITEENABLE = 24,
    GPU_RS_STENCILENABLE = 25,
    GPU_RS_STENCILFAIL = 26,
    GPU_RS_STENCILZFAIL = 27,
    GPU_RS_STENCILPASS = 28,
    GPU_RS_STENCILFUNC = 29,
    GPU_RS_STENCILREF = 30,
    GPU_RS_STENCILREADMASK = 31,
    GPU_RS_STENCILWRITEMASK = 32,
    GPU_RS_SEPALPHAENABLE = 33,
    GPU_RS_SRCBLENDALPHA = 34,
    GPU_RS_DESTBLENDALPHA = 35,
};

enum GPUSamplerState : int {
    GPU_SS_MAGFILTER = 0,
    GPU_SS_MINFILTER = 1,
    GPU_SS_ADDRESSU = 2,
    GPU_SS_ADDRESSV = 3,
    GPU_SS_MIPFILTER = 4,
    GPU_SS_MINMIP = 5,  // float bits
    GPU_SS_MAXMIP = 6,  // float bits
    GPU_SS_MIPBIAS = 7, // float bits
    GPU_SS_MAXANISO = 8,
    GPU_SS_MIPENABLE = 9,  // handed to the texture code, not part of the sampler object
};

// The defaults, one table for the cache and for anyone who needs to know them.
extern const uint32_t g_GPURenderStateDefaults[GPU_RENDER_STATE_COUNT];
extern const uint32_t g_GPUSamplerStateDefaults[GPU_SAMPLER_TYPES];

void GPUState_SetRenderState(int index, uint32_t value);
// 0 for an index past the table.
uint32_t GPUState_GetRenderState(int index);
// Out-of-range stage or type: ignored on set, 0 on read.
void GPUState_SetSamplerState(int stage, int type, uint32_t value);
uint32_t GPUState_GetSamplerState(int stage, int type);
uint32_t GPUState_GetAppliedSamplerState(int stage, int type);

// Non-zero while anything differs from what the device has.
uint32_t GPUState_AnyDirty();
bool GPUState_RenderStateDirty(int index);

void GPUState_FlushDirty();
void GPUState_ReapplyAll();
void GPUState_InitDefaults();
// Start-up and display resets: the state manager starts again from a known mirror.
void GPUState_ResetDevice();

void GPUState_Push();
void GPUState_Pop();
int GPUState_StackDepth();

void GPUState_SetBlendMode(int mode);
void GPUState_SetLighting(bool on);
void GPUState_SetTextureFilterAll(bool linear);
bool GPUState_IsTextureFilterLinear();
// Render states 1..35 as 32-bit values; answers how many were written.
int GPUState_WriteRenderStates(IBuffer* buffer);

inline uint32_t GPUState_FloatBits(float f)
{
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
inline float GPUState_BitsFloat(uint32_t u)
{
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}
