/*
 * Converts between packed colours (red in the low byte), hue-saturation-value triples on a 0 to
 * 255 scale, and byte triples, and also blends colours and sets alpha. The functions keep no
 * state. They differ in how they treat fractions and values out of range, so they are not
 * interchangeable.
 */
#include "runner/Graphics/Colour.h"

#include <algorithm>
#include <cmath>

int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue)
{
    // Nothing is masked, so a large component carries into the next: green 256 adds 1 to blue.
    // Colour_PackRGB cuts the same 256 to 0. Unsigned arithmetic keeps negative input well
    // defined.
    const uint32_t v = ((((uint32_t(blue) << 8) + uint32_t(green)) << 8) + uint32_t(red));
    return int32_t(v);
}

uint32_t Colour_PackRGB(int32_t red, int32_t green, int32_t blue)
{
    return (uint32_t(blue & 255) << 16) | (uint32_t(green & 255) << 8) | uint32_t(red & 255);
}

HSVTriple Colour_ToHSV(uint32_t colour)
{
    const float r = float(colour & 255) / 255.0f;
    const float g = float((colour >> 8) & 255) / 255.0f;
    const float b = float((colour >> 16) & 255) / 255.0f;
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float delta = max - min;
    float hue = 0, saturation = 0;
    // Black skips the division by max, and greys, with saturation 0, skip the division by delta;
    // both keep hue 0. Pure blue gets 240 degrees, stored as 240 * 255 / 360 = 170.
    if (max != 0) {
        saturation = delta / max;
        if (saturation != 0) {
            // Ties go to red, then green.
            if (r == max)
                hue = 60.0f * (g - b) / delta;
            else if (g == max)
                hue = 60.0f * (b - r) / delta + 120.0f;
            else
                hue = 60.0f * (r - g) / delta + 240.0f;
            if (hue < 0) hue += 360.0f;
        }
    }
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 255.0f); };
    return {clamp(hue * 255.0f / 360.0f), clamp(saturation * 255.0f), clamp(max * 255.0f)};
}

HSVTriple HSVTriple_Set(float hue, float saturation, float value)
{
    return {std::clamp(hue, 0.0f, 255.0f), std::clamp(saturation, 0.0f, 255.0f), std::clamp(value, 0.0f, 255.0f)};
}

uint32_t HSVTriple_ToColour(const HSVTriple& hsv)
{
    float h = hsv.hue * 360.0f / 255.0f;
    // A hue of 255 is the full circle, the same red as 0. Left at 360 it would give sector 6 and
    // fall into the default case, which is meant for sector 5.
    if (h == 360.0f) h = 0;
    const float s = hsv.saturation / 255.0f;
    const float v = hsv.value / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0) {
        const int i = int(h / 60.0f);
        const float f = h / 60.0f - float(i);
        const float p = (1 - s) * v, q = (1 - f * s) * v, t = (1 - (1 - f) * s) * v;
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    auto byte = [](float c) {
        const int x = int(c * 255.0f + 0.5f);
        return uint32_t(x >= 255 ? 255 : (x < 0 ? 0 : x));
    };
    return (byte(b) << 16) | (byte(g) << 8) | byte(r);
}

RGBTriple RGBTriple_Set(uint8_t red, uint8_t green, uint8_t blue) { return {blue, green, red}; }

uint32_t RGBTriple_ToColour(const RGBTriple& rgb)
{
    return (uint32_t(rgb.blue) << 16) | (uint32_t(rgb.green) << 8) | uint32_t(rgb.red);
}

// The top byte of the result is 0, whatever alpha the inputs had. Blending channels 0 and 255 at
// 0.5 gives 127.5, which becomes 128, while 0 and 1 give 0.5, which becomes 0.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float a = float((colour1 >> shift) & 255), b = float((colour2 >> shift) & 255);
        const float v = a * (1.0f - amount) + b * amount;
        // Halves round to even (the default rounding mode).
        const long n = std::lrintf(v);
        out |= (uint32_t(n) & 255) << shift;
    }
    return out;
}

// The fraction is dropped, not rounded: 0.5 gives 127.
uint32_t Colour_AlphaToByte(float alpha) { return uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f); }

uint32_t Colour_WithAlphaFloat(uint32_t colour, float alpha)
{
    // The range is tested before the cast, since converting a float that int cannot hold is
    // undefined.
    const float scaled = alpha * 255.0f;
    int a;
    if (!(scaled > -1.0f))
        a = 0;  // also keeps NaN and huge negatives out of the conversion
    else if (scaled >= 256.0f)
        a = 255;
    else
        a = std::clamp(int(scaled), 0, 255);
    return (uint32_t(a) << 24) | (colour & 0xFFFFFF);
}
