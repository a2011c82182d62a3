// The input object in a played game fed by a raw input file: the verbs a logging object sees
// follow the file's frames exactly, and a second run sees the same.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runner/IO/IO_InputState.h"
#include "runner/IO/IO_RawRecord.h"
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
    // One record per frame: the keys held in it, and those that went down or up since the last.
    void WriteRecords(const std::string& path, const std::vector<std::vector<int>>& held)
    {
        auto state = std::make_unique<IOInputState>();
        std::vector<uint8_t> bytes;
        std::vector<int> before;
        for (const std::vector<int>& keys : held) {
            KeyArrays& k = state->keys;
            std::fill(std::begin(k.down), std::end(k.down), 0);
            std::fill(std::begin(k.pressed), std::end(k.pressed), 0);
            std::fill(std::begin(k.released), std::end(k.released), 0);
            for (int key : keys) {
                k.down[key] = 1;
                if (std::find(before.begin(), before.end(), key) == before.end()) k.pressed[key] = 1;
            }
            for (int key : before)
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) k.released[key] = 1;
            before = keys;
            uint8_t record[IO_RAW_RECORD_BYTES];
            IO_RawEncode(*state, record);
            bytes.insert(bytes.end(), record, record + sizeof record);
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
};

TEST_F(RawPlaybackTest, VerbsFollowTheFileFrameByFrameAndAgainOnASecondRun)
{
    Place(obj::input_obj);
    Place(AddObject("rawrun_logger"));
    const std::string path = programDir + "/input.raw";
    WriteRecords(path, {{}, {}, {}, {kDownArrow}, {kDownArrow}, {kDownArrow}, {}, {kX}, {}, {}});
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
