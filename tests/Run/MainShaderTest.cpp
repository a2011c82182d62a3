// A game whose Draw event fills a vertex buffer and submits it, textured with a surface, first
// with the built-in programs and then under its own GLSL shader from the data file (reflected
// on the driver, reading cl_Matrices and cl_BaseTexture): both give the same pixels.
#include "platform/gfx/GfxReflect.h"
#include "runner/Graphics/Surface.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Run/MainTestGame.h"
#include "tests/gfx/GfxTestUtil.h"
#include "tools/datawriter/ShaderWriter.h"

namespace maingame {
namespace {

// The test reflects these two GLSL sources into blobs, writes them to the data file as shader 0
// and runs the game for two frames. The first Draw event creates a surface and a vertex buffer
// that both frames share; frame 1 submits the buffer with the built-in program and frame 2 with
// shader 0. The pixels read back go into a map that is compared once the run is over.
const char kVertex[] = R"(#version 330 core
#extension GL_ARB_shading_language_420pack : require
layout(std140, row_major, binding = 0) uniform Engine { mat4 cl_Matrices[5]; };
in vec2 in_POSITION;
in vec4 in_COLOR;
in vec2 in_TEXCOORD;
out vec4 v_colour;
out vec2 v_uv;
void main() {
    gl_Position = vec4(in_POSITION, 0.0, 1.0) * cl_Matrices[4];
    v_colour = in_COLOR;
    v_uv = in_TEXCOORD;
}
)";

// Multiplies texel by vertex colour, so green (0, 255, 0) under (255, 128, 255) gives (0, 128, 0).
// The sampler's binding 0 doesn't clash with the uniform block's binding 0, since the two kinds
// are numbered separately.
const char kPixel[] = R"(#version 330 core
#extension GL_ARB_shading_language_420pack : require
layout(binding = 0) uniform sampler2D cl_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 o_colour;
void main() { o_colour = texture(cl_BaseTexture, v_uv) * v_colour; }
)";

using MainShaderTest = MainHeadlessGameTest;

// The pixels belong to the caller and are freed here. A failed read answers 0, which can't pass
// for the opaque green the test expects.
uint32_t PixelAt(int x, int y)
{
    uint32_t* read = ReadScreenPixels(x, y, 1, 1);
    const uint32_t p = read ? read[0] : 0;
    MemoryManager::Free(read);
    return p;
}

TEST_F(MainShaderTest, AUserShaderDrawsWhatTheBuiltInProgramDraws)
{
    datawriter::ShaderDesc shader;
    shader.name = "shd_textured";
    {
        // The device is held just for this block, so it is released before the game runs.
        GfxRef<GfxDevice> device = gfxtest::CreateDevice(GfxBackend::Headless);
        ASSERT_TRUE(device);
        GfxShaderInfo vi, pi;
        std::string errors;
        ASSERT_EQ(GfxReflectProgram(device.Get(), kVertex, kPixel, &vi, &pi, &errors), GFX_OK) << errors;
        shader.vertexBlob = GfxShaderInfo_Write(vi);
        shader.pixelBlob = GfxShaderInfo_Write(pi);
    }
    extraChunks = [&](datawriter::DataWriter& w) { datawriter::WriteShaders(w, {shader}); };
    const std::string path = WriteGame("game.win");
    std::map<std::string, uint32_t> seen;
    double surface = -1, buffer = -1;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        // Without the application surface the room draws straight into the screen target.
        if (object == "ctrl" && event == "Create") Do(c, "application_surface_enable", 0);
        if (object != "ctrl" || event != "Draw") return;
        // Negative until the first Draw event has made the surface and the buffer; later frames
        // reuse both.
        if (surface < 0) {
            surface = Do(c, "surface_create", 8, 8).real();
            Do(c, "surface_set_target", surface);
            Do(c, "draw_clear", 0x00FF00);
            // Without this, the drawing below would go into the surface and not to the screen.
            Do(c, "surface_reset_target");
            // The order of the format's parts must match the order in which each vertex is written
            // below: position, colour, texture coordinate.
            Do(c, "vertex_format_begin");
            Do(c, "vertex_format_add_position");
            Do(c, "vertex_format_add_colour");
            Do(c, "vertex_format_add_texcoord");
            const double format = Get(c, "vertex_format_end");
            buffer = Get(c, "vertex_create_buffer");
            Do(c, "vertex_begin", buffer, format);
            // Two triangles that share a diagonal cover a 16 × 16 square. Dividing by 16 makes the
            // texture coordinates run from 0 to 1, which stretches the 8 × 8 surface over it.
            const double corners[6][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 0}, {16, 16}, {0, 16}};
            for (const auto& p : corners) {
                Do(c, "vertex_position", buffer, p[0], p[1]);
                Do(c, "vertex_colour", buffer, 0xFF80FF, 1);
                Do(c, "vertex_texcoord", buffer, p[0] / 16, p[1] / 16);
            }
            Do(c, "vertex_end", buffer);
        }
        // Clears in both frames, so frame 2 can't pass on pixels left over from frame 1.
        Do(c, "draw_clear", 0);
        const bool user = g_game->frame == 2;
        if (user) Do(c, "shader_set", 0);
        ksl::Value texture = Do(c, "surface_get_texture", surface);
        // Release hands the texture's value over to the raw array, which is why values[2] is freed
        // by hand after the call.
        RValue values[] = {RValue_Real(buffer), RValue_Real(4), texture.Release()};
        RValue* args[] = {&values[0], &values[1], &values[2]};
        int32_t submit = -1;
        ASSERT_TRUE(Function_FindByName("vertex_submit", &submit));
        ksl::CallBuiltinIndex(c, submit, 3, args);
        RValue_Free(&values[2]);
        if (user) Do(c, "shader_reset", 0);
        // Pending drawing has to reach the target before the pixels are read.
        Do(c, "draw_flush");
        // (4, 4) lies inside the square and (24, 24) outside it.
        seen[user ? "user" : "builtin"] = PixelAt(4, 4);
        seen[user ? "user outside" : "builtin outside"] = PixelAt(24, 24);
        if (g_game->frame == 2) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // Green texels times the vertex colour (255, 128, 255).
    EXPECT_EQ(seen["builtin"], gfxtest::Rgba(0, 128, 0, 255));
    // A key that was never stored reads as 0, so two missing frames would compare equal here; the
    // fixed colour checked above rules that out.
    EXPECT_EQ(seen["user"], seen["builtin"]);
    EXPECT_EQ(seen["user outside"], seen["builtin outside"]);
}

}  // namespace
}  // namespace maingame
