// prismvale-datatool's shaders: GLSL sources reflected on the headless device and blob files
// build a SHDR chunk that loads and lists back; a project that mixes the two or names no
// stages is refused at its field.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/GfxShaderBlob.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"
#include "tests/Graphics/ShaderFixture.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/TempDir.h"

namespace {

// Builds shader chunks with the data tool in a child process, then loads them here on the null
// graphics device and checks what the runner knows about each shader. The two GLSL texts are
// written out as source files for the tool to compile and reflect, while ready-made blobs from the
// shader fixture take the other route into the same chunk. A second test gives the tool faulty
// entries and looks for the field's name in its error text. The fixture installs the device before
// each test and clears shaders and graphics state after it.
const char kVertex[] = "#version 330 core\n"
                       "#extension GL_ARB_shading_language_420pack : require\n"
                       "layout(std140, row_major, binding = 0) uniform Engine { mat4 cl_Matrices[5]; vec4 _tint; };\n"
                       "in vec2 in_POSITION;\nin vec4 in_COLOR;\nout vec4 v_colour;\n"
                       "void main() { gl_Position = vec4(in_POSITION, 0.0, 1.0) * cl_Matrices[4]; "
                       "v_colour = in_COLOR * _tint; }\n";
// GLSL 3.30 has no binding qualifier of its own, so both sources require the extension that adds
// it. The texture is sampled at a fixed point, which spares the vertex shader a texture coordinate
// and leaves it with two inputs.
const char kPixel[] = "#version 330 core\n"
                      "#extension GL_ARB_shading_language_420pack : require\n"
                      "layout(binding = 2) uniform sampler2D cl_BaseTexture;\n"
                      "in vec4 v_colour;\nout vec4 o_colour;\n"
                      "void main() { o_colour = texture(cl_BaseTexture, vec2(0.5)) * v_colour; }\n";

class DataToolShaderTest : public LoadLogFixture {
protected:
    // The base fixture is set up first and torn down last, so the device and the shaders live
    // wholly inside its lifetime.
    void SetUp() override
    {
        LoadLogFixture::SetUp();
        gfxtest::InstallDevice(GfxBackend::Null);
    }
    void TearDown() override
    {
        // Shaders go before the graphics state they were created under is reset.
        Shader_FreeAll();
        gfxtest::ResetGraphicsState();
        LoadLogFixture::TearDown();
    }
    static ChildResult Tool(const std::vector<std::string>& args) { return RunProgram(PRISMVALE_DATATOOL, args); }
    // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
    // gives an empty vector, which the load check then rejects.
    std::vector<uint8_t> Read(const std::string& name) const
    {
        std::ifstream in(dir.Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir dir;
};

// Puts one shader from sources and one from blobs into the same project and follows both through
// build, load and listing.
TEST_F(DataToolShaderTest, SourcesAndBlobsBuildLoadAndListBack)
{
    dir.Write("tint.vsh", kVertex);
    dir.Write("tint.fsh", kPixel);
    const std::vector<uint8_t> blob = shadertest::VertexBlob(), pixel = shadertest::PixelBlob();
    // The strings are built from iterators, so zero bytes inside a blob are kept.
    dir.Write("v.blob", std::string(blob.begin(), blob.end()));
    dir.Write("p.blob", std::string(pixel.begin(), pixel.end()));
    // The null entry holds index 1 open, so the blob shader keeps index 2. The first shader gives
    // no kind and must come out as 4.
    dir.Write("game.json", R"({"shaders": [
  {"name": "shd_tint", "vertex": "tint.vsh", "pixel": "tint.fsh"},
  null,
  {"name": "shd_blobs", "kind": 2, "vertex_blob": "v.blob", "pixel_blob": "p.blob"}
]})");
    const ChildResult built = Tool({"build", dir.Path("game.json"), dir.Path("game.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;

    const std::vector<uint8_t> file = Read("game.win");
    ASSERT_TRUE(shadertest::Load(file)) << g_LoadFatal;
    ASSERT_EQ(Shader_Count(), 3);
    EXPECT_FALSE(Shader_Exists(1));
    const CShader* tint = Shader_Get(0);
    ASSERT_NE(tint, nullptr);
    EXPECT_FALSE(tint->hasError) << tint->errorText;
    EXPECT_EQ(tint->language, 4);
    // This is the binding that the pixel source gives cl_BaseTexture, carried through reflection.
    EXPECT_EQ(tint->baseSampler, 2);
    EXPECT_GE(tint->builtinUniforms[SHADER_U_MATRICES], 0);
    const CompiledShader* c = shadertest::CompiledOf(0);
    ASSERT_NE(c, nullptr);
    // The driver's std140 offsets: five matrices, then the tint.
    const ShaderUniform& t = c->uniforms[size_t(Shader_GetUniform(tint, "tint"))];
    // A std140 mat4 takes 4 x 16 = 64 bytes, so 5 x 64 = 320. The uniform is declared as _tint but
    // looked up as "tint".
    EXPECT_EQ(t.offset, 320u);
    EXPECT_EQ(c->inputs.size(), 2u);
    EXPECT_EQ(Shader_Get(2)->language, 2);
    EXPECT_EQ(Shader_GetUniform(Shader_Get(2), "pairs"), 2);

    const ChildResult listed = Tool({"list", dir.Path("game.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // The expected size is counted from the text, 18 + 15 = 33 bytes, rather than written as a
    // number.
    const std::string code = std::to_string(std::string("#version 330 core\nvoid main() {}\n").size());
    for (const std::string& line : {std::string("  3 shaders\n"), std::string("  shader 0 \"shd_tint\": kind 4\n"),
                                    std::string("  shader 1: (none)\n"), std::string("  shader 2 \"shd_blobs\": kind 2\n"),
                                    "    vertex: 1 buffers, 4 uniforms, 0 samplers, 2 inputs, GLSL " + code + " bytes\n"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << listed.out;
}

// Each entry has a single fault, and the valid vertex source makes sure that the pixel side is to
// blame where that is the point of the case.
TEST_F(DataToolShaderTest, BadShaderEntriesNameTheirField)
{
    dir.Write("tint.vsh", kVertex);
    dir.Write("broken.fsh", "#version 330 core\nvoid main() { nonsense }\n");
    struct Case {
        const char* json;
        const char* message;
    };
    // Messages are matched by their stable part. For the source that does not compile only the
    // stage is expected, since the rest depends on the compiler's wording.
    const Case cases[] = {
        {R"({"shaders": [{"name": "a", "vertex": "tint.vsh", "pixel_blob": "x"}]})", "shaders[0]: takes GLSL sources"},
        {R"({"shaders": [{"name": "a"}]})", "shaders[0]: needs"},
        {R"({"shaders": [{"name": "a", "vertex": "tint.vsh"}]})", "shaders[0].pixel: is missing"},
        {R"({"shaders": [{"name": "a", "vertex": "tint.vsh", "pixel": "nowhere.fsh"}]})", "shaders[0].pixel: cannot read"},
        {R"({"shaders": [{"name": "a", "vertex": "tint.vsh", "pixel": "broken.fsh"}]})", "pixel shader:"},
    };
    for (const Case& c : cases) {
        dir.Write("bad.json", c.json);
        const ChildResult built = Tool({"build", dir.Path("bad.json"), dir.Path("bad.win")});
        EXPECT_NE(built.exitCode, 0) << c.json;
        EXPECT_NE(built.err.find(c.message), std::string::npos) << c.json << "\n" << built.err;
    }
}

}  // namespace
