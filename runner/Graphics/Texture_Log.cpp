/*
 * Writes the debug lines for textures whose device objects are made or released. Both log
 * functions share LogLine, which looks up the texture group and picks the wording.
 */
#include "runner/Graphics/Texture_Log.h"

#include "runner/Graphics/TextureGroup.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Platform/Console.h"

namespace {

int g_TextureDebugLevel = 0;

// A page of a texture group is named with its group from level 1; other pages only from level 2.
void LogLine(const GPUTexture* texture, const char* what)
{
    // Level 0 is not tested here: a page with a group would be logged even then, so callers check
    // Texture_GetDebugLevel first, as the setup and release of device objects do.
    if (!texture || texture->textureId == -1) return;
    if (const TextureGroup* group = TextureGroup_FindByTexture(texture->textureId)) {
        g_ReleaseLog->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                             group->name ? group->name : "", texture->textureId, texture->width, texture->height);
    } else if (g_TextureDebugLevel >= 2) {
        g_ReleaseLog->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                             texture->textureId, texture->width, texture->height);
    }
}

}  // namespace

void Texture_SetDebugLevel(int level) { g_TextureDebugLevel = level; }
int Texture_GetDebugLevel() { return g_TextureDebugLevel; }

void Texture_LogUnpacked(const GPUTexture* texture) { LogLine(texture, "unpacked"); }
void Texture_LogFlushed(const GPUTexture* texture) { LogLine(texture, "flushed"); }
