/*
 * Decides whether a text is strictly one JSON value, with nothing but white space around it, and
 * builds no value on the way. One loop walks the text and keeps the open containers on a heap
 * stack, so deep nesting does not use up the call stack. The helpers share one cursor: each moves
 * it past what it accepts, and a false from any of them ends the run as Invalid.
 */
#include "runner/Support/Json_Syntax.h"

#include <cstring>
#include <vector>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Checker {
public:
    Checker(const char* text, size_t length, int limit) : m_p(text), m_end(text + length), m_limit(limit) {}

    JsonSyntax Run()
    {
        // Each open container is '{' or '['; after a value the innermost one decides what
        // may follow.
        std::vector<char> open;
        for (;;) {
            SkipSpace();
            if (m_p == m_end) return JsonSyntax::Invalid;
            char c = *m_p;
            if (c == '{' || c == '[') {
                // Counts the containers already open, so with a limit of 2 "[[1]]" passes and a
                // third '[' gives TooDeep. The answer comes at once, even if the text after it is
                // malformed.
                if (open.size() >= static_cast<size_t>(m_limit)) return JsonSyntax::TooDeep;
                ++m_p;
                open.push_back(c);
                SkipSpace();
                // An empty container must be closed here, since the loop's next turn demands a
                // value. That demand is also what rejects "[1,]".
                if (m_p < m_end && *m_p == (c == '{' ? '}' : ']')) {
                    ++m_p;
                    open.pop_back();
                } else if (c == '{') {
                    if (!Name()) return JsonSyntax::Invalid;
                    continue;
                } else {
                    continue;
                }
            } else if (!Scalar()) {
                return JsonSyntax::Invalid;
            }
            // A value ended: close what it completes, or move to the next member or element.
            for (;;) {
                SkipSpace();
                if (open.empty()) return m_p == m_end ? JsonSyntax::Valid : JsonSyntax::Invalid;
                if (m_p == m_end) return JsonSyntax::Invalid;
                char close = open.back() == '{' ? '}' : ']';
                if (*m_p == close) {
                    ++m_p;
                    open.pop_back();
                    continue;
                }
                if (*m_p != ',') return JsonSyntax::Invalid;
                ++m_p;
                if (open.back() == '{' && !Name()) return JsonSyntax::Invalid;
                break;
            }
        }
    }

private:
    void SkipSpace()
    {
        while (m_p < m_end && IsSpace(*m_p)) ++m_p;
    }

    // A member name and its colon.
    bool Name()
    {
        SkipSpace();
        if (m_p == m_end || *m_p != '"' || !String()) return false;
        SkipSpace();
        if (m_p == m_end || *m_p != ':') return false;
        ++m_p;
        return true;
    }

    bool Scalar()
    {
        switch (*m_p) {
        case '"': return String();
        case 't': return Word("true");
        case 'f': return Word("false");
        case 'n': return Word("null");
        default: return Number();
        }
    }

    // What follows the word is left to the caller: in "truex" the 'x' is neither a comma nor a
    // closing character, so Run rejects it.
    bool Word(const char* word)
    {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) return false;
        m_p += n;
        return true;
    }

    bool Digits()
    {
        const char* first = m_p;
        while (m_p < m_end && IsDigit(*m_p)) ++m_p;
        return m_p > first;
    }

    // Checks the form only, so "1e999" passes. In "01" the zero ends the integer part, and Run
    // then rejects the '1' left over.
    bool Number()
    {
        if (m_p < m_end && *m_p == '-') ++m_p;
        if (m_p == m_end || !IsDigit(*m_p)) return false;
        if (*m_p == '0') ++m_p;
        else Digits();
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!Digits()) return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (!Digits()) return false;
        }
        return true;
    }

    bool String()
    {
        ++m_p;
        while (m_p < m_end) {
            // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and
            // fail the control character test.
            unsigned char c = static_cast<unsigned char>(*m_p++);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (m_p == m_end) return false;
            // strchr also finds the terminator of its list, so a zero byte after the backslash
            // needs its own test.
            char e = *m_p++;
            if (e == 'u') {
                for (int i = 0; i < 4; ++i)
                    if (m_p == m_end || !IsHex(*m_p++)) return false;
            } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                return false;
            }
        }
        return false;
    }

    // Only moves forward, and is compared with m_end before a read, so the text needs no
    // terminator.
    const char* m_p;
    const char* m_end;
    int m_limit;
};

}  // namespace

JsonSyntax JsonSyntax_Check(const char* text, size_t length, int limit) { return Checker(text, length, limit).Run(); }
