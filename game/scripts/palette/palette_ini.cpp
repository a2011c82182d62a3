#include "game/scripts/palette/palette_ini.h"

#include <array>

#include "game/scripts/util/hex.h"

namespace palette {
namespace {

constexpr unsigned char kBlankMax = 32;
bool Blank(unsigned char b) { return b <= kBlankMax; }
bool LineEnd(unsigned char b) { return b == '\n' || b == '\r'; }
// A value byte that neither ends the value nor changes how it is read, by byte.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int b = kBlankMax + 1; b < 256; ++b) plain[size_t(b)] = b != ';' && b != '"' && b != '\\';
    return plain;
}();
bool Plain(unsigned char b) { return kPlain[b]; }

// The keys that mean something.
enum class Key { Other, Name, Author, Colour };

// A value as stored (it never holds a line end: one ends it): once any value of the text held
// a backslash, each pair of backslashes becomes one backslash and every other one goes (byte
// 1 is the pair's placeholder, so it comes out as a backslash too).
std::string Cleaned(std::string_view raw, bool escaped)
{
    if (!escaped || raw.find_first_of("\\\1") == std::string_view::npos) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (raw[i] != '\\') {
            out += raw[i] == '\1' ? '\\' : raw[i];
        }
    }
    return out;
}

constexpr size_t kNone = size_t(-1);

// The value's bytes: from its start (after an opening quote) through its last kept byte.
std::string_view Raw(std::string_view text, size_t valueStart, size_t valueEnd, bool quoted)
{
    const size_t from = valueStart == kNone ? kNone : valueStart + (quoted ? 1 : 0);
    if (from == kNone || valueEnd == kNone || from > valueEnd) return {};
    return text.substr(from, valueEnd - from + 1);
}

// A finished value stored in the last palette by its key.
void Store(PaletteIni& out, Key key, size_t colour, std::string_view raw, bool escaped)
{
    if (key == Key::Name) {
        out.names.back() = Cleaned(raw, escaped);
    } else if (key == Key::Author) {
        out.authors.back() = Cleaned(raw, escaped);
    } else {
        std::vector<int64_t>& colours = out.palettes.back();
        if (colours.size() < colour + 1) colours.resize(colour + 1, 0);
        colours[colour] = RgbToBgr(escaped ? game::HexNumber(std::string_view(Cleaned(raw, escaped))) : game::HexNumber(raw));
    }
}

}  // namespace

PaletteIni ReadPaletteIni(std::string_view text)
{
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    PaletteIni out;
    bool lineStart = true, inComment = false, inHeader = false, inKey = false, inValue = false, quoted = false,
         escaped = false;
    size_t keyStart = kNone, keyEnd = kNone, valueStart = kNone, valueEnd = kNone;
    Key key = Key::Other;
    size_t colour = 0;

    // The value read ends: stored by its key, and a key is read next.
    auto finish = [&]() {
        if (key != Key::Other) Store(out, key, colour, Raw(text, valueStart, valueEnd, quoted), escaped);
        inValue = quoted = false;
        inKey = lineStart = true;
        keyStart = kNone;
    };

    // Every byte of the text, then the terminating zero.
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        const unsigned char b = pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
        if (inComment) {
            if (LineEnd(b)) {
                inComment = false, lineStart = true;
            } else if (const size_t end = text.find_first_of("\r\n", pos); end != std::string_view::npos) {
                pos = end - 1;
            }
            continue;
        }
        if (b == ';' && !inValue) {
            inComment = true;
            continue;
        }
        if (lineStart && !Blank(b)) lineStart = false;
        if (lineStart && inValue && LineEnd(b)) {
            valueStart = kNone;
            finish();
            continue;
        }
        if (lineStart) continue;
        if (!inValue) {
            if (b == '[') {
                inKey = false;
                inHeader = true;
            } else if (inHeader) {
                if (b == ']') {
                    out.palettes.emplace_back().reserve(6);
                    out.names.emplace_back();
                    out.authors.emplace_back();
                    inHeader = false;
                    inKey = lineStart = true;
                    keyStart = kNone;
                }
            } else if (inKey) {
                if (keyStart == kNone) keyStart = pos;
                if (b == '=') {
                    const std::string_view name = keyEnd != kNone && keyEnd >= keyStart
                                                      ? text.substr(keyStart, keyEnd - keyStart + 1)
                                                      : std::string_view();
                    key = name == "name" ? Key::Name : name == "author" ? Key::Author : Key::Other;
                    if (name.size() == 1 && name[0] >= '0' && name[0] <= '5') {
                        key = Key::Colour;
                        colour = size_t(name[0] - '0');
                    }
                    inKey = false;
                    inValue = lineStart = true;
                    valueStart = kNone;
                } else if (!Blank(b)) {
                    keyEnd = pos;
                }
            }
            continue;
        }
        const bool closingQuote = quoted && b == '"' && text[pos - 1] != '\\';
        if (b == 0 || LineEnd(b) || b == ';' || closingQuote) {
            if (b == ';') inComment = true;
            finish();
            continue;
        }
        if (valueStart == kNone) {
            valueStart = pos;
            quoted = b == '"';
        }
        if (!Blank(b)) valueEnd = pos;
        if (b == ' ' && text[pos - 1] == '\\') valueEnd = pos;
        if (b == '\\') escaped = true;
        // The plain bytes that follow only move the value's end.
        const char* const bytes = text.data();
        size_t run = pos;
        while (run + 1 < text.size() && Plain(static_cast<unsigned char>(bytes[run + 1]))) ++run;
        if (run != pos) valueEnd = pos = run;
    }
    return out;
}

std::string QuotedIniValue(std::string_view value)
{
    std::string out = "\"";
    for (size_t i = 0; i < value.size(); ++i) {
        const char b = value[i];
        const bool last = i + 1 == value.size();
        if (b == '\\' || b == '"' || (last && b == ' ')) out += '\\';
        out += b;
        // Any other final blank is kept by a backslash after it, which the reader then drops.
        if (last && b != ' ' && Blank(static_cast<unsigned char>(b))) out += '\\';
    }
    if (out.back() != '\\' || out.size() == 1) out += '"';
    return out;
}

}  // namespace palette
