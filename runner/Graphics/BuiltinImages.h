#pragma once
// The runner's own images (particle shapes, the bitmap font) in one block, registered at
// start-up: a 32-bit count, then per image a pair of 32-bit values, its size and its offset
// from the block start. The block stays the caller's; textures made from it borrow its bytes
// and never free them.
#include <cstddef>
#include <cstdint>

struct GPUTexture;

// The images by index: the splash, the 14 particle shapes (shape n at n + 1), the bitmap font.
constexpr int BUILTIN_IMAGE_SPLASH = 0;
constexpr int BUILTIN_IMAGE_FIRST_SHAPE = 1;
constexpr int BUILTIN_IMAGE_FONT = 15;
constexpr int BUILTIN_IMAGE_COUNT = 16;

// Keeps the block when its table and every image lie inside length bytes; otherwise nothing is
// kept and the answer is false.
bool BuiltinImages_Register(const uint8_t* block, size_t length);
int BuiltinImages_Count();
// A texture of image index; an index outside the table gives a texture of one transparent
// pixel.
GPUTexture* CreateBuiltinD3DTexture(int index);
// The pointer lies inside the block's images, so texture code must not free it.
bool BuiltinImages_Contains(const void* pointer);
