#pragma once
// The number hexadecimal text stands for, character by character: each character shifts the
// number left by four bits and adds its digit, 0 for anything but 0-9, a-f and A-F. Wraps as
// 64-bit integers do.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/ksl/Text.h"

namespace game {

// Each ASCII character's digit value, 0 for a character that is no digit.
inline constexpr auto kHexDigits = [] {
    std::array<uint8_t, 128> digits{};
    for (int ch = 0; ch < 10; ++ch) digits[size_t('0' + ch)] = uint8_t(ch);
    for (int ch = 0; ch < 6; ++ch) digits[size_t('a' + ch)] = digits[size_t('A' + ch)] = uint8_t(10 + ch);
    return digits;
}();

inline uint64_t HexShifted(uint64_t number, uint32_t ch) { return (number << 4) + (ch < 128 ? kHexDigits[ch] : 0); }

inline int64_t HexNumber(const char* text)
{
    uint64_t number = 0;
    for (const char* p = text; *p;) number = HexShifted(number, Utf8_ReadChar(&p));
    return static_cast<int64_t>(number);
}

// The same of a text without zero bytes; one byte a character while it is ASCII.
inline int64_t HexNumber(std::string_view text)
{
    uint64_t number = 0;
    for (const char b : text) {
        if (static_cast<unsigned char>(b) >= 0x80) return HexNumber(std::string(text).c_str());
        number = HexShifted(number, static_cast<unsigned char>(b));
    }
    return static_cast<int64_t>(number);
}

}  // namespace game
