// The input object in a played game fed by a raw input file: the verbs a logging object sees
// follow the file's frames exactly, and a second run sees the same.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runner/IO/IO_RawRecord.h"
#include "tests/game/RawInput.h"
#include "tests/game/input/InputGame.h"

using ksl::Value;

KSL_VAR(rawrun_frame)
KSL_VAR(pressed)
KSL_VAR(check)
KSL_VAR(released)

namespace {
std::vector<std::string>* g_rawLog = nullptr;
const char* g_rawFile = nullptr;
}  // namespace

// Start-up names the files of the command line; the playback file is named and opened here, as
// "-playback" would have it, before the first frame reads its record.
KSL_OBJECT_EVENT(rawrun_logger, Create, 0)
{
    c.self()[v::rawrun_frame] = 0;
    IO_SetRawFiles(nullptr, g_rawFile);
    IO_RawOpen();
}

// Each frame's hard_drop and confirm states, where any is set.
KSL_OBJECT_EVENT(rawrun_logger, Step, 0)
{
    constexpr int kHardDrop = 6, kConfirm = 10;
    const Value input = obj::input_obj;
    const auto state = [&](const ksl::Var& states, int verb) { return Value(ksl::at(input, states))[verb].str(); };
    const std::string seen = state(v::pressed, kHardDrop) + state(v::check, kHardDrop) +
                             state(v::released, kHardDrop) + " " + state(v::pressed, kConfirm);
    const int frame = Value(c.self()[v::rawrun_frame]).i32();
    if (seen != "000 0" && g_rawLog) g_rawLog->push_back(std::to_string(frame) + ": " + seen);
    c.self()[v::rawrun_frame] = frame + 1;
}

namespace inputtest {
namespace {

constexpr int kDownArrow = 40, kX = 88;

class RawPlaybackTest : public InputGame {
protected:
    void TearDown() override
    {
        IO_SetRawFiles(nullptr, nullptr);
        g_rawLog = nullptr;
        g_rawFile = nullptr;
        InputGame::TearDown();
    }
};

TEST_F(RawPlaybackTest, VerbsFollowTheFileFrameByFrameAndAgainOnASecondRun)
{
    Place(obj::input_obj);
    Place(AddObject("rawrun_logger"));
    const std::string path = programDir + "/input.raw";
    ASSERT_TRUE(gametest::WriteRawInput(path, {{}, {}, {}, {kDownArrow}, {kDownArrow}, {kDownArrow}, {}, {kX}, {}, {}}));
    std::vector<std::string> runs[2];
    for (std::vector<std::string>& log : runs) {
        g_rawLog = &log;
        g_rawFile = path.c_str();
        EXPECT_EQ(Run(12), 0);
    }
    EXPECT_EQ(runs[0], (std::vector<std::string>{
                           "3: 110 0",  // hard_drop pressed
                           "4: 010 0",  // held
                           "5: 010 0",
                           "6: 001 0",  // released
                           "7: 000 1",  // confirm pressed
                       }));
    EXPECT_EQ(runs[1], runs[0]);
}

}  // namespace
}  // namespace inputtest
