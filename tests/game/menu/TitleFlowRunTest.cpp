// The title flow through the runner on the shipped game with a played raw input file: confirm
// held on the warning, both spin keys on the title, the credits opened for five seconds and
// left, then the quit entry; the game ends by itself with the menu music started once and the
// first profile saved.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/RawInput.h"
#include "tests/game/GameHarness.h"

namespace menutest {
namespace {

constexpr int kArrowUp = 38, kArrowDown = 40, kX = 88, kZ = 90;
constexpr int kFrames = 600;

class TitleFlowRunTest : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        m_step = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1");
        UseShippedGame();
        // The sound workers' sleeps would move the harness's clock, and with it the fades.
        OggWorker::SetMode(OggWorkerMode::Manual);
        frameMicros = 1000000 / 60;
        // X confirms and spins right, Z cancels and spins left.
        std::vector<std::vector<int>> held(80, {kX});
        held.resize(90);
        held.resize(180, {kX, kZ});
        held.resize(190);
        for (int k = 0; k < 5; ++k) held.push_back({kArrowDown}), held.push_back({});
        held.push_back({kX});
        held.resize(500);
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

TEST_F(TitleFlowRunTest, FromTheWarningThroughTheCreditsToQuitting)
{
    gametest::Recorder& music = Rebind("start_menu_music");
    std::map<int, std::string> pages;
    int last = 0;
    EXPECT_EQ(Run(kFrames,
                  [&](ksl::Frame&, int frame) {
                      last = frame;
                      if (frame == 75 || frame == 185 || frame == 300 || frame == 505)
                          pages[frame] = Get(ksl::Value(obj::menu_obj), "page").str();
                  }),
              0);
    EXPECT_LT(last, kFrames) << "the quit entry ended the game";
    EXPECT_EQ(pages, (std::map<int, std::string>{{75, "1"}, {185, "9"}, {300, "12"}, {505, "9"}}));
    EXPECT_EQ(music.calls.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(saveDir + "profiles/p1.sav"));
}

}  // namespace
}  // namespace menutest
