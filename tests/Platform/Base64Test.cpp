/*
 * Checks Base64 encoding and decoding against fixed texts, binary data, broken input and tight
 * output buffers. Small helpers wrap the pointer-based calls in vectors and strings, and the tests
 * run them over tables of inputs. Three tests also ask Base64_DecodedLength about the text they
 * decode, which ties the size a caller would allocate to the bytes really written.
 */
#include "runner/Platform/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::vector<uint8_t>& bytes)
{
    // Four characters for each started group of three bytes, plus the terminator: 4 bytes give 4 *
    // 2 + 1 = 9. The filler is not zero, so a terminator that is missing or comes too early fails
    // the checks below.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\x7f');
    Base64_Encode(bytes.data(), bytes.size(), out.data());
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    EXPECT_EQ(std::strlen(out.c_str()), out.size());
    return out;
}

std::vector<uint8_t> Decode(const char* text)
{
    // The text length is enough, as four characters hold at most three bytes; the extra byte keeps
    // the vector non-empty for an empty text.
    std::vector<uint8_t> out(std::strlen(text) + 1);
    size_t n = Base64_Decode(text, out.data(), out.size(), false);
    out.resize(n);
    return out;
}

std::vector<uint8_t> Bytes(const char* text) { return {text, text + std::strlen(text)}; }

TEST(Base64, KnownTexts)
{
    // The last row covers the two symbols beyond letters and digits: FB FF BF splits into the
    // six-bit values 62, 63, 62, 63, which is "+/+/".
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(Encode(Bytes(c.plain)), c.encoded);
        EXPECT_EQ(Decode(c.encoded), Bytes(c.plain));
        EXPECT_EQ(Base64_DecodedLength(c.encoded), std::strlen(c.plain));
    }
}

TEST(Base64, BinaryRoundTrips)
{
    std::vector<std::vector<uint8_t>> inputs;
    const uint8_t pattern[] = {0x00, 0xFF, 0x80, 0x7F, 0x01, 0xFE, 0x3E};
    for (size_t n = 0; n <= 7; ++n) inputs.emplace_back(pattern, pattern + n);
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    inputs.push_back(all);
    inputs.emplace_back(all.rbegin(), all.rend());

    for (const auto& input : inputs) {
        SCOPED_TRACE(input.size());
        std::string text = Encode(input);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Decode(text.c_str()), input);
        EXPECT_EQ(Base64_DecodedLength(text.c_str()), input.size());
    }
}

TEST(Base64, DecodingStopsAtPadOrForeignCharacter)
{
    // Leftover characters still give their whole bytes: in "Zm8-Zm9v" three symbols carry 18 bits,
    // so two bytes come out before the '-', while the fifth symbol of "Zm9vY" has only six bits
    // and adds nothing.
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"Zm9v=Zm9v", "foo"},  {"Zm9v Zm9v", "foo"}, {"Zm9v\nYmFy", "foo"}, {"Zm9vYmFy\x80Zm9v", "foobar"},
        {"Zm8-Zm9v", "fo"},    {"Zm9vYg", "foob"},   {"Zm9vYmE", "fooba"}, {"Zm9vY", "foo"},
        {"=Zm9v", ""},         {"Z", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decode(c.text), Bytes(c.plain));
        // The length estimate may be generous but never short of what decoding writes.
        EXPECT_GE(Base64_DecodedLength(c.text), std::strlen(c.plain));
    }
}

TEST(Base64, DecodedLengthFromTheLastGroup)
{
    const struct {
        const char* text;
        size_t length;
    } cases[] = {
        {"", 0},     {"QQ==", 1},     {"QUI=", 2},       {"QUJD", 3}, {"QUJDREVG", 6}, {"QUJDRA==", 4},
        {"Q", 0},    {"QQ", 1},       {"QUI", 2},        {"QUJDRA", 4}, {"QUJDREV", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64_DecodedLength(c.text), c.length);
    }
    EXPECT_EQ(Base64_DecodedLength(nullptr), 0u);
}

TEST(Base64, DecodeKeepsToTheOutputBuffer)
{
    // "foobar": six bytes of data. The buffer is larger than the size passed, so a write past
    // that size shows as a changed sentinel.
    const char* text = "Zm9vYmFy";
    struct Case {
        size_t size;
        bool terminate;
        size_t written;
        const char* expected;  // the first size bytes; '#' is the untouched sentinel
    };
    // With termination one byte of the size is held back, so size 4 yields "foo" and a zero, and
    // size 1 just the zero. Size 0 writes nothing, not even the terminator.
    const Case cases[] = {
        {0, true, 0, ""},           {1, true, 0, "\0"},           {4, true, 3, "foo\0"},
        {6, true, 5, "fooba\0"},    {7, true, 6, "foobar\0"},     {10, true, 6, "foobar\0###"},
        {0, false, 0, ""},          {1, false, 1, "f"},           {4, false, 4, "foob"},
        {6, false, 6, "foobar"},    {10, false, 6, "foobar####"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.terminate ? " terminated" : " raw"));
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(Base64_Decode(text, buffer, c.size, c.terminate), c.written);
        EXPECT_EQ(std::string(buffer, c.size), std::string(c.expected, c.size));
        EXPECT_EQ(std::string(buffer + c.size, sizeof buffer - c.size), std::string(sizeof buffer - c.size, '#'));
    }
}

}  // namespace
