#pragma once
// What the font files share: the table's slots, the FreeType library and the built-in fonts.
#include <cstdint>
#include <memory>
#include <string>

class CFontCL;
struct FT_FaceRec_;

// Empties the table and gives it count empty slots.
void FontTable_Reset(int32_t count);
// Puts the font and its table name into the slot (any previous one is deleted).
void FontTable_Put(int32_t index, std::unique_ptr<CFontCL> font, const char* name);

// The library is made by Font_Init; false (with the error logged) when it cannot be.
bool FontFreeType_Init();
void FontFreeType_CloseFace(FT_FaceRec_** face);

// UTF-8 text of the sprite's frame count of consecutive characters from first.
std::string FontSprite_ConsecutiveMap(int32_t sprite, int32_t first);

// The built-in font of the newer or the older format, with its own page; null when the page
// cannot be made.
std::unique_ptr<CFontCL> Font_MakeBuiltin(bool newerFormat);
