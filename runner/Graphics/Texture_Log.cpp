#include "runner/Graphics/Texture_Log.h"

#include "runner/Graphics/Texture_GPU.h"
#include "runner/Platform/Console.h"

namespace {

int g_TextureDebugLevel = 0;

// Texture groups are not read yet, so every page counts as outside any group.
void LogLine(const GPUTexture* texture, const char* what)
{
    if (!texture || texture->textureId == -1 || g_TextureDebugLevel < 2) return;
    g_ReleaseLog->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                         texture->textureId, texture->width, texture->height);
}

}  // namespace

void Texture_SetDebugLevel(int level) { g_TextureDebugLevel = level; }
int Texture_GetDebugLevel() { return g_TextureDebugLevel; }

void Texture_LogUnpacked(const GPUTexture* texture) { LogLine(texture, "unpacked"); }
void Texture_LogFlushed(const GPUTexture* texture) { LogLine(texture, "flushed"); }
