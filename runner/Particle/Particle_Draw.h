#pragma once
// The shape images particles are drawn with.
#include <cstdint>

struct GPUTexture;
struct TexturePageEntry;

constexpr int kParticleShapeSide = 64;

// "pt_shape_pixel" .. "pt_shape_snow"; null outside 0..13.
const char* Particle_ShapeName(int32_t shape);
// 64 x 64 texels 0xAABBGGRR: white, the shape in alpha.
void Particle_MakeShapeImage(int32_t shape, uint32_t* pixels);
// Shape 0..13: the built-in texture (null before start-up made it) and the embedded image
// that replaces it (null when the data file has none).
GPUTexture* Particle_ShapeTexture(int32_t shape);
TexturePageEntry* Particle_ShapeEntry(int32_t shape);
// The data file's images go with the game.
void Particle_ForgetShapeImages();
