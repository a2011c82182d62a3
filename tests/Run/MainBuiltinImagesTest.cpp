// The runner's built-in image block through the shipped start-up: a written game finds it
// registered, and the particle shapes, the default font and the debug overlay's font made from
// its images.
#include <cstring>
#include <string>
#include <vector>

#include "runner/Debug/DebugOverlay.h"
#include "runner/Graphics/DebugOverlay_Internal.h"
#include "runner/Font/Font.h"
#include "runner/Graphics/Graphics_BuiltinFont.h"
#include "runner/Font/Text.h"
#include "runner/Graphics/BuiltinImages.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Particle/Particle.h"
#include "runner/Particle/Particle_Draw.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

using MainBuiltinImages = MainNullGameTest;

// The texels a texture of the block holds: its "RAW " image after the 16-byte header.
std::vector<uint32_t> Texels(const GPUTexture* t)
{
    if (!t || !BuiltinImages_Contains(t->source) || t->sourceLength < 16) return {};
    std::vector<uint32_t> texels((t->sourceLength - 16) / 4);
    std::memcpy(texels.data(), t->source + 16, texels.size() * 4);
    return texels;
}

TEST_F(MainBuiltinImages, TheShapesAndBothFontsTakeTheirTexturesFromTheBlock)
{
    const std::string path = WriteGame("game.win");
    // An overlay font an earlier test made goes; the game makes its own.
    DebugOverlay_Reset();
    bool checked = false;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Create") return;
        checked = true;
        EXPECT_EQ(BuiltinImages_Count(), BUILTIN_IMAGE_COUNT);
        std::vector<uint32_t> shape(size_t(kParticleShapeSide) * kParticleShapeSide);
        for (int32_t s = 0; s < PT_SHAPE_COUNT; ++s) {
            Particle_MakeShapeImage(s, shape.data());
            EXPECT_EQ(Texels(Particle_ShapeTexture(s)), shape) << Particle_ShapeName(s);
        }
        const std::vector<uint32_t> font = BuiltinFont_Image();
        EXPECT_EQ(Texels(DebugOverlay_FontTexture()), font) << "the overlay's font";
        GR_Text_SetFont(-1);
        const CFontCL* builtin = GR_Text_ActiveFont();
        ASSERT_NE(builtin, nullptr);
        EXPECT_EQ(Texels(TexturePage_GetGPUTexture(builtin->PageId())), font) << "the default font";
        GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_TRUE(checked);
    DebugOverlay_Reset();
}

}  // namespace
}  // namespace maingame
