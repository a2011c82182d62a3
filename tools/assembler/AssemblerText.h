#pragma once
// The lexical side of the assembly text: lines without comments, operands split at commas,
// numbers, identifiers and string literals.
#include <cstdint>
#include <string>
#include <vector>

namespace assembler {

// The text before a ';' that stands outside a string literal.
std::string StripComment(const std::string& line);
std::string Trim(const std::string& text);
// Splits at commas outside string literals and parentheses; an empty text has no operands.
bool SplitOperands(const std::string& text, std::vector<std::string>* operands, std::string* error);

bool IsIdentifier(const std::string& text);
// Decimal or 0x hexadecimal, optionally negative; the whole text must be the number.
bool ParseInteger(const std::string& text, int64_t* value);
bool ParseReal(const std::string& text, double* value);
// A double-quoted literal with the escapes \\ \" \n \r \t and \xHH (no zero byte: the
// string table is zero-terminated).
bool ParseStringLiteral(const std::string& text, std::string* value, std::string* error);

}  // namespace assembler
