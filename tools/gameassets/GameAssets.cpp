#include "tools/gameassets/GameAssets.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "game/data/Resources.h"
#include "tools/datawriter/Image.h"
#include "tools/gameassets/FontRaster.h"
#include "tools/gameassets/InputIcons.h"
#include "tools/gameassets/PixelTables.h"

namespace gameassets {
namespace {

using datawriter::Image;

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0x000000FF;
// The kana sprite's frames: one per code point of this range.
constexpr uint32_t kFirstKana = 0x3041, kLastKana = 0x3096;
constexpr const char kSpecialKanji[] = "痫昵暱桿";
// The sprite fonts' cells, as the pixel font draws them.
constexpr int32_t kCellSize = 16;
// Glyph quads reach one pixel past their rectangle, so glyphs keep two clear pixels between them.
constexpr int32_t kGlyphGap = 2;
constexpr int32_t kSheetWidth = 512;

void Paint(Image& image, int32_t x0, int32_t y0, const char* const* rows, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (rows[y][x] != '.') image.Set(x0 + x, y0 + y, rows[y][x] == 'k' ? kBlack : kWhite);
}

// The glyph's coverage in white, its baseline ascender pixels below y0, clipped to the cell.
void Blit(Image& image, int32_t x0, int32_t y0, int32_t cellWidth, int32_t cellHeight, int32_t ascender,
          const GlyphBitmap& g, int32_t left)
{
    for (int32_t y = 0; y < g.height; ++y) {
        const int32_t cy = ascender - g.top + y;
        if (cy < 0 || cy >= cellHeight) continue;
        for (int32_t x = 0; x < g.width; ++x) {
            const int32_t cx = left + x;
            const uint8_t a = g.coverage[size_t(y) * size_t(g.width) + size_t(x)];
            if (cx < 0 || cx >= cellWidth || a == 0) continue;
            image.Set(x0 + cx, y0 + cy, 0xFFFFFF00u | a);
        }
    }
}

std::vector<uint32_t> DecodeUtf8(const std::string& text, const std::string& where)
{
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size())
            throw std::runtime_error(where + ": not UTF-8 at byte " + std::to_string(i));
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) throw std::runtime_error(where + ": not UTF-8 at byte " + std::to_string(i));
            code = (code << 6) | (next & 0x3F);
        }
        codes.push_back(code);
        i += size_t(extra) + 1;
    }
    return codes;
}

// Every character the language files show: printable code points, the byte-order mark left out.
std::set<uint32_t> LanguageCharacters(const std::string& folder)
{
    std::set<uint32_t> codes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".csv") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) throw std::runtime_error(entry.path().string() + ": cannot be read");
        for (uint32_t code : DecodeUtf8(text, entry.path().string())) {
            if (code < 32 || code == 0x7F || code == 0xFEFF) continue;
            if (code > 0xFFFF)
                throw std::runtime_error(entry.path().string() + ": a character beyond U+FFFF, which fonts cannot hold");
            codes.insert(code);
        }
    }
    if (error) throw std::runtime_error(folder + ": " + error.message());
    return codes;
}

struct Origin {
    int32_t x = 0, y = 0;
};

// The board's playing field, as the game marks it: narrowing to a tip at the bottom and at the
// top, even rows one cell shorter.
constexpr int32_t kBoardWidth = 8, kBoardHeight = 29;
bool Playable(int32_t x, int32_t y)
{
    const int32_t left = 3 - y / 2, right = (kBoardHeight - y) / 2 + 3;
    return x >= left && x < left + y + 1 && x > right - (kBoardHeight - y) && x <= right && !(y % 2 == 0 && x == 7);
}

// The field's outline, one pixel thick and two outside the union of its cells' diamonds; the
// origin is the board's position, from which cell (i, j) is drawn at (8i - 4(j mod 2) - 8, -4j - 8).
Image BoardFrame(Origin* origin)
{
    std::set<std::pair<int32_t, int32_t>> cells;
    for (int32_t j = 0; j < kBoardHeight; ++j)
        for (int32_t i = 0; i < kBoardWidth; ++i) {
            if (!Playable(i, j)) continue;
            const int32_t cx = 8 * i - 4 * (j % 2) - 8, cy = -4 * j - 8;
            for (int32_t sy = 0; sy < kCellShapeSize; ++sy)
                for (int32_t sx = 0; sx < kCellShapeSize; ++sx)
                    if (kCellShapes[1][sy][sx] == '#') cells.insert({cx + sx - kCellShapeSize / 2, cy + sy - kCellShapeSize / 2});
        }
    // Chebyshev distance up to 2 from the union, less distance up to 1.
    auto within = [&](int32_t x, int32_t y, int32_t d) {
        for (int32_t dy = -d; dy <= d; ++dy)
            for (int32_t dx = -d; dx <= d; ++dx)
                if (cells.count({x + dx, y + dy})) return true;
        return false;
    };
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const auto& [x, y] : cells) {
        minX = first ? x : std::min(minX, x), maxX = first ? x : std::max(maxX, x);
        minY = first ? y : std::min(minY, y), maxY = first ? y : std::max(maxY, y);
        first = false;
    }
    minX -= 2, minY -= 2, maxX += 2, maxY += 2;
    Image frame(maxX - minX + 1, maxY - minY + 1);
    for (int32_t y = minY; y <= maxY; ++y)
        for (int32_t x = minX; x <= maxX; ++x)
            if (within(x, y, 2) && !within(x, y, 1)) frame.Set(x - minX, y - minY, kWhite);
    *origin = {-minX, -minY};
    return frame;
}

// The menu diamond's top-left quarter: a white edge two pixels thick from the diamond's left point
// (the origin, at the bottom-left corner) to its top point (the top-right corner), so that the
// mirrored quarters meet it at all four points.
constexpr int32_t kDiamondQuarterWidth = 156, kDiamondQuarterHeight = 78;
Image DiamondQuarter(Origin* origin)
{
    Image quarter(kDiamondQuarterWidth, kDiamondQuarterHeight);
    for (int32_t x = 0; x < kDiamondQuarterWidth; ++x) {
        // Where the edge crosses the middle of the column, counted from the top.
        const double edge = kDiamondQuarterHeight - (x + 0.5) * kDiamondQuarterHeight / kDiamondQuarterWidth;
        for (int32_t y = 0; y < kDiamondQuarterHeight; ++y)
            if (y + 0.5 > edge - 1 && y + 0.5 < edge + 1) quarter.Set(x, y, kWhite);
    }
    *origin = {0, kDiamondQuarterHeight};
    return quarter;
}

// The palette miniature's sprites, one 48-pixel square each, drawn at the miniature's corner:
// the backings fill it (the editor's as a frame, also the colour editor's highlight), the
// backdrops leave a border for the backing, and the grid marks the cell lattice over the
// miniature's cells (x and y 8 to 39).
constexpr int32_t kPreviewSize = 48, kPreviewCellsFrom = 8, kPreviewCellsTo = 40;
Image PreviewSquare(int32_t inset, bool frameOnly)
{
    Image image(kPreviewSize, kPreviewSize);
    for (int32_t y = inset; y < kPreviewSize - inset; ++y)
        for (int32_t x = inset; x < kPreviewSize - inset; ++x) {
            const bool edge = x == inset || y == inset || x == kPreviewSize - 1 - inset || y == kPreviewSize - 1 - inset;
            if (!frameOnly || edge) image.Set(x, y, kWhite);
        }
    return image;
}
// The lines where the cell sprite's diamonds meet.
Image PreviewGrid()
{
    Image image(kPreviewSize, kPreviewSize);
    for (int32_t y = kPreviewCellsFrom; y < kPreviewCellsTo; ++y)
        for (int32_t x = kPreviewCellsFrom; x < kPreviewCellsTo; ++x)
            if ((x + y) % 8 == 7 || (x - y + kPreviewSize) % 8 == 0) image.Set(x, y, kWhite);
    return image;
}

// The colour editor's swatch (a 6 x 6 body inset by one pixel, then the ring around it as the
// cursor) and its mode icons (swap: two opposed arrows; copy: two overlapping squares), 8 x 8.
constexpr int32_t kEditorIconSize = 8;
Image Swatch(bool ring)
{
    Image image(kEditorIconSize, kEditorIconSize);
    for (int32_t y = 0; y < kEditorIconSize; ++y)
        for (int32_t x = 0; x < kEditorIconSize; ++x) {
            const bool edge = x == 0 || y == 0 || x == kEditorIconSize - 1 || y == kEditorIconSize - 1;
            if (edge == ring) image.Set(x, y, kWhite);
        }
    return image;
}
constexpr const char* kModeIcons[2][kEditorIconSize] = {
    {"..#.....", ".##.....", "########", ".##.....", ".....##.", "########", ".....##.", ".....#.."},
    {"#####...", "#...#...", "#.#####.", "#.#.#.#.", "###.#.#.", "..#...#.", "..#####.", "........"},
};

// The colour editor's page: the page dot, the new-palette plus, a colour slot's swatch (a
// 12-pixel body in a 16-pixel pitch) with the outline around it, the pointer on the divider
// (a triangle pointing left at the swatch, its base on the divider) and its filled body, and
// the preview picture: a small board whose grid is frame 0 and whose blocks of kind k are
// frame k, each frame tinted with its own palette colour.
constexpr int32_t kSwatchPitch = 16, kSwatchInset = 2, kPointerHalf = 6;
Image Filled(int32_t width, int32_t height, const std::function<bool(int32_t x, int32_t y)>& lit)
{
    Image image(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (lit(x, y)) image.Set(x, y, kWhite);
    return image;
}
Image EditorSwatch(bool outline)
{
    return Filled(kSwatchPitch, kSwatchPitch, [&](int32_t x, int32_t y) {
        if (outline) return x == 0 || y == 0 || x == kSwatchPitch - 1 || y == kSwatchPitch - 1;
        return x >= kSwatchInset && y >= kSwatchInset && x < kSwatchPitch - kSwatchInset && y < kSwatchPitch - kSwatchInset;
    });
}
Image PanelPointer(bool fill)
{
    return Filled(kPointerHalf + 1, 2 * kPointerHalf + 1, [&](int32_t x, int32_t y) {
        const int32_t dy = std::abs(y - kPointerHalf);
        return fill ? dy < x && x < kPointerHalf : dy == x || (x == kPointerHalf && dy <= x);
    });
}
constexpr int32_t kEditorPreviewWidth = 114, kEditorPreviewHeight = 124, kPreviewColumns = 6, kPreviewRows = 14;
// The blocks of each kind as (column, row) cells of the preview's lattice.
constexpr int32_t kPreviewBlocks[4][4][2] = {
    {{0, 13}, {1, 13}, {0, 12}, {0, 11}},
    {{2, 13}, {3, 13}, {2, 12}, {3, 11}},
    {{4, 13}, {5, 13}, {4, 12}, {5, 12}},
    {{2, 4}, {2, 5}, {3, 6}, {2, 6}},
};
std::vector<Image> EditorPreview()
{
    // Cell (i, j) is a 16-pixel diamond centred at (8 + 16i + 8(j mod 2), 8 + 8j).
    const auto centre = [](int32_t i, int32_t j) { return std::pair{8 + 16 * i + 8 * (j % 2), 8 + 8 * j}; };
    std::vector<Image> frames;
    frames.push_back(Filled(kEditorPreviewWidth, kEditorPreviewHeight, [&](int32_t x, int32_t y) {
        for (int32_t j = 0; j < kPreviewRows; ++j)
            for (int32_t i = 0; i < kPreviewColumns; ++i) {
                const auto [cx, cy] = centre(i, j);
                const double d = std::abs(x - cx + 0.5) + std::abs(y - cy + 0.5);
                if (d >= 7 && d < 8) return true;
            }
        return false;
    }));
    for (int32_t kind = 1; kind <= 4; ++kind)
        frames.push_back(Filled(kEditorPreviewWidth, kEditorPreviewHeight, [&](int32_t x, int32_t y) {
            for (const auto& cell : kPreviewBlocks[kind - 1]) {
                const auto [cx, cy] = centre(cell[0], cell[1]);
                const int32_t sx = (x - cx + kCellShapeSize) / 2, sy = (y - cy + kCellShapeSize) / 2;
                if (x - cx + kCellShapeSize < 0 || y - cy + kCellShapeSize < 0 || sx >= kCellShapeSize || sy >= kCellShapeSize)
                    continue;
                if (kCellShapes[kind][sy][sx] == '#') return true;
            }
            return false;
        }));
    return frames;
}

// The album covers, 96 x 96 in greys that the cover shader maps onto two palette colours: black
// takes the one, white the other. The default cover is a record on a black ground (grooves in
// greys, a white label round a black hole); the locked cover a white padlock with a black
// keyhole over dark diagonal stripes.
constexpr int32_t kCoverSize = 96;
constexpr double kCoverMiddle = (kCoverSize - 1) / 2.0;
uint32_t Grey(uint32_t level) { return level << 24 | level << 16 | level << 8 | 0xFF; }

Image DefaultCover()
{
    Image image(kCoverSize, kCoverSize);
    for (int32_t y = 0; y < kCoverSize; ++y)
        for (int32_t x = 0; x < kCoverSize; ++x) {
            const double r = std::hypot(x - kCoverMiddle, y - kCoverMiddle);
            uint32_t level = 0;
            if (r < 3) level = 0;
            else if (r < 14) level = 255;
            else if (r < 44) level = int32_t(r) % 4 == 0 ? 128 : 64;
            image.Set(x, y, Grey(level));
        }
    return image;
}

Image LockedCover()
{
    Image image(kCoverSize, kCoverSize);
    for (int32_t y = 0; y < kCoverSize; ++y)
        for (int32_t x = 0; x < kCoverSize; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double shackle = std::hypot(px - 48, py - 40);
            const bool body = px > 28 && px < 68 && py > 40 && py < 76;
            const bool keyhole = std::hypot(px - 48, py - 54) < 4 || (px > 46.5 && px < 49.5 && py > 54 && py < 66);
            uint32_t level = (x + y) % 12 < 4 ? 48 : 0;
            if ((py < 40 && shackle > 10 && shackle < 16) || body) level = 255;
            if (keyhole) level = 0;
            image.Set(x, y, Grey(level));
        }
    return image;
}

// A word in the logo's letters, one glyph column apart, every pixel a square of `scale` pixels,
// drawn at (x0, y0).
void LogoWord(Image& image, const char* word, int32_t scale, int32_t x0, int32_t y0)
{
    for (int32_t k = 0; word[k] != 0; ++k) {
        const auto glyph = std::find_if(std::begin(kLogoGlyphs), std::end(kLogoGlyphs),
                                        [&](const LogoGlyph& g) { return g.c == word[k]; });
        if (glyph == std::end(kLogoGlyphs)) throw std::runtime_error(std::string("no logo glyph for ") + word[k]);
        for (int32_t y = 0; y < kLogoGlyphHeight * scale; ++y)
            for (int32_t x = 0; x < kLogoGlyphWidth * scale; ++x)
                if (glyph->rows[y / scale][x / scale] == '#')
                    image.Set(x0 + k * (kLogoGlyphWidth + 1) * scale + x, y0 + y, kWhite);
    }
}

int32_t LogoWordColumns(const char* word) { return int32_t(std::char_traits<char>::length(word)) * (kLogoGlyphWidth + 1) - 1; }

// The title logo: the word scaled up, its origin at its centre.
Image TitleLogo(Origin* origin)
{
    Image logo(LogoWordColumns(kTitleLogoWord) * kTitleLogoScale, kLogoGlyphHeight * kTitleLogoScale);
    LogoWord(logo, kTitleLogoWord, kTitleLogoScale, 0, 0);
    *origin = {logo.width / 2, logo.height / 2};
    return logo;
}

// The demo picture: its word two pixels inside a one-pixel frame.
constexpr int32_t kDemoInset = 3;
Image DemoPicture()
{
    Image picture(LogoWordColumns(kDemoWord) + 2 * kDemoInset, kLogoGlyphHeight + 2 * kDemoInset);
    for (int32_t x = 0; x < picture.width; ++x) picture.Set(x, 0, kWhite), picture.Set(x, picture.height - 1, kWhite);
    for (int32_t y = 0; y < picture.height; ++y) picture.Set(0, y, kWhite), picture.Set(picture.width - 1, y, kWhite);
    LogoWord(picture, kDemoWord, 1, kDemoInset, kDemoInset);
    return picture;
}

// The tutorial box's panel, 74 x 74 with its corners cut by 3 pixels: filled (the base) or
// as a 2-pixel border drawn over it (the frame).
constexpr int32_t kPanelSize = 74, kPanelCut = 3, kPanelBorder = 2;
Image TutorialPanel(bool frame)
{
    Image panel(kPanelSize, kPanelSize);
    const auto inside = [](int32_t x, int32_t y, int32_t inset) {
        const int32_t last = kPanelSize - 1 - inset;
        if (x < inset || y < inset || x > last || y > last) return false;
        return std::min(x - inset, last - x) + std::min(y - inset, last - y) >= kPanelCut;
    };
    for (int32_t y = 0; y < kPanelSize; ++y)
        for (int32_t x = 0; x < kPanelSize; ++x)
            if (inside(x, y, 0) && !(frame && inside(x, y, kPanelBorder))) panel.Set(x, y, kWhite);
    return panel;
}

// A turn to the left: three quarters of a ring, its arrowhead at the lower left pointing down.
Image TutorialSpin()
{
    constexpr int32_t kSize = 19;
    constexpr double kCentre = 9, kInner = 5.5, kOuter = 8;
    Image spin(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const double dx = x - kCentre, dy = y - kCentre, r = std::hypot(dx, dy);
            // The gap is the quarter below and left of the centre.
            if (r >= kInner && r <= kOuter && !(dx < 0 && dy > 0)) spin.Set(x, y, kWhite);
        }
    // The head: a triangle under the ring's left end, 9 wide at its top.
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t x = int32_t(kCentre - kOuter) - 1 + row; x <= int32_t(kCentre - kInner) + 2 - row; ++x)
            spin.Set(x, int32_t(kCentre) + 1 + row, kWhite);
    return spin;
}

class Fragment {
public:
    void Sprite(int32_t index, const std::string& name, const std::string& file, int32_t frames, Origin origin)
    {
        m_sprites.push_back("    {\"index\": " + std::to_string(index) + ", \"name\": \"" + name + "\", \"image\": \"" +
                            file + "\", \"frames\": " + std::to_string(frames) + ", \"origin\": [" +
                            std::to_string(origin.x) + ", " + std::to_string(origin.y) + "]}");
    }
    void Font(int32_t index, const std::string& name, const std::string& displayName, int32_t size, bool mono,
              const std::string& file, const std::vector<std::string>& glyphs)
    {
        std::string entry = "    {\"index\": " + std::to_string(index) + ", \"name\": \"" + name +
                            "\", \"display_name\": \"" + displayName + "\", \"size\": " + std::to_string(size) +
                            ", \"antialias\": " + (mono ? "0" : "1") + ", \"image\": \"" + file +
                            "\",\n     \"glyphs\": [\n";
        for (size_t k = 0; k < glyphs.size(); ++k) entry += "      " + glyphs[k] + (k + 1 < glyphs.size() ? ",\n" : "\n");
        m_fonts.push_back(entry + "     ]}");
    }
    std::string Text() const { return "{\n  \"sprites\": [\n" + Join(m_sprites) + "  ],\n  \"fonts\": [\n" + Join(m_fonts) + "  ]\n}\n"; }

private:
    static std::string Join(const std::vector<std::string>& entries)
    {
        std::string out;
        for (size_t k = 0; k < entries.size(); ++k) out += entries[k] + (k + 1 < entries.size() ? ",\n" : "\n");
        return out;
    }
    std::vector<std::string> m_sprites, m_fonts;
};

// Frames side by side, as the project's "image" with "frames" takes them.
Image Strip(const std::vector<Image>& frames)
{
    Image strip(frames[0].width * int32_t(frames.size()), frames[0].height);
    for (size_t k = 0; k < frames.size(); ++k)
        for (int32_t y = 0; y < frames[k].height; ++y)
            for (int32_t x = 0; x < frames[k].width; ++x)
                std::copy_n(frames[k].At(x, y), 4, strip.At(int32_t(k) * frames[k].width + x, y));
    return strip;
}

Image Table(const char* const* rows, int32_t width, int32_t height)
{
    Image image(width, height);
    Paint(image, 0, 0, rows, width, height);
    return image;
}

// A picture table with its origin at its centre.
Image Centred(const char* const* rows, int32_t width, int32_t height, Origin* origin)
{
    *origin = {width / 2, height / 2};
    return Table(rows, width, height);
}

// One cell per character, the glyphs on the pixel font's baseline.
std::vector<Image> CellFrames(const FontRaster& font, const std::vector<uint32_t>& codes)
{
    std::vector<Image> frames;
    for (uint32_t code : codes) {
        Image cell(kCellSize, kCellSize);
        const GlyphBitmap g = font.Render(code);
        Blit(cell, 0, 0, kCellSize, kCellSize, font.ascender(), g, g.left);
        frames.push_back(std::move(cell));
    }
    return frames;
}

// A game-mode card: an icon table at twice its size in the middle of the card.
Image CardIcon(const char* const* rows)
{
    Image image(kCardSize, kCardSize);
    const int32_t from = (kCardSize - kCardIconSize * kCardIconScale) / 2;
    for (int32_t y = 0; y < kCardIconSize * kCardIconScale; ++y)
        for (int32_t x = 0; x < kCardIconSize * kCardIconScale; ++x)
            if (rows[y / kCardIconScale][x / kCardIconScale] != '.') image.Set(from + x, from + y, kWhite);
    return image;
}

// The selected card's backdrop, a square of 36 with its corners cut, then the six icons.
std::vector<Image> ModeCards()
{
    constexpr int32_t kInset = 2, kCut = 4;
    Image backdrop(kCardSize, kCardSize);
    for (int32_t y = kInset; y < kCardSize - kInset; ++y)
        for (int32_t x = kInset; x < kCardSize - kInset; ++x) {
            const int32_t dx = std::min(x - kInset, kCardSize - kInset - 1 - x);
            const int32_t dy = std::min(y - kInset, kCardSize - kInset - 1 - y);
            if (dx + dy >= kCut) backdrop.Set(x, y, kWhite);
        }
    std::vector<Image> frames{backdrop};
    for (const auto& icon : kCardIcons) frames.push_back(CardIcon(icon));
    return frames;
}

// The leaderboard page's navigation icons: the arrow, the list, the filters, the boards.
std::vector<Image> NavigationIcons()
{
    const auto icon = [](const char* const* rows) {
        Image image(kNavWidth, kNavHeight);
        Paint(image, (kNavWidth - kCardIconSize) / 2, kNavIconTop, rows, kCardIconSize, kCardIconSize);
        return image;
    };
    Image arrow(kNavWidth, kNavHeight);
    Paint(arrow, 0, 0, kNavArrow, kNavWidth, kNavArrowRows);
    std::vector<Image> frames{arrow};
    for (const auto& rows : kNavIcons) frames.push_back(icon(rows));
    for (int32_t b = 0; b < kBoardCount; ++b) {
        Image board = icon(kCardIcons[kBoardIcons[b]]);
        if (kSpeedrunBoards[b]) Paint(board, kClockLeft, kClockTop, kClockMark, kClockSize, kClockSize);
        frames.push_back(board);
    }
    return frames;
}

// The frames of a sprite this generator draws, and where its origin lies when not at the top-left
// corner; empty for a placeholder.
std::vector<Image> DrawnSprite(int32_t index, const FontRaster& unifont, Origin* origin)
{
    switch (index) {
    case spr::white_pixel_spr: {
        Image pixel(1, 1);
        pixel.Set(0, 0, kWhite);
        return {pixel};
    }
    case spr::pointer_spr: return {Table(kPointer, kPointerWidth, kPointerHeight)};
    case spr::menu_arrow_spr:
        *origin = {kMenuArrowOriginX, kMenuArrowOriginY};
        return {Table(kMenuArrow, kMenuArrowWidth, kMenuArrowHeight)};
    case spr::new_badge_spr: {
        Image badge = NewBadge();
        *origin = {badge.width / 2, badge.height / 2};
        return {badge};
    }
    case spr::default_cover_spr: return {DefaultCover()};
    case spr::locked_cover_spr: return {LockedCover()};
    case spr::arrow_spr: return {Table(kArrow, kArrowSize, kArrowSize)};
    case spr::menu_shapes_spr: {
        std::vector<Image> frames;
        for (const auto& rows : kCellShapes) frames.push_back(Table(rows, kCellShapeSize, kCellShapeSize));
        *origin = {kCellShapeSize / 2, kCellShapeSize / 2};
        return frames;
    }
    case spr::board_frame_spr: return {BoardFrame(origin)};
    case spr::game_mode_card_spr:
        *origin = {kCardSize / 2, kCardSize / 2};
        return ModeCards();
    case spr::locked_card_spr:
        *origin = {kCardSize / 2, kCardSize / 2};
        return {CardIcon(kPadlock)};
    case spr::leaderboard_icons_spr:
        *origin = {kNavWidth / 2, kNavHeight / 2};
        return NavigationIcons();
    case spr::menu_diamond_spr: return {DiamondQuarter(origin)};
    case spr::title_logo_spr: return {TitleLogo(origin)};
    case spr::demo_overlay_spr: return {DemoPicture()};
    case spr::tutorial_panel_spr: return {TutorialPanel(false)};
    case spr::tutorial_panel_edge_spr: return {TutorialPanel(true)};
    case spr::tutorial_move_spr: return {Centred(kTutorialMove, kTutorialMoveWidth, kTutorialMoveHeight, origin)};
    case spr::tutorial_drop_spr: return {Centred(kTutorialDrop, kTutorialDropWidth, kTutorialDropHeight, origin)};
    case spr::tutorial_match_spr: return {Centred(kTutorialMatch, kTutorialMatchWidth, kTutorialMatchHeight, origin)};
    case spr::tutorial_done_spr: return {Centred(kTutorialDone, kTutorialDoneWidth, kTutorialDoneHeight, origin)};
    case spr::tutorial_spin_spr: {
        Image spin = TutorialSpin();
        *origin = {spin.width / 2, spin.height / 2};
        return {spin};
    }
    case spr::palette_backing_spr: return {PreviewSquare(0, false)};
    case spr::palette_backdrop_spr: return {PreviewSquare(2, false)};
    case spr::palette_editor_backing_spr: return {PreviewSquare(0, true)};
    case spr::palette_editor_backdrop_spr: return {PreviewSquare(1, false)};
    case spr::palette_grid_spr: return {PreviewGrid()};
    case spr::tint_swatch_spr: return {Swatch(false), Swatch(true)};
    case spr::page_dot_spr: return {Filled(3, 3, [](int32_t, int32_t) { return true; })};
    case spr::new_palette_icon_spr:
        return {Filled(16, 16, [](int32_t x, int32_t y) { return ((x == 7 || x == 8) && y >= 2 && y <= 13) || ((y == 7 || y == 8) && x >= 2 && x <= 13); })};
    case spr::color_swatch_spr: return {EditorSwatch(false)};
    case spr::color_swatch_outline_spr: return {EditorSwatch(true)};
    case spr::panel_pointer_fill_spr: return {PanelPointer(true)};
    case spr::panel_pointer_spr: return {PanelPointer(false)};
    case spr::editor_preview_spr: return EditorPreview();
    case spr::editor_mode_icons_spr:
        return {Table(kModeIcons[0], kEditorIconSize, kEditorIconSize), Table(kModeIcons[1], kEditorIconSize, kEditorIconSize)};
    case spr::thin_numbers_spr: {
        std::vector<Image> frames;
        for (const auto& rows : kThinNumbers) frames.push_back(Table(rows, kThinNumbersWidth, kThinNumbersHeight));
        return frames;
    }
    case spr::zelvokana_spr: {
        std::vector<uint32_t> codes;
        for (uint32_t code = kFirstKana; code <= kLastKana; ++code) codes.push_back(code);
        return CellFrames(unifont, codes);
    }
    case spr::special_kanji_spr: return CellFrames(unifont, DecodeUtf8(kSpecialKanji, "special kanji"));
    default: return {};
    }
}

// The columns up to the glyph's last lit one.
int32_t InkEnd(const GlyphBitmap& g)
{
    int32_t end = 0;
    for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = end; x < g.width; ++x)
            if (g.coverage[size_t(y) * size_t(g.width) + size_t(x)] != 0) end = x + 1;
    return end;
}

// A font asset: the face, its size, and the characters it holds.
struct FontRecipe {
    int32_t index;
    const std::string* file;
    int32_t pixelSize;
    bool mono;
    bool fallback;
    // Characters drawn from a narrower face of the same baseline instead, and that face.
    const char* narrowChars = "";
    const std::string* narrowFile = nullptr;
    int32_t narrowSize = 0;
};

AssetFile Png(const std::string& name, const Image& image) { return {name, datawriter::EncodePng(image)}; }

// The glyphs packed in rows onto one image, each rectangle a whole line high so that glyphs
// share the baseline.
AssetFile FontSheet(const std::string& name, const FontRaster& font, const std::set<uint32_t>& codes,
                    std::vector<std::string>* glyphs, const FontRaster* narrow = nullptr, const char* narrowChars = "")
{
    const std::string narrowSet = narrowChars;
    struct Placed {
        uint32_t code;
        GlyphBitmap g;
        int32_t x, y, width;
    };
    std::vector<Placed> placed;
    int32_t x = 1, y = 1;
    const int32_t h = font.lineHeight();
    for (uint32_t code : codes) {
        const bool fromNarrow = narrow && code < 128 && narrowSet.find(char(code)) != std::string::npos;
        GlyphBitmap g = (fromNarrow ? *narrow : font).Render(code);
        // The 5-pixel face draws m, w and a few signs across its whole cell: a blank column
        // after them keeps them off the next glyph.
        if (narrow) g.advance = std::max(g.advance, g.left + InkEnd(g) + 1);
        // A blank glyph (the space) still owns a cell as wide as its advance: text layout takes
        // a space's width from its cell.
        const int32_t width = g.width > 0 ? g.width : std::max(g.advance, 0);
        if (x + width + 1 > kSheetWidth) x = 1, y += h + kGlyphGap;
        placed.push_back({code, std::move(g), x, y, width});
        x += width + kGlyphGap;
    }
    Image sheet(kSheetWidth, y + h + 1);
    for (const Placed& p : placed) {
        Blit(sheet, p.x, p.y, p.width, h, font.ascender(), p.g, 0);
        glyphs->push_back("{\"char\": " + std::to_string(p.code) + ", \"x\": " + std::to_string(p.x) +
                          ", \"y\": " + std::to_string(p.y) + ", \"width\": " + std::to_string(p.width) +
                          ", \"height\": " + std::to_string(h) + ", \"shift\": " + std::to_string(p.g.advance) +
                          ", \"offset\": " + std::to_string(p.g.left) + "}");
    }
    return Png(name + ".png", sheet);
}

}  // namespace

std::vector<AssetFile> MakeGameAssets(const std::string& localizationDir, const FontFiles& files)
{
    std::vector<AssetFile> out;
    Fragment fragment;
    const FontRaster unifont(files.unifont, kCellSize, true);

    std::vector<game::Resource> sprites(std::begin(game::kSprites), std::end(game::kSprites));
    std::sort(sprites.begin(), sprites.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    for (const game::Resource& s : sprites) {
        Origin origin;
        std::vector<Image> frames = DrawnSprite(s.index, unifont, &origin);
        if (frames.empty()) frames.push_back(InputIcon(s.name));
        if (frames[0].width == 0) frames[0] = Image(1, 1);
        out.push_back(Png(std::string(s.name) + ".png", Strip(frames)));
        fragment.Sprite(s.index, s.name, out.back().name, int32_t(frames.size()), origin);
    }

    const FontRecipe recipes[] = {
        {fnt::font0, &files.fixed6x10, 10, true, false},
        // Letters 5 pixels wide (4 wide draw M, N, m and w alike), digits and '=' from the 4-pixel
        // face so that an index label such as "5=" still ends a pixel before its colour code.
        {fnt::font1, &files.fixed5x8, 8, true, false, "0123456789=", &files.fixed4x6, 6},
        {fnt::menu_font, &files.sans, 11, false, false},
        {fnt::leaderboard_font, &files.mono, 10, false, false},
        {fnt::lanapixel, &files.unifont, kCellSize, true, true},
    };
    std::set<uint32_t> ascii;
    for (uint32_t code = 32; code < 127; ++code) ascii.insert(code);
    std::set<uint32_t> fallback = ascii;
    for (uint32_t code = 0xA0; code <= 0xFF; ++code) fallback.insert(code);
    fallback.merge(LanguageCharacters(localizationDir));
    for (const game::Resource& f : game::kFonts) {
        const auto recipe = std::find_if(std::begin(recipes), std::end(recipes),
                                         [&](const FontRecipe& r) { return r.index == f.index; });
        if (recipe == std::end(recipes)) throw std::runtime_error(std::string("no recipe for the font ") + f.name);
        const FontRaster font(*recipe->file, recipe->pixelSize, recipe->mono);
        std::unique_ptr<FontRaster> narrow;
        if (recipe->narrowFile) narrow = std::make_unique<FontRaster>(*recipe->narrowFile, recipe->narrowSize, recipe->mono);
        std::vector<std::string> glyphs;
        out.push_back(FontSheet(f.name, font, recipe->fallback ? fallback : ascii, &glyphs, narrow.get(), recipe->narrowChars));
        fragment.Font(f.index, f.name, font.familyName(), recipe->pixelSize, recipe->mono, out.back().name, glyphs);
    }

    const std::string text = fragment.Text();
    out.push_back({"gameassets.json", std::vector<uint8_t>(text.begin(), text.end())});
    return out;
}

}  // namespace gameassets
