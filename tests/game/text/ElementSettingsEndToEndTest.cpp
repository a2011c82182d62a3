// The setter chain a game repeats every frame, run by a test object's Draw event before the
// element's draw: unchanged settings build the model and its cache name once, the blend reaches
// the shader once (nothing else writes it, so the shader holds it in the later frames), and one
// changed width builds exactly one more model.
#include <string>
#include <vector>

#include "tests/game/text/ElementGame.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextModels.h"

using elementtest::ElementGame;
using ksl::Value;

KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_VAR(draw)
KSL_VAR(align)
KSL_VAR(wrap)
KSL_VAR(padding)
KSL_VAR(blend)
KSL_VAR(elementtest_chain_width)

namespace {

constexpr int kFrames = 10;
// Per frame: whether the chain left the model cache name to rebuild.
std::vector<bool> s_nameDirty;

}  // namespace

KSL_OBJECT_EVENT(elementtest_chain_obj, Draw, 0)
{
    const Value width = c.global()[v::elementtest_chain_width];
    if (width.isUndefined()) return;
    Value element = lettering_entry(c, "[c_red]Hello[/c] world");
    element = ksl::callMember(c, element, v::align, 1, 1);
    element = ksl::callMember(c, element, v::wrap, width);
    element = ksl::callMember(c, element, v::padding, 4, 4, 4, 4);
    element = ksl::callMember(c, element, v::blend, 65535, 0.5);
    s_nameDirty.push_back(bool(Value(ksl::at(element, v::__model_cache_name_dirty))));
    ksl::callMember(c, element, v::draw, 100, 50);
}

namespace {

class ElementSettingsEndToEnd : public ElementGame {
protected:
    // Models built and the blend uniforms sent over the frames, the width switched from
    // switchFrame on.
    void Play(int switchFrame, int* models, std::vector<std::string>* blends)
    {
        s_nameDirty.clear();
        Place(AddObject("elementtest_chain_obj"));
        Run(kFrames + 1, [&](ksl::Frame& c, int frame) {
            if (frame == kFrames + 1) *models = Value(c.global()[v::__lettering_mcache_name_array]).length();
            if (frame + 1 == switchFrame) c.global()[v::elementtest_chain_width] = 180;
            if (frame > 1) return;
            std::vector<texttest::SyntheticGlyph> glyphs;
            for (const char* p = "Helo wrd"; *p; ++p) glyphs.push_back({*p, 8, 12, 9, 0});
            texttest::MakeFont(c, {"chain", glyphs});
            lettering_font_set_default(c, "chain");
            c.global()[v::elementtest_chain_width] = 200;
            Record();
        });
        for (const std::string& line : ShaderLog())
            if (line.rfind("u_vColourBlend", 0) == 0) blends->push_back(line);
    }
};

TEST_F(ElementSettingsEndToEnd, UnchangedSettingsBuildOnceAndTheBlendGoesOutOnce)
{
    int models = 0;
    std::vector<std::string> blends;
    Play(kFrames + 2, &models, &blends);
    EXPECT_EQ(models, 1);
    ASSERT_EQ(s_nameDirty.size(), size_t(kFrames));
    EXPECT_TRUE(s_nameDirty[0]);
    for (int i = 1; i < kFrames; ++i) EXPECT_FALSE(s_nameDirty[i]) << "frame " << i + 1;
    EXPECT_EQ(blends, std::vector<std::string>{"u_vColourBlend 1 1 0 0.50"});
}

TEST_F(ElementSettingsEndToEnd, ANewWidthBuildsOneMoreModel)
{
    int models = 0;
    std::vector<std::string> blends;
    Play(6, &models, &blends);
    EXPECT_EQ(models, 2);
    EXPECT_EQ(blends, std::vector<std::string>{"u_vColourBlend 1 1 0 0.50"}) << "a new model, the same blend";
}

}  // namespace
