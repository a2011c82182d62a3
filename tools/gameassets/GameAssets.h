#pragma once
// The game's generated sprites and fonts: their PNG images and "gameassets.json", the project
// fragment that names them ({"sprites": [...], "fonts": [...]} in the data tool's project form,
// each entry with its "index" in the game's numbering, image paths relative to the fragment).
#include <cstdint>
#include <string>
#include <vector>

namespace gameassets {

struct AssetFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The installed font files the fonts are rasterised from.
struct FontFiles {
    std::string unifont = "/usr/share/fonts/opentype/unifont/unifont.otf";
    std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    // X11's fixed pixel fonts (xfonts-base): the pages place the default and the small font's
    // texts on 10-pixel rows, and a colour code 8 pixels after its two-character label.
    std::string fixed6x10 = "/usr/share/fonts/X11/misc/6x10.pcf.gz";
    std::string fixed5x8 = "/usr/share/fonts/X11/misc/5x8.pcf.gz";
    std::string fixed4x6 = "/usr/share/fonts/X11/misc/4x6.pcf.gz";
};

// Every file of the set, the fragment last. The fallback font covers every character of the
// language files (*.csv) in localizationDir. Throws std::runtime_error: a font file missing, a
// character no font has, a language file that cannot be read.
std::vector<AssetFile> MakeGameAssets(const std::string& localizationDir, const FontFiles& fonts = {});

}  // namespace gameassets
