#pragma once
// State the texture files share: the list of all records, the stages and the render-target levels.
#include "runner/Graphics/Texture_GPU.h"

constexpr int kTextureStages = 8;
constexpr int kTargetLevels = 9;
constexpr int kColourTargets = 4;
constexpr int kMaxTextureDimension = 16384;

struct TargetLevel {
    GPUTexture* colour[kColourTargets] = {};
    GPUTexture* depth = nullptr;
};

struct TextureGlobals {
    GPUTexture* first = nullptr;
    int maxTextureSize = 2048;
    GPUTexture* stages[kTextureStages] = {};
    TargetLevel levels[kTargetLevels];
    int currentLevel = 0;
    GPUTexture* white = nullptr;
    GPUTexture* screen = nullptr;
    uint64_t swaps = 0;
};

TextureGlobals& Textures();

// Drops the device objects, reporting the release when they had been reported as made.
void Texture_ReleaseResources(GPUTexture* texture);
// Takes the texture out of every colour and depth slot of every level.
void Texture_RemoveFromLevels(GPUTexture* texture);
