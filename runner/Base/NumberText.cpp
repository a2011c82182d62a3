/*
 * Turns doubles and integers into text and answers small questions about characters and exponents.
 * NumberText_Format first gets the digits and exponent from std::to_chars in scientific form, then
 * lays them out again through the bounded writer Text, so the layout does not depend on the
 * locale. Its null result means the buffer holds no finished text, though some characters may
 * already have been written.
 */
#include "runner/Base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {
struct CodeRange {
    uint32_t first;
    uint32_t last;
};

// Zs, Zl, Zp, Cc, Cf, Cs, Co and Mc above U+00A0.
constexpr CodeRange kSpaceRanges[] = {
#include "runner/Base/UnicodeSpaceTable.inc"
};

// A double has at most 767 significant decimal digits; asking for more only adds zeros,
// which are dropped anyway.
constexpr int kMaxDigits = 800;

// Each write either fits whole or leaves the position unchanged and answers false.
struct Text {
    char* at;
    char* end;  // one past the last usable byte, which is kept for the terminator
    bool Put(char c)
    {
        if (at >= end) return false;
        *at++ = c;
        return true;
    }
    bool Put(const char* s, size_t n)
    {
        if (static_cast<size_t>(end - at) < n) return false;
        std::memcpy(at, s, n);
        at += n;
        return true;
    }
    bool Repeat(char c, long n)
    {
        if (n < 0 || end - at < n) return false;
        std::memset(at, c, static_cast<size_t>(n));
        at += n;
        return true;
    }
};

char* Finish(Text& t)
{
    *t.at = '\0';
    return t.at;
}
}  // namespace

char* NumberText_Format(char* buffer, const double* value, int digits, int size)
{
    // The sum is widened so that a huge digits value cannot overflow. A request for 17 digits
    // needs at least 27 bytes.
    if (!buffer || !value || size <= 0 || static_cast<long long>(size) < static_cast<long long>(digits) + 10)
        return nullptr;
    const double v = *value;
    Text t{buffer, buffer + size - 1};

    if (std::isnan(v)) return t.Put("NaN", 3) ? Finish(t) : nullptr;
    if (std::isinf(v)) {
        // "-Infinity" takes 9 characters and a terminator, so past this check the writes cannot
        // fail.
        if (size <= 9) return nullptr;
        if (v < 0) t.Put('-');
        t.Put("Infinity", 8);
        return Finish(t);
    }
    // The sign bit is tested instead of v < 0, so negative zero comes out as "-0".
    if (std::signbit(v) && !t.Put('-')) return nullptr;
    if (v == 0) return t.Put('0') ? Finish(t) : nullptr;

    // Scientific form "d[.ddd]e[+-]x" gives the digits d1..dk and the exponent p - 1.
    char sci[kMaxDigits + 32];
    const double magnitude = std::fabs(v);
    std::to_chars_result r = digits <= 0
        ? std::to_chars(sci, std::end(sci), magnitude, std::chars_format::scientific)
        : std::to_chars(sci, std::end(sci), magnitude, std::chars_format::scientific, std::min(digits, kMaxDigits) - 1);
    if (r.ec != std::errc()) return nullptr;
    *r.ptr = '\0';

    char digitText[kMaxDigits + 2];
    int k = 0;
    const char* s = sci;
    for (; *s && *s != 'e'; ++s)
        if (*s != '.') digitText[k++] = *s;
    while (k > 1 && digitText[k - 1] == '0') --k;
    // p is where the decimal point falls among the digits: 1234.5 becomes "1.2345e+03", giving
    // digits 12345, k = 5 and p = 4.
    const long p = std::strtol(s + 1, nullptr, 10) + 1;

    bool ok;
    // With one digit, 1e20 has p = 21 and is written out in full, while 1e21 has p = 22 and stays
    // "1e+21". At the small end, 1e-6 has p = -5 and gives "0.000001"; 1e-7 gives "1e-7".
    if (p < -5 || p > k + 20) {
        ok = t.Put(digitText[0]);
        if (k > 1) ok = ok && t.Put('.') && t.Put(digitText + 1, static_cast<size_t>(k - 1));
        char exponent[16];
        const std::to_chars_result e = std::to_chars(exponent, std::end(exponent), std::labs(p - 1));
        ok = ok && t.Put('e') && t.Put(p - 1 < 0 ? '-' : '+') && t.Put(exponent, static_cast<size_t>(e.ptr - exponent));
    } else if (p > 0) {
        if (p >= k) {
            ok = t.Put(digitText, static_cast<size_t>(k)) && t.Repeat('0', p - k);
        } else {
            ok = t.Put(digitText, static_cast<size_t>(p)) && t.Put('.') &&
                 t.Put(digitText + p, static_cast<size_t>(k - p));
        }
    } else {
        ok = t.Put("0.", 2) && t.Repeat('0', -p) && t.Put(digitText, static_cast<size_t>(k));
    }
    return ok ? Finish(t) : nullptr;
}

char* Text_FromInt(int32_t value, char* out, int base)
{
    out[0] = 0;
    if (base < 2 || base > 36) return out;
    const bool negative = base == 10 && value < 0;
    // Negating as unsigned also works for the lowest int32, giving 2147483648 without signed
    // overflow. In base 16, -1 gives "ffffffff".
    uint32_t n = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[TEXT_FROM_INT_SIZE];
    int count = 0;
    // The body runs at least once, so zero gives "0". Digits come out lowest first and are
    // reversed below.
    do {
        const uint32_t d = n % static_cast<uint32_t>(base);
        digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        n /= static_cast<uint32_t>(base);
    } while (n);
    char* p = out;
    if (negative) *p++ = '-';
    while (count) *p++ = digits[--count];
    *p = 0;
    return out;
}

bool Text_IsWhiteSpace(uint32_t codePoint)
{
    if (codePoint <= 160) {
        // U+0085 is a control like the other C1 codes and counts as white space.
        return (codePoint >= 9 && codePoint <= 13) || codePoint == 32 || codePoint == 0x85 || codePoint == 160;
    }
    // The ranges must be sorted and must not overlap: the search finds the first one starting
    // after the code point, so only the range before it can hold it.
    const CodeRange* it = std::upper_bound(std::begin(kSpaceRanges), std::end(kSpaceRanges), codePoint,
                                           [](uint32_t c, const CodeRange& range) { return c < range.first; });
    return it != std::begin(kSpaceRanges) && codePoint <= (it - 1)->last;
}

uint32_t Double_ExponentBits(const double* value)
{
    uint64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    const uint32_t field = static_cast<uint32_t>(bits >> 32) & 0x7FF00000u;
    // The field's low 20 bits are zero, so the added 1 marks infinity and NaN as 0x7FF00001; 1.0
    // gives 0x3FF00000.
    return field == 0x7FF00000u ? field + 1 : field;
}
