// Rumble as the active pad receives it: the vibration each update sends (recorded, pad then left
// and right motor as script printing shows them), from the queue set_rumble fills.
#include <functional>
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "tests/game/input/InputGame.h"

using ksl::Value;

namespace inputtest {
namespace {

// Needs only the input object, which holds the rumble queue and sends the vibration.
class RumbleTest : public InputGame {
protected:
    void SetUp() override
    {
        InputGame::SetUp();
        Place(obj::input_obj);
    }
};

TEST_F(RumbleTest, UpdatesSendTheStrongestEffectPerMotorAndAgeTheQueue)
{
    // The effects are copied into the returned function, which runs later, inside the game. Three
    // numbers are left strength, right strength and seconds; a fourth makes the effect fade.
    const auto queue = [this](std::vector<std::vector<double>> effects) {
        return [this, effects](ksl::Frame& c) {
            for (const auto& e : effects) {
                if (e.size() == 3) Call(c, "set_rumble", e[0], e[1], e[2]);
                else Call(c, "set_rumble", e[0], e[1], e[2], e[3]);
            }
        };
    };
    // A tap of 0.125 s at 0.0625 s a frame is sent twice, then zeros follow. The fading effect
    // loses 0.125 each quarter second, so 2 s give eight updates before zero, printed to two
    // places: 0.875 as 0.88. Of two effects the larger value counts for each motor on its own, 0.6
    // left and 0.8 right.
    const struct {
        const char* what;
        int64_t frameMicros;
        std::vector<int> slots;                    // controllers plugged; slot 0 is the one used
        int queueAt, useAt;                        // steps: effects queued, slot 0's A pressed
        std::function<void(ksl::Frame&)> effects;  // queued
        std::function<void(ksl::Frame&)> then;     // one step after queueing
        int updates;                               // steps watched after the queueing one
        std::vector<std::string> sent;
        int queued;                                // effects left at the end; -1 unchecked
    } cases[] = {
        {"a tap until its time runs out", 62500, {0}, 1, 0, queue({{0, 0.5, 0.125}}), nullptr, 4,
         {"0 0 0.50", "0 0 0.50", "0 0 0", "0 0 0"}, 0},
        {"a fading effect", 250000, {0}, 1, 0, queue({{1, 1, 2, 0.5}}), nullptr, 9,
         {"0 1 1", "0 0.88 0.88", "0 0.75 0.75", "0 0.62 0.62", "0 0.50 0.50", "0 0.38 0.38", "0 0.25 0.25",
          "0 0.12 0.12", "0 0 0"},
         0},
        {"the strongest per motor", 62500, {0}, 1, 0, queue({{0.2, 0.8, 1}, {0.6, 0.1, 1}}), nullptr, 1,
         {"0 0.60 0.80"}, 2},
        {"strengths held to 0 .. 1", 62500, {0}, 1, 0, queue({{1.4, -0.3, 1}}), nullptr, 1, {"0 1 0"}, -1},
        {"the setting off", 62500, {0}, 1, 0, queue({{0.5, 0.5, 1}}),
         [this](ksl::Frame&) {
             // Entry 13 is turned off one step after queueing, so the first update still sends
             // 0.5. After that zeros are sent and the queue is emptied, although the effect had
             // most of its second left.
             Value settings = Get(Value(obj::game_obj), "user_settings");
             settings[13] = false;
             Set(Value(obj::game_obj), "user_settings", settings);
         },
         3, {"0 0.50 0.50", "0 0 0", "0 0 0"}, 0},
        {"another pad held still", 62500, {0, 1}, 1, 0, queue({{0.5, 0.5, 1}}), nullptr, 2,
         {"1 0 0", "0 0.50 0.50", "1 0 0", "0 0.50 0.50"}, -1},
        {"queued on the keyboard: waits unaged", 62500, {0}, 0, 3, queue({{0, 0.5, 0.125}}), nullptr, 6,
         {"0 0 0.50", "0 0 0.50", "0 0 0"}, 0},
        {"a key drops the pad: its motors stopped once", 62500, {0}, 1, 0, queue({{0.5, 0.5, 10}}),
         [](ksl::Frame&) { IO_KeyDown(66, false); }, 4, {"0 0.50 0.50", "0 0.50 0.50", "0 0 0"}, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        frameMicros = row.frameMicros;
        gametest::Recorder& vibration = ReplaceBuiltin("gamepad_set_vibration");
        std::vector<std::pair<int, input::ControllerState>> pads;
        for (int slot : row.slots) pads.emplace_back(slot, Pad());
        // The steps up to and including the queueing one, then those watched: the tap runs 1 + 1 +
        // 4 = 6.
        const int steps = row.queueAt + 1 + row.updates;
        std::vector<std::string> sent;
        double queued = -1;
        RunWithPads(steps, pads, {}, [&](ksl::Frame& c, int step) {
            // A short press of A makes pad 0 the one in use. In the keyboard case this comes three
            // steps after queueing, and nothing is sent until then.
            if (step == row.useAt) SetPad(0, Pad(input::kPadA));
            if (step == row.useAt + 1) SetPad(0, Pad());
            if (step == row.queueAt) {
                row.effects(c);
                // Drops what was sent before the effects were queued, so the expected list starts
                // with the first update that sees them.
                vibration.calls.clear();
            }
            if (step == row.queueAt + 1 && row.then) row.then(c);
            if (step < steps - 1) return;
            // Read in the last step, while the game still runs and its queue exists. If the run
            // ended sooner, queued would stay at -1 and fail a checked count.
            queued = ksl::ds_list_size(c, Get(Value(obj::input_obj), "rumble")).real();
            for (const gametest::RecordedCall& call : vibration.calls)
                sent.push_back(call.args.at(0) + " " + call.args.at(1) + " " + call.args.at(2));
        });
        // The last case puts this key down and never releases it, so it is released here, outside
        // the run.
        IO_KeyUp(66);
        EXPECT_EQ(sent, row.sent);
        if (row.queued >= 0) {
            EXPECT_EQ(queued, row.queued);
        }
    }
}

}  // namespace
}  // namespace inputtest
