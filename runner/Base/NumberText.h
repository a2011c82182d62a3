#pragma once
// Numbers as script text: the shortest round-trip digits in plain or exponential layout.
#include <cstdint>

// digits <= 0 asks for the shortest digits that read back as the same double. Answers the
// address of the terminating zero, or null when the text does not fit in size bytes.
char* NumberText_Format(char* buffer, const double* value, int digits, int size);

// An int32 as text in base 2 to 36, lowercase digits, into out (at least
// TEXT_FROM_INT_SIZE bytes); answers out. Only base 10 gives a minus sign: other bases write the
// value's 32 bits as an unsigned number. Any other base gives the empty text.
constexpr int TEXT_FROM_INT_SIZE = 33;
char* Text_FromInt(int32_t value, char* out, int base);

// White space when text is read as a number.
bool Text_IsWhiteSpace(uint32_t codePoint);

// The exponent field of the high word, plus 1 when it is all ones (infinity and NaN are odd).
uint32_t Double_ExponentBits(const double* value);
