// The registry of page entries scripts may name: the data file's entries and those made at run
// time. A value that is neither is never read as an address.
#include <unordered_set>

#include "runner/Graphics/TexturePage.h"

namespace {

uint32_t (*s_loadedCount)() = nullptr;
const uint8_t* (*s_loadedEntry)(uint32_t) = nullptr;
std::unordered_set<const void*> s_registered;
// The data file's entries, gathered once per load.
std::unordered_set<const void*> s_loaded;
bool s_loadedKnown = false;

void GatherLoaded()
{
    s_loaded.clear();
    const uint32_t n = s_loadedCount ? s_loadedCount() : 0;
    for (uint32_t i = 0; i < n; ++i)
        if (const uint8_t* e = s_loadedEntry(i)) s_loaded.insert(e);
    s_loadedKnown = true;
}

}  // namespace

void TextureEntry_SetLoadedSource(uint32_t (*count)(), const uint8_t* (*entry)(uint32_t))
{
    s_loadedCount = count;
    s_loadedEntry = entry;
    s_loadedKnown = false;
}

void TexturePage_FinishLoad() { GatherLoaded(); }

void TextureEntry_Register(TexturePageEntry* entry)
{
    if (entry) s_registered.insert(entry);
}

void TextureEntry_Unregister(TexturePageEntry* entry) { s_registered.erase(entry); }

bool TextureEntry_IsValid(const void* entry)
{
    if (!entry) return false;
    if (s_registered.count(entry)) return true;
    if (!s_loadedKnown || (s_loadedCount && s_loadedCount() != s_loaded.size())) GatherLoaded();
    return s_loaded.count(entry) != 0;
}

TexturePageEntry* TextureEntry_FromValue(const void* value)
{
    return TextureEntry_IsValid(value) ? static_cast<TexturePageEntry*>(const_cast<void*>(value)) : nullptr;
}

GPUTexture* TextureEntry_GPUTextureOf(const void* value)
{
    const intptr_t number = reinterpret_cast<intptr_t>(value);
    if (number == -1) return nullptr;
    if (number >= 0 && number <= INT32_MAX && TexturePage_Exists(int(number)))
        return TexturePage_GetGPUTexture(int(number));
    const TexturePageEntry* entry = TextureEntry_FromValue(value);
    return entry && TexturePage_Exists(entry->texture) ? TexturePage_GetGPUTexture(entry->texture) : nullptr;
}
