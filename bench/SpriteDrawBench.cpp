// Sprite drawing on the null backend, ns per sprite: 10,000 plain and 10,000 rotated sprites a
// frame, a frame of sprites all outside the view, and a tiled-centre nine-slice sprite drawn
// from its cached geometry against the same sprite with every cell stretched (drawn directly).
// The goal: at most 100 ns per unculled plain sprite. Also draw_sprite_ext called through the
// built-in registry against the direct entry Draw_SpriteExt, 1000 sprites a frame (goal: the
// registry path at most 1.5 times the direct one).
#include "bench/GraphicsBenchDevice.h"
#include "runner/Function/Function_Graphics.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_DrawEntries.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using benchdevice::Device;

constexpr int kSprites = 10000;

struct Scene {
    Device device{GfxBackend::Null};
    CSprite* sprite = nullptr;

    // A 3-frame 16 x 16 sprite, origin at its centre, on one page.
    Scene()
    {
        if (!device.ok) return;
        Sprite_Init();
        Graphics_SetView2D(0, 0, 256, 256, 0);
        const std::vector<uint32_t> pixels(64 * 16, 0xFFFFFFFFu);
        const int page = TexturePage_CreateFromData(64, 16, reinterpret_cast<const uint8_t*>(pixels.data()),
                                                    pixels.size() * 4);
        sprite = Sprite_Get(Sprite_CreateEmpty());
        sprite->width = sprite->height = 16;
        sprite->xOrigin = sprite->yOrigin = 8;
        sprite->frameCount = 3;
        sprite->ownedEntries.resize(3);
        for (int f = 0; f < 3; ++f)
            sprite->ownedEntries[size_t(f)] = TexturePageEntry{int16_t(f * 16), 0, 16, 16, 0, 0, 16, 16, 16, 16,
                                                               int16_t(page)};
        for (const TexturePageEntry& e : sprite->ownedEntries) sprite->entries.push_back(&e);
        sprite->ComputeCullRadius();
    }
    ~Scene()
    {
        Sprite_Init();
        TexturePage_FreeAll();
    }
};

template <class Draw>
void DrawFrames(benchmark::State& state, Draw draw, int sprites = kSprites)
{
    Scene scene;
    if (!scene.sprite) return state.SkipWithError("no device");
    for (auto _ : state) {
        for (int i = 0; i < sprites; ++i) draw(scene.sprite, i, float(i % 100) * 2.5f, float(i / 100) * 2.5f);
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
    }
    state.counters["ns/sprite"] = benchmark::Counter(double(sprites) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SpriteDrawSimple(benchmark::State& state)
{
    DrawFrames(state, [](CSprite* s, int i, float x, float y) { s->DrawSimple(i, x, y); });
}
BENCHMARK(BM_SpriteDrawSimple)->Unit(benchmark::kMicrosecond);

void BM_SpriteDrawRotated(benchmark::State& state)
{
    DrawFrames(state, [](CSprite* s, int i, float x, float y) {
        s->Draw(float(i), x, y, 1.5f, 1.5f, float(i % 360), 0xFFFFFF, 1);
    });
}
BENCHMARK(BM_SpriteDrawRotated)->Unit(benchmark::kMicrosecond);

void BM_SpriteDrawCulled(benchmark::State& state)
{
    DrawFrames(state, [](CSprite* s, int i, float x, float y) { s->Draw(float(i), x + 1000, y, 1, 1, 0, 0xFFFFFF, 1); });
}
BENCHMARK(BM_SpriteDrawCulled)->Unit(benchmark::kMicrosecond);

// Arg 1: the centre repeats (cached geometry); 0: all cells stretch (54 vertices, no cache).
void BM_SpriteDrawNineSlice(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    DrawFrames(state, [cached](CSprite* s, int, float x, float y) {
        if (!s->nineSlice) {
            auto* n = new CNineSliceData();
            n->left = n->top = n->right = n->bottom = 4;
            n->enabled = true;
            // An 8 x 8 centre repeated over 40 x 40 makes 25 copies; the corners and edges stay stretched.
            n->tileModes[4] = cached ? NINESLICE_REPEAT : NINESLICE_STRETCH;
            s->SetNineSlice(n);
        }
        s->DrawStretched(0, x, y, 48, 48, 0xFFFFFF, 1);
    });
}
BENCHMARK(BM_SpriteDrawNineSlice)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

constexpr int kCallSprites = 1000;

void BM_DrawSpriteExtEntry(benchmark::State& state)
{
    DrawFrames(
        state,
        [](CSprite* s, int i, float x, float y) {
            Draw_SpriteExt(nullptr, s->index, i, x, y, 1.5f, 1.5f, float(i % 360), 0xFFFFFF, 1);
        },
        kCallSprites);
}
BENCHMARK(BM_DrawSpriteExtEntry)->Unit(benchmark::kMicrosecond);

// As compiled code calls a built-in: by its bound index, with an argument array.
void BM_DrawSpriteExtBuiltin(benchmark::State& state)
{
    Function_Clear();
    InitGraphicFunctions();
    int32_t index = -1;
    Function_FindByName("draw_sprite_ext", &index);
    DrawFrames(
        state,
        [index](CSprite* s, int i, float x, float y) {
            RValue args[9] = {RValue_Real(s->index), RValue_Real(i),          RValue_Real(x),
                              RValue_Real(y),        RValue_Real(1.5),        RValue_Real(1.5),
                              RValue_Real(i % 360),  RValue_Real(0xFFFFFF),   RValue_Real(1)};
            RValue result = RValue_Undefined();
            Function_CallByIndex(index, &result, nullptr, nullptr, 9, args);
        },
        kCallSprites);
    Function_Clear();
}
BENCHMARK(BM_DrawSpriteExtBuiltin)->Unit(benchmark::kMicrosecond);

}  // namespace
