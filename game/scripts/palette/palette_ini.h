#pragma once
// The palette INI text: the byte-level reader of palette files and the written form of a name
// or author. Plain C++ over bytes, so that the fuzz target reads exactly what the game reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace palette {

// One list entry per complete section header, in file order; colours are engine colours
// (0xBBGGRR), as long as the highest colour key present plus one, unset ones 0.
struct PaletteIni {
    std::vector<std::vector<int64_t>> palettes;
    std::vector<std::string> names;
    std::vector<std::string> authors;
};

// What the reader finds, in file order: each complete section header, then the name, author
// and colours of the last section. A text handed over lives only for the call.
class PaletteIniSink {
public:
    virtual void Section() = 0;
    virtual void Name(std::string_view name) = 0;
    virtual void Author(std::string_view author) = 0;
    // key 0 to 5; an engine colour.
    virtual void Colour(size_t key, int64_t colour) = 0;

protected:
    ~PaletteIniSink() = default;
};

// Reads the text up to its first zero byte.
void ReadPaletteIni(std::string_view text, PaletteIniSink& sink);
PaletteIni ReadPaletteIni(std::string_view text);

// 0xRRGGBB to 0xBBGGRR and back; everything above the low 24 bits dropped.
inline int64_t RgbToBgr(int64_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// A name or author as a value the reader gives back unchanged: between double quotes, with
// backslashes and quotes escaped and a final blank kept by a backslash; a value that would end
// in a backslash is left unclosed, the line end closing it.
std::string QuotedIniValue(std::string_view value);

}  // namespace palette
