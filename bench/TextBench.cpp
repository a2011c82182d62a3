// Text with the built-in font on the null backend, µs per call: measuring a 200-character
// paragraph wrapped at 120 pixels (the game's menu path measures its strings each frame) and
// drawing 1000 glyphs. The goal: at most 5 µs per paragraph measurement.
#include "bench/GraphicsBenchDevice.h"
#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Paragraph(size_t characters)
{
    static const char* kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "again"};
    std::string text;
    for (size_t i = 0; text.size() < characters; ++i) {
        if (!text.empty()) text += ' ';
        text += kWords[i % 10];
    }
    text.resize(characters);
    return text;
}

void BM_TextHeightWrappedParagraph(benchmark::State& state)
{
    GR_Text_ResetState();
    const std::string text = Paragraph(200);
    int32_t height = 0;
    for (auto _ : state) benchmark::DoNotOptimize(height = GR_Text_Height(text.c_str(), -1, 120));
    state.counters["height"] = height;
    GR_Text_Shutdown();
    TexturePage_FreeAll();
}
BENCHMARK(BM_TextHeightWrappedParagraph)->Unit(benchmark::kMicrosecond);

void BM_TextDraw1000Glyphs(benchmark::State& state)
{
    benchdevice::Device device{GfxBackend::Null};
    if (!device.ok) return state.SkipWithError("no device");
    Graphics_SetView2D(0, 0, 256, 256, 0);
    GR_Text_ResetState();
    // Ten lines of a hundred characters.
    std::string text;
    for (int line = 0; line < 10; ++line) text += Paragraph(100) + "\n";
    for (auto _ : state) {
        GR_Text_Draw(0, 0, text.c_str(), -1, -1);
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    GR_Text_Shutdown();
    TexturePage_FreeAll();
}
BENCHMARK(BM_TextDraw1000Glyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
