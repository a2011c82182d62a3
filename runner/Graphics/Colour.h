#pragma once
// Colours are 0xBBGGRR (red in the low byte); vertex colours carry an alpha byte on top,
// 0xAABBGGRR. One home for every packing, unpacking and blending rule.
#include <cstdint>

struct HSVTriple {
    float hue = 0, saturation = 0, value = 0;  // each 0..255; hue 255 is a full turn
};

struct RGBTriple {
    uint8_t blue = 0, green = 0, red = 0;
};

inline int32_t Colour_GetRed(int32_t colour) { return colour & 255; }
inline int32_t Colour_GetGreen(int32_t colour) { return (colour >> 8) & 255; }
inline int32_t Colour_GetBlue(int32_t colour) { return (colour >> 16) & 255; }
// Nothing is masked: an overflowing channel spills into the next one.
int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue);
uint32_t Colour_PackRGB(int32_t red, int32_t green, int32_t blue);

HSVTriple Colour_ToHSV(uint32_t colour);
HSVTriple HSVTriple_Set(float hue, float saturation, float value);
uint32_t HSVTriple_ToColour(const HSVTriple& hsv);
RGBTriple RGBTriple_Set(uint8_t red, uint8_t green, uint8_t blue);
uint32_t RGBTriple_ToColour(const RGBTriple& rgb);

// Amounts are not clamped; a channel that leaves 0..255 wraps.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount);

inline uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alphaByte) { return (alphaByte << 24) | (colour & 0xFFFFFF); }
// 0..1 clamped, then truncated to a byte.
uint32_t Colour_AlphaToByte(float alpha);
// alpha × 255 truncated, then clamped to a byte.
uint32_t Colour_WithAlphaFloat(uint32_t colour, float alpha);
