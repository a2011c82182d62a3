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
// 1 is the pair's placeholder, so it comes out as a backslash too). Cleaned text goes into
// scratch.
std::string_view Cleaned(std::string_view raw, bool escaped, std::string& scratch)
{
    if (!escaped || raw.find_first_of("\\\1") == std::string_view::npos) return raw;
    scratch.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') {
            scratch += '\\';
            ++i;
        } else if (raw[i] != '\\') {
            scratch += raw[i] == '\1' ? '\\' : raw[i];
        }
    }
    return scratch;
}

constexpr size_t kNone = size_t(-1);

// The value's bytes: from its start (after an opening quote) through its last kept byte.
std::string_view Raw(std::string_view text, size_t valueStart, size_t valueEnd, bool quoted)
{
    const size_t from = valueStart == kNone ? kNone : valueStart + (quoted ? 1 : 0);
    if (from == kNone || valueEnd == kNone || from > valueEnd) return {};
    return text.substr(from, valueEnd - from + 1);
}

// A finished value handed over by its key.
void Store(PaletteIniSink& sink, Key key, size_t colour, std::string_view raw, bool escaped, std::string& scratch)
{
    const std::string_view value = Cleaned(raw, escaped, scratch);
    if (key == Key::Name) sink.Name(value);
    else if (key == Key::Author) sink.Author(value);
    else sink.Colour(colour, RgbToBgr(game::HexNumber(value)));
}

// The lists the plain form holds.
class ListSink final : public PaletteIniSink {
public:
    PaletteIni out;

private:
    void Section() override
    {
        out.palettes.emplace_back().reserve(6);
        out.names.emplace_back();
        out.authors.emplace_back();
    }
    void Name(std::string_view name) override { out.names.back() = name; }
    void Author(std::string_view author) override { out.authors.back() = author; }
    void Colour(size_t key, int64_t colour) override
    {
        std::vector<int64_t>& colours = out.palettes.back();
        if (colours.size() < key + 1) colours.resize(key + 1, 0);
        colours[key] = colour;
    }
};

}  // namespace

PaletteIni ReadPaletteIni(std::string_view text)
{
    ListSink lists;
    ReadPaletteIni(text, lists);
    return std::move(lists.out);
}

void ReadPaletteIni(std::string_view text, PaletteIniSink& sink)
{
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    const char* const bytes = text.data();
    const size_t size = text.size();
    std::string scratch;
    bool lineStart = true, inComment = false, inHeader = false, inKey = false, inValue = false, quoted = false,
         escaped = false;
    size_t keyStart = kNone, keyEnd = kNone, valueStart = kNone, valueEnd = kNone;
    Key key = Key::Other;
    size_t colour = 0;

    // The value read ends: handed over by its key, and a key is read next.
    auto finish = [&]() {
        if (key != Key::Other) Store(sink, key, colour, Raw(text, valueStart, valueEnd, quoted), escaped, scratch);
        inValue = quoted = false;
        inKey = lineStart = true;
        keyStart = kNone;
    };

    // Every byte of the text, then the terminating zero. Runs of bytes that change nothing but
    // the end of a key or value are stepped over in the state's own inner loop.
    for (size_t pos = 0; pos <= size; ++pos) {
        const unsigned char b = pos < size ? static_cast<unsigned char>(bytes[pos]) : 0;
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
                    sink.Section();
                    inHeader = false;
                    inKey = lineStart = true;
                    keyStart = kNone;
                } else {
                    // Inside a header only its end and a comment count.
                    while (pos + 1 < size && bytes[pos + 1] != ']' && bytes[pos + 1] != ';') ++pos;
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
                } else {
                    if (!Blank(b)) keyEnd = pos;
                    // The key runs on, line ends and all, to an "=", a header or a comment.
                    for (unsigned char n; pos + 1 < size && (n = static_cast<unsigned char>(bytes[pos + 1])) != '=' &&
                                          n != '[' && n != ';';) {
                        ++pos;
                        if (!Blank(n)) keyEnd = pos;
                    }
                }
            }
            continue;
        }
        const bool closingQuote = quoted && b == '"' && bytes[pos - 1] != '\\';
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
        if (b == ' ' && bytes[pos - 1] == '\\') valueEnd = pos;
        if (b == '\\') escaped = true;
        // Plain bytes move the value's end; blanks inside it only where a backslash keeps one.
        for (unsigned char n; pos + 1 < size && (Plain(n = static_cast<unsigned char>(bytes[pos + 1])) ||
                                                 (Blank(n) && n != 0 && !LineEnd(n)));) {
            if (Plain(n) || (n == ' ' && bytes[pos] == '\\')) valueEnd = pos + 1;
            ++pos;
        }
    }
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
