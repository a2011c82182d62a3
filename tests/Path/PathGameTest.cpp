// A written game whose mover follows a path of the data file's PATH chunk, run in the runner
// without a display: positions step by step, End of Path, and the four end actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Path/Path.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/PathWriter.h"

namespace {

using namespace maingame;

struct EndCase {
    int endAction;
    const char* name;
    // The mover's x after each of frames 1 to 5 (speed 30 on a 100-pixel path).
    float x[5];
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class PathGameTest : public MainGameTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PathGameTest, MoverFollowsThePathAndEndsAsAsked)
{
    const EndCase& c = GetParam();
    extraChunks = [](datawriter::DataWriter& w) {
        datawriter::PathDesc line;
        line.name = "pth_line";
        line.closed = false;
        line.points = {{0, 50, 100}, {100, 50, 100}};
        datawriter::WritePath(w, {line});
    };
    const std::string path = WriteGame("game.win");
    static std::vector<float> xs, expected;
    xs.clear();
    expected.clear();
    static int endAction;
    endAction = c.endAction;
    game->hook = [](ksl::Frame& f, const std::string& object, const std::string& event) {
        if (object == "mover" && event == "Create") PathStart(f, 0, 30, endAction, true);
        if (object == "mover" && event == "EndStep") {
            CInstance* self = f.selfInstance();
            xs.push_back(self->x);
            // Where the path itself puts that position, shifted by the follower's offset.
            const CPath* p = Path_Get(0);
            if (self->pathState && p) expected.push_back(p->GetX(self->pathState->position) - p->GetX(0) + self->pathState->xOffset);
        }
        if (object == "ctrl" && event == "Step" && g_game->frame == 6) GameEnd(f);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    ASSERT_GE(xs.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(xs[i], c.x[i], 1e-3) << "frame " << i + 1;
        EXPECT_NEAR(xs[i], expected[i], 1e-3) << "frame " << i + 1;
    }
    for (int frame = 1; frame <= 5; ++frame) {
        const std::vector<std::string> entries = Frame(frame);
        const bool ended = std::find(entries.begin(), entries.end(), "mover:EndOfPath") != entries.end();
        EXPECT_EQ(ended, frame == 4) << "frame " << frame;
    }
}

const EndCase kCases[] = {
    {0, "Stop", {30, 60, 90, 100, 100}},
    {1, "Restart", {30, 60, 90, 0, 30}},
    {2, "Continue", {30, 60, 90, 100, 130}},
    {3, "Reverse", {30, 60, 90, 100, 70}},
};
INSTANTIATE_TEST_SUITE_P(EndActions, PathGameTest, ::testing::ValuesIn(kCases), ::testing::PrintToStringParamName());

}  // namespace
