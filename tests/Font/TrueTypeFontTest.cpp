// TrueType fonts made with font_add from DejaVu Sans (Debian's fonts-dejavu-core, copied into a
// temporary program folder at test time): glyph records, the page side, rasterising on first
// use, cell reuse within a frame, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Support/LoadSave.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Font/FontFixture.h"
#include "tests/Graphics/DrawCapture.h"

namespace {

namespace fs = std::filesystem;

// Adds a real font face from disk at run time and checks the records, the page and the draws that
// come of it. Font_AddTrueType makes the glyph records at once, but a glyph gets a cell and pixels
// only when it is first looked up or drawn. Cells are reused when the page is full, so the draw
// queue and the page cache have to stay in step. Because the tests read a system font, DejaVu Sans
// must be installed at this path.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Gives the runner a temporary program folder with a save folder inside it. The page size, the
// antialias setting, the game file and the save folder variable are process-wide, so TearDown has
// to put them back for later tests.
class TrueTypeFontTest : public gfxtest::DrawCaptureTest, public fonttest::FontTableFixture {
protected:
    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        ASSERT_TRUE(fs::exists(kDejaVu)) << "fonts-dejavu-core is in scripts/packages.txt";
        std::string pattern = (fs::temp_directory_path() / "fonts_XXXXXX").string();
        // mkdtemp replaces the six X's in the string's own buffer with a unique name, so `pattern`
        // holds the real folder afterwards.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        root = pattern;
        fs::create_directories(root + "/save");
        if (const char* v = std::getenv("PRISMVALE_SAVE_DIR")) savedSaveDir = v;
        setenv("PRISMVALE_SAVE_DIR", (root + "/save/").c_str(), 1);
        fs::copy_file(kDejaVu, root + "/DejaVuSans.ttf");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before it is named as the game file. Its folder is where the bare font name is
        // then found.
        std::ofstream(root + "/data.win") << "FORM";
        Runner_SetGameFile((root + "/data.win").c_str());
        pageSize = g_BuiltinGame.fontTexturePageSize;
        Font_SetAddAntialias(true);
    }
    void TearDown() override
    {
        Font_FreeAll();
        g_BuiltinGame.fontTexturePageSize = pageSize;
        Font_SetAddAntialias(true);
        Runner_SetGameFile(nullptr);
        // An empty string here means the variable was unset or empty before the test, and it is
        // then removed rather than set to an empty path.
        if (!savedSaveDir.empty())
            setenv("PRISMVALE_SAVE_DIR", savedSaveDir.c_str(), 1);
        else
            unsetenv("PRISMVALE_SAVE_DIR");
        std::error_code ignored;
        fs::remove_all(root, ignored);
        DrawCaptureTest::TearDown();
    }

    CFontCL* Add(float size, int32_t first = 32, int32_t last = 127)
    {
        // A failed add gives -1 in place of an index, so callers check the returned pointer for
        // null before using it.
        return Font_Get(Font_AddTrueType("DejaVuSans.ttf", size, false, false, first, last));
    }

    // The alphas of a glyph's rectangle on its page.
    static std::set<uint32_t> Alphas(CFontCL* f, const FontGlyph* g)
    {
        const GPUTexture* t = TexturePage_GetGPUTexture(f->ownPage);
        std::set<uint32_t> out;
        // The glyph must already be on the page, since its x is -1 until then. Alpha is the top
        // byte of a pixel, and a set is enough because the tests ask only which values occur.
        for (int y = g->y; y < g->y + g->height; ++y)
            for (int x = g->x; x < g->x + g->width; ++x) out.insert(t->pixels[size_t(y) * size_t(t->width) + size_t(x)] >> 24);
        return out;
    }

    std::string root, savedSaveDir;
    int32_t pageSize = 1024;
};

TEST_F(TrueTypeFontTest, GlyphRecordsAreSortedAndStartFromTheSpace)
{
    // The range asked for ends at 1000 but is cut to 255. It does not limit the glyph records,
    // which number over 1000 and include U+0416; it limits which of them get kerning.
    CFontCL* f = Add(12, 32, 1000);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ("DejaVuSans.ttf", f->fontName);
    EXPECT_EQ(255, f->last) << "last is kept below 256";
    EXPECT_EQ(32, f->first);
    EXPECT_EQ(3, f->antialias);
    EXPECT_GT(f->glyphCount(), 1000);
    EXPECT_TRUE(std::is_sorted(f->glyphs.begin(), f->glyphs.end(),
                               [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; }));
    const FontGlyph* space = f->GetGlyph(' ');
    ASSERT_NE(nullptr, space);
    EXPECT_GT(space->shift, 0);
    EXPECT_EQ(0, space->width);
    EXPECT_GT(f->lineHeight, 12);
    // Characters past the range have glyphs but no kerning; some inside it kern.
    const FontGlyph* zhe = f->GetGlyph(0x416);
    ASSERT_NE(nullptr, zhe);
    EXPECT_EQ(0x416, zhe->code);
    int kerned = 0;
    for (const FontGlyph* g : f->glyphs) {
        if (g->code > 255) { EXPECT_EQ(0, g->kerningCount) << g->code; }
        kerned += g->code <= 255 && g->kerningCount > 0;
    }
    EXPECT_GT(kerned, 0);
}

TEST_F(TrueTypeFontTest, GlyphsAreRasterisedWhenFirstDrawn)
{
    CFontCL* f = Add(16);
    ASSERT_NE(nullptr, f);
    // The record is searched for directly because GetGlyph would itself put the glyph on the page,
    // and the check for -1 would then fail.
    const FontGlyph* a = f->glyphs[size_t(std::find_if(f->glyphs.begin(), f->glyphs.end(),
                                                       [](const FontGlyph* g) { return g->code == 'A'; }) -
                                          f->glyphs.begin())];
    EXPECT_EQ(-1, a->x) << "not on the page before it is drawn";
    f->DrawLine(10, 10, std::vector<uint32_t>{'A', 0}.data(), 0xFFFFFF, 1);
    ASSERT_GE(a->x, 2);
    const std::set<uint32_t> alphas = Alphas(f, a);
    EXPECT_TRUE(alphas.count(255)) << "solid pixels";
    EXPECT_GT(alphas.size(), 2u) << "antialiased edges";

    Font_SetAddAntialias(false);
    CFontCL* mono = Add(16);
    ASSERT_NE(nullptr, mono);
    EXPECT_EQ(0, mono->antialias);
    // The lookup alone is enough to rasterise the glyph; nothing is drawn before its pixels are
    // read. Without antialiasing they are either clear or solid.
    const FontGlyph* m = mono->GetGlyph('A');
    EXPECT_EQ((std::set<uint32_t>{0, 255}), Alphas(mono, m));
}

TEST(GlyphPageSideTest, FollowsPageSizeCellSizeAndCharacters)
{
    // The sides are powers of two. Ten cells of 20 x 24 cannot fit in 64 x 64, which holds at most
    // 3 * 2 = 6, so the side becomes 128. Even 1024 holds at most 51 * 42 = 2142, so 3000
    // characters take the full setting. A cell larger than the setting outgrows it, and 3500 leads
    // to 4096.
    const struct {
        int32_t setting, advance, lineHeight, characters, side;
    } cases[] = {
        {1024, 20, 24, 3000, 1024},  // many characters keep the full page
        {1024, 20, 24, 10, 128},     // few shrink it
        {64, 20, 24, 5, 64},
        {0, 20, 24, 100, 32},        // no page size: one cell with its gaps
        {-5, 20, 24, 100, 32},
        {1024, 3000, 3500, 100, 4096},  // a cell larger than the page
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.side, GlyphPage_Side(c.setting, c.advance, c.lineHeight, c.characters))
            << c.setting << " " << c.advance << " " << c.characters;
}

TEST_F(TrueTypeFontTest, ReusingACellInTheSameFrameFlushesFirst)
{
    // A page size of 0 gives the smallest page, with room for very few cells, so a short line is
    // enough to run out of them.
    g_BuiltinGame.fontTexturePageSize = 0;
    CFontCL* f = Add(12);
    ASSERT_NE(nullptr, f);
    const int32_t cells = f->pageCache.CellCount();
    ASSERT_GE(cells, 1);
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i < cells + 3; ++i) codes.push_back(uint32_t('A' + i));
    codes.push_back(0);
    // Collecting here discards earlier draws, so that the next collection holds this line alone.
    Drawn();
    f->DrawLine(0, 0, codes.data(), 0xFFFFFF, 1);
    const std::vector<gfxtest::DrawnCall> calls = Drawn();
    // With one cell, for example, A, B, C and D share it and make four calls. Without a flush
    // before the cell is overwritten, a quad still in the queue would show the next glyph's
    // pixels.
    ASSERT_EQ(4u, calls.size()) << "three reuses, each flushing what was queued";
    EXPECT_EQ(size_t(cells) * 6, calls[0].vertices.size());
}

TEST_F(TrueTypeFontTest, HugeSizesAndEmptyPagesStayInsideThePage)
{
    const struct {
        float size;
        int32_t pageSize;
    } cases[] = {{900, 1024}, {12, 0}, {12, -64}, {200, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        g_BuiltinGame.fontTexturePageSize = c.pageSize;
        CFontCL* f = Add(c.size);
        ASSERT_NE(nullptr, f);
        const TexturePage* p = TexturePage_Get(f->ownPage);
        ASSERT_NE(nullptr, p);
        // The cell needs six pixels beyond its own width on the page, even when the setting is
        // zero, negative or smaller than the cell.
        EXPECT_GE(f->pageCache.PageWidth(), f->pageCache.CellWidth() + 6);
        // W comes twice with another glyph between, so that on a page with a single cell it has to
        // be rasterised again.
        f->DrawLine(0, 0, std::vector<uint32_t>{'W', 'g', 'W', 0}.data(), 0xFFFFFF, 1);
        Drawn();
    }
}

TEST_F(TrueTypeFontTest, FailuresLogAndAnswerMinusOne)
{
    EXPECT_EQ(-1, Font_AddTrueType("missing.ttf", 12, false, false, 32, 127));
    EXPECT_NE(std::string::npos, DrawCaptureTest::log.text.find("FreeType :: unable to find font file missing.ttf\n")) << DrawCaptureTest::log.text;
    std::ofstream(root + "/broken.ttf") << "not a font";
    EXPECT_EQ(-1, Font_AddTrueType("broken.ttf", 12, false, false, 32, 127));
    EXPECT_NE(std::string::npos, DrawCaptureTest::log.text.find(":: Unable to open font file broken.ttf\n")) << DrawCaptureTest::log.text;
    // Neither failed add may leave a slot behind, or later fonts would get shifted indices.
    EXPECT_EQ(0, Font_Count());
}

TEST_F(TrueTypeFontTest, SaveAreaCopyComesFirst)
{
    // The monospaced face is saved under the other face's name, while SetUp's copy stays in the
    // program folder. Equal widths for "i" and "W" therefore show which of the two files was
    // opened.
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", root + "/save/DejaVuSans.ttf");
    CFontCL* f = Add(12);
    ASSERT_NE(nullptr, f);
    // The monospaced face gives every character one advance.
    EXPECT_EQ(f->CharWidth('i'), f->CharWidth('W'));
}

}  // namespace
