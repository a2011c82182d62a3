/*
 * Implements the script's text functions on UTF-8 bytes, with positions that count characters
 * outside the byte functions. A handler reads its arguments as C strings, turns positions into
 * byte pointers, and usually assembles new text in an OutText, whose Store hands the finished
 * block to the result. Forward searches share FindFrom, which turns a byte match into a character
 * count. The file keeps no state of its own between calls.
 */
#include "runner/Function/Function_String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runner/Base/CLocale.h"
#include "runner/Base/Utf8.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"

namespace {
// string_format's width and decimal count are cut here, which keeps its output a few
// kilobytes whatever the script asks for.
constexpr int kMaxFormatField = 10000;
// One below the largest int32_t, so a length still fits that type with its terminator added; Store
// narrows the length to int32_t.
constexpr size_t kMaxStringBytes = 0x7FFFFFFE;

// A growable memory-manager text that becomes the result's string without another copy.
class OutText {
public:
    OutText() = default;
    ~OutText() { MEM_FREE(m_data); }
    OutText(const OutText&) = delete;
    OutText& operator=(const OutText&) = delete;

    // Capacity grows by half or to the need, whichever is larger: from 100 bytes, a need of 101
    // gives 150 and a need of 400 gives 400. The block may move, so earlier pointers from Data or
    // Tail are stale afterwards.
    void Reserve(size_t need)
    {
        if (need <= m_capacity) return;
        size_t grown = m_capacity + m_capacity / 2;
        if (grown < need) grown = need;
        m_data = static_cast<char*>(MEM_REALLOC(m_data, grown));
        m_capacity = grown;
    }
    // The bytes must not come from this object's own block, which Reserve may move before the
    // copy. The extra byte requested leaves room for the terminator.
    void Append(const char* p, size_t n)
    {
        if (n > kMaxStringBytes) {
            TooLong();
            return;
        }
        Reserve(m_length + n + 1);
        std::memcpy(m_data + m_length, p, n);
        m_length += n;
    }
    void Append(char c) { Append(&c, 1); }
    char* Data() { return m_data; }
    // Writing space for bytes the caller fills in at Tail().
    char* Tail() { return m_data + m_length; }
    // Reserves nothing: the caller must have called Reserve for these bytes before writing them.
    void Grow(size_t n) { m_length += n; }

    // Gives the block to the result and forgets it, so the destructor does not free the string's
    // bytes. A builder that was never appended to gets its one terminator byte here and yields an
    // empty string. A text that is too long leaves the result as it was.
    void Store(RValue* result)
    {
        if (m_length > kMaxStringBytes) {
            TooLong();
            return;
        }
        Reserve(m_length + 1);
        m_data[m_length] = 0;
        RValue_Free(result);
        *result = RValue_Undefined();
        result->pString = RefCountedString_Adopt(m_data, static_cast<int32_t>(m_length));
        result->kind = KIND_STRING;
        m_data = nullptr;
        m_capacity = m_length = 0;
    }

private:
    static void TooLong() { VM_Error("%s : result too long", g_CurrentBuiltinName ? g_CurrentBuiltinName : ""); }

    char* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
};

void SetBytes(RValue* result, const char* p, size_t n)
{
    OutText out;
    out.Append(p, n);
    out.Store(result);
}

// The text unchanged: a string argument is shared rather than copied.
void SetUnchanged(RValue* result, RValue* arg, const char* text)
{
    if (RValue_GetKind(arg) == KIND_STRING)
        RValue_Copy(result, arg);
    else
        RValue_SetString(result, text);
}

// The next place at or after p, reached by stepping whole characters from p, where the bytes of
// sub begin; null when there is none. *steps grows by the characters stepped over.
const char* FindFrom(const char* p, const char* end, const char* sub, size_t subLength, int64_t* steps)
{
    // Each round lets memmem find the bytes, then walks whole characters up to them. In "aéb" a
    // search for "b" matches at byte 3; the walk takes one byte, then two, so two characters are
    // counted. Callers handle an empty sub themselves, since memmem would match it at once.
    for (;;) {
        const char* candidate = static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), sub, subLength));
        if (!candidate) return nullptr;
        int64_t n = 0;
        while (p < candidate) {
            // Eight ASCII bytes at a time are eight characters.
            uint64_t word;
            // A set top bit in one of the bytes means a non-ASCII character and sends the walk to
            // the slower step. The distance test lets this jump reach the candidate but not pass
            // it, and memcpy allows an unaligned p.
            if (candidate - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
                p += 8;
                n += 8;
                continue;
            }
            p += static_cast<unsigned char>(*p) < 0x80 ? 1 : Utf8_CharSize(p);
            ++n;
        }
        *steps += n;
        if (p == candidate) return candidate;
        // The bytes matched from inside a character; the search goes on after it.
    }
}

bool MatchesAt(const char* p, const char* end, const char* sub, size_t subLength)
{
    return static_cast<size_t>(end - p) >= subLength && std::memcmp(p, sub, subLength) == 0;
}

// Resumes behind each match, so inserted text is not searched again and matches do not overlap.
// Replacing all "aa" in "aaa" with "b" gives "ba".
void Replace(RValue* result, RValue* args, bool all)
{
    const char* s = Arg_GetString(args, 0);
    const char* sub = Arg_GetString(args, 1);
    const char* with = Arg_GetString(args, 2);
    const size_t subLength = std::strlen(sub);
    // An empty sub would match at p without moving it, and the replace-all loop would not end.
    if (subLength == 0) {
        SetUnchanged(result, &args[0], s);
        return;
    }
    const char* end = s + std::strlen(s);
    const size_t withLength = std::strlen(with);
    OutText out;
    const char* p = s;
    int64_t steps = 0;
    while (const char* match = FindFrom(p, end, sub, subLength, &steps)) {
        out.Append(p, static_cast<size_t>(match - p));
        out.Append(with, withLength);
        p = match + subLength;
        if (!all) break;
    }
    out.Append(p, static_cast<size_t>(end - p));
    out.Store(result);
}

// Code points the predicate picks are replaced by their mapping; the rest keep their bytes.
template <class Pick, class Map>
void MapCase(RValue* result, const char* s, Pick pick, Map map)
{
    // The first pass adds up the exact output size, as a mapped character may need a different
    // number of bytes. The second pass writes at Tail without a capacity check, so pick and map
    // must answer the same both times.
    size_t size = 0;
    for (const char* p = s; *p;) {
        const char* at = p;
        const uint32_t c = Utf8_ReadChar(&p);
        size += pick(c) ? static_cast<size_t>(Utf8_EncodedSize(map(c))) : static_cast<size_t>(p - at);
    }
    OutText out;
    out.Reserve(size + 1);
    for (const char* p = s; *p;) {
        const char* at = p;
        const uint32_t c = Utf8_ReadChar(&p);
        if (pick(c)) {
            char* tail = out.Tail();
            char* cursor = tail;
            Utf8_WriteChar(&cursor, map(c));
            out.Grow(static_cast<size_t>(cursor - tail));
        } else {
            out.Append(at, static_cast<size_t>(p - at));
        }
    }
    out.Store(result);
}

// Each kept character is written as one byte, so the predicate must accept ASCII only. The output
// is never longer than the input, so one Reserve is enough.
template <class Keep>
void Filter(RValue* result, RValue* args, Keep keep)
{
    const char* s = Arg_GetString(args, 0);
    OutText out;
    out.Reserve(std::strlen(s) + 1);
    for (const char* p = s; *p;) {
        const uint32_t c = Utf8_ReadChar(&p);
        if (keep(c)) out.Append(static_cast<char>(c));
    }
    out.Store(result);
}

bool IsLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// The character at a 1-based position (below 1 counts as 1); the terminator beyond the end.
const char* CharAt(const char* s, int32_t pos) { return Utf8_Skip(s, pos < 1 ? 0 : int64_t(pos) - 1); }
}  // namespace

// Zero leaves the array all zero and gives an empty string. A negative code becomes the byte of
// its low seven bits, so -1 gives 127. Five bytes hold the longest UTF-8 sequence, four bytes, and
// a terminator.
BUILTIN(F_Chr)
{
    const int32_t code = Arg_GetInt32(args, 0);
    char bytes[5] = {0, 0, 0, 0, 0};
    if (code < 0) {
        bytes[0] = static_cast<char>(code & 0x7F);
    } else if (code > 0) {
        char* cursor = bytes;
        Utf8_WriteChar(&cursor, static_cast<uint32_t>(code));
    }
    RValue_SetString(result, bytes);
}

// Makes one raw byte without encoding it: 233 gives the single byte 0xE9, where chr gives a
// two-byte character. Only the low eight bits count, so 256 gives an empty string.
BUILTIN(F_AnsiChar)
{
    const char bytes[2] = {static_cast<char>(Arg_GetInt32(args, 0) & 0xFF), 0};
    RValue_SetString(result, bytes);
}

BUILTIN(F_Ord)
{
    const char* s = Arg_GetString(args, 0);
    *result = RValue_Real(Utf8_ReadChar(&s));
}

BUILTIN(F_StringLength)
{
    *result = RValue_Real(Utf8_Length(Arg_GetString(args, 0)));
}

BUILTIN(F_StringByteLength)
{
    *result = RValue_Real(static_cast<double>(std::strlen(Arg_GetString(args, 0))));
}

BUILTIN(F_StringByteAt)
{
    const char* s = Arg_GetString(args, 0);
    const int64_t length = static_cast<int64_t>(std::strlen(s));
    // The upper bound stays at least 1 because std::clamp needs its bounds in order. With "abc",
    // position 0 answers 97 and position 10 answers 99.
    const int64_t pos = std::clamp<int64_t>(Arg_GetInt32(args, 1), 1, std::max<int64_t>(length, 1));
    // An empty text has no byte to clamp to; it answers 0.
    *result = RValue_Real(length == 0 ? 0 : static_cast<unsigned char>(s[pos - 1]));
}

// Changes one byte in a copy, so the argument's own text is untouched. The position counts bytes
// from 1 and raises when out of range; a value of 321 writes 65, its low eight bits.
BUILTIN(F_StringSetByteAt)
{
    const char* s = Arg_GetString(args, 0);
    const int32_t pos = Arg_GetInt32(args, 1);
    const int32_t byte = Arg_GetInt32(args, 2);
    const size_t length = std::strlen(s);
    if (pos < 1 || static_cast<size_t>(pos) > length) {
        VM_ErrorMessage("string_set_byte_at : index beyond end of string");
        return;
    }
    OutText out;
    out.Append(s, length);
    out.Data()[pos - 1] = static_cast<char>(byte & 0xFF);
    out.Store(result);
}

BUILTIN(F_StringCharAt)
{
    const char* p = CharAt(Arg_GetString(args, 0), Arg_GetInt32(args, 1));
    SetBytes(result, p, static_cast<size_t>(Utf8_CharSize(p)));
}

BUILTIN(F_StringOrdAt)
{
    // Beyond the last character CharAt gives the terminator, and -1 tells that apart from a code
    // point.
    const char* p = CharAt(Arg_GetString(args, 0), Arg_GetInt32(args, 1));
    *result = RValue_Real(*p ? static_cast<double>(Utf8_ReadChar(&p)) : -1.0);
}

// Copies the bytes between two character boundaries: ("hello", 2, 3) gives "ell". A position below
// 1 starts at the first character without shortening the count, so ("hello", 0, 3) gives "hel".
BUILTIN(F_StringCopy)
{
    const char* s = Arg_GetString(args, 0);
    const int32_t pos = Arg_GetInt32(args, 1);
    const int32_t count = Arg_GetInt32(args, 2);
    const char* from = CharAt(s, pos);
    const char* to = Utf8_Skip(from, count < 0 ? 0 : count);
    SetBytes(result, from, static_cast<size_t>(to - from));
}

BUILTIN(F_StringDelete)
{
    const char* s = Arg_GetString(args, 0);
    const int32_t pos = Arg_GetInt32(args, 1);
    const int32_t count = Arg_GetInt32(args, 2);
    // Unlike in string_copy, a position below 1 is not moved to 1; nothing is deleted. In range,
    // ("hello", 2, 3) keeps the head "h" and the tail "o" and gives "ho".
    if (pos < 1 || count <= 0 || pos > Utf8_Length(s)) {
        SetUnchanged(result, &args[0], s);
        return;
    }
    const char* from = Utf8_Skip(s, pos - 1);
    const char* to = Utf8_Skip(from, count);
    const size_t head = static_cast<size_t>(from - s), tail = std::strlen(to);
    OutText out;
    out.Reserve(head + tail + 1);
    out.Append(s, head);
    out.Append(to, tail);
    out.Store(result);
}

BUILTIN(F_StringInsert)
{
    const char* sub = Arg_GetString(args, 0);
    const char* s = Arg_GetString(args, 1);
    const int32_t pos = Arg_GetInt32(args, 2);
    const int32_t length = Utf8_Length(s);
    // Length plus 1 is the place after the last character, so large positions append: "X" into
    // "abc" at 99 is clamped to 4 and gives "abcX".
    const int64_t at = std::clamp<int64_t>(pos, 1, int64_t(length) + 1);
    const char* split = Utf8_Skip(s, at - 1);
    const size_t head = static_cast<size_t>(split - s), middle = std::strlen(sub), tail = std::strlen(split);
    OutText out;
    out.Reserve(head + middle + tail + 1);
    out.Append(s, head);
    out.Append(sub, middle);
    out.Append(split, tail);
    out.Store(result);
}

BUILTIN(F_StringPos)
{
    const char* sub = Arg_GetString(args, 0);
    const char* s = Arg_GetString(args, 1);
    double pos = 0.0;
    // An empty text on either side answers 0. The steps are the characters before the match, hence
    // the plus 1.
    if (*sub && *s) {
        int64_t steps = 0;
        if (FindFrom(s, s + std::strlen(s), sub, std::strlen(sub), &steps)) pos = static_cast<double>(steps + 1);
    }
    *result = RValue_Real(pos);
}

BUILTIN(F_StringPosExt)
{
    const char* sub = Arg_GetString(args, 0);
    const char* s = Arg_GetString(args, 1);
    // This is the number of characters to skip, so the search begins one position later. For "a"
    // in "banana" with 2, it runs over "nana", steps over one character and answers 2 + 1 + 1 = 4.
    const int64_t start = std::max<int32_t>(Arg_GetInt32(args, 2), 0);
    double pos = 0.0;
    if (*s) {
        const char* from = Utf8_Skip(s, start);
        if (!*sub) {
            // The empty text is found at the first character searched, when there is one.
            if (*from) pos = static_cast<double>(start + 1);
        } else {
            int64_t steps = 0;
            if (FindFrom(from, from + std::strlen(from), sub, std::strlen(sub), &steps))
                pos = static_cast<double>(start + steps + 1);
        }
    }
    *result = RValue_Real(pos);
}

BUILTIN(F_StringLastPos)
{
    const char* sub = Arg_GetString(args, 0);
    const char* s = Arg_GetString(args, 1);
    const size_t subLength = std::strlen(sub);
    const char* end = s + std::strlen(s);
    int64_t pos = Utf8_Length(s);
    double found = 0.0;
    // Walks back one character at a time while pos names the position of p. "an" in "banana" fails
    // at 6 and 5 and is found at 4. An empty sub matches at once and answers the text's length.
    for (const char* p = end; p > s; --pos) {
        p = Utf8_PrevChar(s, p);
        if (MatchesAt(p, end, sub, subLength)) {
            found = static_cast<double>(pos);
            break;
        }
    }
    *result = RValue_Real(found);
}

BUILTIN(F_StringLastPosExt)
{
    const char* sub = Arg_GetString(args, 0);
    const char* s = Arg_GetString(args, 1);
    int64_t start = Arg_GetInt32(args, 2);
    const int64_t length = Utf8_Length(s), subChars = Utf8_Length(sub);
    *result = RValue_Real(0.0);
    if (start < 0 || subChars > length) return;
    // A later start would run sub past the end. For "na" in "banana" the last possible start is 6
    // - 2 + 1 = 5.
    start = std::min(start, length - subChars + 1);
    const size_t subLength = std::strlen(sub);
    const char* end = s + std::strlen(s);
    // From position 0 only the first character is tried, and a miss there counts down to -1.
    if (start == 0) {
        result->val = MatchesAt(s, end, sub, subLength) ? 0.0 : -1.0;
        return;
    }
    const char* p = Utf8_Skip(s, start - 1);
    for (int64_t pos = start;; --pos) {
        if (MatchesAt(p, end, sub, subLength)) {
            result->val = static_cast<double>(pos);
            return;
        }
        if (p == s) return;
        p = Utf8_PrevChar(s, p);
    }
}

BUILTIN(F_StringCount)
{
    const char* sub = Arg_GetString(args, 0);
    const char* s = Arg_GetString(args, 1);
    const size_t length = std::strlen(s);
    const size_t subLength = std::strlen(sub);
    double count = 0.0;
    if (length > 0 && subLength == 0) {
        // An empty sub answers the length in bytes, not characters: 2 for "é".
        count = static_cast<double>(length);
    } else if (length > 0) {
        const char* end = s + length;
        int64_t steps = 0;
        // Each search resumes one byte after the start of the last match, so overlapping
        // occurrences count.
        for (const char* p = s; p < end;) {
            // The step count is not used here. "aa" in "aaa" is found at byte 0 and again at byte
            // 1, which counts 2.
            const char* match = FindFrom(p, end, sub, subLength, &steps);
            if (!match) break;
            count += 1.0;
            p = match + 1;
        }
    }
    *result = RValue_Real(count);
}

BUILTIN(F_StringReplace) { Replace(result, args, false); }
BUILTIN(F_StringReplaceAll) { Replace(result, args, true); }

BUILTIN(F_StringLower)
{
    MapCase(result, Arg_GetString(args, 0), Utf8_IsUpper, Utf8_ToLower);
}

BUILTIN(F_StringUpper)
{
    MapCase(result, Arg_GetString(args, 0), Utf8_IsLower, Utf8_ToUpper);
}

BUILTIN(F_StringRepeat)
{
    const char* s = Arg_GetString(args, 0);
    const int32_t n = Arg_GetInt32(args, 1);
    const size_t length = std::strlen(s);
    OutText out;
    if (n > 0 && length > 0) {
        // Dividing the limit avoids a product that could overflow. For n = 1000000000 the quotient
        // is 2, so a text of 3 bytes raises.
        if (length > kMaxStringBytes / static_cast<size_t>(n)) {
            VM_ErrorMessage("string_repeat : result too long");
            return;
        }
        out.Reserve(length * static_cast<size_t>(n) + 1);
        for (int32_t i = 0; i < n; ++i) out.Append(s, length);
    }
    out.Store(result);
}

BUILTIN(F_StringLetters) { Filter(result, args, IsLetter); }
BUILTIN(F_StringDigits) { Filter(result, args, IsDigit); }

BUILTIN(F_StringLettersDigits)
{
    Filter(result, args, [](uint32_t c) { return IsLetter(c) || IsDigit(c); });
}

BUILTIN(F_StringHashToNewline)
{
    char* made = nullptr;
    // Holds the address of made, not its value, so the text that RValue_ToNewText stores later is
    // freed on leaving the function.
    struct Free {
        char** p;
        ~Free() { MEM_FREE(*p); }
    } freeMade{&made};
    const char* s;
    if (RValue_GetKind(&args[0]) == KIND_STRING) {
        s = RValue_GetStringOrEmpty(&args[0]);
    } else {
        RValue_ToNewText(&args[0], 1024, &made);
        s = made;
    }
    OutText out;
    out.Reserve(2 * std::strlen(s) + 1);
    bool afterBackslash = false;
    for (const char* p = s; *p;) {
        const char* at = p;
        const uint32_t c = Utf8_ReadChar(&p);
        // A backslash protects the # after it and stays in the output: "a\#b" is unchanged, while
        // in "a#b" a CR LF pair replaces the #.
        if (c == '#' && !afterBackslash)
            out.Append("\r\n", 2);
        else
            out.Append(at, static_cast<size_t>(p - at));
        afterBackslash = c == '\\';
    }
    out.Store(result);
}

BUILTIN(F_StringFormat)
{
    if (args[0].kind == KIND_STRING) {
        RValue_Copy(result, &args[0]);
        return;
    }
    const double x = Arg_GetReal(args, 0);
    const int32_t total = Arg_GetInt32(args, 1);
    const int32_t decimals = Arg_GetInt32(args, 2);
    const int t = std::clamp(total, 0, kMaxFormatField);
    const int d = std::clamp(decimals, 0, kMaxFormatField);
    // The total covers only the part before the point, so the decimals and the point are added.
    // For (3.14159, 5, 2) the width is 5 + 2 + 1 = 8, and the output is "3.14" behind four spaces.
    const int width = t + d + (decimals >= 1 ? 1 : 0);
    CLocaleScope cLocale;
    // With a null buffer snprintf only returns the length, without the terminator. A large number
    // can outgrow the width, so the size has to be measured.
    const int needed = std::snprintf(nullptr, 0, "%*.*f", width, d, x);
    if (needed < 0) {
        RValue_SetString(result, "");
        return;
    }
    OutText out;
    out.Reserve(static_cast<size_t>(needed) + 1);
    std::snprintf(out.Tail(), static_cast<size_t>(needed) + 1, "%*.*f", width, d, x);
    out.Grow(static_cast<size_t>(needed));
    out.Store(result);
}

namespace {
// Each row ties a script name to its argument count and handler. The handlers index args directly,
// so the count must cover the highest index read: string_copy reads 0 to 2 and has 3.
const BuiltinFunctionRow kStringRows[] = {
    {"string_format", 3, F_StringFormat},
    {"chr", 1, F_Chr},
    {"ansi_char", 1, F_AnsiChar},
    {"ord", 1, F_Ord},
    {"string_length", 1, F_StringLength},
    {"string_pos", 2, F_StringPos},
    {"string_pos_ext", 3, F_StringPosExt},
    {"string_last_pos", 2, F_StringLastPos},
    {"string_last_pos_ext", 3, F_StringLastPosExt},
    {"string_copy", 3, F_StringCopy},
    {"string_char_at", 2, F_StringCharAt},
    {"string_ord_at", 2, F_StringOrdAt},
    {"string_byte_length", 1, F_StringByteLength},
    {"string_byte_at", 2, F_StringByteAt},
    {"string_set_byte_at", 3, F_StringSetByteAt},
    {"string_delete", 3, F_StringDelete},
    {"string_insert", 3, F_StringInsert},
    {"string_lower", 1, F_StringLower},
    {"string_upper", 1, F_StringUpper},
    {"string_repeat", 2, F_StringRepeat},
    {"string_letters", 1, F_StringLetters},
    {"string_digits", 1, F_StringDigits},
    {"string_lettersdigits", 1, F_StringLettersDigits},
    {"string_replace", 3, F_StringReplace},
    {"string_replace_all", 3, F_StringReplaceAll},
    {"string_count", 2, F_StringCount},
    {"string_hash_to_newline", 1, F_StringHashToNewline},
};
}  // namespace

void String_AddRows() { Function_AddTable(kStringRows); }
