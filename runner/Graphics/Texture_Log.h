#pragma once
// The texture debug lines: written when a page's device objects are made or released, while the
// texture debug level (set by texture_debug_messages) is not 0.
struct GPUTexture;

void Texture_SetDebugLevel(int level);
int Texture_GetDebugLevel();

// A null record or one without a texture id logs nothing.
void Texture_LogUnpacked(const GPUTexture* texture);
void Texture_LogFlushed(const GPUTexture* texture);
