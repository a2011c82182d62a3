// The debug overlay: its timing markers and frame rate under a manual clock, its font and
// primitives read back from the vertex builder's draws on the null device, the overlay frame
// with its taps, and one frame of it on the headless device against a golden image.
#include "platform/os/Clock.h"
#include "runner/Debug/DebugOverlay.h"
#include "runner/Graphics/Graphics_BuiltinFont.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Image_PNGWrite.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/WindowProc.h"
#include "runner/IO/Window_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/IO/GuiRequest.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/StartUp_BuiltinImages.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Graphics/DisplayFixture.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/Graphics/VertexCapture.h"
#include "tests/TestSupport/CallBuiltin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Drawn copies raw vertex bytes straight into this struct, so the field order and the size of 24
// bytes (two floats, a 32-bit colour, three floats) must match the layout the overlay draws with.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The tests tell draws apart by topology: 4 holds six vertices per quad, 5 is a four-vertex filled
// rectangle and 2 holds pairs of line ends.
struct Draw {
    unsigned topology;
    std::string texture;
    std::vector<Vertex> vertices;
};

// A line of glyphs drawn left to right in one colour: its pen start, top and the characters
// read back from their texture rectangles (a gap of one space's advance reads as a space).
struct TextRun {
    float x, y;
    uint32_t colour;
    std::string text;
    // Exact float comparison is enough here, because glyph positions are truncated to whole pixels
    // before they are drawn.
    bool operator==(const TextRun&) const = default;
};

// Lets a failed comparison print readable runs. The stream goes back to decimal after the colour,
// or later numbers would come out in hex.
std::ostream& operator<<(std::ostream& os, const TextRun& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << std::hex << r.colour << std::dec << ", \"" << r.text << "\")";
}

// Turns the top left texture coordinate of a quad back into texels and looks for the glyph that
// starts there: u = 14/256, v = 32/128 gives (14, 32), which is 'A'. Rounding absorbs the float
// error of the division. '?' also stands for no match, so text under test must not contain one.
char GlyphAt(float u, float v)
{
    const auto x = int(std::lround(u * BUILTIN_FONT_IMAGE_WIDTH)), y = int(std::lround(v * BUILTIN_FONT_IMAGE_HEIGHT));
    for (int i = 0; i < BUILTIN_FONT_COUNT; ++i)
        if (BuiltinFont_Table()[size_t(i)].x == x && BuiltinFont_Table()[size_t(i)].y == y)
            return char(BUILTIN_FONT_FIRST + i);
    return '?';
}

class DebugOverlayTest : public DisplayDevice {
protected:
    // The options, frame rate, header and options block are globals shared with other tests, so
    // their values are kept here for TearDown to put back.
    void SetUp() override
    {
        DisplayDevice::SetUp();
        Timing_SetClock(&clock);
        savedOptions = Runner_DebugOptions;
        savedFps = g_BuiltinFrame.fpsReal;
        // With all bits off nothing of the overlay is shown; a test switches on just the parts it
        // looks at.
        Runner_DebugOptions = 0;
        // The overlay's font comes from the runner's built-in images, as start-up registers them.
        StartUp_RegisterBuiltinImages();
        DebugOverlay_Reset();
        // Many expected numbers rest on this size: the bar's scale of 320 pixels, tap cells of 32
        // x 20 and the header's lower edge at 100.
        Window_State().baseWidth = 320;
        Window_State().baseHeight = 200;
        savedHeader = g_GameHeader;
        savedOptionsBlock = g_Options;
        g_GameHeader.read = true;
        // The name and the two version numbers below come back in the header line "Game : overlay
        // v1.2".
        g_GameHeader.displayName = "overlay";
        g_Options.versionMajor = 1;
        g_Options.versionMinor = 2;
        IO_Init();
        IO_Update();
    }
    void TearDown() override
    {
        IO_End();
        g_GameHeader = savedHeader;
        g_Options = savedOptionsBlock;
        DebugOverlay_Reset();
        Window_ResetState();
        Runner_DebugOptions = savedOptions;
        g_BuiltinFrame.fpsReal = savedFps;
        DisplayDevice::TearDown();
    }

    // A device on the null backend whose draws are read back; the overlay drawn by End_Frame.
    void StartNull()
    {
        // A fatal assertion needs a function returning void, which is why this helper reports no
        // result to its caller.
        ASSERT_TRUE(Start(GfxBackend::Null));
        DisplayHooks hooks;
        hooks.overlayBeginFrame = DebugOverlay_BeginFrame;
        hooks.overlayEndFrame = DebugOverlay_EndFrame;
        Display_SetHooks(hooks);
        // Grown once, so that later batches are not cut by growth.
        VertexBuilder_Alloc(PRIM_TRIANGLELIST, nullptr, 24, 4096);
        // Gives back the same 4096 vertices that were just reserved, as they were never filled in.
        VertexBuilder_Trim(4096);
        VertexBuilder_Flush();
        // Capturing starts after the warm-up flush, so that flush can't show up among a test's
        // draws.
        capture.Start();
    }

    // Returns the draws made since the last call, or since StartNull, and then starts the capture
    // afresh. A test can therefore also call it just to throw away what was drawn so far.
    std::vector<Draw> Drawn()
    {
        // Vertices still waiting in the builder are not yet a draw, so without this flush the
        // latest batch would be missing.
        VertexBuilder_Flush();
        std::vector<Draw> out;
        for (const gfxtest::CapturedDraw& d : capture.Draws()) {
            // Another stride means another vertex layout, which the copy below would misread.
            if (d.stride != 24) continue;
            Draw draw{d.topology, d.texture, {}};
            draw.vertices.resize(d.bytes.size() / 24);
            std::memcpy(draw.vertices.data(), d.bytes.data(), draw.vertices.size() * 24);
            out.push_back(draw);
        }
        capture.Start();
        return out;
    }

    // The glyph quads of the draws as runs of text, in drawing order.
    static std::vector<TextRun> Texts(const std::vector<Draw>& draws)
    {
        std::vector<TextRun> runs;
        // Right edge of the last glyph read. At scale 1 the quad is as wide as the advance, so the
        // next glyph of the same run starts exactly here.
        float pen = 0;
        for (const Draw& d : draws) {
            if (d.topology != 4) continue;
            // Each glyph is two triangles; vertex 0 is the top left corner and vertex 1 the top
            // right. An incomplete group at the end is left out.
            for (size_t i = 0; i + 6 <= d.vertices.size(); i += 6) {
                const Vertex& a = d.vertices[i];
                const Vertex& b = d.vertices[i + 1];
                const char c = GlyphAt(a.u, a.v);
                // Untextured quads (the bar, boxes) are no glyphs.
                if (c == '?') continue;
                // Points into the vector, so it may be used only until the push_back below, which
                // can move the elements.
                TextRun* last = runs.empty() ? nullptr : &runs.back();
                if (last && last->y == a.y && last->colour == a.colour && a.x == pen) {
                    last->text += c;
                } else if (last && last->y == a.y && last->colour == a.colour && a.x == pen + 7) {
                    // A blank draws no quad and shows only as a gap of 7 pixels. Leading and
                    // trailing blanks are therefore lost, and a wider gap, such as two blanks or a
                    // tab, starts a new run.
                    last->text += ' ';
                    last->text += c;
                } else {
                    runs.push_back({a.x, a.y, a.colour, std::string(1, c)});
                }
                pen = b.x;
            }
        }
        return runs;
    }

    // One frame of the overlay with a press of the left button at (x, y) (none when x < 0).
    void Frame(float x = -1, float y = -1)
    {
        // The press is queued before the update so that this frame sees it. The release comes
        // after End_Frame, and the second update takes it in, so the next call counts as a new
        // press.
        if (x >= 0) IO_MouseDown(1, int(x), int(y));
        IO_Update();
        if (x >= 0) IO_SetDevicePosition(0, int(x), int(y));
        Start_Frame();
        // Gives the Total marker of this frame a length of 1 ms.
        clock.Advance(1000);
        End_Frame(false);
        if (x >= 0) IO_MouseUp(1, int(x), int(y));
        IO_Update();
    }

    // Counts microseconds and moves only when a test advances it, so marker times and rates can be
    // compared exactly.
    os::ManualClock clock{1000000};
    gfxtest::VertexCapture capture;
    uint32_t savedOptions = 0;
    float savedFps = 0;
    GameHeader savedHeader;
    OptionsBlock savedOptionsBlock;
};

TEST_F(DebugOverlayTest, TheFrameRateComesFromTheTotalMarkerEveryFrame)
{
    // The rate is one second over the length of Total: 20000 gives 50, 40000 gives 25 and 10000
    // gives 100.
    for (const int64_t micros : {20000, 40000, 10000}) {
        DebugOverlay_BeginFrame();
        clock.Advance(micros);
        DebugOverlay_EndFrame();
        EXPECT_FLOAT_EQ(g_BuiltinFrame.fpsReal, 1000000.0f / float(micros)) << "nothing of the overlay is shown";
    }
    int count = 0;
    const DebugOverlayMarker* m = DebugOverlay_Markers(&count);
    // Three frames have run but one marker is left: each frame begins the table again, and the
    // 10000 checked below is the last frame's length.
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(m[0].name, "Total");
    EXPECT_EQ(m[0].colour, 0xFF000080u);
    EXPECT_EQ(m[0].end - m[0].start, 10000);
}

TEST_F(DebugOverlayTest, TheTableAndTheOpenStackStayInBounds)
{
    DebugOverlay_BeginFrame();
    // None of these is closed, so each one takes a place on the open stack, next to Total from
    // BeginFrame.
    for (int i = 0; i < 1100; ++i) DebugOverlay_BeginMarker(uint32_t(i), "m");
    int count = 0;
    const DebugOverlayMarker* m = DebugOverlay_Markers(&count);
    EXPECT_EQ(count, DEBUG_OVERLAY_OPEN_STACK) << "the open stack filled before the table";

    struct Case {
        const char* what;
        int begins;
        int kept;
    };
    // In the first case every marker is closed at once, so only the table can fill up. In the
    // second all stay open, so the stack fills first.
    for (const Case& c : {Case{"past the table", 1100, DEBUG_OVERLAY_MARKERS}, Case{"nested 1000 deep", 1000, 1000}}) {
        SCOPED_TRACE(c.what);
        DebugOverlay_BeginFrame();
        const bool nested = c.begins == 1000;
        for (int i = 0; i < c.begins; ++i) {
            DebugOverlay_BeginMarker(uint32_t(i), "m");
            clock.Advance(1);
            if (!nested) DebugOverlay_EndMarker();
        }
        clock.Advance(100);
        // More ends come than markers were pushed. The ends of the refused begins must be
        // absorbed, or they would pop Total.
        if (nested)
            for (int i = 0; i < c.begins; ++i) DebugOverlay_EndMarker();
        m = DebugOverlay_Markers(&count);
        EXPECT_EQ(count, nested ? DEBUG_OVERLAY_OPEN_STACK : c.kept);
        // Total sits at index 0, so the marker begun with colour i lands at index i + 1; the last
        // index, count - 1, must then hold colour count - 2.
        EXPECT_EQ(m[count - 1].colour, uint32_t(count - 2)) << "the first ones are kept";
        if (nested) { EXPECT_EQ(m[1].end, Timing_GetMicros()) << "every pushed marker was closed"; }
        // A marker's end equals its start until it is closed, which is how an open one is
        // recognised.
        EXPECT_EQ(m[0].end, m[0].start) << "the pairs stayed balanced: Total is still open";
        clock.Advance(50);
        DebugOverlay_EndFrame();
        m = DebugOverlay_Markers(&count);
        EXPECT_EQ(m[0].end, Timing_GetMicros()) << "the frame's end closed Total";
    }
    // Nothing open: an end pops nothing and changes no marker.
    const int64_t end = m[1].end;
    DebugOverlay_EndMarker();
    EXPECT_EQ(DebugOverlay_Markers(&count)[1].end, end);
}

TEST_F(DebugOverlayTest, TheRateStatisticsStartAfterAHundredFrames)
{
    auto frame = [&](int64_t micros) {
        DebugOverlay_BeginFrame();
        clock.Advance(micros);
        DebugOverlay_EndFrame();
    };
    // These frames alternate between 25 and 100 fps. Neither value may reach the minimum or
    // maximum, which must still be 0 afterwards.
    for (int i = 0; i < 100; ++i) frame(i % 2 ? 10000 : 40000);
    // A reference to the live statistics, so the checks after later frames see new values without
    // asking again.
    const DebugOverlayStats& s = DebugOverlay_Stats();
    EXPECT_EQ(s.frames, 100);
    EXPECT_EQ(s.minFps, 0);
    EXPECT_EQ(s.maxFps, 0);
    // The first frame that counts sets all three values to its own rate, 1000000 / 20000 = 50.
    frame(20000);
    EXPECT_EQ(s.minFps, 50);
    EXPECT_EQ(s.maxFps, 50);
    EXPECT_EQ(s.averageFps, 50);
    frame(40000);
    frame(10000);
    EXPECT_EQ(s.minFps, 25);
    EXPECT_EQ(s.maxFps, 100);
    // Each new rate is averaged with the previous average in whole numbers: 25 with 50 gives 37,
    // then 100 with 37 gives 68. It is not the mean of all frames.
    EXPECT_EQ(s.averageFps, (100 + (25 + 50) / 2) / 2);
}

TEST_F(DebugOverlayTest, TextDrawsGlyphQuadsAndSkipsBlanks)
{
    StartNull();
    struct Case {
        const char* text;
        float x;
        std::vector<float> starts;  // pen position of each glyph drawn
        float width;
    };
    // The pen starts at the truncated x, but the width is measured from the x passed in: from 3.7
    // the glyph covers 3 to 14, so the width is 10.3. A blank, or a character outside the font
    // such as 0xC8, advances 7. A tab moves to the next multiple of 64, so from 10 the 'A' ends at
    // 75 and the width is 65; at 64 it moves nothing. The 0xC8 literal is split because 'A' would
    // otherwise be read as another hex digit.
    const Case cases[] = {
        {"A", 3.7f, {3}, 11 - 0.7f},
        {"0A", 0, {0, 11}, 22},
        {" A", 0, {7}, 18},
        {"\tA", 10, {64}, 65},
        {"\xC8" "A", 0, {7}, 18},
        {"\t", 64, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A length of -1 takes the whole string.
        const float w = DebugOverlay_DrawText(c.x, 5.9f, 1, 1, 0xFF112233, c.text, -1);
        EXPECT_FLOAT_EQ(w, c.width);
        const std::vector<Draw> draws = Drawn();
        if (c.starts.empty()) {
            EXPECT_TRUE(draws.empty()) << "the reserved vertices were given back";
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        const std::vector<Vertex>& v = draws[0].vertices;
        ASSERT_EQ(v.size(), c.starts.size() * 6) << "blanks drew nothing";
        EXPECT_EQ(draws[0].topology, 4u);
        for (size_t i = 0; i < c.starts.size(); ++i) {
            const Vertex* q = &v[i * 6];
            EXPECT_EQ(q[0].x, c.starts[i]);
            EXPECT_EQ(q[0].y, 5.0f) << "the top is truncated";
            EXPECT_EQ(q[2].x - q[0].x, 11.0f);
            EXPECT_EQ(q[2].y - q[0].y, 14.0f);
            EXPECT_FLOAT_EQ(q[0].z, 0.7f);
            EXPECT_EQ(q[0].colour, 0xFF112233u);
        }
    }
    // The glyph rectangles of "0" and "A", and a doubled x scale.
    DebugOverlay_DrawText(0, 0, 2, 1, 0xFFFFFFFF, "0A", -1);
    // Doubling the x scale stretches the quads, not their texture rectangles: 'A' still spans 11
    // texels, from 14 to 25, but is drawn from 22 to 44.
    const std::vector<Vertex> v = Drawn().at(0).vertices;
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 17.0f / 128);
    EXPECT_FLOAT_EQ(v[6].u, 14.0f / 256);
    EXPECT_FLOAT_EQ(v[6].v, 32.0f / 128);
    EXPECT_FLOAT_EQ(v[8].u, 25.0f / 256);
    EXPECT_EQ(v[6].x, 22.0f);
    EXPECT_EQ(v[8].x, 44.0f);
    // 7 for the blank and 11 for each glyph make 29. With a length of 2 only the blank and the '0'
    // count, which makes 18.
    EXPECT_EQ(DebugOverlay_TextWidth(" 0A", -1), 29.0f);
    EXPECT_EQ(DebugOverlay_TextWidth(" 0A", 2), 18.0f);
}

TEST_F(DebugOverlayTest, OutlinedTextAndRectangles)
{
    StartNull();
    // The width is the glyph's 11 plus one pixel of outline on either side.
    EXPECT_EQ(DebugOverlay_PrintOutlined(20, 30, 0xFF000000, 0xFFFFFFFF, "%d", 7), 13.0f);
    const std::vector<TextRun> runs = Texts(Drawn());
    // The outline is four copies moved one pixel diagonally. They must come before the white text,
    // which would otherwise be covered by them.
    EXPECT_EQ(runs, (std::vector<TextRun>{{19, 29, 0xFF000000, "7"},
                                           {21, 29, 0xFF000000, "7"},
                                           {19, 31, 0xFF000000, "7"},
                                           {21, 31, 0xFF000000, "7"},
                                           {20, 30, 0xFFFFFFFF, "7"}}));

    DebugOverlay_FillRect(2, 3, 10, 20, 0x80FF0000);
    const std::vector<Draw> draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].topology, 5u);
    // Strip order: bottom left, top left, bottom right, top right. The last two arguments are a
    // width and a height, so the far edges lie at 2 + 10 = 12 and 3 + 20 = 23.
    const float want[4][2] = {{2, 23}, {2, 3}, {12, 23}, {12, 3}};
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(draws[0].vertices[size_t(i)].x, want[i][0]);
        EXPECT_EQ(draws[0].vertices[size_t(i)].y, want[i][1]);
        EXPECT_EQ(draws[0].vertices[size_t(i)].z, 0.0f);
        EXPECT_EQ(draws[0].vertices[size_t(i)].colour, 0x80FF0000u);
    }
}

TEST_F(DebugOverlayTest, TheFrameDrawsTheTimingBarTheRateAndTheHeader)
{
    StartNull();
    Runner_DebugOptions = DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_TIMING;
    Start_Frame();
    clock.Advance(10000);
    DebugOverlay_BeginMarker(0xFF00FF00, "IO&Quib");
    clock.Advance(20000);
    DebugOverlay_EndMarker();
    clock.Advance(10000);
    // Drops whatever was drawn since StartNull, so that the draws below come from End_Frame alone
    // and can be addressed by index.
    Drawn();
    End_Frame(false);
    const std::vector<Draw> draws = Drawn();

    // The bar: Total over the 40 ms, the marker from 10 to 30 ms, scaled by 320 / 66666.664.
    ASSERT_GE(draws.size(), 3u);
    // The full width stands for 66666.664 microseconds, about 0.0048 pixels each: Total ends near
    // 192 and the marker runs from about 48 to 144.
    const float scale = 320 / 66666.664f;
    const Draw& bar = draws[0];
    // Two quads in one batch: vertices 0 to 5 are Total and 6 to 11 the marker, with vertices 1
    // and 7 on their right edges.
    ASSERT_EQ(bar.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(bar.vertices[1].x, 40000 * scale);
    EXPECT_FLOAT_EQ(bar.vertices[6].x, 10000 * scale);
    EXPECT_FLOAT_EQ(bar.vertices[7].x, 30000 * scale);
    EXPECT_EQ(bar.vertices[6].colour, 0xFF00FF00u);
    EXPECT_EQ(bar.vertices[0].y, 10.0f);
    EXPECT_EQ(bar.vertices[2].y, 20.0f);
    EXPECT_FLOAT_EQ(bar.vertices[0].z, 0.5f);
    // Five upright lines divide the width into four parts of 80 pixels, about 16.67 ms each. They
    // start 2 pixels above the bar.
    const Draw& lines = draws[1];
    EXPECT_EQ(lines.topology, 2u);
    ASSERT_EQ(lines.vertices.size(), 10u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines.vertices[size_t(i * 2)].x, float(i * 80));
        EXPECT_EQ(lines.vertices[size_t(i * 2)].y, 8.0f);
        EXPECT_EQ(lines.vertices[size_t(i * 2 + 1)].y, 20.0f);
        EXPECT_EQ(lines.vertices[size_t(i * 2)].colour, 0xFFFFFFFFu);
    }
    const auto header = std::find_if(draws.begin(), draws.end(), [](const Draw& d) { return d.topology == 5; });
    ASSERT_NE(header, draws.end());
    EXPECT_EQ(header->vertices[0].colour, 0xC0000000u);
    EXPECT_EQ(header->vertices[2].x, 320.0f);
    // In the strip order of a filled rectangle vertex 0 is the bottom left corner, so this is the
    // lower edge of the header, at half the window's height.
    EXPECT_EQ(header->vertices[0].y, 100.0f);

    // Rate, switches and batches: "25fps\t\t(..)(..)" splits at the tabs into three runs.
    std::vector<TextRun> white;
    // Keeping only white leaves out the black outline copies, which would otherwise appear as runs
    // of their own.
    for (const TextRun& r : Texts(draws))
        if (r.colour == 0xFFFFFFFF) white.push_back(r);
    ASSERT_EQ(white.size(), 5u);
    EXPECT_EQ(white[0].text, "25fps");
    EXPECT_EQ(white[0].x, 0);
    EXPECT_EQ(white[1].x, 64) << "two tabs: the second is already at a multiple of 64";
    const std::string banner = "Quib Games Runner v1.0(999)[r32908]";
    EXPECT_EQ(white[2].text, banner);
    EXPECT_EQ(white[2].y, 40);
    // The banner is drawn with a trailing blank. It leaves no glyph to read back, but it counts in
    // the width that centres the line.
    EXPECT_EQ(white[2].x, std::trunc((321 - DebugOverlay_TextWidth((banner + " ").c_str(), -1)) * 0.5f));
    // One glyph height of 14 below the banner.
    EXPECT_EQ(white[3].y, 54);
    EXPECT_EQ(white[3].text, "Game : overlay v1.2");
    EXPECT_EQ(white[4], (TextRun{240, 80, 0xFFFFFFFF, "CLOSE"}));
}

TEST_F(DebugOverlayTest, TapsOpenTheHeaderAndTheMenuAndTheMenuSwitches)
{
    StartNull();
    // Cell centres of the 10 x 10 grid over 320 x 200.
    auto cell = [&](int column, int row) { Frame(float(column * 32 + 16), float(row * 20 + 10)); };
    // Corner cells as column and row. The loop sends the first six; the seventh is sent
    // separately, one cell off its corner.
    const int header[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i) cell(header[i][0], header[i][1]);
    EXPECT_EQ(Runner_DebugOptions, 0u);
    // x = 330 lies beyond the 320 pixels of the grid.
    Frame(330, 10);
    EXPECT_EQ(Runner_DebugOptions, 0u) << "a press outside the grid keeps the count";
    cell(0, 1);
    EXPECT_EQ(Runner_DebugOptions, DEBUG_OVERLAY_HEADER) << "the 7th tap, one cell off, shows the header";

    const int menu[8][2] = {{0, 0}, {9, 0}, {0, 0}, {9, 0}, {0, 9}, {9, 9}, {0, 9}, {9, 9}};
    for (int i = 0; i < 3; ++i) cell(menu[i][0], menu[i][1]);
    cell(5, 5);
    // Only seven of the eight taps follow the miss, too few for a sequence that has to start over.
    for (int i = 1; i < 8; ++i) cell(menu[i][0], menu[i][1]);
    EXPECT_EQ(Runner_DebugOptions, DEBUG_OVERLAY_HEADER) << "a miss restarted the count";
    for (int i = 0; i < 8; ++i) cell(menu[i][0], menu[i][1]);
    EXPECT_EQ(Runner_DebugOptions, DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_MENU);

    struct Case {
        float x, y;
        uint32_t after;
    };
    const uint32_t open = DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_MENU;
    // Each case starts from the bits the one before it left. Timing goes on, audio goes on, timing
    // goes off again near the edge of its row, a press to the right of the rows changes nothing,
    // and CLOSE clears the header and menu bits but leaves audio on.
    for (const Case& c : {Case{40, 15, open | DEBUG_OVERLAY_TIMING}, Case{40, 40, open | DEBUG_OVERLAY_TIMING | DEBUG_OVERLAY_AUDIO},
                          Case{11, 25, open | DEBUG_OVERLAY_AUDIO}, Case{74, 40, open | DEBUG_OVERLAY_AUDIO},
                          Case{300, 90, DEBUG_OVERLAY_AUDIO}}) {
        Frame(c.x, c.y);
        EXPECT_EQ(Runner_DebugOptions, c.after) << c.x << ", " << c.y;
    }
    // Timing is set again so that the script call has something to switch off; audio must survive
    // it.
    Runner_DebugOptions |= DEBUG_OVERLAY_TIMING;
    // The function table is emptied before the debug rows are added, and again after the call, so
    // this test's entries don't stay behind.
    Function_Clear();
    Debug_AddRows();
    RValue result{}, arg = RValue_Bool(false);
    CallBuiltinByName("show_debug_overlay", &result, nullptr, nullptr, 1, &arg);
    Function_Clear();
    EXPECT_EQ(Runner_DebugOptions, DEBUG_OVERLAY_AUDIO);
}

TEST_F(DebugOverlayTest, AShownVirtualKeyMapsFromTheGuiSizeIntoTheSurfaceRectangle)
{
    StartNull();
    IO_ClearVirtualKeys();
    VirtualKey* key = IO_GetVirtualKey(3);
    *key = VirtualKey{};
    // Both bits are needed for the key to be drawn.
    key->flags = 1 | 2;
    key->x = 10;
    key->y = 20;
    key->right = 30;
    key->bottom = 50;
    VirtualKey* hidden = IO_GetVirtualKey(4);
    *hidden = *key;
    // Same rectangle but only one of the two bits. If it were drawn, the batch would hold 12
    // vertices instead of 6.
    hidden->flags = 1;
    struct Case {
        const char* what;
        int guiSize;        // -1: unset, the window's size
        int surfaceSize;    // a kept-aspect square application surface; 0: none in use
        float x1, y1, x2, y2;
    };
    // A GUI 160 wide on a 320 window doubles every coordinate. The square surface fills the height
    // of 200, so the scale is 200 / 160 = 1.25 with 60 pixels free on each side: x = 10 becomes 10
    // * 1.25 + 60 = 72.5 and y = 20 becomes 25.
    const Case cases[] = {
        {"GUI size unset: one to one", -1, 0, 10, 20, 30, 50},
        {"a 160 x 100 GUI doubles", 160, 0, 20, 40, 60, 100},
        {"a square surface is pillar-boxed 60 pixels each side", 160, 160, 72.5f, 25, 97.5f, 62.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display_GuiRequest().width = c.guiSize;
        Display_GuiRequest().height = c.guiSize == 160 && c.surfaceSize == 0 ? 100 : c.guiSize;
        DisplayMapping& mapping = Display_Mapping();
        const DisplayMapping saved = mapping;
        if (c.surfaceSize) {
            mapping.keepAspect = mapping.surfaceInUse = true;
            mapping.surfaceWidth = mapping.surfaceHeight = c.surfaceSize;
        }
        IO_DrawVirtualKeys();
        // Mapping and GUI size are put back before the first assertion, since a failed ASSERT
        // leaves the test at once and would carry them into later tests.
        mapping = saved;
        Display_ResetGuiRequest();
        const std::vector<Draw> draws = Drawn();
        ASSERT_EQ(draws.size(), 1u);
        const std::vector<Vertex>& v = draws[0].vertices;
        ASSERT_EQ(v.size(), 6u) << "the hidden key draws nothing";
        // Two triangles: top left, top right, bottom right, then bottom right, bottom left, top
        // left.
        const float want[6][2] = {{c.x1, c.y1}, {c.x2, c.y1}, {c.x2, c.y2}, {c.x2, c.y2}, {c.x1, c.y2}, {c.x1, c.y1}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(v[size_t(i)].x, want[i][0]);
            EXPECT_FLOAT_EQ(v[size_t(i)].y, want[i][1]);
            EXPECT_EQ(v[size_t(i)].z, 0.5f);
            EXPECT_EQ(v[size_t(i)].colour, 0xFFFFFFFFu);
        }
    }
    IO_ClearVirtualKeys();
}

// The overlay over a cleared frame on Mesa's software renderer, against the image our backend
// made (PRISMVALE_UPDATE_GOLDEN writes it again).
TEST_F(DebugOverlayTest, TheOverlayFrameMatchesTheGoldenImage)
{
    // The same size as the window set in SetUp, so overlay coordinates are image pixels.
    constexpr int kWidth = 320, kHeight = 200;
    // The golden was drawn with linear filtering.
    ASSERT_TRUE(Start(GfxBackend::Headless, kWidth, kHeight, DISPLAY_FLAG_LINEAR_FILTER));
    DisplayHooks hooks;
    hooks.overlayBeginFrame = DebugOverlay_BeginFrame;
    hooks.overlayEndFrame = DebugOverlay_EndFrame;
    Display_SetHooks(hooks);
    Runner_DebugOptions = DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_TIMING | DEBUG_OVERLAY_MENU;
    Start_Frame();
    Graphics_Clear(0xFF604020, 1.0f, 0, 3);
    // The clock steps fix the picture: the first marker runs from 5 to 15 ms, the second from 15
    // to 30 ms, and Total covers all 30. Changing any of them changes the golden image.
    clock.Advance(5000);
    DebugOverlay_BeginMarker(0xFF00FF00, "IO&Quib");
    clock.Advance(10000);
    DebugOverlay_EndMarker();
    DebugOverlay_BeginMarker(0xFF0000FF, "Update");
    clock.Advance(15000);
    DebugOverlay_EndMarker();
    Display_FinishFrame();
    uint32_t* read = GetD3DTexturePixels(Texture_Screen(), 0, 0, kWidth, kHeight);
    ASSERT_NE(read, nullptr);
    // The pixels are copied so that the buffer can be freed at once, before any later assertion
    // can leave the test.
    std::vector<uint32_t> pixels(read, read + kWidth * kHeight);
    MemoryManager::Free(read);

    const char* data = std::getenv("PRISMVALE_TEST_DATA");
    // Without the environment variable the path is relative, so the test must run from the
    // directory that holds tests.
    const std::string golden = std::string(data ? data : "tests") + "/Debug/golden/overlay.png";
    // Being set is enough, even to an empty value. The run ends as skipped rather than passed,
    // because nothing was compared.
    if (std::getenv("PRISMVALE_UPDATE_GOLDEN")) {
        // Opening a file for writing doesn't create missing directories.
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        const std::vector<uint8_t> png = PNG_Encode(reinterpret_cast<const uint8_t*>(pixels.data()), kWidth, kHeight);
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        GTEST_SKIP() << "golden image written to " << golden;
    }
    int gw = 0, gh = 0;
    const std::vector<uint32_t> expected = pngtest::DecodeFile(golden, &gw, &gh);
    // The size must be checked before the loop, which indexes the expected pixels by the count of
    // those read.
    ASSERT_EQ(gw, kWidth) << golden;
    ASSERT_EQ(gh, kHeight);
    // The count rises for every wrong pixel, but only the first five are printed, so a wholly
    // different image doesn't flood the log.
    int differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != expected[i] && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % kWidth << ", " << i / kWidth << ": " << std::hex << pixels[i]
                          << " against " << expected[i];
    EXPECT_EQ(differing, 0);
}

}  // namespace
