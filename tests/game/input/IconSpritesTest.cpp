// The icon sprites in the game's data file: every tag of the input object's icon tables and
// every page marker (the colour editor's menu icons too) names a sprite a line of text high, and
// drawn on the headless device each shows the image the generator made, pixel for pixel.
#include <set>
#include <string>
#include <vector>

#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/input/InputGame.h"
#include "tools/datawriter/Image.h"
#include "tools/gameassets/InputIcons.h"

using ksl::Value;

namespace inputtest {
namespace {

constexpr int kAssetSprite = 1;   // asset_get_type's answer for a sprite
constexpr int kBufferGrow = 1, kBufferU8 = 1;
constexpr int kCell = 16;         // the widest icon

class IconSpritesTest : public InputGame {
protected:
    void SetUp() override
    {
        InputGame::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        gameAssets = true;
    }
    // The sprite names of the four icon tables (tags without their brackets) and the markers.
    std::set<std::string> IconNames(ksl::Frame& c) const
    {
        std::set<std::string> names = {"plus_spr", "trash_spr", "delete_icon_spr", "caps_off_icon_spr", "caps_on_icon_spr",
                                       "ok_icon_spr", "new_player_spr", "edit_spr", "page_turn_icon_spr",
                                       "current_language_spr", "lang_spr", "palette_save_icon_spr",
                                       "palette_copy_icon_spr", "palette_discard_icon_spr"};
        const Value input = ksl::instance_create_layer(c, 0, 0, "Instances", obj::input_obj);
        for (const char* table : {"xbox_icon", "playstation_icon", "nintendo_icon", "nintendo_single_icon"}) {
            const Value tags = Get(input, table);
            for (int k = 0; k < ksl::array_length(c, tags).i32(); ++k) {
                const std::string tag = tags[k].str();
                names.insert(tag.substr(1, tag.size() - 2));
            }
        }
        return names;
    }
};

TEST_F(IconSpritesTest, EveryTagNamesASpriteALineHigh)
{
    std::vector<std::string> wrong;
    size_t count = 0;
    Run(1, [&](ksl::Frame& c, int) {
        const std::set<std::string> names = IconNames(c);
        count = names.size();
        for (const std::string& name : names) {
            const Value index = ksl::asset_get_index(c, name);
            if (index < 0 || ksl::asset_get_type(c, name) != kAssetSprite ||
                ksl::sprite_get_height(c, index) != gameassets::kIconHeight)
                wrong.push_back(name);
        }
    });
    EXPECT_EQ(count, 51u);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST_F(IconSpritesTest, DrawnEachShowsItsGeneratedImage)
{
    headlessDevice = true;
    std::vector<std::string> names;
    std::vector<uint8_t> alpha, white;  // per pixel of the surface: its alpha, and whether it is white
    int width = 0;
    Run(1, [&](ksl::Frame& c, int) {
        const std::set<std::string> all = IconNames(c);
        names.assign(all.begin(), all.end());
        width = int(names.size()) * kCell;
        const Value surface = ksl::surface_create(c, width, gameassets::kIconHeight);
        ksl::surface_set_target(c, surface);
        ksl::draw_clear_alpha(c, 0, 0);
        for (size_t k = 0; k < names.size(); ++k)
            ksl::draw_sprite(c, ksl::asset_get_index(c, names[k]), 0, double(k) * kCell, 0);
        ksl::surface_reset_target(c);
        const Value buffer = ksl::buffer_create(c, width * gameassets::kIconHeight * 4, kBufferGrow, 1);
        ksl::buffer_get_surface(c, buffer, surface, 0);
        for (int p = 0; p < width * gameassets::kIconHeight; ++p) {
            int bytes[4];
            for (int b = 0; b < 4; ++b) bytes[b] = ksl::buffer_peek(c, buffer, p * 4 + b, kBufferU8).i32();
            alpha.push_back(uint8_t(bytes[3]));
            white.push_back(bytes[0] == 255 && bytes[1] == 255 && bytes[2] == 255);
        }
        ksl::buffer_delete(c, buffer);
        ksl::surface_free(c, surface);
    });
    ASSERT_EQ(alpha.size(), size_t(width) * gameassets::kIconHeight);
    for (size_t k = 0; k < names.size(); ++k) {
        const datawriter::Image image = datawriter::ReadPngFile(shipped::BuildDir() + "/gameassets/" + names[k] + ".png");
        int differing = 0;
        for (int y = 0; y < gameassets::kIconHeight; ++y)
            for (int x = 0; x < kCell; ++x) {
                const size_t p = size_t(y) * size_t(width) + k * kCell + size_t(x);
                const bool lit = x < image.width && image.Alpha(x, y) == 255;
                differing += lit ? !(alpha[p] == 255 && white[p]) : alpha[p] != 0;
            }
        EXPECT_EQ(differing, 0) << names[k];
    }
}

}  // namespace
}  // namespace inputtest
