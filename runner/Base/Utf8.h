#pragma once
// The UTF-8 toolkit of script text. Texts are read without validation, but a sequence is cut
// short at the first byte that is not a continuation byte, so no read goes past the terminator:
// a cut-short sequence, a stray continuation byte and a byte that can lead no sequence (F8-FF)
// each count as one character that spans exactly the bytes it covers and reads as U+FFFD, as do
// overlong forms and values past U+10FFFF. Only the terminator reads as 0.
#include <cstdint>

constexpr uint32_t UTF8_REPLACEMENT = 0xFFFD;

// Bytes of the character that starts at p (0 at the terminator).
int Utf8_CharSize(const char* p);
inline bool Utf8_IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// The start of the character that ends at p, never before start; p itself when p == start.
const char* Utf8_PrevChar(const char* start, const char* p);
// Advances up to n characters, stopping at the terminator; *moved (when given) gets the count.
const char* Utf8_Skip(const char* p, int64_t n, int64_t* moved = nullptr);

// Decodes the character at the cursor and moves the cursor past it; at the terminator answers
// 0 and stays.
uint32_t Utf8_ReadChar(const char** cursor);
inline uint32_t Utf8_ReadChar(char** cursor) { return Utf8_ReadChar(const_cast<const char**>(cursor)); }
// Writes 1 to 4 bytes and moves the cursor past them; no terminator.
void Utf8_WriteChar(char** cursor, uint32_t codePoint);
// Bytes that Utf8_WriteChar writes for the code point.
int Utf8_EncodedSize(uint32_t codePoint);
// Characters up to the terminator; 0 for null.
int Utf8_Length(const char* text);
// Compares at most n characters: 0 when they match or both texts end together within them,
// else the difference of the first differing code points (an ended text gives 0).
int Utf8_CompareN(const char* a, const char* b, int n);
// A whole-text comparison through the user's lower-case mapping; the difference of the first
// differing code points as they stand in the texts.
int Utf8_CompareNoCase(const char* a, const char* b);
// The last position, from the terminator backwards, whose code point is c1 or c2; null when
// none (or for a null text).
const char* Utf8_FindLastOfTwo(const char* text, uint32_t c1, uint32_t c2);

// Case mapping of the user's default locale, done through a locale object of its own so that no
// thread's or the process's locale changes. Code points without a mapping come back unchanged.
uint32_t Utf8_ToLower(uint32_t codePoint);
uint32_t Utf8_ToUpper(uint32_t codePoint);
bool Utf8_IsUpper(uint32_t codePoint);
bool Utf8_IsLower(uint32_t codePoint);

// Dialog texts of old-format games: "#" becomes a line feed and "\#" a literal "#", in place.
// New-format games keep the text. Answers the characters the text holds afterwards; 0 for null.
int Text_HashToNewlineInPlace(char* text);
