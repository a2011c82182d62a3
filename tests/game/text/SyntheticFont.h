#pragma once
// Fonts made in code for the text library's tests: a font record filled glyph by glyph as the
// font readers fill one, with made-up metrics and a fake texture value per page.
#include <functional>
#include <vector>

#include "game/ksl/ksl.h"

namespace texttest {

struct SyntheticGlyph {
    int code;
    double width = 8;
    double height = 12;
    double separation = 9;
    int page = 0;
};

struct SyntheticFont {
    const char* name;
    std::vector<SyntheticGlyph> glyphs;
    double fontHeight = 16;
    bool msdf = false;
    ksl::Value pxrange = {};  // an MSDF font's distance range
};

// The registered record; its height is measured when it has a space glyph.
ksl::Value MakeFont(ksl::Frame& c, const SyntheticFont& font);

// Glyphs for every code from first to last, with the default metrics.
std::vector<SyntheticGlyph> GlyphRun(int first, int last);

// The texture value the glyphs of a page hold.
double FakeTexture(int page);

// Runs body inside a script frame of its own, so that it may call scripts and constructors.
void InFrame(const std::function<void(ksl::Frame& c)>& body);

}  // namespace texttest
