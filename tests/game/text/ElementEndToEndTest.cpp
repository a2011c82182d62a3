// A text element in a running game: a test object's Draw event draws the script's
// lettering(...).draw(x, y) every frame with a stand-in typist, over a font whose glyphs lie on two
// textures. The model is built once; each frame the element's uniforms go to the standard text
// shader before its page's buffers, one per texture, join the vertex builder's batch moved to the
// element's place, and the world matrix is left as it was.
#include <string>
#include <vector>

#include "runner/Graphics/VertexBuilder.h"
#include "tests/game/QuietText.h"
#include "tests/game/text/ElementGame.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextModels.h"

using elementtest::ElementGame;
using ksl::Value;

KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(draw)
KSL_VAR(lettering)
KSL_VAR(__tick)
KSL_VAR(__set_shader_uniforms)
KSL_VAR(elementtest_typist)
KSL_VAR(elementtest_models)

namespace {

constexpr int kFrames = 10;
const char kText[] = "[c_red]Hello[/c] world";
std::vector<std::string> s_events;

}  // namespace

KSL_SCRIPT(elementtest_e2e_tick)
{
    s_events.push_back("tick");
    return {};
}
KSL_SCRIPT(elementtest_e2e_uniforms) { return {}; }

KSL_OBJECT_EVENT(elementtest_e2e_obj, Draw, 0)
{
    const Value typist = c.global()[v::elementtest_typist];
    if (typist.isUndefined()) return;
    const Value element = lettering_entry(c, kText);
    const uint64_t allocs = VertexBuilder_Stats().allocCalls;
    ksl::callMember(c, element, v::draw, 10, 20, typist);
    const uint64_t joined = VertexBuilder_Stats().allocCalls - allocs;
    ksl::array_push(c, c.global()[v::elementtest_models], Value(ksl::at(element, v::__model)));
    const bool restored = ksl::matrix_get(c, 2).str() == ksl::matrix_build_identity(c).str();
    s_events.push_back(!restored  ? "drawn, world matrix left changed"
                       : joined == 2 ? "drawn"
                                     : "drawn, " + std::to_string(joined) + " buffers joined the batch");
}

namespace {

class ElementEndToEnd : public ElementGame {
protected:
    void SetUp() override
    {
        ElementGame::SetUp();
        gametest::QuietText(false);
    }
    void TearDown() override
    {
        gametest::QuietText(true);
        ElementGame::TearDown();
    }
};

TEST_F(ElementEndToEnd, TheScriptDrawsAnElementEveryFrameFromOneModel)
{
    s_events.clear();
    Place(AddObject("elementtest_e2e_obj"));
    Run(kFrames + 1, [&](ksl::Frame& c, int frame) {
        if (frame == kFrames + 1) {
            const Value models = c.global()[v::elementtest_models];
            ASSERT_EQ(models.length(), kFrames);
            for (int i = 0; i < kFrames; ++i) EXPECT_EQ(models[i].object(), models[0].object()) << "frame " << i + 1;
            EXPECT_EQ(Value(c.global()[v::__lettering_mcache_name_array]).length(), 1) << "one model built";
        }
        if (frame > 1) return;
        // "Hello" on one texture, the space and "world" on another.
        std::vector<texttest::SyntheticGlyph> glyphs;
        for (const char* letters : {"Helo", " wrd"})
            for (const char* p = letters; *p; ++p) glyphs.push_back({*p, 8, 12, 9, letters[0] == ' ' ? 1 : 0});
        texttest::MakeFont(c, {"e2e", glyphs});
        lettering_font_set_default(c, "e2e");
        const Value typist = lettering_empty_struct(c);
        ksl::at(typist, v::__tick) = c.method(ksl_Script_elementtest_e2e_tick);
        ksl::at(typist, v::__set_shader_uniforms) = c.method(ksl_Script_elementtest_e2e_uniforms);
        c.global()[v::elementtest_typist] = typist;
        c.global()[v::elementtest_models] = ksl::array_create(c, 0);
        Record();

        const Value bound = c.global()[v::lettering];
        EXPECT_EQ(ksl::script_get_name(c, ksl::method_get_index(c, bound)).str(), "lettering")
            << "the global is the library's own";
    });
    const std::vector<std::string> log = ShaderLog();

    // Each frame: the element's uniforms on shader 3, then the page's buffers (counted by the
    // Draw event) and the reset.
    std::vector<std::string> frames;
    for (const std::string& line : log) {
        if (line == "shader_set 3" && (frames.empty() || frames.back().find("shader_reset") != std::string::npos))
            frames.emplace_back();
        if (frames.empty()) continue;
        if (line.rfind("u_", 0) == 0 && line.rfind("u_vColourBlend", 0) != 0) continue;
        frames.back() += (frames.back().empty() ? "" : " | ") + line;
    }
    ASSERT_EQ(frames.size(), size_t(kFrames)) << testing::PrintToString(log);
    for (const std::string& frame : frames) EXPECT_EQ(frame, frames[0]);
    EXPECT_EQ(frames[0], "shader_set 3 | u_vColourBlend 1 1 1 1 | shader_set 3 | shader_reset");

    std::vector<std::string> expected;
    for (int i = 0; i < kFrames; ++i) {
        expected.push_back("tick");
        expected.push_back("drawn");
    }
    EXPECT_EQ(s_events, expected);
}

}  // namespace
