/*
 * Drives the GIF built-ins from end to end: tests open a GIF, add frames from surfaces, save the
 * result and decode its bytes with giflib, so the checks rest on an independent reader. The
 * surfaces live in a map that the built-ins reach through a reader function installed by the
 * fixture. An open GIF is known by its id from one call to the next, and saving it ends that id,
 * so each test adds its frames before it saves. The last test runs the colour quantiser directly
 * on arrays of pixels.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/Function_Gif.h"
#include "runner/Graphics/Gif_Quantiser.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/Buffer/BufferTestUtil.h"
#include "tests/Function/MiscTestUtil.h"
#include "tests/IO/SandboxFixture.h"

namespace {
// Colours keep red in the lowest byte, then green, then blue, so 0x0000FF is red and 0xFF0000 is
// blue.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

struct StandInSurface {
    int32_t width, height;
    std::vector<uint32_t> pixels;
};
// The reader is a plain function without a context argument, so its surfaces have to be reachable
// from outside the fixture. TearDown empties the map so that no surface carries over to the next
// test.
std::map<int32_t, StandInSurface> s_surfaces;
constexpr int32_t kUnreadableSurface = 99;

// Returns 1 with the pixels, 0 for a surface that exists but cannot be read, and -1 for an unknown
// id. The outputs are written only in the first case. gif_add_surface treats the other two
// differently: 0 still counts as done, -1 is passed on as failure.
int ReadStandIn(int32_t surface, int32_t* width, int32_t* height, uint32_t** pixels)
{
    if (surface == kUnreadableSurface) return 0;
    auto it = s_surfaces.find(surface);
    if (it == s_surfaces.end()) return -1;
    *width = it->second.width;
    *height = it->second.height;
    // The caller gets its own block from MEM_ALLOC, not a pointer into the vector. Nothing here
    // remembers the block, so releasing it is up to the caller.
    const size_t bytes = it->second.pixels.size() * sizeof(uint32_t);
    *pixels = static_cast<uint32_t*>(MEM_ALLOC(bytes));
    std::memcpy(*pixels, it->second.pixels.data(), bytes);
    return 1;
}

// A decoded GIF, read back with giflib from the buffer's used bytes.
class Decoded {
public:
    // Copies the used bytes, so the decoder no longer depends on the buffer. With slurp off only
    // the header and the screen palette are read, which is what a GIF without frames needs, as
    // DGifSlurp fails on one.
    explicit Decoded(const IBuffer* buffer, bool slurp = true)
        : m_bytes(buffer->Data(), buffer->Data() + buffer->UsedSize())
    {
        int error = 0;
        // DGifOpen already calls Read for the header, so m_bytes and m_at must be set up by now.
        // The this pointer comes back in Read as UserData.
        file = DGifOpen(this, Read, &error);
        if (file && slurp) slurped = DGifSlurp(file) == GIF_OK;
    }
    ~Decoded()
    {
        if (file) DGifCloseFile(file, nullptr);
    }
    // giflib holds the address of this object, and a copy would close the same file a second time.
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    GifFileType* file = nullptr;
    bool slurped = false;

    // The colour (red in the low byte) that frame f shows at (column x, row y).
    uint32_t ColourAt(int f, int x, int y) const
    {
        // Frames exist only after a successful slurp, so callers check slurped first. Neither f, x
        // nor y is checked against its range.
        const SavedImage& image = file->SavedImages[f];
        const int index = image.RasterBits[y * image.ImageDesc.Width + x];
        // A frame's own palette takes precedence over the one of the screen.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
        const GifColorType& c = map->Colors[index];
        return static_cast<uint32_t>(c.Red) | (static_cast<uint32_t>(c.Green) << 8) |
               (static_cast<uint32_t>(c.Blue) << 16);
    }
    int IndexAt(int f, int x, int y) const
    {
        const SavedImage& image = file->SavedImages[f];
        return image.RasterBits[y * image.ImageDesc.Width + x];
    }

private:
    // Feeds giflib from m_bytes and returns how many bytes it delivered. With 3 bytes left and 10
    // asked for it copies 3, and the next call returns 0, which giflib takes as a read error.
    static int Read(GifFileType* f, GifByteType* out, int length)
    {
        auto* self = static_cast<Decoded*>(f->UserData);
        const int left = static_cast<int>(self->m_bytes.size() - self->m_at);
        const int n = length < left ? length : left;
        std::memcpy(out, self->m_bytes.data() + self->m_at, static_cast<size_t>(n));
        self->m_at += static_cast<size_t>(n);
        return n;
    }
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// The palette gives red and green 8 levels each and blue 4, with the index r * 32 + g * 4 + b.
// Each entry lies near the middle of its range, so index 0 is (15, 15, 31) and index 255 is (239,
// 239, 223); pure black and white are only approximated. A failed assertion leaves this function,
// not the calling test.
void ExpectFixedPalette(const ColorMapObject* map)
{
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->ColorCount, 256);
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b) {
                const GifColorType& c = map->Colors[r * 32 + g * 4 + b];
                ASSERT_EQ(c.Red, 15 + 32 * r);
                ASSERT_EQ(c.Green, 15 + 32 * g);
                ASSERT_EQ(c.Blue, 31 + 64 * b);
            }
}

class GifBuiltinsTest : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        // Created here and not as a plain member, because it has to begin after the sandbox's
        // SetUp and end before the sandbox's TearDown.
        m_sweep = new ObjectSweep;
        Buffer_InitMutexes();
        Gif_SetSurfaceReader(ReadStandIn);
    }
    void TearDown() override
    {
        // GIFs that a test left open are released first, then the buffers, and the sweep and the
        // sandbox come last.
        Gif_FreeAll();
        Gif_SetSurfaceReader(nullptr);
        s_surfaces.clear();
        Buffer_FreeAll();
        ArgScratch_Reset();
        delete m_sweep;
        SandboxFixture::TearDown();
    }

    // Replaces any earlier surface with the same id. Alpha is forced to opaque here and in Paint,
    // so the colours passed in need only their lower 24 bits.
    static void MakeSurface(int32_t id, int32_t w, int32_t h, uint32_t fill = kBlack)
    {
        s_surfaces[id] = {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, fill | 0xFF000000u)};
    }
    // Needs a MakeSurface call for the id first: the map would otherwise create an empty surface
    // and the write would land outside its pixels. The position is not checked either.
    static void Paint(int32_t id, int32_t x, int32_t y, uint32_t colour)
    {
        StandInSurface& s = s_surfaces[id];
        s.pixels[static_cast<size_t>(y) * s.width + x] = colour | 0xFF000000u;
    }

    int32_t Open(std::vector<Value> args) { return static_cast<int32_t>(NumberOfValue(CallBuiltin("gif_open", std::move(args)))); }
    // The arguments are the GIF, the surface, the delay, the x and y offsets and the quality.
    // Quality 0 selects the fixed palette; other values, or leaving it out, run the quantiser. The
    // result is 0 when done and -1 for a bad GIF or surface.
    int32_t Add(std::vector<Value> args)
    {
        return static_cast<int32_t>(NumberOfValue(CallBuiltin("gif_add_surface", std::move(args))));
    }
    // Returns the id of a new buffer and closes the GIF, so a second call with the same id gives
    // -1.
    int32_t SaveBuffer(int32_t gif)
    {
        return static_cast<int32_t>(NumberOfValue(CallBuiltin("gif_save_buffer", {Real(gif)})));
    }

    MiscGroupRegistered misc;

private:
    ObjectSweep* m_sweep = nullptr;
};

TEST_F(GifBuiltinsTest, OpenAndSaveGivesScreenAndFixedPalette)
{
    const int32_t gif = Open({Real(100), Real(50)});
    ASSERT_EQ(gif, 0);
    const int32_t buffer = SaveBuffer(gif);
    ASSERT_GE(buffer, 0);
    Decoded d(Buffer_Get(buffer), false);
    ASSERT_NE(d.file, nullptr);
    EXPECT_EQ(d.file->SWidth, 100);
    EXPECT_EQ(d.file->SHeight, 50);
    EXPECT_EQ(d.file->SBackGroundColor, 0);
    ExpectFixedPalette(d.file->SColorMap);
    // A file without frames ends right after the palette.
    const IBuffer* b = Buffer_Get(buffer);
    // 6 bytes of signature, 7 of screen descriptor, 256 * 3 = 768 of palette and 1 closing byte
    // make 782.
    EXPECT_EQ(b->UsedSize(), 6 + 7 + 768 + 1);
    EXPECT_EQ(b->Data()[b->UsedSize() - 1], ';');
}

TEST_F(GifBuiltinsTest, BackgroundColourPicksItsFixedPaletteEntry)
{
    struct Case {
        uint32_t colour;
        int index;
    };
    // Pure red is the top of 8 levels, 7 * 32 = 224; green is 7 * 4 = 28 and blue 3. For 0x404040
    // each channel is 64, which is level 64 / 32 = 2 in red and green and 64 / 64 = 1 in blue,
    // giving 73.
    const Case cases[] = {{kRed, 224}, {kWhite, 255}, {kBlack, 0}, {kGreen, 28}, {kBlue, 3}, {0x404040, 2 * 32 + 2 * 4 + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(Gif_FixedPaletteIndex(c.colour), c.index);
        const int32_t gif = Open({Real(10), Real(10), Real(c.colour)});
        Decoded d(Buffer_Get(SaveBuffer(gif)), false);
        ASSERT_NE(d.file, nullptr);
        EXPECT_EQ(d.file->SBackGroundColor, c.index);
    }
}

TEST_F(GifBuiltinsTest, FixedPaletteFrameDecodesWhole)
{
    MakeSurface(1, 40, 20, kBlack);
    for (int y = 0; y < 20; ++y) {
        Paint(1, 10, y, kRed);
        Paint(1, 20, y, kWhite);
        // With red in the low byte this is red 192, green 160 and blue 128, a mixed colour that
        // uses all three parts of the palette index.
        Paint(1, 30, y, 0x80A0C0);
    }
    // The background is red, so a pixel the surface failed to cover would show up as 224 in the
    // black, white or mixed columns.
    const int32_t gif = Open({Real(40), Real(20), Real(kRed)});
    ASSERT_EQ(Add({Real(gif), Real(1), Real(7), Real(0), Real(0), Real(0)}), 0);
    Decoded d(Buffer_Get(SaveBuffer(gif)));
    ASSERT_TRUE(d.slurped);
    ASSERT_EQ(d.file->ImageCount, 1);
    const SavedImage& frame = d.file->SavedImages[0];
    EXPECT_EQ(frame.ImageDesc.Left, 0);
    EXPECT_EQ(frame.ImageDesc.Top, 0);
    EXPECT_EQ(frame.ImageDesc.Width, 40);
    EXPECT_EQ(frame.ImageDesc.Height, 20);
    EXPECT_FALSE(frame.ImageDesc.Interlace);
    ExpectFixedPalette(frame.ImageDesc.ColorMap);
    // The first, a middle and the last row are read, so a frame that is cut short or has shifted
    // rows does not pass.
    for (int y : {0, 9, 19}) {
        EXPECT_EQ(d.IndexAt(0, 10, y), 224);  // red
        EXPECT_EQ(d.IndexAt(0, 20, y), 255);  // white
        EXPECT_EQ(d.IndexAt(0, 0, y), 0);     // black
        EXPECT_EQ(d.IndexAt(0, 30, y), Gif_FixedPaletteIndex(0x80A0C0));
    }
}

TEST_F(GifBuiltinsTest, EveryFrameCarriesLoopAndItsOwnControlBlock)
{
    MakeSurface(1, 8, 8, kWhite);
    const int32_t gif = Open({Real(8), Real(8)});
    // The delays go into the file unchanged, in hundredths of a second, and zero is allowed.
    const int delays[] = {5, 12, 0};
    for (int delay : delays) ASSERT_EQ(Add({Real(gif), Real(1), Real(delay), Real(0), Real(0), Real(0)}), 0);
    Decoded d(Buffer_Get(SaveBuffer(gif)));
    ASSERT_TRUE(d.slurped);
    ASSERT_EQ(d.file->ImageCount, 3);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const SavedImage& frame = d.file->SavedImages[f];
        // giflib attaches extensions to the image that follows them. Three blocks on every frame
        // mean that the loop extension is repeated before each one and not written once at the
        // start.
        ASSERT_EQ(frame.ExtensionBlockCount, 3);
        const ExtensionBlock* e = frame.ExtensionBlocks;
        EXPECT_EQ(e[0].Function, APPLICATION_EXT_FUNC_CODE);
        ASSERT_EQ(e[0].ByteCount, 11);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[0].Bytes), 11), "NETSCAPE2.0");
        EXPECT_EQ(e[1].Function, CONTINUE_EXT_FUNC_CODE);
        ASSERT_EQ(e[1].ByteCount, 3);
        // The 1 identifies the loop sub-block; the two bytes after it are the repeat count, low
        // byte first, and zero means to loop forever.
        EXPECT_EQ(std::vector<int>(e[1].Bytes, e[1].Bytes + 3), (std::vector<int>{1, 0, 0}));
        EXPECT_EQ(e[2].Function, GRAPHICS_EXT_FUNC_CODE);
        GraphicsControlBlock control;
        ASSERT_EQ(DGifExtensionToGCB(e[2].ByteCount, e[2].Bytes, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[f]);
        EXPECT_EQ(control.DisposalMode, DISPOSAL_UNSPECIFIED);
        EXPECT_FALSE(control.UserInputFlag);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_EQ(d.IndexAt(f, 3, 3), 255);
    }
}

TEST_F(GifBuiltinsTest, OffsetsTakeTheSurfaceWindowAndKeepBackgroundOutside)
{
    MakeSurface(1, 6, 6, kBlack);
    Paint(1, 2, 3, kWhite);
    const int32_t gif = Open({Real(4), Real(4), Real(kRed)});
    // Frame (row i, column j) shows surface (3 + i, 2 + j): (0,0) is the white pixel, rows from
    // 3 on lie below the surface.
    ASSERT_EQ(Add({Real(gif), Real(1), Real(0), Real(2), Real(3), Real(0)}), 0);
    Decoded d(Buffer_Get(SaveBuffer(gif)));
    ASSERT_TRUE(d.slurped);
    // IndexAt takes x before y. Columns 0 to 3 map to surface columns 2 to 5, all inside. Row 2
    // maps to surface row 5, the last of six, and is still black; row 3 maps to row 6, so it keeps
    // the red background, index 224.
    EXPECT_EQ(d.IndexAt(0, 0, 0), 255);
    EXPECT_EQ(d.IndexAt(0, 1, 0), 0);
    EXPECT_EQ(d.IndexAt(0, 3, 2), 0);
    EXPECT_EQ(d.IndexAt(0, 0, 3), 224);
    EXPECT_EQ(d.IndexAt(0, 3, 3), 224);
}

TEST_F(GifBuiltinsTest, QuantisedFrameKeepsItsColours)
{
    MakeSurface(1, 64, 64, kBlack);
    const uint32_t colours[] = {kWhite, kRed, 0x30A050, 0xC08020};
    // Paints tiles 16 wide and 32 high, the lower row shifted by one colour. At (40, 33) the sum
    // is 2 + 1 = 3, which picks the last colour.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) Paint(1, x, y, colours[(x / 16 + y / 32) % 4]);
    for (int quality : {1, 2, 3, 7}) {
        SCOPED_TRACE(quality);
        const int32_t gif = Open({Real(64), Real(64)});
        ASSERT_EQ(Add({Real(gif), Real(1), Real(3), Real(0), Real(0), Real(quality)}), 0);
        Decoded d(Buffer_Get(SaveBuffer(gif)));
        ASSERT_TRUE(d.slurped);
        // Without this check ColourAt would silently fall back to the screen palette and judge the
        // wrong colours.
        ASSERT_NE(d.file->SavedImages[0].ImageDesc.ColorMap, nullptr);
        // Steps of 7 and 5 do not divide the tile sizes, so the samples fall on varying places
        // within the tiles.
        for (int y = 0; y < 64; y += 7)
            for (int x = 0; x < 64; x += 5) {
                const uint32_t want = colours[(x / 16 + y / 32) % 4];
                const uint32_t got = d.ColourAt(0, x, y);
                // The quantiser learns its palette and need not hit a colour exactly, so each
                // channel may be off by up to 6.
                for (int shift : {0, 8, 16})
                    ASSERT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 6)
                        << std::hex << want << " at " << std::dec << x << "," << y;
            }
    }
}

TEST_F(GifBuiltinsTest, QuantisedFrameTooSmallRaises)
{
    MakeSurface(1, 20, 20, kWhite);
    const int32_t gif = Open({Real(20), Real(20)});
    // 20 by 20 gives 400 pixels, too few for the quantiser. The error leaves the GIF open, as the
    // last call of this test still adds to the same id.
    EXPECT_EQ(ErrorOf([&] { Add({Real(gif), Real(1), Real(0), Real(0), Real(0), Real(1)}); }), "Gif too small");
    // Without a quality the quantiser runs too; the fixed palette has no lower limit.
    EXPECT_EQ(ErrorOf([&] { Add({Real(gif), Real(1), Real(0)}); }), "Gif too small");
    EXPECT_EQ(Add({Real(gif), Real(1), Real(0), Real(0), Real(0), Real(0)}), 0);
}

TEST_F(GifBuiltinsTest, InvalidIdsAndSurfaces)
{
    MakeSurface(1, 8, 8);
    const int32_t gif = Open({Real(8), Real(8)});
    // These calls give no quality, and 8 by 8 pixels would raise an error in the quantiser.
    // Getting -1 instead shows that the ids are checked before it runs.
    EXPECT_EQ(Add({Real(gif + 5), Real(1), Real(0)}), -1);
    EXPECT_EQ(Add({Real(-1), Real(1), Real(0)}), -1);
    EXPECT_EQ(Add({Real(gif), Real(42), Real(0)}), -1);
    // A surface that cannot be read back adds nothing, yet counts as done.
    EXPECT_EQ(Add({Real(gif), Real(kUnreadableSurface), Real(0)}), 0);
    // giflib reads the screen but finds no image to decode.
    Decoded d(Buffer_Get(SaveBuffer(gif)));
    ASSERT_NE(d.file, nullptr);
    EXPECT_FALSE(d.slurped);
    EXPECT_EQ(d.file->Error, D_GIF_ERR_NO_IMAG_DSCR);
    EXPECT_EQ(d.file->ImageCount, 0);

    // Missing dimensions raise an error, whereas a width of 0 is merely refused with -1.
    EXPECT_EQ(ErrorOf([&] { Open({Real(8)}); }), "gif_open: must specify dimensions for gif");
    EXPECT_EQ(Open({Real(0), Real(8)}), -1);
}

TEST_F(GifBuiltinsTest, SavingAnIdTwiceGivesMinusOne)
{
    MakeSurface(1, 8, 8, kRed);
    const int32_t first = Open({Real(8), Real(8)});
    ASSERT_EQ(Add({Real(first), Real(1), Real(1), Real(0), Real(0), Real(0)}), 0);
    EXPECT_EQ(NumberOfValue(CallBuiltin("gif_save", {Real(first), Value("anim.gif")})), 0);
    EXPECT_EQ(NumberOfValue(CallBuiltin("gif_save", {Real(first), Value("anim.gif")})), -1);
    // Saving to a file and saving to a buffer end the same id, so neither can follow the other.
    EXPECT_EQ(SaveBuffer(first), -1);
    // The file holds the GIF and the buffer is gone.
    const auto bytes = Read(save + "/anim.gif");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->substr(0, 6), "GIF89a");
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);

    const int32_t second = Open({Real(8), Real(8)});
    EXPECT_EQ(second, first);  // the freed id is taken again
    const int32_t buffer = SaveBuffer(second);
    EXPECT_GE(buffer, 0);
    EXPECT_EQ(SaveBuffer(second), -1);
    EXPECT_NE(Buffer_Get(buffer), nullptr);  // the caller owns it now
}

TEST_F(GifBuiltinsTest, TableTakesTheLowestFreeIdAndDoubles)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(Open({Real(4), Real(4)}));
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // Leaves gaps at 1 and 3 among the five ids. The next opens fill them from the lowest up, and
    // only then does a new id, 5, appear.
    SaveBuffer(1);
    SaveBuffer(3);
    EXPECT_EQ(Open({Real(4), Real(4)}), 1);
    EXPECT_EQ(Open({Real(4), Real(4)}), 3);
    EXPECT_EQ(Open({Real(4), Real(4)}), 5);
}

TEST(GifQuantiserTest, SpecialEntriesAndTinySamples)
{
    // 600 pixels at factor 30 learn 20 samples: fewer than one per cycle.
    struct Case {
        int32_t count, factor;
    };
    for (const Case c : {Case{600, 30}, Case{503, 1}, Case{499 * 491, 10}, Case{4096, 10}}) {
        SCOPED_TRACE(c.count);
        std::vector<uint32_t> pixels(static_cast<size_t>(c.count));
        // White, black and grey take turns, so each makes up about a third of the pixels.
        for (int32_t i = 0; i < c.count; ++i) pixels[i] = (i % 3 == 0) ? kWhite : (i % 3 == 1 ? kBlack : 0x808080);
        std::vector<uint8_t> indices(pixels.size());
        GifQuantiserResult result;
        GifQuantiser_Run(pixels.data(), c.count, c.factor, indices.data(), &result);
        // 97 leaves a remainder of 1 when divided by 3, so the samples run through all three
        // colours: 0 is white, 97 black and 194 grey. Grey is left out of the comparison, since
        // only black and white are expected to be exact.
        for (int32_t i = 0; i < c.count; i += 97) {
            const uint8_t* rgb = result.colourMap[indices[i]];
            const uint32_t got = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
            if (pixels[i] != 0x808080) {
                EXPECT_EQ(got, pixels[i]) << i;  // black and white are exact
            }
        }
    }
}
}  // namespace
