// The sound test on raw keys injected into the runner, with the sounds and particle bursts
// recorded: which key wins, the walk through the song's sections to a finish, the bloom flash
// and the bursts of each key.
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "tests/game/music/MusicGame.h"

// The board at the game's place, without its start-up.
KSL_OBJECT_EVENT(soundtest_board_obj, Create, 0) {}

namespace musictest {
namespace {

using gametest::Recorder;
using ksl::Value;

constexpr int kEnter = 13;
constexpr int Key(int digit) { return '0' + digit; }

class SoundTestTest : public MusicTest {
protected:
    void SetUp() override
    {
        MusicTest::SetUp();
        // The bloom's flash level without the shaders the small file lacks.
        Substitute(obj::bloom_obj, "light_bloom_obj");
        Place(obj::bloom_obj);
        board = Place(obj::board_obj);
        Substitute(obj::board_obj, "soundtest_board_obj");
    }
    // Frame 1: the recording stubs; a song without loops at section 0.
    void Prepare(ksl::Frame& c)
    {
        clear = &Rebind(c, "play_clear_audio");
        combo = &Rebind(c, "play_combo_audio");
        clearBurst = &Rebind(c, "clear_particle_burst");
        comboBurst = &Rebind(c, "combo_particle_burst");
        // The finish card's drawers need the input object and the game's sprites; only the walk
        // to the card counts here.
        for (const char* drawer : {"draw_menu_btn_prompt", "draw_text_bg"}) Rebind(c, drawer);
        ksl::variable_instance_set(c, Value(board), "x", 144);
        ksl::variable_instance_set(c, Value(board), "y", 154);
        Set(Value(audio), "song_section", 0);
        Set(Value(audio), "loop", Value());
        Set(Value(audio), "state", Value::Int64(2));
        Set(Value(obj::game_obj), "state", 7);
    }
    // The keys go down at the end of a frame, so the next frame's step sees them pressed.
    void Press(const std::vector<int>& keys)
    {
        for (int key : keys) IO_KeyDown(key, false);
    }
    void Release(const std::vector<int>& keys)
    {
        for (int key : keys) IO_KeyUp(key);
    }
    void SoundTest(ksl::Frame& c)
    {
        for (auto _ : ksl::With(c, obj::game_obj)) Call(c, "perform_soundtest");
    }
    static std::string LayerOf(ksl::Frame& c, int32_t object)
    {
        for (auto _ : ksl::With(c, ksl::instance_find(c, object, 0))) {
            const CLayer* layer = Layer_FindById(g_CurrentRoom, game::BuiltinVariable(c, "layer").i32());
            return layer ? layer->name : "";
        }
        return "";
    }
    static std::string Args(const Recorder& r)
    {
        std::string out;
        for (const auto& call : r.calls) {
            out += out.empty() ? "(" : " (";
            for (size_t i = 0; i < call.args.size(); ++i) out += (i ? "," : "") + call.args[i];
            out += ")";
        }
        return out;
    }
    Recorder *clear = nullptr, *combo = nullptr, *clearBurst = nullptr, *comboBurst = nullptr;
    int32_t board = -1;
};

TEST_F(SoundTestTest, OneKeyActsPerStepEnterFirstAndAHeldKeyOnce)
{
    // Per step: the keys pressed in it, and what the step did.
    const struct {
        std::vector<int> keys;
        const char* want;
    } steps[] = {
        {{kEnter, Key(1)}, "section 1 | clear  | combo "},
        {{Key(1), Key(4)}, "section 1 | clear (0) | combo "},
        {{}, "section 1 | clear  | combo "},  // the keys still held
        {{Key(5)}, "section 1 | clear  | combo (1) (1)"},
        {{Key(6)}, "section 1 | clear  | combo (2)"},
        {{Key(3)}, "section 1 | clear (2) | combo "},
    };
    std::vector<std::string> got;
    const int n = int(std::size(steps));
    Run(2 * n + 1, [&](ksl::Frame& c, int frame) {
        if (frame == 1) Prepare(c);
        // Odd frames press, even frames run the sound test and let go, but for the step after
        // which the keys stay held.
        const int i = (frame - 1) / 2;
        if (frame % 2 == 1 && i < n) Press(steps[i].keys);
        if (frame % 2 == 0) {
            clear->calls.clear();
            combo->calls.clear();
            SoundTest(c);
            got.push_back("section " + Get(Value(audio), "song_section").str() + " | clear " + Args(*clear) +
                          " | combo " + Args(*combo));
            if (i != 1) Release({kEnter, Key(1), Key(4), Key(5), Key(6), Key(3)});
        }
    });
    std::vector<std::string> want;
    for (const auto& step : steps) want.push_back(step.want);
    EXPECT_EQ(got, want);
}

TEST_F(SoundTestTest, EnterWalksTheSectionsThenFinishesTheRunWithOneCard)
{
    std::vector<std::string> got;
    Run(10, [&](ksl::Frame& c, int frame) {
        if (frame == 1) Prepare(c);
        if (frame % 2 == 1) Press({kEnter});
        if (frame % 2 == 0) {
            SoundTest(c);
            Release({kEnter});
            const bool card = bool(ksl::instance_exists(c, obj::gameover_obj));
            got.push_back(Get(Value(audio), "song_section").str() + " " + Get(Value(audio), "next_loop_name").str() +
                          " card " + ksl::instance_number(c, obj::gameover_obj).str() +
                          (card ? " " + std::to_string(bool(Get(Value(obj::gameover_obj), "success"))) + " " +
                                      LayerOf(c, obj::gameover_obj)
                                : "") +
                          " states " + Get(Value(audio), "state").str() + " " + Get(Value(obj::game_obj), "state").str());
            // The finish's states set back, so that a second finish shows it sets them again.
            if (card) {
                Set(Value(audio), "state", Value::Int64(2));
                Set(Value(obj::game_obj), "state", 7);
            }
        }
    });
    EXPECT_EQ(got, (std::vector<std::string>{
                       "1 middle card 0 states 2 7",
                       "2 outro card 0 states 2 7",
                       "2 outro card 1 1 UI states 4 4",
                       "2 outro card 1 1 UI states 4 4",
                       "2 outro card 1 1 UI states 4 4",
                   }));
}

TEST_F(SoundTestTest, KeysFlashTheBloomAndBurstByTheSongsSection)
{
    const struct {
        int digit;
        int section;
        double bloom;  // before
        double want;   // after
        size_t clearBursts;
        const char* comboBurst;
    } cases[] = {
        {1, 0, 0.0, 3.0 / 16, 3, ""},
        {2, 1, 0.25, 0.25 + 8.0 / 16, 6, ""},
        {3, 2, 0.5, 1.0, 9, ""},
        {4, 1, 0.0, 5.0 / 16, 0, "(80)"},
        {4, 2, 0.9, 1.0, 0, "(110)"},
        {5, 0, 0.0, 10.0 / 16, 0, "(200)"},
        {5, 2, 0.5, 1.0, 0, "(300)"},
        {6, 0, 0.0, 20.0 / 16, 0, "(400)"},
        {6, 2, 0.0, 1.5, 0, "(560)"},
    };
    std::vector<std::string> bursts;
    const int n = int(std::size(cases));
    Run(2 * n + 1, [&](ksl::Frame& c, int frame) {
        if (frame == 1) Prepare(c);
        const int i = (frame - 1) / 2;
        if (i >= n) return;
        const auto& row = cases[i];
        if (frame % 2 == 1) {
            Press({Key(row.digit)});
            return;
        }
        SCOPED_TRACE("key " + std::to_string(row.digit) + " at section " + std::to_string(row.section));
        Set(Value(audio), "song_section", row.section);
        Set(Value(obj::bloom_obj), "bloom_intensity", row.bloom);
        clearBurst->calls.clear();
        comboBurst->calls.clear();
        SoundTest(c);
        Release({Key(row.digit)});
        EXPECT_NEAR(Get(Value(obj::bloom_obj), "bloom_intensity").real(), row.want, 1e-9);
        EXPECT_EQ(clearBurst->calls.size(), row.clearBursts);
        EXPECT_EQ(Args(*comboBurst), row.comboBurst);
        // Clear bursts over the board's rows 9 to 20 and columns 0 to 7, colours 1 to 4.
        for (const auto& call : clearBurst->calls) {
            const double x = std::stod(call.args.at(0)), y = std::stod(call.args.at(1));
            const int colour = std::stoi(call.args.at(2));
            EXPECT_GE(x, 144 - 9);
            EXPECT_LE(x, 144 + 8 * 7 - 8);
            EXPECT_GE(y, 154 - 4 * 20 - 8);
            EXPECT_LE(y, 154 - 4 * 9 - 8);
            EXPECT_TRUE(colour >= 1 && colour <= 4) << colour;
        }
    });
}

}  // namespace
}  // namespace musictest
