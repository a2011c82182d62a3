// Vertex formats through their built-ins: layouts, semantic indices, ids and the builder's errors.
#include "tests/Graphics/VertexBufferFixture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Builds vertex formats through the vertex_format built-ins and looks the results up by id to
// check their layout. Format, from the fixture, takes a list of element names and returns the new
// id; an entry such as custom:4:1 gives type and usage. One format can be open at a time, so a
// test that begins one by hand also ends it.
class VertexFormats : public VertexFixture {};

struct LayoutCase {
    std::vector<std::string> adders;
    std::vector<int> offsets;
    int byteSize;
    // Bit n is set for usage n: position is 1, colour 2, normal 3 and texture coordinates 4, so
    // the first case gives 2 + 4 + 16 = 22.
    uint32_t usageMask;
};

TEST_F(VertexFormats, ElementsTakeTheirPlacesInOrder)
{
    // Each offset is the sum of the sizes before it. In the last case type 4 takes 16 bytes and
    // types 6 and 1 take 4 each, giving 0, 16, 20 and a size of 24.
    const LayoutCase cases[] = {
        {{"position", "colour", "texcoord"}, {0, 8, 12}, 20, 22},
        {{"position_3d", "normal", "colour", "textcoord"}, {0, 12, 24, 28}, 36, 30},
        {{"position", "color"}, {0, 8}, 12, 6},
        {{"custom:4:1", "custom:6:2", "custom:1:12"}, {0, 16, 20}, 24, 2 | 4 | 4096},
    };
    for (const LayoutCase& c : cases) {
        const VertexFormat* f = VertexFormat_Find(Format(c.adders));
        ASSERT_NE(f, nullptr);
        std::vector<int> offsets;
        for (const VertexElement& e : f->elements) offsets.push_back(e.offset);
        EXPECT_EQ(offsets, c.offsets) << c.adders[0];
        EXPECT_EQ(f->byteSize, c.byteSize) << c.adders[0];
        EXPECT_EQ(f->usageMask, c.usageMask) << c.adders[0];
        EXPECT_EQ(f->orderMask, (1u << c.adders.size()) - 1);
    }
}

TEST_F(VertexFormats, RepeatedUsagesCountTheirSemanticIndex)
{
    // Blend weights travel as a third set of texture coordinates.
    const VertexFormat* f = VertexFormat_Find(Format({"texcoord", "textcoord", "custom:2:5", "colour", "custom:5:2"}));
    ASSERT_NE(f, nullptr);
    // The index counts by semantic name, not by usage: usage 5 goes on from the two texture
    // coordinates before it and becomes TEXCOORD 2.
    const std::vector<std::pair<std::string, uint32_t>> want = {
        {"TEXCOORD", 0}, {"TEXCOORD", 1}, {"TEXCOORD", 2}, {"COLOR", 0}, {"COLOR", 1}};
    ASSERT_EQ(f->inputElements.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(f->inputElements[i].semanticName, want[i].first) << i;
        EXPECT_EQ(f->inputElements[i].semanticIndex, want[i].second) << i;
        EXPECT_EQ(f->inputElements[i].alignedByteOffset, uint32_t(f->elements[i].offset)) << i;
    }
    EXPECT_EQ(f->inputElements[0].format, GfxFormat::RG32_Float);
    EXPECT_EQ(f->inputElements[3].format, GfxFormat::RGBA8_UNorm);
}

TEST_F(VertexFormats, IdsCountOnAndADeletedIdNeverReturns)
{
    const int a = Format({"position"});
    const int b = Format({"position"});
    EXPECT_EQ(a & kVertexFormat_User, kVertexFormat_User);
    EXPECT_EQ(b, a + 1);
    Call("vertex_format_delete", {N(b)});
    EXPECT_EQ(VertexFormat_Find(b), nullptr);
    EXPECT_NE(VertexFormat_Find(a), nullptr);
    Call("vertex_format_delete", {N(b)});  // unknown now: nothing happens
    Call("vertex_format_delete", {N(12345)});
    // b was the newest id, so a counter that stepped back on deletion would hand it out again
    // here, and a stale id would name another format.
    EXPECT_EQ(Format({"colour"}), b + 1);
}

// The id counter is process-wide, so the first id is looked at in a program of its own.
TEST_F(VertexFormats, TheFirstFormatOfAProcessIs16777216)
{
    // In the child process: prints the id and returns before it could start a child of its own.
    if (std::getenv("PRISMVALE_FIRST_FORMAT")) {
        std::printf("first=%d\n", Format({"position"}));
        return;
    }
    // The path holds this process's own pid, because /proc/self would name the shell that popen
    // starts. The filter keeps other tests from taking ids first.
    const std::string command = "PRISMVALE_FIRST_FORMAT=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=VertexFormats.TheFirstFormatOfAProcessIs16777216 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, p)) out.append(chunk, n);
    pclose(p);
    EXPECT_NE(out.find("first=16777216\n"), std::string::npos) << out;
}

TEST_F(VertexFormats, BuilderErrorsNameTheirBuiltin)
{
    EXPECT_EQ(Error("vertex_format_end"), "vertex_format_end(): Can't end format, you haven't started one yet.");
    EXPECT_EQ(Error("vertex_format_add_position"), "vertex_format_add_position(): haven't started a new format.");
    EXPECT_EQ(Error("vertex_format_add_color"), "vertex_format_add_colour(): haven't started a new format.");
    EXPECT_EQ(Error("vertex_format_add_texcoord"), "vertex_format_add_textcoord(): haven't started a new format.");
    EXPECT_EQ(Error("vertex_format_add_custom", {N(1), N(1)}),
              "vertex_format_add_custom(): haven't started a new format.");
    EXPECT_EQ(Error("vertex_format_begin", {N(1)}), "vertex_format_begin(): Illegal argument count");
    Call("vertex_format_begin");
    EXPECT_EQ(Error("vertex_format_begin"),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    EXPECT_EQ(Error("vertex_format_add_custom", {N(0), N(1)}), "vertex_format_add_custom(): illegal types");
    EXPECT_EQ(Error("vertex_format_add_custom", {N(7), N(1)}), "vertex_format_add_custom(): illegal types");
    EXPECT_EQ(Error("vertex_format_add_custom", {N(1), N(0)}), "vertex_format_add_custom(): illegal usage");
    EXPECT_EQ(Error("vertex_format_add_custom", {N(1), N(15)}), "vertex_format_add_custom(): illegal usage");
    // The refused adds left the format open, so it can still be ended, and the builder is free for
    // the next test.
    EXPECT_GT(Real("vertex_format_end"), 0);
}

TEST_F(VertexFormats, ThirtyTwoElementsFillAFormatThatStaysOpen)
{
    Call("vertex_format_begin");
    for (int i = 0; i < 32; ++i) EXPECT_EQ(Error("vertex_format_add_custom", {N(1), N(4)}), "") << i;
    EXPECT_EQ(Error("vertex_format_add_normal"), "vertex_format_add_normal(): Too many elements");
    EXPECT_EQ(Error("vertex_format_add_custom", {N(1), N(4)}), "vertex_format_add_custom(): Too many elements");
    const VertexFormat* f = VertexFormat_Find(int(Real("vertex_format_end")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elements.size(), 32u);
    EXPECT_EQ(f->byteSize, 128);
    // One bit for each element, so 32 elements fill the mask.
    EXPECT_EQ(f->orderMask, 0xFFFFFFFFu);
}

}  // namespace
