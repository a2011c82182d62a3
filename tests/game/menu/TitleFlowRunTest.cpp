// The title flow through the runner on the shipped game on the headless device with a played raw
// input file: confirm held on the warning, both spin keys on the title, the credits opened for
// five seconds and left, then the quit entry; the game ends by itself with the menu music started
// once and the first profile saved. The warning, the title, the main menu and the credits, each
// fully shown, match their golden images (PRISMVALE_UPDATE_GOLDEN=1 with
// --gtest_filter='TitleFlowRunTest.*' writes them anew).
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/RawInput.h"
#include "tests/game/GameHarness.h"

namespace menutest {
namespace {

constexpr int kArrowUp = 38, kArrowDown = 40, kX = 88, kZ = 90;
constexpr int kFrames = 900;
// The frames at which the keys change.
constexpr int kWarningAlone = 50, kTitleSpins = 330, kMenuKeys = 420, kCreditsLeft = 740;
// Frames of each screen fully shown, and their pictures.
constexpr int kWarningShown = 45, kTitleShown = 320, kMainMenuShown = 415, kCreditsShown = 700;
const std::map<int, std::string> kGoldens = {{kWarningShown, "game/golden/warning_page.png"},
                                             {kTitleShown, "game/golden/title_page.png"},
                                             {kMainMenuShown, "game/golden/main_menu_page.png"},
                                             {kCreditsShown, "game/golden/credits_page.png"}};
constexpr int kHeight = 180, kRowHeight = 10, kCredits = 95;

class TitleFlowRunTest : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        m_step = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1");
        UseShippedGame();
        // Nothing drives manual workers, so no music is decoded: nothing the run checks waits on it,
        // and no decoding threads compete with the frames for the cores.
        OggWorker::SetMode(OggWorkerMode::Manual);
        frameMicros = 1000000 / 60;
        headlessDevice = true;
        // X confirms and spins right, Z cancels and spins left. The warning shows alone, then
        // confirm; the title fades in fully, then both spins; down to the credits, which run for
        // five seconds; back, and up to the quit entry.
        std::vector<std::vector<int>> held(kWarningAlone);
        held.resize(kWarningAlone + 40, {kX});
        held.resize(kTitleSpins);
        held.resize(kTitleSpins + 10, {kX, kZ});
        held.resize(kMenuKeys);
        for (int k = 0; k < 5; ++k) held.push_back({kArrowDown}), held.push_back({});
        held.push_back({kX});
        held.resize(kCreditsLeft);
        held.push_back({kZ});
        held.push_back({});
        for (int k = 0; k < 2; ++k) held.push_back({kArrowUp}), held.push_back({});
        held.push_back({kX});
        const std::string path = programDir + "/title.raw";
        ASSERT_TRUE(gametest::WriteRawInput(path, held));
        arguments = {"-playback", path};
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        m_step.reset();
        GameHarness::TearDown();
    }
    std::unique_ptr<xvfbtest::EnvValue> m_step;
};

// Whether every pixel of the rows [top, bottom) between the columns [left, right) is the same.
bool Plain(const gametest::GameHarness::Image& shot, int left, int right, int top, int bottom)
{
    const uint32_t first = shot.pixels[size_t(top) * size_t(shot.width) + size_t(left)];
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] != first) return false;
    return true;
}

TEST_F(TitleFlowRunTest, FromTheWarningThroughTheCreditsToQuitting)
{
    gametest::Recorder& music = Rebind("start_menu_music");
    for (const auto& [frame, golden] : kGoldens) Capture(frame, Source::ApplicationSurface);
    std::map<int, std::string> pages;
    int last = 0, lowRow = 0;
    std::string lowText;
    EXPECT_EQ(Run(kFrames,
                  [&](ksl::Frame&, int frame) {
                      last = frame;
                      if (kGoldens.count(frame) || frame == kCreditsLeft + 5)
                          pages[frame] = Get(ksl::Value(obj::menu_obj), "page").str();
                      if (frame != kCreditsShown) return;
                      // The rows this frame draws start where the scroll stands now.
                      const int top = int(std::floor(kHeight - Get(ksl::Value(obj::menu_obj), "page_scroll").real()));
                      for (int i = 0; i < kCredits; ++i) {
                          if (top + kRowHeight * i <= 172 || top + kRowHeight * i >= kHeight) continue;
                          lowRow = top + kRowHeight * i;
                          lowText = ksl::Value(ksl::Value(Get(ksl::Value(obj::menu_obj), "game_credits"))[i])[1].str();
                      }
                  }),
              0);
    EXPECT_LT(last, kFrames) << "the quit entry ended the game";
    EXPECT_EQ(pages, (std::map<int, std::string>{{kWarningShown, "0"},
                                                 {kTitleShown, "1"},
                                                 {kMainMenuShown, "9"},
                                                 {kCreditsShown, "12"},
                                                 {kCreditsLeft + 5, "9"}}));
    EXPECT_EQ(music.calls.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(saveDir + "profiles/p1.sav"));

    for (const auto& [frame, golden] : kGoldens) {
        SCOPED_TRACE(golden);
        const Image& shot = Captured(frame, Source::ApplicationSurface);
        ASSERT_EQ(shot.pixels.size(), size_t(320 * kHeight));
        goldentest::ExpectMatchesGolden(shot.pixels, shot.width, shot.height, golden, {8, 0});
    }
    // A credits row with text starts below y 172, where its alpha is below 0: nothing of it
    // shows, while the two rows above it show theirs.
    ASSERT_GT(lowRow, 172) << "a row lies between y 172 and 180";
    EXPECT_FALSE(lowText.empty());
    const Image& credits = Captured(kCreditsShown, Source::ApplicationSurface);
    EXPECT_TRUE(Plain(credits, 80, 240, lowRow, kHeight));
    EXPECT_FALSE(Plain(credits, 80, 240, lowRow - 30, lowRow - 10));
}

}  // namespace
}  // namespace menutest
