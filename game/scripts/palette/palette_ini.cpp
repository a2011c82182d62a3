#include "game/scripts/palette/palette_ini.h"

#include <array>

#include "game/scripts/util/hex.h"

namespace palette {
namespace {

constexpr unsigned char kBlankMax = 32;
bool Blank(unsigned char b) { return b <= kBlankMax; }
bool LineEnd(unsigned char b) { return b == '\n' || b == '\r'; }

// What each byte is to the reader, as bits, so that the runs of ordinary bytes in keys and
// values cost one table read a byte.
enum : uint8_t {
    kBlankBit = 1,
    kEndsValue = 2,  // a line end or ";"
    kEndsKey = 4,    // "=", "[" or ";"
    kMarks = 8,      // a quote or a backslash
};
constexpr auto kByteClass = [] {
    std::array<uint8_t, 256> cls{};
    for (int b = 0; b <= kBlankMax; ++b) cls[size_t(b)] = kBlankBit;
    cls['\n'] = cls['\r'] = kBlankBit | kEndsValue;
    cls[';'] = kEndsValue | kEndsKey;
    cls['='] = cls['['] = kEndsKey;
    cls['"'] = cls['\\'] = kMarks;
    return cls;
}();
constexpr uint8_t kNotInValueRun = kBlankBit | kEndsValue | kMarks;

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

// Each byte's hexadecimal digit, 16 for a byte that is none.
constexpr uint8_t kNoDigit = 16;
constexpr auto kDigitOf = [] {
    std::array<uint8_t, 256> digits{};
    digits.fill(kNoDigit);
    for (size_t b = 0; b < game::kHexDigits.size(); ++b)
        if (game::kHexDigits[b] != 0 || b == '0') digits[b] = game::kHexDigits[b];
    return digits;
}();

// The engine colour (0xBBGGRR) of six hexadecimal digits RRGGBB, or -1 when a byte is no digit.
int64_t WrittenColour(const char* text)
{
    const auto digit = [text](int i) { return uint32_t(kDigitOf[static_cast<unsigned char>(text[i])]); };
    const uint32_t r0 = digit(0), r1 = digit(1), g0 = digit(2), g1 = digit(3), b0 = digit(4), b1 = digit(5);
    if ((r0 | r1 | g0 | g1 | b0 | b1) >= kNoDigit) return -1;
    return int64_t(b0 << 20 | b1 << 16 | g0 << 12 | g1 << 8 | r0 << 4 | r1);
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
    const auto at = [bytes](size_t pos) { return static_cast<unsigned char>(bytes[pos]); };
    // A comment runs to its line end (or the text's end), where reading goes on.
    const auto commentEnd = [&](size_t pos) {
        while (pos < size && !LineEnd(at(pos))) ++pos;
        return pos;
    };
    std::string scratch;
    // Once a value holds a backslash, this and every later value are unescaped.
    bool escaped = false;
    // A key runs on, line ends and comments and all, to its "=" or a header; its name is from
    // its first byte through its last non-blank one. keyEnd is deliberately kept from key to key:
    // a key that is only its "=" then has an end before its start, and no name.
    size_t keyStart = kNone, keyEnd = kNone;
    enum class Place { BeforeHeaders, Header, Keys } place = Place::BeforeHeaders;

    for (size_t pos = 0; pos < size;) {
        const unsigned char b = at(pos);
        if (place != Place::Keys) {
            ++pos;
            if (b == ';') pos = commentEnd(pos);
            else if (b == '[') place = Place::Header;
            else if (b == ']' && place == Place::Header) {
                sink.Section();
                place = Place::Keys;
                keyStart = kNone;
            }
            continue;
        }
        // Here at a line's start (blanks skipped) or at what stopped a key.
        if (Blank(b)) {
            ++pos;
            continue;
        }
        if (b == ';') {
            pos = commentEnd(pos + 1);
            continue;
        }
        if (b == '[') {
            ++pos;
            place = Place::Header;
            continue;
        }
        // A colour as the game writes it, "k=rrggbb" and a line end, read in one step.
        if (keyStart == kNone && b >= '0' && b <= '5' && size - pos > 8 && at(pos + 1) == '=' && LineEnd(at(pos + 8))) {
            if (const int64_t colour = WrittenColour(bytes + pos + 2); colour >= 0) {
                sink.Colour(size_t(b - '0'), colour);
                keyEnd = pos;
                pos += 9;
                continue;
            }
        }
        if (keyStart == kNone) keyStart = pos;
        if (b != '=') {
            for (; pos < size && !(kByteClass[at(pos)] & kEndsKey); ++pos)
                if (!Blank(at(pos))) keyEnd = pos;
            continue;
        }
        const std::string_view name =
            keyEnd != kNone && keyEnd >= keyStart ? text.substr(keyStart, keyEnd - keyStart + 1) : std::string_view();
        keyStart = kNone;
        Key key = name == "name" ? Key::Name : name == "author" ? Key::Author : Key::Other;
        size_t colour = 0;
        if (name.size() == 1 && name[0] >= '0' && name[0] <= '5') {
            key = Key::Colour;
            colour = size_t(name[0] - '0');
        }

        // The value: blanks before it skipped; a value not begun by the text's end is no value.
        for (++pos; pos < size && Blank(at(pos)) && !LineEnd(at(pos)); ++pos) {
        }
        if (pos == size) return;
        const size_t valueStart = pos;
        const bool quoted = at(pos) == '"';
        // The last byte kept: not a blank, or a blank kept by a backslash before it.
        size_t valueEnd = kNone;
        for (; pos < size; ++pos) {
            const unsigned char v = at(pos);
            const uint8_t cls = kByteClass[v];
            if (!(cls & kNotInValueRun)) {
                valueEnd = pos;
                continue;
            }
            if (cls & kEndsValue) break;
            if (v == '"' && quoted && pos > valueStart && at(pos - 1) != '\\') break;
            if (v == '\\') escaped = true;
            if (!(cls & kBlankBit) || (v == ' ' && pos > valueStart && at(pos - 1) == '\\')) valueEnd = pos;
        }
        const size_t from = valueStart + (quoted ? 1 : 0);
        if (key != Key::Other)
            Store(sink, key, colour,
                  valueEnd == kNone || from > valueEnd ? std::string_view() : text.substr(from, valueEnd - from + 1),
                  escaped, scratch);
        // Reading goes on after a closing quote or line end; after ";" past the comment.
        if (pos < size) pos = at(pos) == ';' ? commentEnd(pos + 1) : pos + 1;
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
