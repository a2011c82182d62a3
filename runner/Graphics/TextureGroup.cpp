/*
 * Keeps the texture groups and the embedded images in two static lists and looks them up by linear
 * search, the first match winning. TextureGroup_SetAll replaces the groups and re-arms the remap,
 * which has to run once the pages have ids and before TextureGroup_FindByTexture can match the
 * chunk's pages by id. Pointers handed out last only until their list is replaced or cleared.
 */
#include "runner/Graphics/TextureGroup.h"

#include <algorithm>
#include <cstring>

namespace {
std::vector<TextureGroup> s_groups;
std::vector<EmbeddedImage> s_images;
bool s_remapped = false;
}  // namespace

void TextureGroup_SetAll(std::vector<TextureGroup> groups)
{
    s_groups = std::move(groups);
    s_remapped = false;
}

const std::vector<TextureGroup>& TextureGroup_All() { return s_groups; }

void TextureGroup_RemapTextures(const std::vector<int32_t>& idsByPage)
{
    // Once per load: the chunk's numbers are replaced in place.
    if (s_remapped) return;
    // A second pass would take ids for page numbers: with idsByPage {1, 2}, page 0 becomes 1 and
    // would then become 2.
    s_remapped = true;
    for (TextureGroup& g : s_groups)
        for (size_t i = 0; i < g.chunkTextures && i < g.textures.size(); ++i) {
            // A number outside idsByPage is left as it is, and entries from chunkTextures on are
            // ids already.
            int32_t& t = g.textures[i];
            if (t >= 0 && size_t(t) < idsByPage.size()) t = idsByPage[size_t(t)];
        }
}

TextureGroup* TextureGroup_Find(const char* name)
{
    if (!name) return nullptr;
    for (TextureGroup& g : s_groups)
        if (g.name && std::strcmp(g.name, name) == 0) return &g;
    return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int32_t id)
{
    for (TextureGroup& g : s_groups)
        if (std::find(g.textures.begin(), g.textures.end(), id) != g.textures.end()) return &g;
    return nullptr;
}

void EmbeddedImage_SetAll(std::vector<EmbeddedImage> images) { s_images = std::move(images); }

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring)
{
    if (!name) return nullptr;
    for (const EmbeddedImage& image : s_images) {
        if (!image.name) continue;
        if (substring ? std::strstr(image.name, name) != nullptr : std::strcmp(image.name, name) == 0) return &image;
    }
    return nullptr;
}

void TextureGroup_Clear()
{
    s_groups.clear();
    s_images.clear();
    s_remapped = false;
}
