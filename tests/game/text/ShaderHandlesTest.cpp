// The text shaders' uniform handles the start-up looks up, and the MSDF thickness offset it
// uploads, over shaders whose reflection tables the test makes: the standard shader lacks one
// of its uniforms, the MSDF shader has all of its own.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "game/scripts/text/system/system.h"
#include "platform/gfx/GfxShaderBlob.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/LetteringError.h"
#include "tests/game/text/ShaderUniform.h"

using ksl::Value;

namespace {

// Both shaders' uniforms in the order the start-up looks them up.
const std::vector<std::string> kStandard = {
    "u_fTime", "u_vColourBlend", "u_vGradient", "u_vFlash", "u_vRegionActive", "u_vRegionColour", "u_aDataFields",
    "u_aBezier", "u_fBlinkState", "u_iTypewriterMethod", "u_iTypewriterCharMax", "u_fTypewriterWindowArray",
    "u_fTypewriterSmoothness", "u_vTypewriterStartPos", "u_vTypewriterStartScale", "u_fTypewriterStartRotation",
    "u_fTypewriterAlphaDuration"};
// The order is part of the expectation, because the look-up test compares the whole sequence. This
// list is the standard one with u_vTexel and u_fMSDFRange put in after the blink state and seven
// more at the end, 26 names against 17.
const std::vector<std::string> kMsdf = {
    "u_fTime", "u_vColourBlend", "u_vGradient", "u_vFlash", "u_vRegionActive", "u_vRegionColour", "u_aDataFields",
    "u_aBezier", "u_fBlinkState", "u_vTexel", "u_fMSDFRange", "u_iTypewriterMethod", "u_iTypewriterCharMax",
    "u_fTypewriterWindowArray", "u_fTypewriterSmoothness", "u_vTypewriterStartPos", "u_vTypewriterStartScale",
    "u_fTypewriterStartRotation", "u_fTypewriterAlphaDuration", "u_vShadowColour", "u_vShadowOffsetAndSoftness",
    "u_vBorderColour", "u_fBorderThickness", "u_vOutputSize", "u_fMSDFThicknessOffset", "u_fSecondDraw"};
// The standard shader's table leaves it out.
const char kMissing[] = "u_fBlinkState";

// A shader the null device takes, whose pixel stage lists the uniforms, one register each.
datawriter::ShaderDesc Reflected(const std::string& name, const std::vector<std::string>& uniforms)
{
    // The vertex stage is the same for both shaders: one 320-byte buffer filled by five 4 x 4
    // float matrices, 5 * 64 bytes. Only the pixel stage varies with the uniform list.
    GfxShaderInfo vertex, pixel;
    vertex.constantBuffers = {{"Engine", 0, 1, 320}};
    vertex.variables = {{"cl_Matrices", 0, 0, 320, GFX_CLASS_MATRIX_ROWS, 4, 4, 5}};
    vertex.inputs = {{"POSITION", 0, 0}, {"COLOR", 0, 1}};
    vertex.code = GfxGlslContainer_Make("#version 330 core\nvoid main() {}\n");
    // Each uniform takes a full 16-byte register whatever its real type, so number i sits at byte
    // 16 * i and the buffer is 16 times the count. With the MSDF list that makes 416 bytes, and
    // u_fMSDFThicknessOffset, at index 24, starts at byte 384.
    pixel.constantBuffers = {{"Text", 14, uint32_t(uniforms.size()), uint32_t(16 * uniforms.size())}};
    for (size_t i = 0; i < uniforms.size(); ++i)
        pixel.variables.push_back({uniforms[i], 0, uint32_t(16 * i), 16, GFX_CLASS_VECTOR, 4, 1, 0});
    pixel.code = GfxGlslContainer_Make("#version 330 core\nvoid main() {}\n");
    datawriter::ShaderDesc shader;
    shader.name = name;
    shader.vertexBlob = GfxShaderInfo_Write(vertex);
    shader.pixelBlob = GfxShaderInfo_Write(pixel);
    return shader;
}

class LetteringShaderHandles : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        assets = [](datawriter::DataWriter& w) {
            // Shaders are found by asset index, so the table has a slot for each of six indices
            // and the two text shaders are put at their own constants. The other four slots stay
            // marked as not present.
            std::vector<datawriter::ShaderDesc> shaders(6);
            for (datawriter::ShaderDesc& shader : shaders) shader.present = false;
            // Filtering kMissing out leaves the standard shader 16 of its 17 uniforms, while the
            // MSDF shader keeps its own uniform of the same name.
            std::vector<std::string> standard;
            for (const std::string& name : kStandard)
                if (name != kMissing) standard.push_back(name);
            shaders[shd::text] = Reflected("text", standard);
            shaders[shd::text_msdf] = Reflected("text_msdf", kMsdf);
            datawriter::WriteShaders(w, shaders);
        };
    }
};

TEST_F(LetteringShaderHandles, AreLookedUpInTableOrderStandardFirst)
{
    // The recorder answers -1 for each look-up, so the handles stored during this test mean
    // nothing; only the order and arguments of the calls count.
    gametest::Recorder& lookups = ReplaceBuiltin("shader_get_uniform");
    lookups.answer = -1;
    // The start-up runs before built-ins can be replaced; its look-ups are made again here.
    EXPECT_EQ(Run(1, [&](ksl::Frame& c, int) { lettering::BuildShaderHandles(c); }), 0);
    // Each entry is the shader index, a space and the uniform name, 17 standard ones followed by
    // 26 MSDF ones. The missing uniform stays in the expected list, since a name has to be asked
    // for before it can turn out to be absent.
    std::vector<std::string> expected, seen;
    for (const std::string& name : kStandard) expected.push_back(std::to_string(shd::text) + " " + name);
    for (const std::string& name : kMsdf) expected.push_back(std::to_string(shd::text_msdf) + " " + name);
    for (const gametest::RecordedCall& call : lookups.calls) seen.push_back(call.args.at(0) + " " + call.args.at(1));
    EXPECT_EQ(seen, expected);
}

TEST_F(LetteringShaderHandles, AreKeptUnderTheirNamesAndAMissingUniformIsMinusOne)
{
    EXPECT_EQ(Run(1, [&](ksl::Frame& c, int) {
                  for (const auto& [shader, names, prefix] :
                       {std::tuple{shd::text, &kStandard, "__lettering_"}, {shd::text_msdf, &kMsdf, "__lettering_msdf_"}})
                      for (const std::string& name : *names) {
                          // The expected handle comes straight from the runner's own look-up, so
                          // the test does not depend on how handles are numbered.
                          const double expected = Shader_GetUniform(Shader_Get(shader), name.c_str());
                          EXPECT_EQ(ksl::variable_global_get(c, prefix + name).real(), expected) << prefix + name;
                          // Comparing the two conditions checks both directions: the handle is
                          // negative for the standard shader's missing uniform, and it is not
                          // negative for any other name, including u_fBlinkState in the MSDF
                          // shader.
                          EXPECT_EQ(expected < 0, shader == shd::text && name == kMissing) << prefix + name;
                      }
              }),
              0);
}

TEST_F(LetteringShaderHandles, TheThicknessOffsetIsUploadedAtStartUpAndOnEveryCall)
{
    EXPECT_EQ(Run(1, [&](ksl::Frame& c, int) {
                  const char* uniform = "u_fMSDFThicknessOffset";
                  // No call has been made yet, so this reads what the start-up left in the buffer.
                  EXPECT_EQ(texttest::UniformOf(shd::text_msdf, uniform, 1), std::vector<float>{0});
                  // The upload must not leave a shader set, or later drawing would go through the
                  // text shader. The same check follows the explicit call below.
                  EXPECT_EQ(ksl::shader_current(c).real(), -1);
                  Call(c, "lettering_msdf_thickness_offset", 0.25);
                  // 0.25 has an exact float form, so the value can be compared without a tolerance
                  // after its trip from double to float.
                  EXPECT_EQ(texttest::UniformOf(shd::text_msdf, uniform, 1), std::vector<float>{0.25f});
                  EXPECT_EQ(ksl::shader_current(c).real(), -1);
                  // The same value again still goes up, over whatever the buffer held.
                  const CompiledShader* compiled = CompiledShader_Get(Shader_Get(shd::text_msdf)->compiled);
                  // A uniform handle is an index into the compiled shader's uniform list, which
                  // gives the buffer and byte offset to write to.
                  const ShaderUniform& u =
                      compiled->uniforms[size_t(Shader_GetUniform(Shader_Get(shd::text_msdf), uniform))];
                  const float other = 9;
                  // Writes 9 into the CPU copy behind the library's back. If the function skipped
                  // the upload because the value equals the stored 0.25, the 9 would still be
                  // there at the next read.
                  std::memcpy(const_cast<uint8_t*>(compiled->buffers[u.buffer].cpu.data()) + u.offset, &other, 4);
                  Call(c, "lettering_msdf_thickness_offset", 0.25);
                  EXPECT_EQ(texttest::UniformOf(shd::text_msdf, uniform, 1), std::vector<float>{0.25f});
                  // Undefined is kept, then refused by the upload.
                  EXPECT_NE(texttest::LetteringErrorOf(c, [&] { Call(c, "lettering_msdf_thickness_offset", Value()); }),
                            "");
                  // The global already holds undefined although the call raised an error, which
                  // shows that the value is stored before the upload is tried.
                  EXPECT_TRUE(Value(ksl::variable_global_get(c, "__lettering_msdf_thickness_offset")).isUndefined());
              }),
              0);
}

}  // namespace
