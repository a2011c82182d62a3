// prismvale-gameassets: the game's sprites at their indices with the images their tables and
// fonts give, the fallback font covering the shipped language file, byte-identical reruns, and a
// fragment the data tool builds.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/data/Resources.h"
#include "runner/Base/Utf8.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/TempDir.h"
#include "tools/datawriter/Image.h"
#include "tools/gameassets/InputIcons.h"
#include "tools/gameassets/PixelTables.h"

using datawriter::Image;

namespace {

std::string LocalizationDir()
{
    // Without the environment variable the path is relative to the working directory, which must
    // then be the one that holds tests.
    const char* tests = std::getenv("PRISMVALE_TEST_DATA");
    return std::string(tests ? tests : "tests") + "/../game/data/folder/localization";
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk, which the rerun comparison needs. A file
    // that can't be opened reads as an empty string, so callers see a mismatch or a failed parse
    // and not an exception.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing key reads as 0 here and as an empty string in Text, since json-c passes a null object
// through both getters. A field left out of the fragment therefore shows up as a wrong value in
// the checks.
int Int(json_object* o, const char* key) { return json_object_get_int(json_object_object_get(o, key)); }
std::string Text(json_object* o, const char* key)
{
    const char* text = json_object_get_string(json_object_object_get(o, key));
    return text ? text : "";
}

// The lit pixels of an image as rows of '#' (opaque white), 'k' (opaque black) and '.' (clear).
std::vector<std::string> Rows(const Image& image)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < image.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            // Alpha 0 gives '.' whatever the colour channels hold. Greys, tints and
            // half-transparent pixels become '?', which matches none of the rows the tests expect,
            // so a stray colour fails the comparison.
            row += p[3] == 0 ? '.' : p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255 ? '#'
                                 : p[3] == 255 && p[0] == 0 && p[1] == 0 && p[2] == 0     ? 'k'
                                                                                            : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// The button icons and the page markers.
bool IsIcon(const std::string& name)
{
    for (const char* marker : {"plus_spr", "trash_spr", "delete_icon_spr", "caps_off_icon_spr", "caps_on_icon_spr", "ok_icon_spr",
                               "new_player_spr", "edit_spr", "page_turn_icon_spr", "current_language_spr", "lang_spr",
                               "palette_save_icon_spr", "palette_copy_icon_spr", "palette_discard_icon_spr"})
        if (name == marker) return true;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return name.rfind("bspr_", 0) == 0;
}

// A word in the logo's letters, one blank column between glyphs, unscaled.
std::vector<std::string> WordRows(const std::string& word)
{
    // Rows start empty and grow letter by letter, so the result has kLogoGlyphHeight strings
    // whatever the word's length.
    std::vector<std::string> rows(gameassets::kLogoGlyphHeight);
    for (const char letter : word) {
        const auto* glyph = std::find_if(std::begin(gameassets::kLogoGlyphs), std::end(gameassets::kLogoGlyphs),
                                         [&](const auto& g) { return g.c == letter; });
        // A function that returns a value can't use the ASSERT macros, so a letter without a glyph
        // is recorded as a failure here and the next line leaves by hand.
        EXPECT_NE(glyph, std::end(gameassets::kLogoGlyphs)) << letter;
        if (glyph == std::end(gameassets::kLogoGlyphs)) return {};
        // The separator is added only once a row has content, so there is none before the first
        // letter: "#.#" followed by "##" gives "#.#.##".
        for (int y = 0; y < gameassets::kLogoGlyphHeight; ++y) rows[y] += (rows[y].empty() ? "" : ".") + std::string(glyph->rows[y]);
    }
    return rows;
}

bool AnyLit(const Image& image)
{
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (image.Alpha(x, y) != 0) return true;
    return false;
}

// One run of the generator, made once for the suite.
class GameAssetsTest : public ::testing::Test {
protected:
    // Nothing is asserted here. A failed run or an unreadable fragment is kept in the statics, and
    // SetUp reports it for the tests that follow.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>();
        s_run = RunProgram(PRISMVALE_GAMEASSETS, {s_dir->Path(""), LocalizationDir()});
        s_fragment = json_tokener_parse(ReadFile(s_dir->Path("gameassets.json")).c_str());
    }
    static void TearDownTestSuite()
    {
        // This frees the whole fragment, and with it the entry pointers that Entries handed out,
        // so none may outlive the suite.
        json_object_put(s_fragment);
        s_dir.reset();
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so the bodies can use
        // s_fragment without checking it for null.
        ASSERT_EQ(0, s_run.exitCode) << s_run.err;
        ASSERT_NE(nullptr, s_fragment);
    }

    static std::string AssetPath(const std::string& name) { return s_dir->Path(name); }
    // The fragment's entries of one list, by name.
    static std::map<std::string, json_object*> Entries(const char* list)
    {
        // The pointers are borrowed from s_fragment and must not be released. They stay valid
        // after the map itself is gone, so a caller may take one straight out of a temporary map.
        std::map<std::string, json_object*> byName;
        json_object* entries = json_object_object_get(s_fragment, list);
        for (size_t k = 0; k < json_object_array_length(entries); ++k) {
            json_object* e = json_object_array_get_idx(entries, k);
            // A repeated name overwrites the earlier entry and makes the map smaller, which the
            // size checks against the game's tables then notice.
            byName[Text(e, "name")] = e;
        }
        return byName;
    }
    // A sprite's frames, cut from its strip.
    static std::vector<Image> Frames(json_object* sprite)
    {
        const Image strip = datawriter::ReadPngFile(AssetPath(Text(sprite, "image")));
        // Frames lie side by side at equal widths, so a strip 40 wide with 5 frames is cut at x =
        // 0, 8, 16, 24 and 32. Columns left over by the division would be dropped.
        const int32_t n = Int(sprite, "frames"), w = strip.width / n;
        std::vector<Image> frames;
        for (int32_t k = 0; k < n; ++k) frames.push_back(strip.Crop(k * w, 0, w, strip.height));
        return frames;
    }

    // The shift is how far the pen moves on after the glyph, and the offset is how far right of
    // the pen its image is drawn. The small font's test adds the two up to find where ink ends.
    struct Glyph {
        Image image;
        int shift = 0, offset = 0;
    };
    // A font's glyphs, cut from its sheet, by character.
    static std::map<uint32_t, Glyph> Glyphs(json_object* font)
    {
        const Image sheet = datawriter::ReadPngFile(AssetPath(Text(font, "image")));
        std::map<uint32_t, Glyph> glyphs;
        json_object* list = json_object_object_get(font, "glyphs");
        for (size_t k = 0; k < json_object_array_length(list); ++k) {
            json_object* g = json_object_array_get_idx(list, k);
            // Glyphs are keyed by character code, and the image is copied out of the sheet so that
            // the sheet can go when this returns.
            glyphs[uint32_t(Int(g, "char"))] = {sheet.Crop(Int(g, "x"), Int(g, "y"), Int(g, "width"), Int(g, "height")),
                                                Int(g, "shift"), Int(g, "offset")};
        }
        return glyphs;
    }

    static std::pair<int, int> Origin(json_object* sprite)
    {
        // The fragment stores the origin as a two-element array, x first.
        json_object* origin = json_object_object_get(sprite, "origin");
        return {json_object_get_int(json_object_array_get_idx(origin, 0)), json_object_get_int(json_object_array_get_idx(origin, 1))};
    }

    // Held by pointer so that the folder can be made when the suite starts and removed when it
    // ends, and not at program start and exit.
    static std::unique_ptr<TempDir> s_dir;
    static ChildResult s_run;
    static json_object* s_fragment;
};

std::unique_ptr<TempDir> GameAssetsTest::s_dir;
ChildResult GameAssetsTest::s_run;
json_object* GameAssetsTest::s_fragment = nullptr;

TEST_F(GameAssetsTest, EverySpriteSitsAtItsIndexWithItsImage)
{
    const std::map<std::string, json_object*> sprites = Entries("sprites");
    // Equal counts together with the lookup of each table name below mean that the fragment holds
    // no sprite the game doesn't know.
    ASSERT_EQ(sprites.size(), std::size(game::kSprites));
    for (const game::Resource& s : game::kSprites) {
        ASSERT_TRUE(sprites.count(s.name)) << s.name;
        json_object* sprite = sprites.at(s.name);
        EXPECT_EQ(Int(sprite, "index"), s.index) << s.name;
        // The cell sprite is drawn at the cell's centre, the diamond's quarter at the diamond's left
        // point; the board frame has a test of its own.
        // The cards, the menu arrow and the badge are placed by their centres.
        const std::pair<int, int> origin = s.index == spr::menu_shapes_spr    ? std::pair{4, 4}
                                           : s.index == spr::menu_diamond_spr ? std::pair{0, 78}
                                           : s.index == spr::menu_arrow_spr   ? std::pair{4, 7}
                                           : s.index == spr::new_badge_spr    ? std::pair{8, 6}
                                           : s.index == spr::title_logo_spr   ? std::pair{79, 10}
                                           : s.index == spr::game_mode_card_spr || s.index == spr::locked_card_spr
                                               ? std::pair{20, 20}
                                           : s.index == spr::leaderboard_icons_spr ? std::pair{8, 16}
                                                                                   : std::pair{0, 0};
        // The tutorial's pictures are centred in their boxes.
        const bool tutorialPicture = s.index == spr::tutorial_move_spr || s.index == spr::tutorial_spin_spr ||
                                     s.index == spr::tutorial_drop_spr || s.index == spr::tutorial_match_spr ||
                                     s.index == spr::tutorial_done_spr;
        // These two kinds depend on the size of their drawings, so no fixed origin is expected.
        // The pictures are measured against their own frame below, and the board frame's origin is
        // put to use in its enclosure test.
        if (s.index != spr::board_frame_spr && !tutorialPicture) {
            EXPECT_EQ(Origin(sprite), origin) << s.name;
        }
        const std::vector<Image> frames = Frames(sprite);
        if (tutorialPicture) {
            ASSERT_EQ(frames.size(), 1u) << s.name;
            // Halves round down, so a picture 15 wide has its origin at x = 7.
            EXPECT_EQ(Origin(sprite), std::pair(frames[0].width / 2, frames[0].height / 2)) << s.name;
            EXPECT_TRUE(AnyLit(frames[0])) << s.name;
            EXPECT_LE(frames[0].height, 24) << s.name << " fits above the text at 40";
            // This goes on to the next sprite and skips the switch, whose default case would
            // demand a clear placeholder.
            continue;
        }
        switch (s.index) {
        case spr::menu_shapes_spr:
            ASSERT_EQ(frames.size(), 5u);
            for (size_t k = 0; k < frames.size(); ++k)
                EXPECT_EQ(Rows(frames[k]), std::vector<std::string>(std::begin(gameassets::kCellShapes[k]),
                                                                    std::end(gameassets::kCellShapes[k])))
                    << "cell frame " << k;
            break;
        // Just the frame count is checked here, because the outline's shape matters only in
        // relation to the cells, which TheBoardFrameEnclosesEveryPlayableCell works out.
        case spr::board_frame_spr: ASSERT_EQ(frames.size(), 1u); break;
        case spr::menu_diamond_spr:
            ASSERT_EQ(frames.size(), 1u);
            // The height of 78 ties in with the origin {0, 78} expected above, which is the row
            // just below the image's last one, 77.
            EXPECT_EQ(std::pair(frames[0].width, frames[0].height), std::pair(156, 78));
            break;
        case spr::title_logo_spr: {
            ASSERT_EQ(frames.size(), 1u);
            // The word with every pixel a 3 x 3 square.
            std::vector<std::string> scaled;
            for (const std::string& row : WordRows(gameassets::kTitleLogoWord)) {
                std::string wide;
                // A pixel becomes three columns here, and the finished row is then inserted three
                // times: "#." turns into three rows of "###...".
                for (const char pixel : row) wide += std::string(3, pixel);
                scaled.insert(scaled.end(), 3, wide);
            }
            EXPECT_EQ(Rows(frames[0]), scaled);
            break;
        }
        case spr::demo_overlay_spr: {
            ASSERT_EQ(frames.size(), 1u);
            // The word two pixels inside a one-pixel frame.
            const std::vector<std::string> word = WordRows(gameassets::kDemoWord);
            // Six extra columns: one of frame and two of gap on the left, and the same on the
            // right.
            const size_t width = word[0].size() + 6;
            std::vector<std::string> framed{std::string(width, '#'), "#" + std::string(width - 2, '.') + "#",
                                            "#" + std::string(width - 2, '.') + "#"};
            for (const std::string& row : word) framed.push_back("#.." + row + "..#");
            // The three bottom rows mirror the three on top. The braced list copies the strings
            // before the vector grows, so taking them from the same vector is valid.
            framed.insert(framed.end(), {framed[2], framed[1], framed[0]});
            EXPECT_EQ(Rows(frames[0]), framed);
            break;
        }
        case spr::tutorial_panel_spr:
        case spr::tutorial_panel_edge_spr: {
            ASSERT_EQ(frames.size(), 1u) << s.name;
            EXPECT_EQ(std::pair(frames[0].width, frames[0].height), std::pair(74, 74)) << s.name;
            const bool edge = s.index == spr::tutorial_panel_edge_spr;
            // One check serves both sprites: at the centre, 74 / 2 = 37, the base must have a
            // pixel and the edge sprite must not.
            EXPECT_EQ(frames[0].Alpha(37, 37) != 0, !edge) << s.name << ": the base is filled, the frame open";
            EXPECT_NE(frames[0].Alpha(37, 0), 0) << s.name;
            EXPECT_EQ(frames[0].Alpha(0, 0), 0) << s.name << ": the corners are cut";
            break;
        }
        case spr::white_pixel_spr: EXPECT_EQ(Rows(frames.at(0)), std::vector<std::string>{"#"}); break;
        case spr::game_mode_card_spr:
        case spr::locked_card_spr:
            // Frame 0 of the mode cards is the backdrop and the other six are icons, which
            // TheCardBackdropLiesUnderEveryIcon relies on.
            ASSERT_EQ(frames.size(), s.index == spr::game_mode_card_spr ? 7u : 1u) << s.name;
            for (size_t k = 0; k < frames.size(); ++k) {
                EXPECT_EQ(std::pair(frames[k].width, frames[k].height), std::pair(40, 40)) << s.name << " frame " << k;
                EXPECT_TRUE(AnyLit(frames[k])) << s.name << " frame " << k;
                // Comparing a frame with the ones before it covers each pair once, 21 pairs for
                // seven frames.
                for (size_t j = 0; j < k; ++j) EXPECT_NE(Rows(frames[j]), Rows(frames[k])) << s.name << " frames " << j << ", " << k;
            }
            break;
        case spr::arrow_spr:
            EXPECT_EQ(Rows(frames.at(0)), std::vector<std::string>(std::begin(gameassets::kArrow), std::end(gameassets::kArrow)));
            break;
        case spr::menu_arrow_spr:
            EXPECT_EQ(Rows(frames.at(0)),
                      std::vector<std::string>(std::begin(gameassets::kMenuArrow), std::end(gameassets::kMenuArrow)));
            break;
        case spr::new_badge_spr: {
            // "NEW" cut out of the tab: rows 3 to 7, from column 2, a clear column between letters.
            const std::vector<std::string> rows = Rows(frames.at(0));
            ASSERT_EQ(rows.size(), 12u);
            for (int y = 0; y < 5; ++y) {
                std::string word;
                for (char letter : std::string("NEW"))
                    for (const gameassets::LabelGlyph& g : gameassets::kLabelGlyphs) {
                        if (g.c != letter) continue;
                        std::string cut = g.rows[y];
                        // The letters are holes in a lit tab, so the glyph's row is inverted:
                        // "#.#" is expected as ".#.". For the same reason the column that joins
                        // two letters is '#'.
                        for (char& p : cut) p = p == '#' ? '.' : '#';
                        word += (word.empty() ? "" : "#") + cut;
                    }
                // Only the word's own area is compared. The tab's border and ends may change
                // without touching this test.
                EXPECT_EQ(rows[size_t(y) + 3].substr(2, word.size()), word) << "row " << y + 3;
            }
            break;
        }
        case spr::default_cover_spr:
        case spr::locked_cover_spr: {
            // Opaque greys from black to white, which the cover shader maps to two colours.
            ASSERT_EQ(frames.size(), 1u);
            const Image& cover = frames[0];
            ASSERT_EQ(std::pair(cover.width, cover.height), std::pair(96, 96)) << s.name;
            // Collects the distinct grey levels. The set has to hold both ends, 0 and 255, and at
            // least one level between them for the size to exceed 2.
            std::set<int> levels;
            for (int32_t y = 0; y < 96; ++y)
                for (int32_t x = 0; x < 96; ++x) {
                    const uint8_t* p = cover.At(x, y);
                    ASSERT_TRUE(p[3] == 255 && p[0] == p[1] && p[1] == p[2]) << s.name << " at " << x << "," << y;
                    levels.insert(p[0]);
                }
            EXPECT_TRUE(levels.count(0) && levels.count(255)) << s.name;
            EXPECT_GT(levels.size(), 2u) << s.name << " has greys between";
            break;
        }
        case spr::leaderboard_icons_spr:
            ASSERT_EQ(frames.size(), 12u);
            for (size_t k = 0; k < frames.size(); ++k) {
                // The size of 16 x 32 goes with the origin {8, 16} expected above, the middle of
                // the frame.
                EXPECT_EQ(std::pair(frames[k].width, frames[k].height), std::pair(16, 32)) << "icon " << k;
                EXPECT_TRUE(AnyLit(frames[k])) << "icon " << k;
                for (size_t j = 0; j < k; ++j) EXPECT_NE(Rows(frames[j]), Rows(frames[k])) << "icons " << j << ", " << k;
            }
            // The arrow stays in the top quarter, so that its mirrored copy lands below the icon.
            for (int32_t y = 8; y < 32; ++y)
                for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(frames[0].Alpha(x, y), 0) << x << "," << y;
            break;
        case spr::pointer_spr:
            EXPECT_EQ(Rows(frames.at(0)),
                      std::vector<std::string>(std::begin(gameassets::kPointer), std::end(gameassets::kPointer)));
            break;
        case spr::thin_numbers_spr:
            ASSERT_EQ(frames.size(), 13u);
            for (size_t k = 0; k < frames.size(); ++k)
                EXPECT_EQ(Rows(frames[k]), std::vector<std::string>(std::begin(gameassets::kThinNumbers[k]),
                                                                    std::end(gameassets::kThinNumbers[k])))
                    << "digit frame " << k << " '" << gameassets::kThinNumbersChars[k] << "'";
            // The frames follow the order of kThinNumbersChars, whose character at the same
            // position names the frame in a failure message.
            break;
        case spr::palette_backing_spr:
        case spr::palette_backdrop_spr:
        case spr::palette_editor_backing_spr:
        case spr::palette_editor_backdrop_spr:
        case spr::palette_grid_spr:
            ASSERT_EQ(frames.size(), 1u) << s.name;
            EXPECT_EQ(frames[0].width, 48) << s.name << ": the miniature's square";
            EXPECT_EQ(frames[0].height, 48) << s.name;
            EXPECT_TRUE(AnyLit(frames[0])) << s.name;
            break;
        case spr::tint_swatch_spr:
            // Body and ring share an 8 x 8 frame without sharing a pixel: the body fills rows and
            // columns 1 to 6, and the ring runs along 0 and 7. Both can be drawn at one position
            // in different colours.
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(Rows(frames[0]), (std::vector<std::string>{"........", ".######.", ".######.", ".######.", ".######.",
                                                                 ".######.", ".######.", "........"}))
                << "the swatch's body";
            EXPECT_EQ(Rows(frames[1]), (std::vector<std::string>{"########", "#......#", "#......#", "#......#", "#......#",
                                                                 "#......#", "#......#", "########"}))
                << "the ring around it";
            break;
        case spr::editor_mode_icons_spr:
            ASSERT_EQ(frames.size(), 2u);
            // The two modes are told apart by shape alone, so identical frames would leave the
            // user without a cue.
            EXPECT_NE(Rows(frames[0]), Rows(frames[1])) << "swap and copy differ";
            for (const Image& frame : frames) {
                EXPECT_EQ(frame.width, 8);
                EXPECT_TRUE(AnyLit(frame));
            }
            break;
        case spr::page_dot_spr: EXPECT_EQ(Rows(frames.at(0)), std::vector<std::string>(3, "###")); break;
        case spr::new_palette_icon_spr:
        case spr::color_swatch_spr:
        case spr::color_swatch_outline_spr:
            ASSERT_EQ(frames.size(), 1u) << s.name;
            EXPECT_EQ(std::pair(frames[0].width, frames[0].height), std::pair(16, 16)) << s.name;
            EXPECT_TRUE(AnyLit(frames[0])) << s.name;
            break;
        case spr::panel_pointer_fill_spr:
        case spr::panel_pointer_spr:
            ASSERT_EQ(frames.size(), 1u) << s.name;
            EXPECT_TRUE(AnyLit(frames[0])) << s.name;
            break;
        case spr::editor_preview_spr:
            // One frame per colour 1 to 5, each within the preview's area of the page.
            ASSERT_EQ(frames.size(), 5u);
            for (size_t k = 0; k < frames.size(); ++k) {
                // These are upper limits and not exact sizes, so a preview may be redrawn smaller
                // without a change here.
                EXPECT_LE(frames[k].width, 114) << "frame " << k;
                EXPECT_LE(frames[k].height, 124) << "frame " << k;
                EXPECT_TRUE(AnyLit(frames[k])) << "frame " << k;
                for (size_t j = 0; j < k; ++j) EXPECT_NE(Rows(frames[j]), Rows(frames[k])) << "frames " << j << ", " << k;
            }
            break;
        case spr::zelvokana_spr:
        case spr::special_kanji_spr:
            // One frame for each code from 0x3041 to 0x3096, both ends included: 0x55 + 1 = 86
            // frames. The other sprite has four.
            EXPECT_EQ(frames.size(), s.index == spr::zelvokana_spr ? 0x3096u - 0x3041u + 1 : 4u) << s.name;
            for (size_t k = 0; k < frames.size(); ++k) EXPECT_TRUE(AnyLit(frames[k])) << s.name << " frame " << k;
            break;
        default:
            ASSERT_EQ(frames.size(), 1u) << s.name;
            // Icons are checked in IconsAreDistinctWhiteShapesOfOneHeight. What remains must be a
            // single clear pixel, so a sprite that gets real art needs a case of its own in this
            // switch.
            if (IsIcon(s.name)) continue;
            EXPECT_EQ(Rows(frames[0]), std::vector<std::string>{"."}) << s.name << " is a clear placeholder";
        }
    }
}

// Each backing shows around the backdrop drawn over it, and the grid stays over the miniature's
// cells (x and y 8 to 39).
TEST_F(GameAssetsTest, TheMiniaturesBackingsShowAroundTheirBackdrops)
{
    const auto sprites = Entries("sprites");
    // Reads frame 0 of a sprite as text rows. A name that is not in the fragment makes at() throw,
    // which fails the test.
    auto rows = [&](const char* name) { return Rows(Frames(sprites.at(name)).at(0)); };
    for (const auto& [backing, backdrop] : {std::pair{"palette_backing_spr", "palette_backdrop_spr"},
                                            std::pair{"palette_editor_backing_spr", "palette_editor_backdrop_spr"}}) {
        const std::vector<std::string> under = rows(backing), over = rows(backdrop);
        // Only the row counts are compared here. The row widths, which the inner loop also takes
        // to be equal, are held at 48 by the sprite test.
        ASSERT_EQ(under.size(), over.size());
        // Counts the pixels where the backing is opaque white and the backdrop fully clear. A
        // half-transparent backdrop pixel reads as '?' and does not count as showing. The count
        // must come to at least 161.
        int shown = 0;
        for (size_t y = 0; y < under.size(); ++y)
            for (size_t x = 0; x < under[y].size(); ++x) shown += under[y][x] == '#' && over[y][x] == '.';
        EXPECT_GT(shown, 4 * 40) << backing << " around " << backdrop;
    }
    const std::vector<std::string> grid = rows("palette_grid_spr");
    for (size_t y = 0; y < grid.size(); ++y)
        for (size_t x = 0; x < grid[y].size(); ++x)
            if (grid[y][x] != '.') {
                // The upper bounds are exclusive, so 39 is the last column and row allowed, and
                // the margin of 8 on each side has to stay clear.
                EXPECT_TRUE(x >= 8 && x < 40 && y >= 8 && y < 40) << "grid pixel at " << x << "," << y;
            }
}

// The colour editor's swatch lies inside its outline with a clear pixel between, and the
// pointer's body fills its outline without covering it, so the tints never overlap.
TEST_F(GameAssetsTest, TheEditorsBodiesLieInsideTheirOutlines)
{
    const auto sprites = Entries("sprites");
    auto rows = [&](const char* name) { return Rows(Frames(sprites.at(name)).at(0)); };
    for (const auto& [body, outline] : {std::pair{"color_swatch_spr", "color_swatch_outline_spr"},
                                        std::pair{"panel_pointer_fill_spr", "panel_pointer_spr"}}) {
        // Both images are read in the same coordinates, so the check holds for drawing the pair at
        // one position.
        const std::vector<std::string> inner = rows(body), outer = rows(outline);
        ASSERT_EQ(inner.size(), outer.size()) << body;
        for (size_t y = 0; y < inner.size(); ++y)
            for (size_t x = 0; x < inner[y].size(); ++x) {
                // Only the body's opaque white pixels are tested. Its clear pixels may lie over
                // the outline.
                if (inner[y][x] != '#') continue;
                EXPECT_EQ(outer[y][x], '.') << body << " covers " << outline << " at " << x << "," << y;
                // Enclosed: outline pixels left and right on the same row.
                EXPECT_NE(outer[y].find('#'), std::string::npos) << body << " row " << y;
                // On a row without any outline both searches give npos, the largest value. The
                // right-hand check would then pass, so this one and the npos check above it are
                // what report the gap.
                EXPECT_LT(outer[y].find('#'), x) << body << " at " << x << "," << y;
                EXPECT_GT(outer[y].rfind('#'), x) << body << " at " << x << "," << y;
            }
    }
    // The pointer's fill may touch its outline, so the clear pixel between is demanded of the
    // swatch alone.
    const std::vector<std::string> swatch = rows("color_swatch_spr"), ring = rows("color_swatch_outline_spr");
    const int size = int(swatch.size());
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                // Neighbours beyond the image are skipped before they are used as indices. Only
                // the four straight directions are tried, so a swatch pixel that meets the ring
                // diagonally passes.
                if (ring[y][x] != '#' || nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
                EXPECT_EQ(swatch[ny][nx], '.') << "the outline touches the swatch at " << x << "," << y;
            }
}

// The selected card's icon stands on the backdrop: every icon and the padlock lie inside it.
TEST_F(GameAssetsTest, TheCardBackdropLiesUnderEveryIcon)
{
    const std::map<std::string, json_object*> sprites = Entries("sprites");
    std::vector<Image> icons = Frames(sprites.at("game_mode_card_spr"));
    const std::vector<std::string> backdrop = Rows(icons.at(0));
    // With frame 0 gone, index k in a failure message stands for frame k + 1 of the cards. The
    // padlock is appended last and so has index 6.
    icons.erase(icons.begin());
    icons.push_back(Frames(sprites.at("locked_card_spr")).at(0));
    for (size_t k = 0; k < icons.size(); ++k) {
        const std::vector<std::string> icon = Rows(icons[k]);
        for (size_t y = 0; y < icon.size(); ++y)
            for (size_t x = 0; x < icon[y].size(); ++x)
                if (icon[y][x] != '.') {
                    EXPECT_EQ(backdrop[y][x], '#') << "icon " << k << " at " << x << "," << y;
                }
    }
}

// The cell frames tell the block kinds apart by pattern, each lit where its cell's centre is.
TEST_F(GameAssetsTest, TheCellShapesDifferAndAreLitAtTheCentre)
{
    // Whole shapes are the set's keys, so an insert that is refused means that two frames are
    // pixel for pixel the same.
    std::set<std::vector<std::string>> seen;
    for (const auto& rows : gameassets::kCellShapes) {
        const std::vector<std::string> shape(std::begin(rows), std::end(rows));
        // Row 4, column 4 is the origin that the sprite test expects for menu_shapes_spr, so the
        // point a cell is placed by is itself lit.
        EXPECT_EQ(shape[4][4], '#') << shape[0];
        EXPECT_TRUE(seen.insert(shape).second) << "two frames alike";
    }
}

// Drawn at the board's position, the frame's outline closes around every playable cell's
// diamond without touching one: from outside the outline no cell pixel can be reached.
TEST_F(GameAssetsTest, TheBoardFrameEnclosesEveryPlayableCell)
{
    json_object* sprite = Entries("sprites").at("board_frame_spr");
    const Image frame = Frames(sprite).at(0);
    const auto [ox, oy] = Origin(sprite);
    // Pixels relative to the board's position; the field as the game marks it.
    std::set<std::pair<int, int>> cells;
    // Rows are numbered upwards from the bottom point, up to eight places in each. The limits
    // below widen the field from a single cell at the bottom and narrow it again to a single cell
    // at the top.
    for (int j = 0; j < 29; ++j)
        for (int i = 0; i < 8; ++i) {
            // For j = 0, left is 3 and right is 17, and i must lie below left + j + 1 = 4, so only
            // i = 3 remains. For j = 28, right is 3 and i must exceed 3 - 1 = 2, which again
            // leaves i = 3. In between, j = 7 keeps all eight places, and j = 8 loses i = 7 to the
            // rule for even rows.
            const int left = 3 - j / 2, right = (29 - j) / 2 + 3;
            if (i < left || i >= left + j + 1 || i <= right - (29 - j) || i > right || (j % 2 == 0 && i == 7)) continue;
            // The centre of the cell. Places are 8 pixels apart, odd rows sit 4 pixels further
            // left, and a row lies 4 pixels above the one before: j = 0, i = 3 gives (16, -8), and
            // j = 1, i = 3 gives (12, -12).
            const int cx = 8 * i - 4 * (j % 2) - 8, cy = -4 * j - 8;
            for (int sy = 0; sy < 8; ++sy)
                for (int sx = 0; sx < 8; ++sx)
                    if (gameassets::kCellShapes[1][sy][sx] == '#') cells.insert({cx + sx - 4, cy + sy - 4});
        }
    std::set<std::pair<int, int>> line;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.Alpha(x, y) != 0) {
                const uint8_t* p = frame.At(x, y);
                EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) << "white at " << x << "," << y;
                // Taking the origin off moves the image's pixels into the same coordinates as the
                // cells, so a wrong origin fails this test just as a wrong drawing does.
                line.insert({x - ox, y - oy});
            }
    // The fill below would miss this case, because it stops at outline pixels and so doesn't look
    // at a cell beneath one.
    for (const auto& p : line) EXPECT_FALSE(cells.count(p)) << "the outline covers a cell at " << p.first << "," << p.second;
    // A four-way fill from one pixel outside the image.
    const int x0 = -ox - 1, y0 = -oy - 1, x1 = frame.width - ox, y1 = frame.height - oy;
    // The start counts as reached. It lies in the margin outside the image, where there can be no
    // outline pixel.
    std::set<std::pair<int, int>> reached{{x0, y0}};
    std::vector<std::pair<int, int>> todo{{x0, y0}};
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const std::pair<int, int> next{x + dx, y + dy};
            // The box reaches one pixel past the image on all sides, which lets the fill walk
            // around the frame and keeps it finite.
            if (next.first < x0 || next.first > x1 || next.second < y0 || next.second > y1) continue;
            // The insert both tests and marks a pixel, so a pixel is queued at most once and the
            // loop ends. As the fill takes no diagonal steps, an outline whose pixels join only at
            // their corners still holds it back.
            if (line.count(next) || !reached.insert(next).second) continue;
            EXPECT_FALSE(cells.count(next)) << "cell pixel " << next.first << "," << next.second << " reached from outside";
            // One leak would let the fill run through the whole field, so the test stops at the
            // first cell pixel reached.
            if (cells.count(next)) return;
            todo.push_back(next);
        }
    }
}

// Every icon a line of text high, white on clear (the text's colour tints it), drawn, and none
// the same as another: a family's buttons differ by shape or label.
TEST_F(GameAssetsTest, IconsAreDistinctWhiteShapesOfOneHeight)
{
    const std::map<std::string, json_object*> sprites = Entries("sprites");
    // Maps an icon's rows to the first sprite that had them, so that a failure can name both
    // sprites.
    std::map<std::vector<std::string>, std::string> seen;
    int icons = 0;
    for (const game::Resource& s : game::kSprites) {
        if (!IsIcon(s.name)) continue;
        ++icons;
        const Image image = Frames(sprites.at(s.name)).at(0);
        EXPECT_EQ(image.height, gameassets::kIconHeight) << s.name;
        const std::vector<std::string> rows = Rows(image);
        bool lit = false, plain = true;
        for (const std::string& row : rows) {
            lit = lit || row.find('#') != std::string::npos;
            // A '?' or 'k' from Rows makes the icon fail here. Black or shaded pixels would not
            // take on the text's colour properly.
            plain = plain && row.find_first_not_of("#.") == std::string::npos;
        }
        EXPECT_TRUE(lit) << s.name;
        EXPECT_TRUE(plain) << s.name << " has pixels other than opaque white and clear";
        // When the rows are already there, emplace leaves the map alone and returns the earlier
        // entry, whose name goes into the message.
        const auto [other, added] = seen.emplace(rows, s.name);
        EXPECT_TRUE(added) << s.name << " looks the same as " << other->second;
    }
    // The fixed count notices a sprite that drops out of IsIcon through a changed name, which the
    // loop would otherwise skip in silence. Adding or removing an icon means changing this number
    // and, for a name without the bspr_ prefix, the list in IsIcon.
    EXPECT_EQ(icons, 51);
}

TEST_F(GameAssetsTest, TheFallbackFontHasEveryCharacterOfTheLanguageFile)
{
    const std::map<std::string, json_object*> fonts = Entries("fonts");
    // As with the sprites, equal counts and the lookups below together rule out a font that the
    // game's table lacks.
    ASSERT_EQ(fonts.size(), std::size(game::kFonts));
    for (const game::Resource& f : game::kFonts) {
        ASSERT_TRUE(fonts.count(f.name)) << f.name;
        EXPECT_EQ(Int(fonts.at(f.name), "index"), f.index) << f.name;
    }
    std::map<uint32_t, Glyph> glyphs = Glyphs(fonts.at("lanapixel"));
    const std::string text = ReadFile(LocalizationDir() + "/en_us.csv");
    std::set<uint32_t> missing, blank;
    for (const char* cursor = text.c_str(); *cursor;) {
        // The read moves the cursor past the whole character, which may take several bytes, so the
        // loop has no step of its own.
        const uint32_t code = Utf8_ReadChar(&cursor);
        // Control characters such as line breaks and the byte order mark are not drawn and need no
        // glyph.
        if (code < 32 || code == 0xFEFF) continue;
        // Two faults are kept apart: a character with no glyph at all, and one whose glyph is
        // empty. The space may be empty but still has to exist.
        if (!glyphs.count(code)) missing.insert(code);
        else if (code != 32 && !AnyLit(glyphs[code].image)) blank.insert(code);
    }
    // The message is evaluated only when the check fails, so begin() is not dereferenced on an
    // empty set.
    EXPECT_TRUE(missing.empty()) << missing.size() << " characters missing, first " << *missing.begin();
    EXPECT_TRUE(blank.empty()) << blank.size() << " characters without pixels, first " << *blank.begin();
}

// The columns from the glyph's left edge to its last lit one, and the first lit one.
std::pair<int, int> InkColumns(const Image& image)
{
    // The end is one past the last lit column: ink in columns 1 to 3 gives {1, 4}, a width of 3.
    // An image without ink gives {width, 0}.
    int first = image.width, end = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (image.Alpha(x, y) != 0) first = std::min(first, int(x)), end = std::max(end, int(x) + 1);
    return {first, end};
}

// The small font labels each colour code with its index and '=' in the 8 pixels before the code,
// and its wide letters need their columns to read apart from H and n.
TEST_F(GameAssetsTest, TheSmallFontFitsTheIndexLabelsAndDrawsItsWideLettersApart)
{
    std::map<uint32_t, Glyph> glyphs = Glyphs(Entries("fonts").at("font1"));
    // The comparison is strict, so at least one clear column separates neighbours: with offset 0
    // and ink in columns 0 to 3 the end is 4 and the shift must be 5 or more.
    for (const auto& [code, g] : glyphs)
        EXPECT_LT(g.offset + InkColumns(g.image).second, g.shift) << code << " touches the next glyph";
    // The lookups in the loop below may add entries, but a std::map does not move its elements, so
    // this reference stays valid.
    const Glyph& equals = glyphs['='];
    // The digit's advance plus the end of the ink of '=' must leave the last of the 8 pixels
    // clear. A shift of 4 and ink ending at 3 add up to 7, which just fits.
    for (char digit = '0'; digit <= '5'; ++digit)
        EXPECT_LE(glyphs[uint32_t(digit)].shift + equals.offset + InkColumns(equals.image).second, 7)
            << digit << "= touches its code";
    for (char letter : std::string("MNWmw")) {
        const auto [first, end] = InkColumns(glyphs[uint32_t(letter)].image);
        // Four columns of ink are the minimum for these letters. The two comparisons after the
        // loop then make sure that the extra width really sets M and m apart from their neighbours
        // in shape.
        EXPECT_GE(end - first, 4) << letter;
    }
    EXPECT_NE(Rows(glyphs['M'].image), Rows(glyphs['H'].image));
    EXPECT_NE(Rows(glyphs['m'].image), Rows(glyphs['n'].image));
}

TEST_F(GameAssetsTest, ASecondRunWritesTheSameBytes)
{
    TempDir again;
    const ChildResult run = RunProgram(PRISMVALE_GAMEASSETS, {again.Path("."), LocalizationDir()});
    ASSERT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> names;
    // The loop goes through the new folder's files, so what another test has added to the shared
    // folder does not matter. A file that only the second run wrote reads as empty on the other
    // side and differs.
    for (const std::string& name : again.Files()) {
        names.push_back(name);
        // Comparing inside EXPECT_TRUE keeps the raw image bytes out of the failure message.
        EXPECT_TRUE(ReadFile(again.Path(name)) == ReadFile(AssetPath(name))) << name << " differs";
    }
    // One image for each sprite and each font, and one more for gameassets.json.
    EXPECT_EQ(names.size(), std::size(game::kSprites) + std::size(game::kFonts) + 1);
}

// The fragment, with the indices taken out, is a project the data tool builds.
TEST_F(GameAssetsTest, TheDataToolBuildsTheFragment)
{
    json_object* project = json_object_new_object();
    for (const char* list : {"sprites", "fonts"}) {
        json_object* entries = json_object_object_get(s_fragment, list);
        json_object* copy = json_object_new_array();
        for (size_t k = 0; k < json_object_array_length(entries); ++k) {
            json_object* entry = nullptr;
            // The index is removed from a deep copy, because the other tests still read it from
            // the shared fragment. The target has to start out null for json-c to accept it.
            json_object_deep_copy(json_object_array_get_idx(entries, k), &entry, nullptr);
            json_object_object_del(entry, "index");
            // The array takes ownership of the entry, and the project takes the array below, so
            // the single put at the end frees the whole tree.
            json_object_array_add(copy, entry);
        }
        json_object_object_add(project, list, copy);
    }
    // Written into the generator's own folder, next to the images that the entries name.
    const std::string projectPath = AssetPath("project.json");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool starts. The text belongs to the project object, which is why that is released
    // afterwards.
    std::ofstream(projectPath) << json_object_to_json_string(project);
    json_object_put(project);
    const ChildResult built = RunProgram(PRISMVALE_DATATOOL, {"build", projectPath, AssetPath("assets.win")});
    EXPECT_EQ(0, built.exitCode) << built.err;
}

TEST(GameAssetsCommandLineTest, RefusesWhatItCannotUse)
{
    TempDir dir;
    // Too few arguments, none or just the output folder, end with code 2. With both given but no
    // language folder at the second path the code is 1.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{dir.Path("out")}, 2},
        {{dir.Path("out"), dir.Path("no-such-folder")}, 1},
    };
    for (const auto& k : cases) {
        const ChildResult run = RunProgram(PRISMVALE_GAMEASSETS, k.args);
        EXPECT_EQ(k.exitCode, run.exitCode) << run.err;
    }
    // Checked once after the three runs, so output left behind by any of them fails here.
    EXPECT_TRUE(dir.Files().empty()) << "a failed run writes nothing";
}

}  // namespace
