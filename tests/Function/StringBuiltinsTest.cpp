/*
 * Checks the string built-ins by calling them by name and comparing text, number or error results,
 * and checks the UTF-8 helpers by direct calls on raw bytes. Most tests walk a table of rows, with
 * a trace set for each row so that a failure can be placed. StressCases supplies one shared list
 * of valid and malformed byte sequences, which one test feeds to the helpers and another to the
 * built-ins. Text is written as hex escapes, so the expected bytes do not depend on the source
 * encoding. Two tests switch the game format flag and put the old value back at the end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>

#include "runner/Base/Utf8.h"
#include "runner/Platform/Console.h"
#include "tests/Function/BuiltinTestUtil.h"

namespace {
using StringBuiltins = BuiltinFixture;

// One call and the text it must give. The expected text is a C string, so a row cannot ask for a
// result with a zero byte inside it.
struct Row {
    const char* fn;
    std::vector<Value> args;
    const char* expected;
};

// The counterpart for built-ins that answer with a number. A character literal such as 'a' also
// fits here, since it converts to its code.
struct NumberRow {
    const char* fn;
    std::vector<Value> args;
    double expected;
};

// Positions count characters from 1, not bytes: position 2 of "h\xC3\xA9llo" is the whole two-byte
// character. Out-of-range input gives a defined result rather than an error, and each built-in has
// its own rule for it.
TEST_F(StringBuiltins, TextResults)
{
    // Some rules the rows fix: string_copy from -3 starts at the first character with its count
    // unchanged, giving "he", while string_delete at 0 or 6 leaves "hello" alone. Replacing "aa"
    // in "aaa" scans on behind the match, so one "a" is left and the result is "ba". string_format
    // rounds ties to even, so 1.5 and 2.5 both print "2", and a negative decimal count works as
    // zero. string_set_byte_at keeps the low byte only: 0x158 stores 0x58, which is "X".
    const Row rows[] = {
        {"chr", {N(0x20AC)}, "\xE2\x82\xAC"},
        {"chr", {N(0x1F600)}, "\xF0\x9F\x98\x80"},
        {"chr", {N(0)}, ""},
        {"chr", {N(-1)}, "\x7F"},
        {"ansi_char", {N(0x1E9)}, "\xE9"},
        {"string_char_at", {S("h\xC3\xA9llo"), N(2)}, "\xC3\xA9"},
        {"string_char_at", {S("abc"), N(0)}, "a"},
        {"string_char_at", {S("abc"), N(4)}, ""},
        {"string_copy", {S("hello"), N(2), N(3)}, "ell"},
        {"string_copy", {S("hello"), N(4), N(10)}, "lo"},
        {"string_copy", {S("hello"), N(9), N(2)}, ""},
        {"string_copy", {S("hello"), N(-3), N(2)}, "he"},
        {"string_copy", {S("hello"), N(2), N(-1)}, ""},
        {"string_copy", {S("h\xC3\xA9llo"), N(2), N(2)}, "\xC3\xA9l"},
        {"string_delete", {S("hello"), N(2), N(2)}, "hlo"},
        {"string_delete", {S("hello"), N(6), N(1)}, "hello"},
        {"string_delete", {S("hello"), N(0), N(1)}, "hello"},
        {"string_delete", {S("hello"), N(4), N(99)}, "hel"},
        {"string_delete", {S("h\xC3\xA9llo"), N(2), N(1)}, "hllo"},
        {"string_insert", {S("XY"), S("abc"), N(2)}, "aXYbc"},
        {"string_insert", {S("XY"), S("abc"), N(99)}, "abcXY"},
        {"string_insert", {S("XY"), S("abc"), N(-5)}, "XYabc"},
        {"string_insert", {S("-"), S("\xC3\xA9\xC3\xA9"), N(2)}, "\xC3\xA9-\xC3\xA9"},
        {"string_replace_all", {S("aaa"), S("aa"), S("b")}, "ba"},
        {"string_replace", {S("abab"), S("ab"), S("")}, "ab"},
        {"string_replace_all", {S("abab"), S("ab"), S("")}, ""},
        {"string_replace_all", {S("abc"), S(""), S("x")}, "abc"},
        {"string_replace_all", {S("h\xC3\xA9\xC3\xA9"), S("\xC3\xA9"), S("e")}, "hee"},
        {"string_replace_all", {S("a.b.c"), S("."), S("::")}, "a::b::c"},
        {"string_format", {N(3.14159), N(5), N(2)}, "    3.14"},
        {"string_format", {N(1.5), N(0), N(0)}, "2"},
        {"string_format", {N(2.5), N(0), N(0)}, "2"},
        {"string_format", {S("text"), N(5), N(2)}, "text"},
        {"string_format", {N(-7), N(3), N(-2)}, " -7"},
        {"string_repeat", {S("ab"), N(0)}, ""},
        {"string_repeat", {S("ab"), N(3)}, "ababab"},
        {"string_repeat", {S("ab"), N(-2)}, ""},
        {"string_letters", {S("a1-B2\xC3\xA9z")}, "aBz"},
        {"string_digits", {S("a1-B2\xC3\xA9z")}, "12"},
        {"string_lettersdigits", {S("a1-B2\xC3\xA9z")}, "a1B2z"},
        {"string_hash_to_newline", {S("a#b")}, "a\r\nb"},
        {"string_hash_to_newline", {S("a\\#b")}, "a\\#b"},
        {"string_hash_to_newline", {N(12)}, "12"},
        {"string_set_byte_at", {S("abc"), N(2), N(0x158)}, "aXc"},
        {"string", {N(1.5)}, "1.50"},
        {"string", {S("same")}, "same"},
    };
    for (const Row& r : rows) {
        // The expected text is part of the trace because many rows call the same function.
        SCOPED_TRACE(std::string(r.fn) + " -> " + r.expected);
        EXPECT_EQ(Str(r.fn, r.args), r.expected);
    }
}

// Search results are character positions from 1, with 0 for no match, while the byte functions
// count bytes. The three-byte euro sign therefore has length 1 and byte length 3.
TEST_F(StringBuiltins, NumberResults)
{
    // string_pos_ext looks behind the given position: from 2 in "banana" it passes over the "a" at
    // 2 and finds the one at 4. string_last_pos_ext includes its start, so "na" from 6 is found at
    // 5. string_count counts overlapping matches, which makes three of "aa" in "aaaa". A lone \xA9
    // byte matches only a stray byte and not the second half of a valid character, hence 3 and not
    // 2. string_byte_at clamps: 0 reads the first byte and 10 the last.
    const NumberRow rows[] = {
        {"ord", {S("\xE2\x82\xAC")}, 8364},
        {"ord", {S("")}, 0},
        {"string_length", {S("\xE2\x82\xAC")}, 1},
        {"string_byte_length", {S("\xE2\x82\xAC")}, 3},
        {"string_length", {N(123)}, 3},
        {"string_ord_at", {S("h\xC3\xA9llo"), N(2)}, 0xE9},
        {"string_ord_at", {S("abc"), N(-4)}, 'a'},
        {"string_ord_at", {S("abc"), N(4)}, -1},
        {"string_byte_at", {S("abc"), N(0)}, 'a'},
        {"string_byte_at", {S("abc"), N(10)}, 'c'},
        {"string_byte_at", {S("h\xC3\xA9"), N(2)}, 0xC3},
        {"string_byte_at", {S(""), N(1)}, 0},
        {"string_pos", {S("lo"), S("hello")}, 4},
        {"string_pos", {S("l"), S("h\xC3\xA9llo")}, 3},
        {"string_pos", {S(""), S("hello")}, 0},
        {"string_pos", {S("x"), S("")}, 0},
        {"string_pos", {S("z"), S("hello")}, 0},
        {"string_pos", {S("\xA9"), S("h\xC3\xA9\xA9")}, 3},
        {"string_pos_ext", {S("a"), S("banana"), N(2)}, 4},
        {"string_pos_ext", {S("a"), S("banana"), N(-3)}, 2},
        {"string_pos_ext", {S("l"), S("h\xC3\xA9llo"), N(3)}, 4},
        {"string_pos_ext", {S(""), S("abc"), N(1)}, 2},
        {"string_pos_ext", {S(""), S("abc"), N(3)}, 0},
        {"string_pos_ext", {S("a"), S(""), N(0)}, 0},
        {"string_last_pos", {S("a"), S("banana")}, 6},
        {"string_last_pos", {S("l"), S("h\xC3\xA9llo")}, 4},
        {"string_last_pos", {S("x"), S("banana")}, 0},
        {"string_last_pos", {S("a"), S("")}, 0},
        {"string_last_pos_ext", {S("a"), S("banana"), N(5)}, 4},
        {"string_last_pos_ext", {S("na"), S("banana"), N(6)}, 5},
        {"string_last_pos_ext", {S("\xC3\xA9"), S("h\xC3\xA9llo"), N(5)}, 2},
        {"string_last_pos_ext", {S("b"), S("banana"), N(0)}, 0},
        {"string_last_pos_ext", {S("a"), S("banana"), N(0)}, -1},
        {"string_last_pos_ext", {S("a"), S("banana"), N(-1)}, 0},
        {"string_last_pos_ext", {S("bananas"), S("banana"), N(3)}, 0},
        {"string_last_pos_ext", {S("x"), S("banana"), N(6)}, 0},
        {"string_count", {S("aa"), S("aaaa")}, 3},
        {"string_count", {S("a"), S("banana")}, 3},
        {"string_count", {S(""), S("abc")}, 3},
        {"string_count", {S("a"), S("")}, 0},
        {"string_count", {S("\xC3\xA9"), S("\xC3\xA9\xC3\xA9x")}, 2},
    };
    for (const NumberRow& r : rows) {
        SCOPED_TRACE(std::string(r.fn));
        // Exact comparison of doubles is fine here, because the expected values are small whole
        // numbers that a double holds exactly.
        EXPECT_EQ(Real(r.fn, r.args), r.expected);
    }
    // Writing a byte does not clamp as reading does. In a three-byte string 4 is the first
    // position refused, and 0 is refused with the same message.
    EXPECT_EQ(Error("string_set_byte_at", {S("abc"), N(4), N(1)}), "string_set_byte_at : index beyond end of string");
    EXPECT_EQ(Error("string_set_byte_at", {S("abc"), N(0), N(1)}), "string_set_byte_at : index beyond end of string");
}

TEST_F(StringBuiltins, FormatAndRepeatStayBounded)
{
    // Widths and decimal counts far past any useful size are cut, not honoured.
    const std::string wide = Str("string_format", {N(1), N(2e9), N(2e9)});
    // The bound is in bytes and leaves room for a cut width and a cut decimal count together,
    // against the four billion characters asked for.
    EXPECT_LE(wide.size(), 20100u);
    // Six bytes two billion times is 12 billion bytes, more than a 32-bit size can hold, so the
    // call must report an error instead of building the text.
    EXPECT_EQ(Error("string_repeat", {S("abcdef"), N(2e9)}), "string_repeat : result too long");
    Value shared = S("kept");
    Value same = Call("string_format", {shared, N(1), N(1)});
    // Compares the string pointers and not the texts: a string argument is handed back as the same
    // string. The value in shared is still alive here, so its address cannot have been reused for
    // a copy.
    EXPECT_EQ(same.v.pString, shared.v.pString);
}

// Case mapping must work on characters outside ASCII whatever locale the process runs in, and must
// leave both the process locale and the thread's own locale as they were.
TEST_F(StringBuiltins, CaseMappingUsesTheUsersLocaleWithoutChangingAnyLocale)
{
    // A null locale name only asks for the current setting. The answer is copied into a string
    // because a later setlocale call may overwrite the buffer it points to.
    const std::string processBefore = std::setlocale(LC_ALL, nullptr);
    // A zero argument returns the thread's current locale without setting one.
    const locale_t threadBefore = uselocale(locale_t(0));
    // The result can differ in size from the input, as the three bytes that lower to one show, so
    // the mapping cannot work byte by byte in place. In the last row the valid "a" is still mapped
    // although broken bytes follow it.
    const Row rows[] = {
        {"string_lower", {S("H\xC3\x89LLO World")}, "h\xC3\xA9llo world"},
        {"string_upper", {S("h\xC3\xA9llo world")}, "H\xC3\x89LLO WORLD"},
        {"string_upper", {S("123 !?")}, "123 !?"},
        // Beyond U+FFFF: DESERET CAPITAL LETTER LONG I and its small letter.
        {"string_lower", {S("\xF0\x90\x90\x80")}, "\xF0\x90\x90\xA8"},
        {"string_upper", {S("\xF0\x90\x90\xA8")}, "\xF0\x90\x90\x80"},
        // The KELVIN SIGN lowers to a one-byte k.
        {"string_lower", {S("\xE2\x84\xAA")}, "k"},
        // Bytes that are no UTF-8 stay as they were.
        {"string_upper", {S("a\x80\xC3")}, "A\x80\xC3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.fn) + " -> " + r.expected);
        EXPECT_EQ(Str(r.fn, r.args), r.expected);
    }
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processBefore);
    // The process-wide check above cannot see a locale set with uselocale, so the thread's handle
    // is compared as well.
    EXPECT_EQ(uselocale(locale_t(0)), threadBefore);
}

// Writes each character, reads it back, and checks that both directions agree on the value and on
// the number of bytes.
TEST(Utf8, ReadAndWriteRoundTrip)
{
    // The rows sit on the edges of the encoded sizes: 0x7FF is the last character of two bytes,
    // 0xFFFF the last of three and 0x10FFFF the last one of all.
    const struct {
        uint32_t c;
        const char* bytes;
    } rows[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.c);
        // A character takes at most four bytes, so the zeros left in the buffer end the text for
        // the reader.
        char buffer[8] = {};
        char* cursor = buffer;
        Utf8_WriteChar(&cursor, r.c);
        // Built from the range up to the cursor, so a cursor moved too far or too little fails
        // here even when the bytes are right.
        EXPECT_EQ(std::string(buffer, cursor), r.bytes);
        EXPECT_EQ(Utf8_EncodedSize(r.c), cursor - buffer);
        const char* read = buffer;
        EXPECT_EQ(Utf8_ReadChar(&read), r.c);
        EXPECT_EQ(read, cursor);
    }
}

// The comparisons return the difference of the first two characters that differ, with the end of a
// text counting as zero. The length limits count characters.
TEST(Utf8, ComparisonsAndSearches)
{
    EXPECT_EQ(Utf8_Length("h\xC3\xA9llo\xE2\x82\xAC"), 6);
    EXPECT_EQ(Utf8_Length(nullptr), 0);
    EXPECT_EQ(Utf8_CompareN("abc", "abd", 2), 0);
    EXPECT_LT(Utf8_CompareN("abc", "abd", 3), 0);
    EXPECT_EQ(Utf8_CompareN("ab", "ab", 5), 0);
    // The shorter text ends where the other has "c", so the result is 0 - 'c'.
    EXPECT_EQ(Utf8_CompareN("ab", "abc", 5), -'c');
    // Decoded characters are compared, not bytes: 0xE9 - 'e' is 233 - 101 = 132, where the first
    // byte 0xC3 would give 94.
    EXPECT_EQ(Utf8_CompareN("\xC3\xA9", "e", 1), 0xE9 - 'e');
    EXPECT_EQ(Utf8_CompareNoCase("H\xC3\x89LLO", "h\xC3\xA9llo"), 0);
    EXPECT_EQ(Utf8_CompareNoCase("abc", "abd"), 'c' - 'd');
    EXPECT_EQ(Utf8_CompareNoCase("abc", "ab"), 'c');

    // Byte offsets in this text: "/" at 3, the backslash at 7, the two-byte character at 12 and
    // 13, "x" at 16 and the terminator at 18.
    const char* path = "dir/sub\\file\xC3\xA9.txt";
    // Whichever of the two characters stands last wins, whatever the order of the arguments: 7
    // beats 3 here.
    EXPECT_EQ(Utf8_FindLastOfTwo(path, '/', '\\'), path + 7);
    EXPECT_EQ(Utf8_FindLastOfTwo(path, 0xE9, 'x'), path + 16);
    EXPECT_EQ(Utf8_FindLastOfTwo(path, 'q', 'z'), nullptr);
    // Zero can be searched for as well and matches the terminator, so the result is the end of the
    // text and not null.
    EXPECT_EQ(Utf8_FindLastOfTwo(path, 0, 'z'), path + std::strlen(path));
    EXPECT_EQ(Utf8_FindLastOfTwo(nullptr, '/', '/'), nullptr);
}

// A malformed sequence must give a fixed number of characters, because lengths and positions in
// the built-ins are counted with the same reader.
TEST(Utf8, MalformedBytesReadAsReplacementCharactersOfTheirOwnBytes)
{
    const struct {
        // Some literals are split before "A", since a hex escape takes in every hex digit that
        // follows and "\x82A" would be one escape.
        const char* bytes;
        // A lead with its continuation bytes can collapse into one replacement, as for
        // \xF4\x90\x80\x80, while bytes that can lead nothing count one by one, so \xF8\x88\x80
        // gives three.
        std::vector<uint32_t> chars;
    } rows[] = {
        {"\xC3", {0xFFFD}},  // cut short by the terminator
        {"\xE2\x82"
         "A",
         {0xFFFD, 'A'}},  // cut short by a character
        {"\x80"
         "A",
         {0xFFFD, 'A'}},                             // stray continuation byte
        {"\xFE\xFF", {0xFFFD, 0xFFFD}},              // bytes that lead nothing
        {"\xF8\x88\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // five-byte lead
        {"\xC0\x80"
         "x",
         {0xFFFD, 'x'}},                 // overlong zero never ends the text
        {"\xC0\xAF", {0xFFFD}},          // overlong "/"
        {"\xF4\x90\x80\x80", {0xFFFD}},  // past U+10FFFF
        {"\xED\xA0\x80", {0xD800}},      // a lone surrogate reads as itself
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(r.bytes)));
        std::vector<uint32_t> got;
        // The loop ends on a zero byte, not on a zero character, so the reader has to move forward
        // on every call or the loop would not finish.
        for (const char* p = r.bytes; *p;) got.push_back(Utf8_ReadChar(&p));
        EXPECT_EQ(got, r.chars);
        EXPECT_EQ(Utf8_Length(r.bytes), static_cast<int>(r.chars.size()));
    }
}

// The byte sequences of a widely used public UTF-8 decoder stress test: correct text, boundary
// values, unexpected continuation bytes, lonely start bytes, cut-short sequences, impossible
// bytes, overlong forms, surrogates and noncharacters.
std::vector<std::string> StressCases()
{
    // Sequences whose last continuation byte is missing.
    const std::vector<std::string> cutShort = {
        "\xC0",
        "\xE0\x80",
        "\xF0\x80\x80",
        "\xF8\x80\x80\x80",
        "\xFC\x80\x80\x80\x80",
        "\xDF",
        "\xEF\xBF",
        "\xF7\xBF\xBF",
        "\xFB\xBF\xBF\xBF",
        "\xFD\xBF\xBF\xBF\xBF",
    };
    // One sequence per entry, so that each is tested alone with the terminator straight behind it.
    std::vector<std::string> cases = {
        "\xCE\xBA\xE1\xBD\xB9\xCF\x83\xCE\xBC\xCE\xB5",
        "\xC2\x80",
        "\xE0\xA0\x80",
        "\xF0\x90\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFC\x84\x80\x80\x80\x80",
        "\x7F",
        "\xDF\xBF",
        "\xEF\xBF\xBF",
        "\xF7\xBF\xBF\xBF",
        "\xFB\xBF\xBF\xBF\xBF",
        "\xFD\xBF\xBF\xBF\xBF\xBF",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xEF\xBF\xBD",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\x80",
        "\xBF",
        "\x80\xBF",
        "\x80\xBF\x80",
        "\x80\xBF\x80\xBF",
        "\x80\xBF\x80\xBF\x80",
        "\x80\xBF\x80\xBF\x80\xBF",
        "\x80\xBF\x80\xBF\x80\xBF\x80",
        "\xFE",
        "\xFF",
        "\xFE\xFE\xFF\xFF",
        "\xC0\xAF",
        "\xE0\x80\xAF",
        "\xF0\x80\x80\xAF",
        "\xF8\x80\x80\x80\xAF",
        "\xFC\x80\x80\x80\x80\xAF",
        "\xC1\xBF",
        "\xE0\x9F\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xF8\x87\xBF\xBF\xBF",
        "\xFC\x83\xBF\xBF\xBF\xBF",
        "\xC0\x80",
        "\xE0\x80\x80",
        "\xF0\x80\x80\x80",
        "\xF8\x80\x80\x80\x80",
        "\xFC\x80\x80\x80\x80\x80",
        "\xED\xA0\x80",
        "\xED\xAD\xBF",
        "\xED\xAE\x80",
        "\xED\xAF\xBF",
        "\xED\xB0\x80",
        "\xED\xBE\x80",
        "\xED\xBF\xBF",
        "\xED\xA0\x80\xED\xB0\x80",
        "\xED\xA0\x80\xED\xBF\xBF",
        "\xED\xAD\xBF\xED\xB0\x80",
        "\xED\xAD\xBF\xED\xBF\xBF",
        "\xED\xAE\x80\xED\xB0\x80",
        "\xED\xAE\x80\xED\xBF\xBF",
        "\xED\xAF\xBF\xED\xB0\x80",
        "\xED\xAF\xBF\xED\xBF\xBF",
        "\xEF\xBF\xBE",
    };
    std::string continuations, lonely, allCutShort;
    for (int c = 0x80; c <= 0xBF; ++c) continuations += static_cast<char>(c);
    // Each start byte is followed by a space, so none finds its continuation byte. The inner +=
    // returns the string, which lets the space be added in the same statement.
    for (int c = 0xC0; c <= 0xFD; ++c) (lonely += static_cast<char>(c)) += ' ';
    // Joined without separators, so each cut-short sequence is ended by the start byte of the next
    // one.
    for (const std::string& c : cutShort) allCutShort += c;
    cases.insert(cases.end(), cutShort.begin(), cutShort.end());
    // The bytes EF B7 90 to EF B7 AF encode the noncharacters U+FDD0 to U+FDEF.
    for (int c = 0x90; c <= 0xAF; ++c) cases.push_back(std::string("\xEF\xB7") + static_cast<char>(c));
    cases.push_back(continuations);
    cases.push_back(lonely);
    cases.push_back(allCutShort);
    // Each malformed case also ends a longer text, where a reader would run on.
    const size_t n = cases.size();
    // The count is taken before the loop because the loop itself grows the list; testing against
    // cases.size() would never end.
    for (size_t i = 0; i < n; ++i) cases.push_back("ab#" + cases[i]);
    return cases;
}

// Checks that the helpers agree with each other on every stress case: length, reading forward,
// stepping back, comparing, searching and skipping must all see the same characters.
TEST(Utf8, StressSequencesNeverReadPastTheTerminator)
{
    for (const std::string& bytes : StressCases()) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        // An exact-size heap copy, so that a read past the terminator is caught by the
        // address sanitizer.
        const size_t n = bytes.size();
        std::unique_ptr<char[]> text(new char[n + 1]);
        // Copies n + 1 bytes to take the terminator along.
        std::memcpy(text.get(), bytes.c_str(), n + 1);
        const char* s = text.get();

        const int length = Utf8_Length(s);
        std::vector<const char*> starts;
        for (const char* p = s; *p;) {
            starts.push_back(p);
            EXPECT_NE(Utf8_ReadChar(&p), 0u);
            // Reading the last character may leave the pointer on the terminator, at s + n, but
            // not behind it.
            EXPECT_LE(p, s + n);
        }
        EXPECT_EQ(static_cast<int>(starts.size()), length);
        // Stepping back finds the same characters.
        std::vector<const char*> back;
        // Each start found is put at the front, so the list comes out in forward order and can be
        // compared directly.
        for (const char* p = s + n; p > s;) back.insert(back.begin(), p = Utf8_PrevChar(s, p));
        EXPECT_EQ(back, starts);
        // One more than the length makes the comparison reach the terminator on both sides.
        EXPECT_EQ(Utf8_CompareN(s, s, length + 1), 0);
        EXPECT_EQ(Utf8_CompareNoCase(s, s), 0);
        // Null is a valid answer, since a well-formed case need hold neither character. In the
        // cases that begin with "ab#" the search has at least the "#" at offset 2 to find.
        const char* last = Utf8_FindLastOfTwo(s, UTF8_REPLACEMENT, '#');
        if (last) {
            EXPECT_TRUE(last >= s && last < s + n);
        }
        int64_t moved = 0;
        // Asking for five characters too many must stop on the terminator and report only the
        // steps really made.
        EXPECT_EQ(Utf8_Skip(s, length + 5, &moved), s + n);
        EXPECT_EQ(moved, length);
    }
}

// Runs the same sequences through the script-facing functions. Where a result follows from the
// input it is checked; the other calls are there to run the code on broken text.
TEST_F(StringBuiltins, StressSequencesThroughTheBuiltins)
{
    const bool newFormat = Game_IsNewFormat();
    for (const std::string& bytes : StressCases()) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const Value s = S(bytes.c_str());
        const double length = Real("string_length", {s});
        EXPECT_EQ(Real("string_pos", {s, s}), 1.0);
        EXPECT_EQ(Real("string_last_pos", {s, s}), 1.0);
        EXPECT_EQ(Real("string_count", {s, s}), 1.0);
        // The search starts at the last character and has to walk back to the first, the only
        // place where the whole text can match itself.
        EXPECT_EQ(Real("string_last_pos_ext", {s, s, N(length)}), 1.0);
        std::string joined;
        // Asks for positions 1 to length + 2. The two past the end must add nothing, or the joined
        // text would not equal the input.
        for (int i = 0; i <= length + 1; ++i) {
            joined += Str("string_char_at", {s, N(i + 1)});
            Real("string_ord_at", {s, N(i)});
        }
        // Holds for malformed input too, so string_char_at must return the original bytes and not
        // an encoded replacement character.
        EXPECT_EQ(joined, bytes);
        EXPECT_EQ(Str("string_copy", {s, N(1), N(length)}), bytes);
        // Replacing with an empty text can only shorten the result or leave it as it is.
        EXPECT_EQ(Str("string_replace_all", {s, S("\x80"), S("")}).size() <= bytes.size(), true);
        Str("string_delete", {s, N(2), N(1)});
        Str("string_insert", {S("\xC3\xA9"), s, N(2)});
        Str("string_lower", {s});
        Str("string_upper", {s});
        Str("string_letters", {s});
        Str("string_hash_to_newline", {s});
        Real("string_count", {S("\x80"), s});
        Real("string_last_pos", {S("\xBF"), s});
        Real("ord", {s});

        std::unique_ptr<char[]> text(new char[bytes.size() + 1]);
        std::memcpy(text.get(), bytes.c_str(), bytes.size() + 1);
        // The in-place conversion changes text only in the old format, so the flag is cleared to
        // make it do its work.
        Console_SetNewFormatGame(false);
        EXPECT_LE(Text_HashToNewlineInPlace(text.get()), static_cast<int>(length));
    }
    // The flag outlives the test, so it is put back for the tests that follow. EXPECT checks do
    // not leave the function, so a failed one still gets here.
    Console_SetNewFormatGame(newFormat);
}

TEST(Utf8, HashToNewlineInPlaceFollowsTheFormatVersion)
{
    const bool newFormat = Game_IsNewFormat();
    // In the old format "#" becomes a newline and "\\#" becomes a plain "#"; in the new format the
    // text stays as it is. The count is the characters left afterwards: "a#b\\#c" has six and ends
    // with five, because the escaping backslash is dropped. In "#\\\\#" the first backslash stays
    // and the second escapes the "#", which leaves three.
    const struct {
        bool newFormat;
        const char* before;
        const char* after;
        int count;
    } rows[] = {
        {false, "a#b\\#c", "a\nb#c", 5},       {false, "#\\\\#", "\n\\#", 3},
        {false, "\xC3\xA9#", "\xC3\xA9\n", 2}, {false, "", "", 0},
        {true, "a#b\\#c", "a#b\\#c", 6},       {true, "\xC3\xA9#", "\xC3\xA9#", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.before);
        Console_SetNewFormatGame(r.newFormat);
        std::string text = r.before;
        // The function writes into its argument, so it gets a buffer of its own. The iterators
        // leave out the terminator, which is why it is pushed separately.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        EXPECT_EQ(Text_HashToNewlineInPlace(buffer.data()), r.count);
        EXPECT_STREQ(buffer.data(), r.after);
    }
    EXPECT_EQ(Text_HashToNewlineInPlace(nullptr), 0);
    Console_SetNewFormatGame(newFormat);
}
}  // namespace
