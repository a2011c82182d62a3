#pragma once
// Numbers as script text: the shortest round-trip digits in plain or exponential layout.
#include <cstdint>

// digits <= 0 asks for the shortest digits that read back as the same double. Answers the
// address of the terminating zero, or null when the text does not fit in size bytes.
char* NumberText_Format(char* buffer, const double* value, int digits, int size);

// White space when text is read as a number.
bool Text_IsWhiteSpace(uint32_t codePoint);

// The exponent field of the high word, plus 1 when it is all ones (infinity and NaN are odd).
uint32_t Double_ExponentBits(const double* value);
