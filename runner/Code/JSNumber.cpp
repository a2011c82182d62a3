/*
 * Converts script values to numbers. JS_ToNumber picks the path by kind: plain numbers convert
 * directly, texts go through TextToNumber, and objects other than instances are first reduced to a
 * primitive, which is then converted by a second call. For texts, the end of the number is found
 * by the scanner here and strtod_l only sees that piece, so spellings that strtod_l knows but the
 * scanner does not, such as "inf", give NaN.
 */
#include "runner/Code/JSNumber.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runner/Base/CLocale.h"
#include "runner/Base/NumberText.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Object/JSConvert.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"

namespace {
// One UTF-8 code point; the lead byte decides the length, and a terminating zero is never
// stepped over.
uint32_t ReadCodePoint(const char*& p)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    uint32_t c = s[0];
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // Keeps the payload bits of the lead byte: 4 for a three-byte sequence. E2 80 89 starts as 2,
    // becomes 0x80 and ends as 0x2009.
    if (extra) c &= 0x3F >> extra;
    int used = 1;
    for (int i = 1; i <= extra; ++i) {
        if (s[i] == 0) break;
        c = (c << 6) | (s[i] & 0x3F);
        ++used;
    }
    p += used;
    return c;
}

const char* SkipWhiteSpace(const char* p)
{
    while (*p) {
        // Decoding moves a copy, so p stays on the first character that is not white space.
        const char* next = p;
        if (!Text_IsWhiteSpace(ReadCodePoint(next))) break;
        p = next;
    }
    return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The end of the longest decimal number at p: sign, digits, point, digits, exponent. Answers p
// when no digit is there.
const char* ScanDecimal(const char* p)
{
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    bool digits = false;
    while (IsDigit(*q)) { ++q; digits = true; }
    if (*q == '.') {
        ++q;
        while (IsDigit(*q)) { ++q; digits = true; }
    }
    if (!digits) return p;
    if (*q == 'e' || *q == 'E') {
        // The exponent counts only if a digit follows. In "2e" the number ends after the 2, and
        // the leftover "e" then makes TextToNumber answer NaN.
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            while (IsDigit(*e)) ++e;
            q = e;
        }
    }
    return q;
}

double ParseDecimal(const char* from, const char* to)
{
    size_t n = static_cast<size_t>(to - from);
    char small[128];
    // The copy gives strtod_l a terminator exactly at the end that was scanned. Texts up to 127
    // characters fit the local buffer with their zero; longer ones are allocated and freed below.
    char* text = n < sizeof small ? small : static_cast<char*>(MEM_ALLOC_NOCLEAR(n + 1));
    std::memcpy(text, from, n);
    text[n] = 0;
    double x = strtod_l(text, nullptr, CLocale_Get());
    if (text != small) MEM_FREE(text);
    return x;
}

// The number of a text, as a value.
RValue TextToNumber(const char* text, bool keepInt64)
{
    const RValue nan = RValue_Real(RValue_NaN());
    const char* p = SkipWhiteSpace(text);
    // A text of nothing but white space is 0, not NaN.
    if (!*p) return RValue_Real(0.0);
    RValue result;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (HexDigit(*p) < 0) return nan;
        uint64_t n = 0;
        for (int d; (d = HexDigit(*p)) >= 0; ++p) n = (n << 4) | static_cast<uint64_t>(d);
        // The limit is the signed one: "0x7FFFFFFF" gives a real, "0x80000000" an Int64 of
        // 2147483648.
        result = n <= static_cast<uint64_t>(INT32_MAX) && !keepInt64 ? RValue_Real(static_cast<double>(n))
                                                                      : RValue_Int64(static_cast<int64_t>(n));
    } else if (std::strncmp(p, "+Infinity", 9) == 0 || std::strncmp(p, "-Infinity", 9) == 0) {
        double inf = std::numeric_limits<double>::infinity();
        result = RValue_Real(p[0] == '-' ? -inf : inf);
        p += 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        result = RValue_Real(std::numeric_limits<double>::infinity());
        p += 8;
    } else {
        const char* end = ScanDecimal(p);
        if (end == p) return nan;
        result = RValue_Real(ParseDecimal(p, end));
        p = end;
    }
    p = SkipWhiteSpace(p);
    // Anything left after the number spoils it: " 12 " is 12, "12px" is NaN. The same check
    // rejects "-0x10", where the decimal scan stops after "-0".
    return *p ? nan : result;
}
}  // namespace

int JS_ToNumber(RValue* out, const RValue* value, bool keepInt64)
{
    RValue result;
    int answer = 0;
    switch (RValue_GetKind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL: result = RValue_Real(value->val); break;
    case KIND_INT32: result = RValue_Real(value->v32); break;
    case KIND_INT64: result = RValue_Real(static_cast<double>(value->v64)); break;
    case KIND_NULL:
    case KIND_UNDEFINED: result = RValue_Real(0.0); break;
    case KIND_STRING: result = TextToNumber(RValue_GetStringOrEmpty(value), keepInt64); break;
    case KIND_OBJECT: {
        QBObjectBase* object = value->pObj;
        // Instances are answered by id before JS_ToPrimitive is tried.
        if (object && object->kind == OBJECT_KIND_INSTANCE) {
            result = RValue_Real(Instance_GetId(reinterpret_cast<CInstance*>(object)));
            break;
        }
        RValue primitive = RValue_Undefined();
        if (JS_ToPrimitive(&primitive, value, PRIMITIVE_HINT_NUMBER) != 0) {
            RValue_Free(&primitive);
            result = RValue_Real(RValue_NaN());
            answer = 1;
            break;
        }
        // A primitive converts without calling anything, so nothing can throw past it.
        result = RValue_Undefined();
        // Result starts as undefined because the inner call leaves it alone for a primitive of a
        // kind without a number.
        answer = JS_ToNumber(&result, &primitive, keepInt64);
        RValue_Free(&primitive);
        break;
    }
    // Returns past the release below, which is what keeps out unchanged for these kinds.
    default: return 0;
    }
    // Out is released only once the result is complete, so it may be the same value as the input.
    RValue_Free(out);
    *out = result;
    return answer;
}
