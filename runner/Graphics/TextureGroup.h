#pragma once
// Texture groups and embedded images, read once from the data file and kept until shutdown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TexturePageEntry;

struct TextureGroup {
    const char* name = nullptr;
    // The chunk's pages (ids once the pages are made), then the atlas pages of its skeletal
    // sprites (ids already).
    std::vector<int32_t> textures;
    size_t chunkTextures = 0;
    std::vector<int32_t> sprites, skeletalSprites, fonts, tilesets;
};

struct EmbeddedImage {
    const char* name = nullptr;
    TexturePageEntry* entry = nullptr;
};

void TextureGroup_SetAll(std::vector<TextureGroup> groups);
const std::vector<TextureGroup>& TextureGroup_All();
// Texture ids below pageCount still name TXTR records; they become the pages' ids.
void TextureGroup_RemapTextures(const std::vector<int32_t>& idsByPage);
TextureGroup* TextureGroup_Find(const char* name);
TextureGroup* TextureGroup_FindByTexture(int32_t id);

void EmbeddedImage_SetAll(std::vector<EmbeddedImage> images);
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring);
void TextureGroup_Clear();
