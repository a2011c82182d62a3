#pragma once
// Sprite drawing on the null device: a page of frames side by side, sprites made on it in the
// table, and what each draw sent, read back as quads.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Graphics/DrawCapture.h"

namespace spritetest {

using gfxtest::DrawnCall;
using gfxtest::DrawnVertex;

class SpriteDrawTest : public gfxtest::DrawCaptureTest {
protected:
    static constexpr int kPageWidth = 128, kPageHeight = 32;
    static constexpr float kView = 100;  // the culling box is 0..kView both ways

    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        Sprite_Init();
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
        GR_SkipCulling = false;
        Graphics_SetView2D(0, 0, kView, kView, 0);
        const std::vector<uint32_t> pixels(size_t(kPageWidth) * kPageHeight, 0xFFFFFFFFu);
        page = TexturePage_CreateFromData(kPageWidth, kPageHeight, reinterpret_cast<const uint8_t*>(pixels.data()),
                                          pixels.size() * 4);
        Drawn();
    }
    void TearDown() override
    {
        VertexBuilder_Flush();
        Sprite_Init();
        NineSlice_ForgetPrototype();
        TexturePage_FreeAll();
        GR_SkipCulling = false;
        DrawCaptureTest::TearDown();
    }

    // frames of w x h side by side from the page's left edge, through page entries; origin at
    // the centre unless given.
    CSprite* MakeSprite(int frames, int w, int h, int xOrigin = -1, int yOrigin = -1)
    {
        CSprite* s = Sprite_Get(Sprite_CreateEmpty());
        s->width = w, s->height = h, s->frameCount = frames;
        s->xOrigin = xOrigin < 0 ? w / 2 : xOrigin;
        s->yOrigin = yOrigin < 0 ? h / 2 : yOrigin;
        s->ownedEntries.resize(size_t(frames));
        for (int f = 0; f < frames; ++f)
            s->ownedEntries[size_t(f)] = TexturePageEntry{int16_t(f * w), 0, int16_t(w), int16_t(h), 0, 0,
                                                          int16_t(w), int16_t(h), int16_t(w), int16_t(h), int16_t(page)};
        for (const TexturePageEntry& e : s->ownedEntries) s->entries.push_back(&e);
        s->ComputeCullRadius();
        return s;
    }

    // Nine-slice settings on the sprite, enabled, with the same border all round.
    CNineSliceData* NineSliceOn(CSprite* s, int border)
    {
        auto* n = new CNineSliceData();
        n->left = n->top = n->right = n->bottom = border;
        n->enabled = true;
        s->SetNineSlice(n);
        return n;
    }

    // Every vertex drawn since the last call, in order.
    std::vector<DrawnVertex> Vertices()
    {
        std::vector<DrawnVertex> out;
        for (const DrawnCall& c : Drawn()) out.insert(out.end(), c.vertices.begin(), c.vertices.end());
        return out;
    }

    // The frame a single drawn quad shows, from its left texture coordinate; -1 when nothing
    // or more than one quad was drawn.
    int FrameDrawn(int frameWidth)
    {
        const std::vector<DrawnVertex> v = Vertices();
        if (v.size() != 6) return -1;
        float u = v[0].u;
        for (const DrawnVertex& d : v) u = std::min(u, d.u);
        return int(u * kPageWidth + 0.5f) / frameWidth;
    }

    int page = -1;
};

}  // namespace spritetest
