/*
 * Cuts lines of assembly text into pieces and converts the pieces to C++ values, keeping no state
 * between calls. StripComment and SplitOperands both step over the character after a backslash
 * inside quotes, so they agree on where a literal ends. SplitOperands leaves quotes and escapes in
 * its pieces, and ParseStringLiteral decodes them. Failure is a false return: the splitter and the
 * literal parser also fill a message and may leave partial output, while the number parsers leave
 * their output untouched.
 */
#include "tools/assembler/AssemblerText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace assembler {

std::string StripComment(const std::string& line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Steps over the escaped character, so in "a\";b" the middle quote does not close the
            // literal and the ';' stays text.
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            return line.substr(0, i);
        }
    }
    return line;
}

std::string Trim(const std::string& text)
{
    // The kept text is the half-open range [b, e); blank input ends with b == e and gives an empty
    // string. The casts matter because isspace is undefined for negative char values.
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

bool SplitOperands(const std::string& text, std::vector<std::string>* operands, std::string* error)
{
    operands->clear();
    // Without this early return, blank text would reach the final push as one empty operand and
    // fail.
    if (Trim(text).empty()) return true;
    bool quoted = false;
    int depth = 0;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            current += c;
            // Takes the escaped character along unexamined, so \" cannot end the literal. A
            // backslash at the very end is just kept, and the check after the loop reports the
            // open literal.
            if (c == '\\' && i + 1 < text.size()) current += text[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        // Quotes and parentheses change the state but are still appended below; only a splitting
        // comma is dropped. For example f(a, b), "x,y" gives the two operands f(a, b) and "x,y".
        if (c == '"') quoted = true;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth < 0) {
            *error = "unbalanced ')'";
            return false;
        } else if (c == ',' && depth == 0) {
            operands->push_back(Trim(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted) {
        *error = "unterminated string literal";
        return false;
    }
    if (depth != 0) {
        *error = "unbalanced '('";
        return false;
    }
    // The last operand has no comma after it. Text such as "a," pushes an empty one here, which
    // the loop below rejects.
    operands->push_back(Trim(current));
    for (const std::string& o : *operands) {
        if (o.empty()) {
            *error = "empty operand";
            return false;
        }
    }
    return true;
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
    for (char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    }
    return true;
}

bool ParseInteger(const std::string& text, int64_t* value)
{
    if (text.empty()) return false;
    size_t at = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        at = 1;
    }
    int base = 10;
    // Needs at least one character after the prefix; a bare "0x" stays decimal and fails at the
    // 'x'.
    if (text.size() > at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    if (at >= text.size()) return false;
    // Collected unsigned and without the sign, so that the lowest int64_t, whose magnitude is one
    // above INT64_MAX, can be reached.
    uint64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        // Tests before multiplying, since unsigned overflow would wrap silently. In base 10 with
        // 1844674407370955161 collected, a next digit 5 gives exactly UINT64_MAX and passes, while
        // 6 is refused.
        if (magnitude > (UINT64_MAX - uint64_t(digit)) / uint64_t(base)) return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
    }
    if (negative) {
        // Allows a magnitude up to 2^63; the subtraction from 0 then wraps to the matching
        // negative bit pattern. The limit holds for hexadecimal too, so a minus sign before
        // 0xFFFFFFFFFFFFFFFF fails.
        if (magnitude > uint64_t(INT64_MAX) + 1) return false;
        *value = int64_t(0 - magnitude);
    } else {
        // Hexadecimal spells bit patterns: 0xFFFFFFFFFFFFFFFF is -1.
        if (base == 10 && magnitude > uint64_t(INT64_MAX)) return false;
        *value = int64_t(magnitude);
    }
    return true;
}

bool ParseReal(const std::string& text, double* value)
{
    // strtod skips leading white space by itself, so it has to be refused here; trailing
    // characters are caught by the end pointer below.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    *value = v;
    return true;
}

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseStringLiteral(const std::string& text, std::string* value, std::string* error)
{
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        *error = "a string constant is written in double quotes";
        return false;
    }
    value->clear();
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            *error = "a quote inside a string constant must be written \\\"";
            return false;
        }
        if (c != '\\') {
            *value += c;
            continue;
        }
        // The escaped character must lie before the closing quote. In "a\" the backslash is at
        // index 2 of 4 characters, so the escape would swallow the closing quote.
        if (i + 2 >= text.size()) {
            *error = "a string constant ends in a lone backslash";
            return false;
        }
        const char e = text[++i];
        switch (e) {
        case '\\': *value += '\\'; break;
        case '"': *value += '"'; break;
        case 'n': *value += '\n'; break;
        case 'r': *value += '\r'; break;
        case 't': *value += '\t'; break;
        case '0':
            *error = "a string constant cannot hold a zero byte";
            return false;
        case 'x': {
            // Here i stands on the 'x', and each bound keeps its digit before the closing quote.
            // For "\x4" the size is 5 and i is 2: the first digit is read, the second is out of
            // range, and the message shows 4.
            const int hi = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int lo = i + 3 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
                // What was written, up to two characters before the closing quote.
                const std::string written = text.substr(i + 1, std::min<size_t>(2, text.size() - 2 - i));
                *error = "\\x takes two hexadecimal digits, not " +
                         (written.empty() ? std::string("the end of the string") : written);
                return false;
            }
            *value += char(hi * 16 + lo);
            // Moves to the second digit; the loop's own increment then passes it.
            i += 2;
            break;
        }
        default:
            *error = std::string("unknown escape \\") + e;
            return false;
        }
    }
    return true;
}

}  // namespace assembler
