// vertex_submit and vertex_freeze on the null device: what the builder draws, in how many
// pieces, from which buffer, and what a device loss leaves of a frozen buffer.
#include "platform/gfx/GfxTesting.h"
#include "runner/Run/StartUp.h"
#include "tests/Graphics/VertexBufferFixture.h"

#include <tuple>

namespace {

// Fills vertex buffers, submits them through the built-ins or Vertex_SubmitMoved, and checks the
// draws, error texts and counters that follow. A submission from CPU memory is copied into the
// vertex builder's open batch and shows only after a flush, while a frozen buffer is drawn
// straight from its own GPU copy. Tests that look at draws start the capture just before the
// submission, so that earlier calls are not counted.
class VertexSubmit : public VertexFixture {
protected:
    void SetUp() override
    {
        VertexFixture::SetUp();
        // 12 + 12 + 4 + 8 = 36 bytes per vertex, in the order in which Filled writes them.
        format36 = Format({"position_3d", "normal", "colour", "texcoord"});
    }

    // A closed buffer of n 36-byte vertices numbered in x.
    int Filled(int n)
    {
        const int b = int(Real("vertex_create_buffer_ext", {N(36.0 * n)}));
        Vertex_Begin(b, format36);
        for (int i = 0; i < n; ++i) {
            Vertex_Position3D(b, float(i), 0, 0);
            Vertex_Normal(b, 0, 0, 1);
            Vertex_Colour(b, 0xFFFFFF, 1);
            Vertex_Texcoord(b, 0, 0);
        }
        Vertex_End(b);
        return b;
    }

    // Flushes first, since the last batch stays open until then. It does not start the capture, so
    // it counts from the caller's last Start.
    std::vector<unsigned> Counts()
    {
        VertexBuilder_Flush();
        std::vector<unsigned> counts;
        for (const gfxtest::CapturedDraw& d : capture.Draws()) counts.push_back(d.count);
        return counts;
    }

    int format36 = -1;
    gfxtest::VertexCapture capture;
};

struct PieceCase {
    int vertices;
    int type;
    uint64_t pieces;
    unsigned drawn;  // vertices drawn, all in order
    bool sizeMessage;
};

TEST_F(VertexSubmit, LargeBuffersGoInPiecesOnlyForListTypes)
{
    // At 36 bytes a triangle piece holds 16383 vertices, so 20000 go as 16383 + 3617. Cutting a
    // strip or fan would lose the triangles across the cut, so one that is too large is refused
    // with a message and draws nothing. The fan of 5 comes out as 3 triangles, 9 vertices.
    const PieceCase cases[] = {
        {10000, 4, 1, 10000, false}, {20000, 4, 2, 20000, false}, {20000, 2, 2, 20000, false},
        {20000, 1, 2, 20000, false}, {20000, 5, 0, 0, true},      {20000, 6, 0, 0, true},
        {5, 6, 1, 9, false},
    };
    for (const PieceCase& c : cases) {
        const int b = Filled(c.vertices);
        log.text.clear();
        capture.Start();
        // The counter runs on across cases, so only its growth is compared.
        const uint64_t allocs = VertexBuilder_Stats().allocCalls;
        Call("vertex_submit", {N(b), N(c.type), N(-1)});
        EXPECT_EQ(VertexBuilder_Stats().allocCalls - allocs, c.pieces) << c.vertices << " type " << c.type;
        VertexBuilder_Flush();
        std::vector<float> xs;
        for (const gfxtest::CapturedDraw& d : capture.Draws())
            for (size_t at = 0; at + 4 <= d.bytes.size(); at += d.stride) {
                float x;
                std::memcpy(&x, d.bytes.data() + at, 4);
                xs.push_back(x);
            }
        ASSERT_EQ(xs.size(), c.drawn) << c.vertices << " type " << c.type;
        // A fan repeats its first vertex in each triangle, so its x values do not count up.
        if (c.type != 6) {
            for (size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(xs[i], float(i)) << i;
        }
        EXPECT_EQ(log.text.find("vertex_submit()::size exceeds maximum allowable size\n") != std::string::npos,
                  c.sizeMessage)
            << c.vertices << " type " << c.type;
        Call("vertex_delete_buffer", {N(b)});
    }
}

// The builder may join pieces into one batch; what is cut is each piece's size.
TEST_F(VertexSubmit, PiecesHoldWholePrimitives)
{
    // The figures fit a limit of 589,824 bytes and 16384 vertices, rounded down to whole
    // primitives: 589,824 / 36 = 16384, which becomes 16383 for triangles, and 589,824 / 100 gives
    // 5898, divisible by both 2 and 3. At 4 bytes the vertex limit decides. Types that cannot be
    // cut, and a vertex size of 0, give 0.
    const std::tuple<int, uint32_t, uint32_t> cases[] = {
        {4, 36, 16383}, {2, 36, 16384}, {1, 36, 16384}, {4, 100, 5898}, {2, 100, 5898}, {1, 100, 5898},
        {4, 4, 16383},  {5, 36, 0},     {3, 36, 0},     {6, 36, 0},     {4, 0, 0},
    };
    for (const auto& [type, bytes, piece] : cases)
        EXPECT_EQ(VertexBuffer_PieceVertices(type, bytes), piece) << type << " " << bytes;
}

TEST_F(VertexSubmit, FrozenBuffersDrawOnceFromTheirGPUCopy)
{
    const int b = Filled(30000);
    const double capacity = Real("vertex_get_buffer_size", {N(b)});
    ASSERT_EQ(Real("vertex_freeze", {N(b)}), 0);
    EXPECT_EQ(VertexBuffer_Get(b)->data, nullptr);
    EXPECT_EQ(Real("vertex_get_buffer_size", {N(b)}), capacity);
    const GPUVertexBuffer* gpu = VertexBuffer_Get(b)->gpu.get();
    ASSERT_TRUE(gpu && gpu->buffer);
    capture.Start();
    const uint64_t calls = VertexBuilder_Stats().drawCalls;
    // 30000 vertices are more than one piece may hold and a strip cannot be cut, so unfrozen this
    // would be refused. The frozen copy takes one draw call, and the counter rises without a
    // flush.
    Call("vertex_submit", {N(b), N(5), N(-1)});
    EXPECT_EQ(VertexBuilder_Stats().drawCalls, calls + 1);
    const std::vector<gfxtest::CapturedDraw> draws = capture.Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].count, 30000u);
    EXPECT_EQ(draws[0].buffer, "#" + std::to_string(gpu->buffer->Serial()));
    EXPECT_EQ(Error("vertex_submit", {N(b), N(6), N(-1)}), "vertex_submit: Primitive type error.");
    EXPECT_EQ(Error("vertex_freeze", {N(b)}), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_begin", {N(b), N(format36)}), "Illegal vertex buffer specified");
    // The fast variant draws nothing for a fan.
    Runner_SetReleaseMode(true);
    capture.Start();
    Call("vertex_submit", {N(b), N(6), N(-1)});
    EXPECT_TRUE(Counts().empty());
}

TEST_F(VertexSubmit, AFrozenBufferOfARemovedDeviceDrawsNothing)
{
    const int b = Filled(6);
    ASSERT_EQ(Real("vertex_freeze", {N(b)}), 0);
    GfxRef<GfxBuffer> old = VertexBuffer_Get(b)->gpu->buffer;
    // Kept alive here, so a stale use would show on the old device's log.
    GR_D3D_Device->MarkRemoved(GFX_ERROR_DEVICE_REMOVED);
    gfxtest::InstallDevice(GfxBackend::Null);
    VertexBuilder_CreateDeviceObjects();
    // Started after the new device is installed, because the mark is a position in the current
    // device's log.
    capture.Start();
    // The buffer still holds its copy from the removed device here and must not bind it on the new
    // one. After the release below there is no copy at all, and the outcome is the same.
    Call("vertex_submit", {N(b), N(4), N(-1)});
    EXPECT_TRUE(Counts().empty());
    VertexBuffer_ReleaseAllGPU();
    Call("vertex_submit", {N(b), N(4), N(-1)});
    EXPECT_TRUE(Counts().empty());
    EXPECT_EQ(Real("vertex_get_number", {N(b)}), 6);
}

TEST_F(VertexSubmit, SubmitRefusesWhatCannotBeDrawn)
{
    const int noColour = Format({"position", "texcoord"});
    const int b = Buffer();
    Vertex_Begin(b, noColour);
    Vertex_Position(b, 0, 0);
    Vertex_Texcoord(b, 0, 0);
    EXPECT_EQ(Error("vertex_submit", {N(b), N(4), N(-1)}),
              "vertex_submit: Must finish with vertex_end() before submitting.");
    Vertex_End(b);
    EXPECT_EQ(Error("vertex_submit", {N(b), N(4), N(-1)}),
              "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
              "position and colour)");
    // This buffer's format would be refused as well, so the message shows that the type is checked
    // first.
    EXPECT_EQ(Error("vertex_submit", {N(b), N(0), N(-1)}), "vertex_submit: Primitive type error.");
    EXPECT_EQ(Error("vertex_submit", {N(b), N(7), N(-1)}), "vertex_submit: Primitive type error.");
    EXPECT_EQ(Error("vertex_submit", {N(b), N(4)}), "vertex_submit: Illegal argument count");
    EXPECT_EQ(Error("vertex_submit", {N(55), N(4), N(-1)}), "vertex_submit: Illegal vertex buffer specified.");
    const int empty = Format({});
    const int e = Buffer();
    Vertex_Begin(e, empty);
    Vertex_End(e);
    EXPECT_EQ(Error("vertex_submit", {N(e), N(4), N(-1)}), "vertex_submit: vertex format invalid");
    const int c = Filled(3);
    // The buffer refers to its format by id, so deleting the format after filling leaves a buffer
    // that cannot be submitted.
    Call("vertex_format_delete", {N(format36)});
    EXPECT_EQ(Error("vertex_submit", {N(c), N(4), N(-1)}), "vertex_submit: vertex format invalid");
}

TEST_F(VertexSubmit, TexturesResolveOrDrawUntextured)
{
    const int b = Filled(3);
    // No texture, an id that names none, and a number too large for a signed 32-bit integer: each
    // still draws, only untextured.
    for (double texture : {-1.0, 12345.0, 3.0e9}) {
        capture.Start();
        Call("vertex_submit", {N(b), N(4), N(texture)});
        VertexBuilder_Flush();
        const std::vector<gfxtest::CapturedDraw> draws = capture.Draws();
        ASSERT_EQ(draws.size(), 1u) << texture;
        EXPECT_EQ(draws[0].texture, "-") << texture;
        EXPECT_EQ(draws[0].stride, 36u);
    }
}

}  // namespace

namespace {

// A moved submission copies the buffer into the open batch with its positions moved and nothing
// else changed, from the CPU bytes or, for a frozen buffer, from the bytes kept through the
// freeze. Without those bytes, with no float position first, or too large for one batch, it is
// refused and draws nothing.
TEST_F(VertexSubmit, MovedSubmissionsJoinTheBatchWithOnlyThePositionsMoved)
{
    const int format2d = Format({"position", "colour"});
    const int colourFirst = Format({"colour", "position"});
    struct Case {
        const char* name;
        int format;
        int vertices;
        bool keep, freeze;
        bool taken;
    };
    // Format 0 stands for format36, which has its own filling loop. The 20000 vertices exceed one
    // piece, and unlike vertex_submit a moved submission is not cut, so it is refused.
    const Case cases[] = {
        {"open", 0, 6, false, false, true},          {"kept through the freeze", 0, 6, true, true, true},
        {"frozen", 0, 6, false, true, false},        {"two-dimensional", format2d, 6, false, false, true},
        {"colour first", colourFirst, 6, false, false, false}, {"too large", 0, 20000, true, false, false},
    };
    const RValue noTexture = RValue_Real(-1);
    for (const Case& k : cases) {
        int b = 0;
        if (k.format == 0) {
            b = int(Real("vertex_create_buffer_ext", {N(36.0 * k.vertices)}));
            // Asked for before the freeze, which would otherwise drop the bytes.
            if (k.keep) Vertex_KeepWhenFrozen(b);
            Vertex_Begin(b, format36);
            for (int i = 0; i < k.vertices; ++i) {
                Vertex_Position3D(b, float(i), 0.5f, 7);
                Vertex_Normal(b, 0, 0, 1);
                Vertex_Colour(b, 0xFFFFFF, 1);
                Vertex_Texcoord(b, 0.25f, 0.75f);
            }
            Vertex_End(b);
        } else {
            b = Buffer();
            Vertex_Begin(b, k.format);
            for (int i = 0; i < k.vertices; ++i) {
                // Elements are written in the order of the format, so the colour goes before or
                // after the position.
                if (k.format == colourFirst) Vertex_Colour(b, 0xFFFFFF, 1);
                Vertex_Position(b, float(i), 0.5f);
                if (k.format == format2d) Vertex_Colour(b, 0xFFFFFF, 1);
            }
            Vertex_End(b);
        }
        if (k.freeze) {
            ASSERT_EQ(Real("vertex_freeze", {N(b)}), 0) << k.name;
        }
        // Empties the batch, so nothing reserved earlier is drawn in this capture.
        VertexBuilder_Flush();
        capture.Start();
        // Twice, as two elements of one list would be: one batch.
        EXPECT_EQ(Vertex_SubmitMoved(b, 4, &noTexture, 10, -2), k.taken) << k.name;
        EXPECT_EQ(Vertex_SubmitMoved(b, 4, &noTexture, 20, 0), k.taken) << k.name;
        VertexBuilder_Flush();
        const std::vector<gfxtest::CapturedDraw> draws = capture.Draws();
        if (!k.taken) {
            EXPECT_TRUE(draws.empty()) << k.name;
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << k.name;
        ASSERT_EQ(draws[0].count, 2u * unsigned(k.vertices)) << k.name;
        const unsigned stride = draws[0].stride;
        for (unsigned v = 0; v < draws[0].count; ++v) {
            const bool second = v >= unsigned(k.vertices);
            float xy[2];
            std::memcpy(xy, draws[0].bytes.data() + v * stride, sizeof xy);
            // Vertex 1 has x 1 and y 0.5: the first copy, moved by (10, -2), gives 11 and -1.5;
            // the second, moved by (20, 0), gives 21 and 0.5.
            EXPECT_EQ(xy[0], float(v % unsigned(k.vertices)) + (second ? 20.0f : 10.0f)) << k.name << " " << v;
            EXPECT_EQ(xy[1], second ? 0.5f : -1.5f) << k.name << " " << v;
            if (k.format != 0) continue;
            // The 28 bytes after x and y: z, the three parts of the normal, the colour and two
            // texture coordinates. rest[4] holds the packed colour, which is no float and is not
            // compared.
            float rest[7];
            std::memcpy(rest, draws[0].bytes.data() + v * stride + 8, sizeof rest);
            // Starts with z, which is 7 and must not move, followed by the normal.
            const float normal[4] = {7, 0, 0, 1};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(rest[i], normal[i]) << k.name << " " << v;
            EXPECT_EQ(rest[5], 0.25f) << k.name << " " << v;
            EXPECT_EQ(rest[6], 0.75f) << k.name << " " << v;
        }
    }
}

}  // namespace
