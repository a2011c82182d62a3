#pragma once
// The engine's text output: the text state (font, alignments), the line splitter with word
// wrap, measuring, and the four text draws that lay lines out and hand each to the font.
#include <cstdint>

#include "runner/Platform/TStringList.h"

class CFontCL;

// A line of the list as the font's line drawers take it.
inline const uint32_t* Text_LineCodes(const TStringList::Node* node)
{
    return reinterpret_cast<const uint32_t*>(node->line);
}

void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t halign);
int32_t GR_Text_GetHAlign();
void GR_Text_SetVAlign(int32_t valign);
int32_t GR_Text_GetVAlign();
// Game end and restart: the default font, left and top, the game's draw colour, full alpha.
void GR_Text_ResetState();
// Shutdown: the built-in font goes, then the same resets.
void GR_Text_Shutdown();
void GR_Text_CreateDefaultFont();
// The font the latest text operation chose (the built-in one when none is set).
CFontCL* GR_Text_ActiveFont();

// A negative wrap width turns wrapping off; a negative separation is the font's line height.
void GR_Text_SplitLines(const char* text, int32_t wrapWidth, TStringList* list);
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t wrapWidth);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth);
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
// Scaled and turned anticlockwise on screen by angle degrees about (x, y).
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                             float yscale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha);

// The splitter's whitespace: not U+00A0 nor U+2007, which keep words together.
bool Text_IsSpace(uint32_t code);

// What compiled scripts call for draw_set_font and draw_set_halign.
void Draw_SetFont(int32_t font);
void Draw_SetHAlign(int32_t halign);
