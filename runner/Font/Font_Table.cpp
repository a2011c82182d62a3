// The font table: slots of fonts and their table names, indexed from 0. Deleting a font only
// empties its slot, so indices stay stable.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runner/Font/Font.h"
#include "runner/Font/Font_Internal.h"
#include "runner/Platform/Console.h"

namespace {

// Owns its font; a null font marks an empty slot.
struct Slot {
    std::unique_ptr<CFontCL> font;
    std::string name;
};

std::vector<Slot> s_fonts;
bool s_addAntialias = true;

// Appends a made font when it is valid; -1 (and the font gone) otherwise.
int32_t Append(std::unique_ptr<CFontCL> font)
{
    // Fonts go at the end and emptied slots are not refilled, so a deleted font's index is not
    // passed on to a newly added one.
    if (!font->valid) return -1;
    const int32_t index = int32_t(s_fonts.size());
    char name[256];
    // The name comes from the index, so a font put in slot 3 is called "__newfont3".
    std::snprintf(name, sizeof name, "__newfont%d", index);
    s_fonts.push_back({std::move(font), name});
    return index;
}

bool Replace(int32_t index, std::unique_ptr<CFontCL> font)
{
    // On failure the new font is destroyed on return and the slot keeps its old one.
    if (index < 0 || size_t(index) >= s_fonts.size() || !font->valid) return false;
    // Only the font changes, which deletes the previous one; the slot's table name stays.
    s_fonts[size_t(index)].font = std::move(font);
    return true;
}

}  // namespace

void FontTable_Reset(int32_t count)
{
    // Clearing first destroys the old fonts; resize alone would keep those in the slots that
    // remain.
    s_fonts.clear();
    s_fonts.resize(size_t(count));
}

void FontTable_Put(int32_t index, std::unique_ptr<CFontCL> font, const char* name)
{
    // The index is not checked, so FontTable_Reset must already have made enough slots.
    s_fonts[size_t(index)] = {std::move(font), name ? name : ""};
}

void Font_Init()
{
    // The result can be ignored because LoadTrueType calls it again before it opens a face.
    FontFreeType_Init();
    s_fonts.clear();
}

CFontCL* Font_Get(int32_t index)
{
    // Null covers both an index out of range and an empty slot, which is what Font_Exists relies
    // on.
    return index >= 0 && size_t(index) < s_fonts.size() ? s_fonts[size_t(index)].font.get() : nullptr;
}

bool Font_Exists(int32_t index) { return Font_Get(index) != nullptr; }

int32_t Font_Find(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < s_fonts.size(); ++i)
        if (s_fonts[i].font && s_fonts[i].name == name) return int32_t(i);
    return -1;
}

const char* Font_GetName(int32_t index)
{
    // The pointer belongs to the slot's string and is good only until that slot changes or the
    // table grows.
    return Font_Exists(index) ? s_fonts[size_t(index)].name.c_str() : "<undefined>";
}

bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index)) return false;
    s_fonts[size_t(index)] = Slot{};
    return true;
}

// Includes empty slots, so it is the upper limit for indices; Font_CountLive counts the fonts.
int32_t Font_Count() { return int32_t(s_fonts.size()); }

int32_t Font_CountLive()
{
    int32_t live = 0;
    for (const Slot& slot : s_fonts) live += slot.font ? 1 : 0;
    return live;
}

int32_t Font_AddTrueType(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    return Append(std::make_unique<CFontCL>(file, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    // The temporary text lives until the whole call returns, so passing its c_str() on is fine.
    return Font_AddSpriteExt(sprite, FontSprite_ConsecutiveMap(sprite, first).c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation)
{
    return Append(std::make_unique<CFontCL>(sprite, map, proportional, separation));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return Font_ReplaceSpriteExt(index, sprite, FontSprite_ConsecutiveMap(sprite, first).c_str(), proportional,
                                 separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation)
{
    return Replace(index, std::make_unique<CFontCL>(sprite, map, proportional, separation));
}

void Font_FreeAll() { s_fonts.clear(); }

void Font_SetAddAntialias(bool on) { s_addAntialias = on; }
bool Font_GetAddAntialias() { return s_addAntialias; }
