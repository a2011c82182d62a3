// The text shaders' uniforms from an element's settings, recorded in order with the handles by
// uniform name: the defaults, colour channels, the animation parameters and the null curve sent
// only when stale, the typewriter cases and the MSDF extras.
#include "tests/game/text/ElementGame.h"

using elementtest::ElementGame;
using ksl::Value;

// Runs an element's two uniform methods and checks the shader calls they leave in a recorded log.
// The fixture's Sent calls one method and answers just the log lines it added; the tests compare
// those with a full list, a tail or a line prefix. The global stale flags, and what each shader
// was last sent, are shared by the elements of a run, so the order of the Sent calls inside a test
// is part of what is tested. A typist is stood in for by three small scripts that note their calls
// in g_typist, which shows the tick coming before the uniforms.
KSL_DECLARE_SCRIPT(lettering_anim_wave)
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(__tick)
KSL_VAR(__set_shader_uniforms)
KSL_VAR(__set_msdf_shader_uniforms)

namespace {

// Filled by the three typist scripts below. It outlives a single test, so a test that compares it
// clears it first.
std::vector<std::string> g_typist;

}  // namespace

KSL_SCRIPT(elementtest_typist_tick)
{
    // instanceof gives the constructor's name, so the entry shows both that the element itself
    // came first and that the scope came second.
    g_typist.push_back("tick " + ksl::instanceof(c, c.arg(0)).str() + " " + c.arg(1).str());
    return {};
}
KSL_SCRIPT(elementtest_typist_uniforms)
{
    g_typist.push_back("uniforms");
    return {};
}
KSL_SCRIPT(elementtest_typist_msdf_uniforms)
{
    g_typist.push_back("msdf uniforms");
    return {};
}

namespace {

class ElementUniforms : public ElementGame {
protected:
    // The calls of one uniform method, after those of earlier steps.
    std::vector<std::string> Sent(ksl::Frame& c, const Value& element, const char* method,
                                  const Value& typist = Value(), const Value& scope = Value())
    {
        // Recording is switched on before the length is read, so whatever the log holds at that
        // point counts as earlier.
        Record();
        const size_t before = ShaderLog().size();
        Method(c, element, method, typist, scope);
        // A local copy, so that begin and end below belong to one vector.
        std::vector<std::string> log = ShaderLog();
        return {log.begin() + static_cast<long>(before), log.end()};
    }
    // True when some line starts with the prefix: rfind from position 0 can match at index 0
    // alone. A bare uniform name therefore matches whatever value was sent, and "u_iTypewriter"
    // matches both u_iTypewriterMethod and u_iTypewriterCharMax.
    static bool Has(const std::vector<std::string>& log, const std::string& prefix)
    {
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Every element of these tests reads the animation parameters as synchronised.
    static void Synchronised(ksl::Frame& c)
    {
        // One flag for each shader. With both cleared no u_aDataFields line is sent, which the
        // exact list of the default element depends on; the animation test leaves this call out
        // because it needs the flags stale.
        c.global()[v::__lettering_anim_shader_desync] = false;
        c.global()[v::__lettering_anim_shader_msdf_desync] = false;
    }
};

TEST_F(ElementUniforms, ADefaultElementSendsItsSettingsInOrder)
{
    Run(1, [&](ksl::Frame& c, int) {
        Synchronised(c);
        const Value element = lettering_entry(c, "Plain");
        // A value with a fraction is logged with two decimals, 12.5 as "12.50", while whole ones
        // appear as "1" or "0".
        SetMember(element, "__animation_time", 12.5);
        // The whole list is compared, so an added, dropped or reordered uniform fails here.
        // Neither u_aDataFields nor u_aBezier may appear, since nothing is stale and no curve was
        // sent before.
        EXPECT_EQ(Sent(c, element, "__set_standard_uniforms"),
                  (std::vector<std::string>{"shader_set 3", "u_fTime 12.50", "u_vColourBlend 1 1 1 1",
                                            "u_vGradient 0 0 0 0", "u_vFlash 1 1 1 0", "u_vRegionActive 0 0",
                                            "u_vRegionColour 0 0 0 0", "u_fBlinkState 1", "u_iTypewriterMethod 0",
                                            "shader_reset"}));
    });
}

TEST_F(ElementUniforms, ColoursGoAsChannelsOver255RedFirst)
{
    Run(1, [&](ksl::Frame& c, int) {
        Synchronised(c);
        // Colours hold red in the lowest byte and blue in the highest of three: 16711680 is
        // 0xFF0000 and gives blue 1. For 0x336699 the channels are 0x99 / 255 = 0.60, 0x66 / 255 =
        // 0.40 and 0x33 / 255 = 0.20.
        const struct {
            const char* member;
            Value colour;
            const char* line;
        } rows[] = {
            {"__blend_colour", 255, "u_vColourBlend 1 0 0 0.50"},
            {"__blend_colour", 16711680, "u_vColourBlend 0 0 1 0.50"},
            {"__gradient_colour", 65280, "u_vGradient 0 1 0 0.50"},
            {"__flash_colour", 0x336699, "u_vFlash 0.60 0.40 0.20 0.50"},
            {"__region_colour", 255, "u_vRegionColour 1 0 0 0.50"},
        };
        int n = 0;
        for (const auto& row : rows) {
            // The text is the same in every row; the running number is what tells the calls apart.
            const Value element = lettering_entry(c, "Coloured", n++);
            SetMember(element, row.member, row.colour);
            // All four strengths are set whichever colour the row tests, so every expected line
            // can end in 0.50. The region's is stored as a blend, not an alpha.
            for (const char* alpha : {"__blend_alpha", "__gradient_alpha", "__flash_alpha", "__region_blend"})
                SetMember(element, alpha, 0.5);
            const std::vector<std::string> sent = Sent(c, element, "__set_standard_uniforms");
            EXPECT_TRUE(Has(sent, row.line)) << row.line << " among " << testing::PrintToString(sent);
        }
    });
}

TEST_F(ElementUniforms, AnimationParametersGoOncePerShaderAfterAChange)
{
    Run(1, [&](ksl::Frame& c, int) {
        // Changing the wave's parameters makes the copies in both shaders stale, so Synchronised
        // is not called here.
        lettering_anim_wave(c, 5, 60, 0.3);
        const Value properties = c.global()[v::__lettering_anim_properties];
        const std::string line = "u_aDataFields " + properties.str();
        const Value a = lettering_entry(c, "first"), b = lettering_entry(c, "second");
        // The order of these four calls matters. The first brings the standard shader up to date,
        // so the second element sends it nothing; the MSDF shader stays stale until its own first
        // call, after which the first element sends nothing there either. Staleness belongs to the
        // shader, not to the element.
        EXPECT_TRUE(Has(Sent(c, a, "__set_standard_uniforms"), line));
        EXPECT_FALSE(Has(Sent(c, b, "__set_standard_uniforms"), "u_aDataFields"));
        EXPECT_TRUE(Has(Sent(c, b, "__set_msdf_uniforms"), line)) << "the MSDF shader has its own copy";
        EXPECT_FALSE(Has(Sent(c, a, "__set_msdf_uniforms"), "u_aDataFields"));
    });
}

TEST_F(ElementUniforms, TheNullCurveReplacesACurveOnce)
{
    Run(1, [&](ksl::Frame& c, int) {
        Synchronised(c);
        const Value curved = lettering_entry(c, "curved");
        SetMember(curved, "__bezier_using", true);
        Value path = Member(curved, "__bezier_array");
        for (int i = 0; i < 6; ++i) path[i] = i + 1;
        // The filled array is put back, so the test does not rely on path sharing its storage with
        // the member.
        SetMember(curved, "__bezier_array", path);
        const Value plain = lettering_entry(c, "plain"), other = lettering_entry(c, "other");
        // The curve has to be sent first: the zeros that follow are sent because the shader still
        // holds a curve, and the third element finds them already there.
        EXPECT_TRUE(Has(Sent(c, curved, "__set_standard_uniforms"), "u_aBezier [ 1,2,3,4,5,6 ]"));
        EXPECT_TRUE(Has(Sent(c, plain, "__set_standard_uniforms"), "u_aBezier [ 0,0,0,0,0,0 ]"));
        EXPECT_FALSE(Has(Sent(c, other, "__set_standard_uniforms"), "u_aBezier"));
        EXPECT_FALSE(Has(Sent(c, plain, "__set_msdf_uniforms"), "u_aBezier")) << "the MSDF shader held no curve";
    });
}

TEST_F(ElementUniforms, ATypistTicksAndSetsTheTypewriterAndRevealWithoutOneSendsTheWindow)
{
    Run(1, [&](ksl::Frame& c, int) {
        Synchronised(c);
        // The element calls three members of its typist in this test, so a plain struct holding
        // just those can take the typist's place.
        const Value typist = lettering_empty_struct(c);
        ksl::at(typist, v::__tick) = c.method(ksl_Script_elementtest_typist_tick);
        ksl::at(typist, v::__set_shader_uniforms) = c.method(ksl_Script_elementtest_typist_uniforms);
        ksl::at(typist, v::__set_msdf_shader_uniforms) = c.method(ksl_Script_elementtest_typist_msdf_uniforms);
        const Value element = lettering_entry(c, "Typed");
        // A reveal is set from the start, so the first half can show that a typist takes
        // precedence over it and the second half that it counts once no typist is given.
        SetMember(element, "__tw_reveal", 4);
        Value window = Member(element, "__tw_reveal_window_array");
        window[0] = 4;
        SetMember(element, "__tw_reveal_window_array", window);

        g_typist.clear();
        const std::vector<std::string> typed = Sent(c, element, "__set_standard_uniforms", typist, "scope");
        EXPECT_FALSE(Has(typed, "u_iTypewriter")) << "the typist's own uniforms, reveal ignored";
        Sent(c, element, "__set_msdf_uniforms", typist, "scope");
        // Each uniform method ticks the typist itself, then calls the setter that belongs to its
        // shader.
        EXPECT_EQ(g_typist, (std::vector<std::string>{"tick __lettering_class_element scope", "uniforms",
                                                        "tick __lettering_class_element scope", "msdf uniforms"}));

        const std::vector<std::string> revealed = Sent(c, element, "__set_standard_uniforms");
        // The last nine lines are the typewriter's eight uniforms and the reset. Without a typist
        // the reveal switches the method from 0 to 1 and sends the element's window, whose first
        // entry is 4.
        const std::vector<std::string> tail(revealed.end() - 9, revealed.end());
        EXPECT_EQ(tail, (std::vector<std::string>{
                            "u_iTypewriterMethod 1", "u_iTypewriterCharMax 0", "u_fTypewriterSmoothness 0",
                            "u_vTypewriterStartPos 0 0", "u_vTypewriterStartScale 1 1",
                            "u_fTypewriterStartRotation 0", "u_fTypewriterAlphaDuration 1",
                            "u_fTypewriterWindowArray [ 4,0,0,0,0,0 ]", "shader_reset"}));
    });
}

TEST_F(ElementUniforms, TheMsdfShaderAlsoGetsShadowBorderAndTheOutputSize)
{
    Run(1, [&](ksl::Frame& c, int) {
        Synchronised(c);
        const Value element = lettering_entry(c, "Bordered");
        for (const auto& [name, value] : std::vector<std::pair<const char*, Value>>{
                 {"__msdf_shadow_xoffset", 2}, {"__msdf_shadow_yoffset", 3}, {"__msdf_shadow_softness", 0.5},
                 {"__msdf_shadow_colour", 255}, {"__msdf_shadow_alpha", 0.25}, {"__msdf_border_colour", 16711680},
                 {"__msdf_border_thickness", 1.5}})
            SetMember(element, name, value);
        const std::vector<std::string> direct = Sent(c, element, "__set_msdf_uniforms");
        // Makes sure that the first line and the six taken from the end are different lines.
        ASSERT_GE(direct.size(), 7u);
        EXPECT_EQ(direct.front(), "shader_set 5");
        // With no surface set as target the output size is the window's.
        const std::string window =
            "u_vOutputSize " + ksl::window_get_width(c).str() + " " + ksl::window_get_height(c).str();
        // The shadow's colour and alpha share one uniform of four values, whereas the border's
        // colour is sent as three channels: 16711680 gives "0 0 1".
        EXPECT_EQ(std::vector<std::string>(direct.end() - 6, direct.end()),
                  (std::vector<std::string>{"u_vShadowOffsetAndSoftness 2 3 0.50", "u_vShadowColour 1 0 0 0.25",
                                            "u_vBorderColour 0 0 1", "u_fBorderThickness 1.50", window,
                                            "shader_reset"}));

        // The same element drawn to a surface must report the surface's size, so the size is read
        // at each call.
        const Value surface = ksl::surface_create(c, 64, 32);
        ksl::surface_set_target(c, surface);
        const std::vector<std::string> onSurface = Sent(c, element, "__set_msdf_uniforms");
        // The target is dropped before the surface is freed, so drawing is never left pointing at
        // a freed surface.
        ksl::surface_reset_target(c);
        ksl::surface_free(c, surface);
        // The last entry is the shader reset, so the output size is the one before it.
        EXPECT_EQ(onSurface[onSurface.size() - 2], "u_vOutputSize 64 32");
    });
}

}  // namespace
