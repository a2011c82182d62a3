// Pixel reads of the screen target and screenshots on the headless device: room positions
// mapped through the view being drawn, rectangles cut to the window, opaque screenshots read
// back with libpng, surface saves as the surface holds them, and names kept in the save area.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/Window.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Run/Run_Draw.h"
#include "tests/Graphics/GraphicsBuiltins.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/Graphics/SurfaceFixture.h"
#include "tests/IO/SandboxFixture.h"

namespace {

using gfxtest::Num;

// Each screen texel tells where it is: x in red, y in green, alpha 0x80.
uint32_t Pattern(int x, int y) { return 0x80000000u | 0x00330000u | uint32_t(y) << 8 | uint32_t(x); }

// Puts a known pattern on the screen target and lets tests call the built-ins on it. The surface
// fixture and the built-in calls are bases, while the save area comes in as a member whose SetUp
// and TearDown are called by hand.
class ScreenPixels : public gfxtest::SurfaceTest, public gfxtest::GraphicsBuiltinCalls {
protected:
    using GraphicsBuiltinCalls::Call;
    using GraphicsBuiltinCalls::Raised;

    void SetUp() override
    {
        SurfaceTest::SetUp();
        sandbox.SetUp();
        Register();
        ASSERT_TRUE(window::Init(window::ShellKind::Headless));
        window::CreateDesc desc;
        desc.width = kScreenWidth;
        desc.height = kScreenHeight;
        ASSERT_TRUE(window::Create(desc));
        // The screenshot's rectangle comes from the display sizes; the back buffer is the screen.
        savedMapping = Display_Mapping();
        // Starts from a default mapping so that no size left by an earlier test reaches the
        // rectangle arithmetic; TearDown puts the saved one back.
        Display_Mapping() = DisplayMapping{};
        Display_Mapping().backBufferWidth = kScreenWidth;
        Display_Mapping().backBufferHeight = kScreenHeight;
        std::vector<uint32_t> texels;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) texels.push_back(Pattern(x, y));
        WriteD3DTexturePixels(texels.data(), Texture_Screen(), 0, 0, kScreenWidth, kScreenHeight);
    }
    void TearDown() override
    {
        Display_Mapping() = savedMapping;
        ViewMapping_Reset();
        // The view test leaves view 1 current, which would bend the positions of whatever test
        // runs next.
        g_CurrentView = 0;
        window::Destroy();
        window::Shutdown();
        Unregister();
        sandbox.TearDown();
        SurfaceTest::TearDown();
    }

    // Gives an empty vector, with w and h as they were, when no readable file of that name is in
    // the save area.
    std::vector<uint32_t> Saved(const std::string& name, int* w, int* h)
    {
        return pngtest::DecodeFile(sandbox.save + "/" + name, w, h);
    }

    DisplayMapping savedMapping;

    // A fixture used as a plain object: the empty TestBody makes it a concrete class, and the
    // using lines open its members to the outer class.
    struct Sandbox : SandboxFixture {
        void TestBody() override {}
        using SandboxFixture::SetUp;
        using SandboxFixture::TearDown;
        using SandboxFixture::root;
        using SandboxFixture::save;
    } sandbox;
};

TEST_F(ScreenPixels, GetPixelReadsTheScreenThroughTheViewBeingDrawn)
{
    // Without a view a room position is a screen position.
    EXPECT_EQ(Call("draw_getpixel_ext", {Num(10), Num(5)}).v.val, double(Pattern(10, 5)));
    // The plain read drops the alpha byte that the _ext read keeps, hence the mask.
    EXPECT_EQ(Call("draw_getpixel", {Num(10), Num(5)}).v.val, double(Pattern(10, 5) & 0xFFFFFF));

    // View 1 shows the room's 128 x 64 from (100, 50) in the whole screen: half size.
    ViewMapping_Set(1, 0, 0, kScreenWidth, kScreenHeight, 100, 50, 128, 64, 0, -1, -1);
    g_CurrentView = 1;
    // Room (120, 60) lies 20 and 10 from the view's corner; halved, that is screen texel (10, 5).
    EXPECT_EQ(Call("draw_getpixel_ext", {Num(120), Num(60)}).v.val, double(Pattern(10, 5)));
    // (226 - 100) / 2 = 63 and (112 - 50) / 2 = 31, the last texel of the screen.
    EXPECT_EQ(Call("draw_getpixel", {Num(226), Num(112)}).v.val, double(Pattern(63, 31) & 0xFFFFFF));
    // (300 - 100) / 2 = 100 is past the 64 columns, and such a read gives 0.
    EXPECT_EQ(Call("draw_getpixel_ext", {Num(300), Num(60)}).v.val, 0) << "off the screen";
}

TEST_F(ScreenPixels, ScreenshotsAreOpaqueAndCutToTheWindow)
{
    // Columns -10 to 39 are asked for; the cut keeps 0 to 39, so the picture starts at screen
    // column 0 and row 2.
    Call("screen_save_part", {Value("part.png"), Num(-10), Num(2), Num(50), Num(8)});
    int w = 0, h = 0;
    const std::vector<uint32_t> part = Saved("part.png", &w, &h);
    ASSERT_EQ(w, 40) << "x = -10 takes 10 off the width";
    ASSERT_EQ(h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(part[size_t(y * w + x)], Pattern(x, y + 2) | 0xFF000000u) << x << ", " << y;

    // From (60, 30) a 64 x 32 screen has 4 columns and 2 rows left of the 10 asked for.
    Call("screen_save_part", {Value("edge.png"), Num(60), Num(30), Num(10), Num(10)});
    Saved("edge.png", &w, &h);
    EXPECT_EQ(w, 4) << "cut at the window's right edge";
    EXPECT_EQ(h, 2);
    // Nothing is left of either rectangle: the first ends at column 0, where the screen begins,
    // and the second starts at row 40, below the last row. No file is made, not even an empty one.
    for (const auto& [x, y, cw, ch] : std::vector<std::tuple<int, int, int, int>>{{-50, 0, 50, 5}, {0, 40, 5, 5}}) {
        Call("screen_save_part", {Value("none.png"), Num(x), Num(y), Num(cw), Num(ch)});
        EXPECT_FALSE(std::filesystem::exists(sandbox.save + "/none.png")) << x << ", " << y;
    }

    Call("screen_save", {Value("whole.png")});
    const std::vector<uint32_t> whole = Saved("whole.png", &w, &h);
    ASSERT_EQ(w, kScreenWidth);
    ASSERT_EQ(h, kScreenHeight);
    EXPECT_EQ(whole[size_t(31 * w + 63)], Pattern(63, 31) | 0xFF000000u);
}

TEST_F(ScreenPixels, SurfaceSavesKeepTheTexelsAndRefuseMissingSurfaces)
{
    // The fill's alpha of 0x40 differs from opaque, so a save that forced alpha as the screenshots
    // do would show.
    const int32_t id = Filled(6, 4, 0x40302010u);
    const std::vector<uint32_t> corner = {0x80FF00FFu};
    WriteD3DTexturePixels(corner.data(), Surface_GetGPUTexture(id), 5, 3, 1, 1);
    Call("surface_save", {Num(id), Value("surface.png")});
    int w = 0, h = 0;
    const std::vector<uint32_t> all = Saved("surface.png", &w, &h);
    ASSERT_EQ(w, 6);
    ASSERT_EQ(h, 4);
    EXPECT_EQ(all[0], 0x40302010u) << "alpha as the surface holds it";
    // Texel (5, 3) of a 6-wide picture is 3 * 6 + 5 = 23.
    EXPECT_EQ(all[23], 0x80FF00FFu);

    // The part covers columns 4 and 5 of rows 2 and 3, so the odd texel at (5, 3) comes last in
    // it.
    Call("surface_save_part", {Num(id), Value("corner.png"), Num(4), Num(2), Num(2), Num(2)});
    EXPECT_EQ(Saved("corner.png", &w, &h), (std::vector<uint32_t>{0x40302010u, 0x40302010u, 0x40302010u, 0x80FF00FFu}));

    for (const char* name : {"surface_save", "surface_save_part"})
        EXPECT_EQ(Raised(name, {Num(id + 9), Value("x.png"), Num(0), Num(0), Num(1), Num(1)}),
                  "Trying to use non-existing surface.")
            << name;
}

TEST_F(ScreenPixels, NamesWithDotDotStayInTheSaveArea)
{
    const int32_t id = Filled(2, 2, 0xFF0000FFu);
    Call("screen_save", {Value("../shot.png")});
    Call("screen_save_part", {Value("../../part.png"), Num(0), Num(0), Num(4), Num(4)});
    Call("surface_save", {Num(id), Value("../surface.png")});
    // Looks both in the sandbox root and in the folder above it, since the names climb one step or
    // two.
    for (const char* name : {"shot.png", "part.png", "surface.png"}) {
        EXPECT_FALSE(std::filesystem::exists(sandbox.root + "/" + name)) << name;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sandbox.root).parent_path() / name)) << name;
    }
}

}  // namespace
