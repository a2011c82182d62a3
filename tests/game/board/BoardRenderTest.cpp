// The board drawn through the runner on the headless device with the game's sprites: blocks in
// their colours at their cells' centres, walls and the outside left to the background, and the
// frame closing around every playable cell. In the shipped game with its fonts, the HUD's
// surfaces hold no pixel outside the part of them the Draw copies.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/game/board/BoardGame.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

KSL_VAR(col)
KSL_VAR(alpha)

namespace gametest {
namespace {

class BoardRenderTest : public BoardGame {
protected:
    void SetUp() override
    {
        BoardGame::SetUp();
        gameAssets = true;
        gameView = true;
        headlessDevice = true;
    }
};

// The playing field as the game marks it.
bool Playable(int x, int y)
{
    const int left = 3 - y / 2, right = (29 - y) / 2 + 3;
    return x >= left && x < left + y + 1 && x > right - (29 - y) && x <= right && !(y % 2 == 0 && x == 7);
}

TEST_F(BoardRenderTest, BlocksWallsAndTheFrameOnScreen)
{
    // Colours 0xBBGGRR: the board's, then the four kinds.
    const int palette[] = {0x000000, 0x606060, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    const struct {
        int x, y, code;
    } blocks[] = {{3, 0, 1}, {2, 2, 2}, {4, 2, 3}, {0, 7, 4}, {7, 7, 1}, {3, 28, 2}, {6, 14, 3}, {1, 15, 4}};
    Capture(1, Source::ApplicationSurface);
    Run(1, [&](ksl::Frame& c, int) {
        Value colours = ksl::CallNamed<"@@NewKSLArray@@">(c);
        for (int i = 0; i < 6; ++i) colours[i] = palette[i];
        Set(Value(game), "color", colours);
        MakeBoard(c);
        for (const auto& b : blocks) ksl::ds_grid_set(c, Grid("grid"), b.x, b.y, b.code);
    });
    const Image& shot = Captured(1, Source::ApplicationSurface);
    // The room's 320 x 180 stretched over the surface; a room pixel is read at its centre.
    ASSERT_GT(shot.width, 0);
    const double sx = shot.width / 320.0, sy = shot.height / 180.0;
    auto at = [&](int x, int y) {
        return shot.pixels[size_t(int((y + 0.5) * sy)) * size_t(shot.width) + size_t((x + 0.5) * sx)] & 0xFFFFFF;
    };
    auto cellX = [](int i, int j) { return 144 + 8 * i - 4 * (j % 2) - 8; };
    auto cellY = [](int j) { return 154 - 4 * j - 8; };
    const uint32_t background = at(2, 177);
    for (const auto& b : blocks)
        EXPECT_EQ(at(cellX(b.x, b.y), cellY(b.y)), uint32_t(palette[b.code + 1])) << "block " << b.x << "," << b.y;
    for (const auto& [i, j] : {std::pair{0, 0}, std::pair{7, 0}, std::pair{0, 28}, std::pair{7, 28}})
        EXPECT_EQ(at(cellX(i, j), cellY(j)), background) << "wall " << i << "," << j;
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{315, 175}, std::pair{60, 120}, std::pair{260, 120}})
        EXPECT_EQ(at(x, y), background) << "outside at " << x << "," << y;

    // A four-way fill over the background from the corner stops at the frame: it reaches no
    // pixel beside a playable cell's mark.
    std::set<std::pair<int, int>> reached{{0, 0}};
    std::vector<std::pair<int, int>> todo{{0, 0}};
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const std::pair<int, int> next{x + dx, y + dy};
            if (next.first < 0 || next.first >= 320 || next.second < 0 || next.second >= 180) continue;
            if (at(next.first, next.second) != background || !reached.insert(next).second) continue;
            todo.push_back(next);
        }
    }
    int inside = 0;
    for (int j = 0; j < 29; ++j)
        for (int i = 0; i < 8; ++i) {
            if (!Playable(i, j)) continue;
            ++inside;
            EXPECT_FALSE(reached.count({cellX(i, j) - 2, cellY(j)})) << "cell " << i << "," << j << " is open to the outside";
        }
    EXPECT_EQ(inside, 169);
    EXPECT_GT(reached.size(), 20000u) << "the fill ran";
}

// The frame is drawn in bands along its outline; over an opaque ground the board lights every
// pixel as it does with the whole frame sprite drawn where the Draw puts it, shaken or not.
TEST_F(BoardRenderTest, TheFrameInBandsLightsWhatTheWholeSpriteLights)
{
    constexpr int kRelaxedMode = 3, kBoardShake = 2, kWidth = 320, kHeight = 180;
    const struct {
        double offsetX, offsetY;
        int colour;
        double alpha;
    } cases[] = {
        {0, 0, 0xFFFFFF, 1}, {0, 0, 0x3080F0, 0.5}, {3, -2, 0x20C040, 0.75}, {0.5, -0.5, 0xFFFFFF, 1}, {0.3, 0.7, 0x804020, 0.6},
    };
    std::vector<std::string> faults;
    Run(1, [&](ksl::Frame& c, int) {
        MakeBoard(c, 1 / 60.0, kRelaxedMode);
        Value settings = Get(Value(game), "user_settings");
        settings[kBoardShake] = 1;
        const Value frame = Get(board, "frame_color");
        // The board as the Draw leaves it, with the frame's colour and alpha as given.
        auto render = [&](const Value& colour, const Value& alpha, bool wholeAfter) {
            const Value surface = ksl::surface_create(c, kWidth, kHeight);
            ksl::surface_set_target(c, surface);
            ksl::draw_clear_alpha(c, 0x402010, 1);
            ksl::at(frame, v::col) = colour;
            ksl::at(frame, v::alpha) = wholeAfter ? Value(0) : alpha;
            for (auto _ : ksl::With(c, board)) ksl_Object_board_obj_Draw_0(c.selfInstance(), c.otherInstance());
            if (wholeAfter) {
                const double x = (Get(board, "x") + Get(board, "board_offset_x")).real();
                const double y = (Get(board, "y") + Get(board, "board_offset_y")).real();
                ksl::draw_sprite_ext(c, spr::board_frame_spr, 0, x, y, 1, 1, 0, colour, alpha);
            }
            ksl::surface_reset_target(c);
            int32_t width = 0, height = 0;
            uint32_t* texels = nullptr;
            std::vector<uint32_t> out;
            if (Surface_ReadPixels(surface.i32(), &width, &height, &texels) == 1)
                out.assign(texels, texels + size_t(width) * size_t(height));
            MemoryManager::Free(texels);
            ksl::surface_free(c, surface);
            return out;
        };
        for (const auto& k : cases) {
            Set(board, "board_offset_x", k.offsetX);
            Set(board, "board_offset_y", k.offsetY);
            const std::vector<uint32_t> bands = render(k.colour, k.alpha, false), whole = render(k.colour, k.alpha, true);
            ASSERT_EQ(bands.size(), size_t(kWidth * kHeight));
            ASSERT_EQ(whole.size(), bands.size());
            int differ = 0;
            for (size_t i = 0; i < bands.size(); ++i) differ += bands[i] != whole[i];
            if (differ)
                faults.push_back("offset " + std::to_string(k.offsetX) + "," + std::to_string(k.offsetY) + ": " +
                                 std::to_string(differ) + " pixels differ");
        }
    });
    EXPECT_TRUE(faults.empty()) << faults.size() << " cases wrong, first " << (faults.empty() ? "" : faults[0]);
}

class BoardHudShippedTest : public ShippedHeadlessGame {
protected:
    // Pixels drawn (alpha above 0) outside every part of [x, y, width, height, ...], up to a
    // few, as "x,y".
    static std::vector<std::string> Outside(const Value& surface, const Value& parts)
    {
        const int32_t id = surface.i32();
        const int width = Surface_GetWidth(id), height = Surface_GetHeight(id);
        const int count = parts.length();
        auto inside = [&](int x, int y) {
            for (int k = 0; k + 3 < count; k += 4) {
                const double left = parts[k].real(), top = parts[k + 1].real();
                if (x >= left && x < left + parts[k + 2].real() && y >= top && y < top + parts[k + 3].real()) return true;
            }
            return false;
        };
        uint32_t* pixels = GetD3DTexturePixels(Surface_GetGPUTexture(id), 0, 0, width, height);
        std::vector<std::string> out;
        for (int y = 0; pixels && y < height && out.size() < 5; ++y)
            for (int x = 0; x < width && out.size() < 5; ++x)
                if ((pixels[size_t(y) * size_t(width) + size_t(x)] >> 24) != 0 && !inside(x, y))
                    out.push_back(std::to_string(x) + "," + std::to_string(y));
        MemoryManager::Free(pixels);
        return out;
    }
};

TEST_F(BoardHudShippedTest, TheSurfacesHoldNothingOutsideThePartCopied)
{
    bool checked = false;
    Run(400, [&](ksl::Frame& c, int frame) {
        if (frame == 2) Call(c, "start_gameplay");
        if (checked || frame < 3 || ksl::instance_number(c, obj::board_obj).i32() == 0) return;
        const Value board = ksl::instance_find(c, obj::board_obj, 0);
        // Once the board's first Draw has rendered the values.
        if (!bool(ksl::is_array(c, Get(board, "values_surf_part")))) return;
        checked = true;
        for (const char* name : {"titles_surf", "values_surf"}) {
            const Value part = Get(board, (std::string(name) + "_part").c_str());
            ASSERT_TRUE(bool(ksl::is_array(c, part))) << name;
            double area = 0;
            for (int k = 0; k + 3 < part.length(); k += 4) area += part[k + 2].real() * part[k + 3].real();
            EXPECT_GT(area, 0) << name;
            EXPECT_LT(area, 320 * 180 / 2) << name << ": parts, not the whole";
            EXPECT_EQ(Outside(Get(board, name), part), std::vector<std::string>{}) << name;
        }
        ksl::game_end(c);
    });
    EXPECT_TRUE(checked) << "play never began";
}

}  // namespace
}  // namespace gametest
