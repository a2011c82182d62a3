// The vertex builder on the null backend: what joins a batch, fans, state changes, ring entries
// and the scratch array's limits.
#include "platform/gfx/GfxTesting.h"
#include "runner/Graphics/GPUState.h"
#include "tests/Graphics/TextureFixture.h"
#include "tests/Graphics/VertexCapture.h"

#include <map>
#include <set>

namespace {

// Reserves vertices in the vertex builder, flushes them and checks the draws that come out;
// Request numbers the vertices in x so that their order shows. The capture rebuilds those draws
// from the null device's call log and the ring's bytes. SetUp starts the capture, and a test with
// several cases starts it again so that each case sees only its own calls. The flush has to come
// before the draws are read, because the last batch stays open until then.
struct V16 {
    float x, y, z;
    uint32_t colour;
};

class VertexBuilderNull : public gfxtest::NullTextureDeviceTest {
protected:
    void SetUp() override
    {
        NullTextureDeviceTest::SetUp();
        textures[1] = FromPixels(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF));
        textures[2] = FromPixels(2, 2, std::vector<uint32_t>(4, 0xFF0000FF));
        // Grown as steady frames find it, so that joining is not cut by growth.
        VertexBuilder_Alloc(4, nullptr, 36, 64);
        VertexBuilder_Flush();
        capture.Start();
    }

    // Reserves n 16-byte vertices numbered from `first` in x.
    void Request(int type, int texture, int n, int first = 0, int format = 16)
    {
        // The small format numbers used here are also the vertex size in bytes, so the format
        // serves as the step between vertices.
        auto* v = static_cast<uint8_t*>(VertexBuilder_Alloc(type, textures[texture], format, n));
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < n; ++i) {
            V16 vertex{float(first + i), 0, 0, 0xFFFFFFFF};
            std::memcpy(v + size_t(i) * format, &vertex, sizeof vertex);
        }
    }

    // Takes the first float of each vertex. A draw with stride 0 has no bytes either, their length
    // being count times stride, so the loop still ends.
    static std::vector<float> Xs(const gfxtest::CapturedDraw& d)
    {
        std::vector<float> xs;
        for (size_t at = 0; at + 4 <= d.bytes.size(); at += d.stride) {
            float x;
            std::memcpy(&x, d.bytes.data() + at, 4);
            xs.push_back(x);
        }
        return xs;
    }

    // Index 0 stays null and stands for no texture; 1 and 2 are separate textures, so going from
    // one to the other breaks a batch.
    GPUTexture* textures[3] = {nullptr, nullptr, nullptr};
    gfxtest::VertexCapture capture;
};

struct Req {
    int type, texture, count, format;
};
struct BatchCase {
    const char* name;
    std::vector<Req> requests;
    std::vector<std::pair<unsigned, unsigned>> draws;  // topology, vertex count
};

TEST_F(VertexBuilderNull, RequestsJoinBatchesOnlyWhenNothingChanges)
{
    // Joined line strips and fans turn into lists. Strips of 2 and 3 vertices give (1 + 2)
    // segments × 2 = 6 vertices of topology 2, while a single strip stays topology 3. Fans of 3, 2
    // and 4 give 3 + 0 + 6 = 9 vertices. Triangle strips are not joined.
    const BatchCase cases[] = {
        {"two strips", {{5, 1, 4, 16}, {5, 1, 4, 16}}, {{5, 4}, {5, 4}}},
        {"two lists", {{4, 1, 6, 16}, {4, 1, 6, 16}}, {{4, 12}}},
        {"points", {{1, 0, 3, 16}, {1, 0, 2, 16}}, {{1, 5}}},
        {"one line strip", {{3, 0, 3, 16}}, {{3, 3}}},
        {"two line strips", {{3, 0, 2, 16}, {3, 0, 3, 16}}, {{2, 6}}},
        {"two fans", {{6, 0, 5, 16}, {6, 0, 3, 16}}, {{4, 12}}},
        {"a fan too short between two", {{6, 0, 3, 16}, {6, 0, 2, 16}, {6, 0, 4, 16}}, {{4, 9}}},
        {"line strip then fan", {{3, 0, 2, 16}, {6, 0, 3, 16}}, {{3, 2}, {4, 3}}},
        {"lines", {{2, 0, 2, 16}, {2, 0, 4, 16}}, {{2, 6}}},
        {"texture change", {{4, 1, 3, 16}, {4, 2, 3, 16}}, {{4, 3}, {4, 3}}},
        {"format change", {{4, 0, 3, 16}, {4, 0, 3, 24}}, {{4, 3}, {4, 3}}},
        {"type change", {{4, 0, 3, 16}, {2, 0, 2, 16}}, {{4, 3}, {2, 2}}},
        {"fan of five", {{6, 0, 5, 16}}, {{4, 9}}},
        {"fan of three", {{6, 0, 3, 16}}, {{4, 3}}},
        {"fan of two", {{6, 0, 2, 16}}, {}},
        {"fan of one", {{6, 0, 1, 16}}, {}},
    };
    for (const BatchCase& c : cases) {
        capture.Start();
        for (const Req& r : c.requests) Request(r.type, r.texture, r.count, 0, r.format);
        VertexBuilder_Flush();
        std::vector<std::pair<unsigned, unsigned>> got;
        for (const auto& d : capture.Draws()) got.push_back({d.topology, d.count});
        EXPECT_EQ(got, c.draws) << c.name;
    }
}

TEST_F(VertexBuilderNull, FanBecomesTrianglesAroundTheFirstVertex)
{
    Request(6, 1, 5);
    VertexBuilder_Flush();
    const auto draws = capture.Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Xs(draws[0]), (std::vector<float>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(draws[0].texture, "#" + std::to_string(textures[1]->resources->view->Serial()));
}

TEST_F(VertexBuilderNull, JoinedStripsAndFansKeepEachRunApart)
{
    struct Case {
        const char* name;
        int type;
        std::vector<std::pair<int, int>> runs;  // count, first x
        // Counted in requested vertices, not drawn ones: one vertex off a fan removes a whole
        // triangle, three drawn vertices.
        int trim;
        unsigned topology;
        std::vector<float> xs;
    };
    // No segment may bridge two runs, such as a line from 2 to 10. Once a trim of 2 has removed
    // the whole second strip, a single run is left and goes out as a plain line strip, topology 3.
    const Case cases[] = {
        {"strips", 3, {{3, 0}, {2, 10}, {3, 20}}, 0, 2, {0, 1, 1, 2, 10, 11, 20, 21, 21, 22}},
        {"fans", 6, {{4, 0}, {3, 10}}, 0, 4, {0, 1, 2, 0, 2, 3, 10, 11, 12}},
        {"trim takes the last strip", 3, {{3, 0}, {2, 10}}, 2, 3, {0, 1, 2}},
        {"trim shortens the last fan", 6, {{3, 0}, {5, 10}}, 1, 4, {0, 1, 2, 10, 11, 12, 10, 12, 13}},
    };
    for (const Case& c : cases) {
        capture.Start();
        for (const auto& [count, first] : c.runs) Request(c.type, 0, count, first);
        VertexBuilder_Trim(c.trim);
        VertexBuilder_Flush();
        const auto draws = capture.Draws();
        ASSERT_EQ(draws.size(), 1u) << c.name;
        EXPECT_EQ(draws[0].topology, c.topology) << c.name;
        EXPECT_EQ(Xs(draws[0]), c.xs) << c.name;
    }
}

TEST_F(VertexBuilderNull, JoinedRequestsKeepTheirOrderAndTrimGivesBack)
{
    Request(4, 0, 3, 0);
    Request(4, 0, 3, 3);
    Request(4, 0, 3, 6);
    // Takes the last two of nine vertices, x 7 and 8. The seven left are no whole number of
    // triangles, yet the draw call carries them all.
    VertexBuilder_Trim(2);
    VertexBuilder_Flush();
    const auto draws = capture.Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Xs(draws[0]), (std::vector<float>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(VertexBuilderNull, StateChangeDrawsTheFirstBatchWithTheOldStates)
{
    Request(4, 1, 3);
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
    Request(4, 1, 3);
    VertexBuilder_Flush();
    const std::vector<std::string> lines(Calls().begin() + long(capture.mark), Calls().end());
    std::vector<size_t> draws, blends;
    for (size_t i = 0; i < lines.size(); ++i) {
        // rfind at position 0 is a prefix test; the blank after Draw keeps out calls whose names
        // merely begin with it.
        if (lines[i].rfind("Draw ", 0) == 0) draws.push_back(i);
        if (lines[i].rfind("OMSetBlendState", 0) == 0) blends.push_back(i);
    }
    ASSERT_EQ(draws.size(), 2u);
    // The new blend object is bound after the first draw and before the second.
    ASSERT_FALSE(blends.empty());
    EXPECT_GT(blends.back(), draws[0]);
    EXPECT_LT(blends.back(), draws[1]);
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
}

TEST_F(VertexBuilderNull, ALargeBatchGetsARingEntryOfItsOwnSize)
{
    Request(4, 0, 3);
    VertexBuilder_Flush();
    ASSERT_NE(VertexBuilder_RingHead(), nullptr);
    EXPECT_EQ(VertexBuilder_RingHead()->size, uint32_t(VertexBuilder_RingMinBytes()));
    const int big = 30000;  // 30000 × 24 bytes, more than the smallest entry
    // The batch takes 720,000 bytes against 24576 × 24 = 589,824 in a smallest entry. The vertices
    // stay unwritten, as only sizes are compared.
    ASSERT_NE(VertexBuilder_Alloc(4, nullptr, 24, big), nullptr);
    VertexBuilder_Flush();
    GPUVertexBuffer* second = VertexBuilder_RingHead()->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->size, uint32_t(big * 24));
    EXPECT_EQ(second->stride, 24u);
    EXPECT_EQ(VertexBuilder_Stats().ringEntries, 2u);
}

TEST_F(VertexBuilderNull, AnEntryMappedThisFrameIsNeverDiscarded)
{
    // Entries hold 24576 vertices of 24 bytes; these batches leave too little room for another.
    const int sizes[][3] = {{24000, 1000, 0}, {24000, 1000, 24000}, {24000, 24000, 24000}};
    std::vector<std::string> maps;
    // A batch of 24000 leaves room for 576 vertices and one of 1000 leaves room for 23576, so
    // neither entry can take the batch that follows. From the second row on, a frame needs three
    // entries at once.
    for (const auto& frame : sizes) {
        maps.clear();
        capture.Start();
        int texture = 0;
        for (int n : frame) {
            if (n == 0) continue;
            // Goes 1, 2, 1, so that neighbouring batches differ in texture and cannot join.
            texture = 3 - texture == 3 ? 1 : 3 - texture;
            ASSERT_NE(VertexBuilder_Alloc(4, textures[texture], 24, n), nullptr);
        }
        VertexBuilder_Flush();
        capture.Draws(&maps);
        // Each string holds buffer and map mode, so a failed insert means one buffer was discarded
        // twice. The set is new for each frame.
        std::set<std::string> discarded;
        for (const std::string& m : maps) {
            if (m.find("WriteDiscard") == std::string::npos) continue;
            EXPECT_TRUE(discarded.insert(m).second) << m << " discarded twice in one frame";
        }
        VertexBuilder_NextFrame();
    }
    EXPECT_EQ(VertexBuilder_Stats().ringEntries, 3u);
}

TEST_F(VertexBuilderNull, ScratchThatCannotBeHeldIsRefused)
{
    // 36 × 67,108,864 = 2,415,919,104 bytes, more than a signed 32-bit integer can hold.
    EXPECT_EQ(VertexBuilder_Alloc(4, nullptr, 36, 0x4000000), nullptr);
    EXPECT_EQ(log.text, "VertexBuilder: a batch of 2415919104 bytes cannot be held\n");
    Request(4, 0, 3);
    VertexBuilder_Flush();
    EXPECT_EQ(capture.Draws().size(), 1u);
}

TEST_F(VertexBuilderNull, AFailedRingEntryIsReportedAndTheNextBatchTriesAgain)
{
    VertexBuilder_CreateDeviceObjects();  // an empty ring
    GfxNull_FailNextCreation(GfxNullCreation::Buffer, GFX_E_OUTOFMEMORY);
    Request(4, 0, 3);
    VertexBuilder_Flush();
    EXPECT_TRUE(capture.Draws().empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Call: GR_D3D_Device->CreateBuffer"), std::string::npos) << messages[0];
    // The failed entry is not counted in the ring, so the next batch finds the ring empty and
    // creates an entry again.
    EXPECT_EQ(VertexBuilder_Stats().ringEntries, 0u);
    capture.Start();
    Request(4, 0, 3);
    VertexBuilder_Flush();
    EXPECT_EQ(capture.Draws().size(), 1u);
}

TEST_F(VertexBuilderNull, UnknownUserFormatIsLogged)
{
    VertexBuilder_Alloc(4, nullptr, kVertexFormat_User | 1, 3);
    EXPECT_EQ(log.text, "Invalid vertex format: 0x1000001\n");
    VertexBuilder_Flush();
}

// 10,000 quads of one texture: once grown, the scratch array stops at 2^19 bytes (21,845 vertices of
// 24 bytes), so a steady frame takes three draw calls and allocates nothing.
TEST_F(VertexBuilderNull, SteadyFrameOfManyQuads)
{
    const void* scratch = nullptr;
    for (int frame = 0; frame < 3; ++frame) {
        capture.Start();
        const void* first = VertexBuilder_Alloc(4, textures[1], 24, 6);
        // 60,000 vertices in all. A full array takes 3640 whole quads, so 7280 quads fill two
        // batches and the remaining 2720 make the third.
        for (int q = 1; q < 10000; ++q) ASSERT_NE(VertexBuilder_Alloc(4, textures[1], 24, 6), nullptr);
        VertexBuilder_Flush();
        const size_t draws = capture.Draws().size();
        // The first frame is left out because the array may still be growing, which cuts batches
        // early.
        if (frame > 0) {
            EXPECT_EQ(draws, 3u) << frame;
        }
        // After a flush the first pointer is the start of the array, so equal addresses in the
        // second and third frame show that it stayed in place.
        if (frame > 1) {
            EXPECT_EQ(first, scratch) << "the scratch array moved";
        }
        scratch = first;
        VertexBuilder_NextFrame();
    }
}

}  // namespace
