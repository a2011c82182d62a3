// A page of 2000 glyphs (12 000 vertices) of the game's font on llvmpipe, in the shipped game on
// the headless Mesa device: drawn through the text shader without effects (the element's draw:
// its uniforms and the page's submit) against the same vertices, copied into a position, colour
// and texture coordinate buffer, through the built-in textured program. Both buffers are frozen
// on the device. Each draws into a target surface and waits for the device by reading one pixel
// of it back; both must cover the same pixels. Goal: the text shader at most 2 times the
// built-in program; compare wall times of one run.

// A library of its own: the game starts with this file's scripts and no other benchmark's.
#define KSL_LIBRARY textshaderbench

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/game/RunnerSession.h"
#include "bench/game/ShippedGame.h"
#include "game/ksl/ksl.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Platform/MemoryManager.h"

using ksl::Value;

KSL_VAR(lettering)
KSL_VAR(wrap)
KSL_VAR(build)
KSL_VAR(draw)
KSL_VAR(get_page_count)
KSL_VAR(__model)
KSL_VAR(__pages_array)
KSL_VAR(__vertex_buffer_array)
KSL_VAR(__freeze)

namespace {

constexpr int kGlyphs = 2000, kVertices = 6 * kGlyphs;
constexpr int kWidth = 640, kHeight = 360;
constexpr int kTriangleList = 4;
// The glyph vertex: position (3 floats), normal (3 floats), colour (4 bytes), texture
// coordinate (2 floats), two more floats.
constexpr uint32_t kGlyphBytes = 44, kColourAt = 24, kTexcoordAt = 28;

Value s_element, s_plain, s_texture;

// Words of six letters and a space until kGlyphs letters.
std::string Letters()
{
    std::string text;
    for (int i = 0; i < kGlyphs; ++i) {
        if (i > 0 && i % 6 == 0) text += ' ';
        text += char('a' + i % 26);
    }
    return text;
}

}  // namespace

// The element built, its page frozen, and the plain copy of its vertices; answers an error text,
// "" when all is well.
KSL_SCRIPT(textshaderbench_setup)
{
    s_element = ksl::call(c, c.global()[v::lettering], Letters());
    ksl::callMember(c, s_element, v::wrap, kWidth - 8);
    ksl::callMember(c, s_element, v::build, false);
    if (ksl::callMember(c, s_element, v::get_page_count).i32() != 1) return Value("the text is not one page");
    const Value page = Value(ksl::at(Value(ksl::at(s_element, v::__model)), v::__pages_array))[0];
    const Value records = ksl::at(page, v::__vertex_buffer_array);
    if (records.length() != 1) return Value("the page has " + std::to_string(records.length()) + " buffers");
    const VertexBuffer* glyphs = VertexBuffer_Get(Value(records[0])[0].i32());
    if (!glyphs || !glyphs->data || glyphs->WritePos() != uint32_t(kVertices) * kGlyphBytes)
        return Value("the page does not hold " + std::to_string(kVertices) + " vertices");
    s_texture = Value(records[0])[1];

    const Value format = [&] {
        ksl::vertex_format_begin(c);
        ksl::vertex_format_add_position_3d(c);
        ksl::vertex_format_add_colour(c);
        ksl::vertex_format_add_texcoord(c);
        return ksl::vertex_format_end(c);
    }();
    s_plain = ksl::vertex_create_buffer(c);
    const int plain = s_plain.i32();
    Vertex_Begin(plain, format.i32());
    for (int k = 0; k < kVertices; ++k) {
        const uint8_t* vertex = glyphs->data + size_t(k) * kGlyphBytes;
        float position[2], uv[2];
        uint32_t colour = 0;
        std::memcpy(position, vertex, sizeof position);
        std::memcpy(&colour, vertex + kColourAt, sizeof colour);
        std::memcpy(uv, vertex + kTexcoordAt, sizeof uv);
        // The glyph's z carries its character position for the text shader; flat here.
        Vertex_Position3D(plain, position[0], position[1], 0);
        Vertex_Argb(plain, colour);
        Vertex_Texcoord(plain, uv[0], uv[1]);
    }
    Vertex_End(plain);
    ksl::vertex_freeze(c, s_plain);
    ksl::callMember(c, page, v::__freeze);
    return Value("");
}

// (which): 0 draws the element, 1 submits the plain copy with no shader.
KSL_SCRIPT(textshaderbench_draw)
{
    if (c.arg(0).i32() == 0)
        ksl::callMember(c, s_element, v::draw, 0, 0);
    else
        ksl::vertex_submit(c, s_plain, kTriangleList, s_texture);
    return {};
}

namespace {

using gamebench::RunnerSession;

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

// The shipped game on the headless device after its first frames, the page and a target
// surface. One, parked, for both benchmarks.
struct Scene {
    std::unique_ptr<RunnerSession> session;
    CInstance* controller = nullptr;
    int32_t target = -1;
    std::string error;

    Scene()
    {
        // The game's code and this program's scripts, whose built-in calls start with it.
        const std::string file = gamebench::ShippedGameFile(&s_game, &error, {"game", KSL_LIBRARY_TEXT});
        if (file.empty()) return;
        session = std::make_unique<RunnerSession>(file, GameCode, RunnerSession::Device::Headless);
        for (int frame = 0; frame < 3 && g_Running; ++frame) Run_Frame();
        controller = Instance_FindById(100001);
        if (!session->started() || !controller) {
            error = "the game does not start";
            return;
        }
        Value result;
        ksl_Script_textshaderbench_setup(controller, controller, &result.v, 0, nullptr);
        error = result.str();
        if (!error.empty()) return;
        target = Surface_Create(kWidth, kHeight, -1);
        // A ratio is only worth reporting when both ways draw the same.
        const int shader = Covered(0), builtin = Covered(1);
        if (shader == 0 || shader != builtin)
            error = "the text shader covers " + std::to_string(shader) + " pixels, the built-in program " +
                    std::to_string(builtin);
    }
    ~Scene()
    {
        s_element = Value();
        s_plain = Value();
        s_texture = Value();
        if (target >= 0) Surface_Free(target, true);
        session.reset();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene& Shared()
    {
        return gamebench::ParkedSceneOf<Scene>(&s_game);
    }

    void Draw(int which, int32_t surface) const
    {
        Value result, arg(which);
        RValue* args[] = {&arg.v};
        Surface_SetTarget(surface);
        ksl_Script_textshaderbench_draw(controller, controller, &result.v, 1, args);
        Surface_ResetTarget();
    }
    // Waits until the device has drawn into the target.
    void Finish() const
    {
        uint32_t* texel = GetD3DTexturePixels(Surface_GetGPUTexture(target), 0, 0, 1, 1);
        benchmark::DoNotOptimize(texel);
        MemoryManager::Free(texel);
    }
    // The pixels one draw covers on a new surface: both ways must cover the same.
    int Covered(int which) const
    {
        const int32_t surface = Surface_Create(kWidth, kHeight, -1);
        Draw(which, surface);
        uint32_t* texels = GetD3DTexturePixels(Surface_GetGPUTexture(surface), 0, 0, kWidth, kHeight);
        int covered = 0;
        for (int i = 0; texels && i < kWidth * kHeight; ++i) covered += (texels[i] >> 24) != 0;
        MemoryManager::Free(texels);
        Surface_Free(surface, true);
        return covered;
    }
};

void PageDraw(benchmark::State& state, int which)
{
    Scene& scene = Scene::Shared();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    for (auto _ : state) {
        scene.Draw(which, scene.target);
        scene.Finish();
    }
    state.counters["vertices"] = kVertices;
}

void BM_TextShaderPage(benchmark::State& state) { PageDraw(state, 0); }
BENCHMARK(BM_TextShaderPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BuiltinTexturedPage(benchmark::State& state) { PageDraw(state, 1); }
BENCHMARK(BM_BuiltinTexturedPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
