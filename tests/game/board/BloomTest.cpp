// The bloom's logic on the null device: its strength per background brightness after the
// smoothing settles, a flash on a palette just past the light threshold, the settings that turn
// it off, the flash decay, the pass directions and programs of a turned picture, its work
// surfaces after a window adaptation, and the filter switched off afterwards.
#include <string>
#include <vector>

#include "tests/game/board/ScreenGame.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr int kBloomSetting = 6, kFlashingSetting = 9;
// draw_surface_ext's argument that carries the alpha (surface, x, y, scales, angle, colour, alpha).
constexpr size_t kAlphaArg = 7;

class BloomTest : public ScreenGame {
protected:
    void SetUp() override
    {
        ScreenGame::SetUp();
        PlaceLightController();
        Place(obj::bloom_obj);
        composite = &ReplaceBuiltin("draw_surface_ext");
        filter = &ReplaceBuiltin("gpu_set_tex_filter");
    }
    static Value Bloom() { return Value(obj::bloom_obj); }
    // The controller's settings and background for a bloom at full strength with flashes.
    void Prepare(int grey, bool flashing = true)
    {
        SetSetting(kBloomSetting, 1);
        SetSetting(kFlashingSetting, flashing);
        SetEntry(*this, Game(), "color", 0, grey * 0x010101);
        Set(Game(), "palette_previewing", false);
    }
    void Draw(ksl::Frame& c, int angle = 0) { Call(c, "draw_bloom", 0, 0, 1, angle); }
    // -1 when nothing was composited.
    double LastAlpha() const
    {
        if (composite->calls.empty() || composite->calls.back().args.size() <= kAlphaArg) return -1;
        return std::stod(composite->calls.back().args[kAlphaArg]);
    }

    Recorder* composite = nullptr;
    Recorder* filter = nullptr;
};

TEST_F(BloomTest, StrengthFollowsTheBackgroundAndTheFlash)
{
    struct Case {
        int grey;
        double alpha;
    };
    const Case settled[] = {{0, 0.4}, {64, 0.2}, {128, 0}, {192, 0.05}, {255, 0.05}};
    std::vector<std::string> got, want;
    double nearThreshold = -1, actual = 0, flashOff = -1;
    // From frame 2 on, once the room has been drawn and the application surface exists.
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame != 2) return;
        for (const Case& k : settled) {
            Prepare(k.grey);
            Set(Bloom(), "bloom_intensity", 0);
            for (int i = 0; i < 40; ++i) Draw(c);
            got.push_back(std::to_string(k.grey) + " " + std::to_string(LastAlpha()));
            want.push_back(std::to_string(k.grey) + " " + std::to_string(k.alpha));
        }
        // Just past the threshold a flash pulls the strength below zero: no glow.
        Prepare(129);
        Set(Bloom(), "bloom_actual", 0.05);
        Set(Bloom(), "bloom_intensity", 1);
        Draw(c);
        nearThreshold = LastAlpha();
        actual = Get(Bloom(), "bloom_actual").real();
        // Without flashing effects the strength is the low end whatever the flash.
        Prepare(0, false);
        Set(Bloom(), "bloom_intensity", 1);
        Draw(c);
        flashOff = Get(Bloom(), "bloom_actual").real();
        EXPECT_DOUBLE_EQ(Get(Bloom(), "bloom_intensity").real(), 0.98) << "2 % less per drawn frame";
    });
    EXPECT_EQ(got, want);
    EXPECT_EQ(nearThreshold, 0);
    EXPECT_LT(actual, 0);
    EXPECT_DOUBLE_EQ(flashOff, 0.4);
    ASSERT_FALSE(filter->calls.empty());
    EXPECT_EQ(filter->calls.back().args, std::vector<std::string>{"0"}) << "filtering is off afterwards";
}

TEST_F(BloomTest, SwitchedOffOrPreviewingLeavesEverythingAlone)
{
    std::vector<std::string> kept;
    Run(1, [&](ksl::Frame& c, int) {
        for (int off = 0; off < 2; ++off) {
            Prepare(0);
            if (off == 0) SetSetting(kBloomSetting, 0);
            else Set(Game(), "palette_previewing", true);
            Set(Bloom(), "bloom_intensity", 0.5);
            Draw(c);
            kept.push_back(Get(Bloom(), "surf_ping").str() + " " + Get(Bloom(), "bloom_intensity").str());
        }
    });
    EXPECT_EQ(kept, (std::vector<std::string>{"-1 0.50", "-1 0.50"}));
    EXPECT_TRUE(composite->calls.empty());
}

TEST_F(BloomTest, TurnedPassesAndSurfacesAfterAResize)
{
    Recorder& uniforms = ReplaceBuiltin("shader_set_uniform_f");
    Recorder& programs = ReplaceBuiltin("shader_set");
    std::vector<std::string> vectors, passPrograms;
    bool remade = false, freed = false;
    double texelTimesWidth = 0;
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 2) {
            Prepare(0);
            Draw(c, 90);
            const std::string handle = Get(Bloom(), "u_blur_vector").str();
            for (const RecordedCall& call : uniforms.calls)
                if (call.args[0] == handle) vectors.push_back(call.args[1] + "," + call.args[2]);
            for (const RecordedCall& call : programs.calls) passPrograms.push_back(call.args[0]);
            Window(1280, 1024);
            Call(c, "update_screen_ratio");
            freed = !bool(ksl::surface_exists(c, Get(Bloom(), "surf_ping"))) &&
                    !bool(ksl::surface_exists(c, Get(Bloom(), "surf_pong")));
        }
        if (frame == 3) {
            Draw(c);
            const Value app = game::BuiltinVariable(c, "application_surface");
            remade = bool(ksl::surface_exists(c, Get(Bloom(), "surf_ping"))) &&
                     ksl::surface_get_height(c, Get(Bloom(), "surf_ping")) == ksl::surface_get_height(c, app);
            texelTimesWidth = (Value(Get(Bloom(), "texel_w")) * Get(Bloom(), "surf_w")).real();
            EXPECT_EQ(Get(Bloom(), "surf_h").real(), 256);
        }
    });
    EXPECT_EQ(vectors, (std::vector<std::string>{"0,1", "1,0", "0,1", "1,0"}));
    // Each pass takes the program made for its direction, the first two in their narrow forms.
    EXPECT_EQ(passPrograms, (std::vector<std::string>{std::to_string(shd::blur_narrow_down),
                                                      std::to_string(shd::blur_narrow_across),
                                                      std::to_string(shd::blur_down), std::to_string(shd::blur_across)}));
    EXPECT_TRUE(freed);
    EXPECT_TRUE(remade);
    EXPECT_DOUBLE_EQ(texelTimesWidth, 1);
}

}  // namespace
}  // namespace gametest
