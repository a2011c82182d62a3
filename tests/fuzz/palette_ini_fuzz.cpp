// Untrusted palette files through the game's palette reader: the three lists always of one
// length, at most six colours of 24 bits a palette, no name holding what ends a value, and
// every name and author written back in the game's quoted form reading back unchanged (byte 1
// aside: the reader turns it into a backslash once a value of the text holds one).
#include <cstdint>
#include <string>

#include "game/scripts/palette/palette_ini.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool Plain(const std::string& value) { return value.find_first_of(";\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const palette::PaletteIni read = palette::ReadPaletteIni({reinterpret_cast<const char*>(data), size});
    fuzz::Check(read.names.size() == read.palettes.size() && read.authors.size() == read.palettes.size());
    for (size_t p = 0; p < read.palettes.size(); ++p) {
        fuzz::Check(read.palettes[p].size() <= 6);
        for (int64_t colour : read.palettes[p]) fuzz::Check(colour >= 0 && colour <= 0xFFFFFF);
        const std::string& name = read.names[p];
        const std::string& author = read.authors[p];
        fuzz::Check(Plain(name) && Plain(author));
        if (name.find('\1') != std::string::npos || author.find('\1') != std::string::npos) continue;
        const palette::PaletteIni back = palette::ReadPaletteIni(
            "[0]\nname=" + palette::QuotedIniValue(name) + "\nauthor=" + palette::QuotedIniValue(author) + "\n");
        fuzz::Check(back.names.size() == 1 && back.names[0] == name && back.authors[0] == author);
    }
    return 0;
}
