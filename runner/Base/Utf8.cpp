#include "runner/Base/Utf8.h"

#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <wctype.h>

#include "runner/Platform/Console.h"

namespace {
// Bytes a lead byte announces; 1 for bytes that lead nothing.
int AnnouncedSize(unsigned char c)
{
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    return 1;
}

uint32_t Decode(const unsigned char* p, int size)
{
    switch (size) {
    case 1: return p[0] < 0x80 ? p[0] : UTF8_REPLACEMENT;
    case 2: return (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    }
}

// Script text is UTF-8 whatever the user's locale says about byte texts, so a locale whose
// character set is not UTF-8 gives way to "C.UTF-8" for its wide-character tables.
locale_t MakeCaseLocale()
{
    locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (user && strcasecmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (utf8) {
        if (user) freelocale(user);
        return utf8;
    }
    return user ? user : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
}

locale_t CaseLocale()
{
    static const locale_t locale = MakeCaseLocale();
    return locale;
}
}  // namespace

int Utf8_CharSize(const char* p)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] < 0x80) return u[0] ? 1 : 0;
    const int size = AnnouncedSize(u[0]);
    // The terminator is no continuation byte, so this stops at it.
    for (int i = 1; i < size; ++i)
        if (!Utf8_IsContinuation(u[i])) return i;
    return size;
}

const char* Utf8_PrevChar(const char* start, const char* p)
{
    if (p <= start) return start;
    const char* q = p - 1;
    for (int steps = 0; q > start && steps < 3 && Utf8_IsContinuation(static_cast<unsigned char>(*q)); ++steps) --q;
    // Every byte that is no continuation byte starts a character, so q does when the character
    // that starts there ends at p; otherwise the byte before p stands alone.
    return q + Utf8_CharSize(q) == p ? q : p - 1;
}

const char* Utf8_Skip(const char* p, int64_t n, int64_t* moved)
{
    int64_t done = 0;
    while (done < n && *p) {
        p += Utf8_CharSize(p);
        ++done;
    }
    if (moved) *moved = done;
    return p;
}

uint32_t Utf8_ReadChar(const char** cursor)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    if (p[0] < 0x80) {
        if (p[0]) *cursor += 1;
        return p[0];
    }
    const int size = Utf8_CharSize(*cursor);
    *cursor += size;
    if (size != AnnouncedSize(p[0])) return UTF8_REPLACEMENT;
    // Overlong forms (C0 80 would be a zero inside the text) and values past U+10FFFF are no
    // characters either.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    const uint32_t c = Decode(p, size);
    return c < kSmallest[size] || c > 0x10FFFF ? UTF8_REPLACEMENT : c;
}

int Utf8_EncodedSize(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void Utf8_WriteChar(char** cursor, uint32_t c)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
    if (c < 0x80) {
        p[0] = static_cast<unsigned char>(c);
        *cursor += 1;
    } else if (c < 0x800) {
        p[0] = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
        p[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        *cursor += 2;
    } else if (c < 0x10000) {
        p[0] = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
        p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        *cursor += 3;
    } else {
        p[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
        p[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        p[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        *cursor += 4;
    }
}

int Utf8_Length(const char* text)
{
    if (!text) return 0;
    int n = 0;
    const char* p = text;
    while (*p) {
        p += static_cast<unsigned char>(*p) < 0x80 ? 1 : Utf8_CharSize(p);
        ++n;
    }
    return n;
}

int Utf8_CompareN(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t ca = Utf8_ReadChar(&a);
        const uint32_t cb = Utf8_ReadChar(&b);
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
    return 0;
}

int Utf8_CompareNoCase(const char* a, const char* b)
{
    for (;;) {
        const uint32_t ca = Utf8_ReadChar(&a);
        const uint32_t cb = Utf8_ReadChar(&b);
        if (ca != cb && Utf8_ToLower(ca) != Utf8_ToLower(cb)) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0 || cb == 0) return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

const char* Utf8_FindLastOfTwo(const char* text, uint32_t c1, uint32_t c2)
{
    if (!text) return nullptr;
    const char* p = text + std::strlen(text);
    if (c1 == 0 || c2 == 0) return p;
    while (p > text) {
        p = Utf8_PrevChar(text, p);
        const char* at = p;
        const uint32_t c = Utf8_ReadChar(&at);
        if (c == c1 || c == c2) return p;
    }
    return nullptr;
}

uint32_t Utf8_ToLower(uint32_t c) { return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), CaseLocale())); }
uint32_t Utf8_ToUpper(uint32_t c) { return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), CaseLocale())); }
bool Utf8_IsUpper(uint32_t c) { return iswupper_l(static_cast<wint_t>(c), CaseLocale()) != 0; }
bool Utf8_IsLower(uint32_t c) { return iswlower_l(static_cast<wint_t>(c), CaseLocale()) != 0; }

int Text_HashToNewlineInPlace(char* text)
{
    if (!text) return 0;
    if (Game_IsNewFormat()) return Utf8_Length(text);
    const char* read = text;
    char* write = text;
    int count = 0;
    bool afterBackslash = false;
    while (*read) {
        const int size = Utf8_CharSize(read);
        if (*read == '#') {
            if (afterBackslash) {
                write[-1] = '#';
            } else {
                *write++ = '\n';
                ++count;
            }
            afterBackslash = false;
        } else {
            // The bytes move as they are: never more than were read, so the write stays behind
            // the read even for bytes that are no proper UTF-8.
            std::memmove(write, read, static_cast<size_t>(size));
            afterBackslash = *read == '\\';
            write += size;
            ++count;
        }
        read += size;
    }
    *write = 0;
    return count;
}
