// Notifications over the event bus with the controller's two listeners: the slide in, the six
// seconds shown and the slide out frame by frame, the queue behind the panel on show (a gone entry
// skipped), the panel's drawing in the palette's or the colour editor's colours at the play area's
// corner, a long frame and an unknown state (recording stubs for the text elements, 10 pixels a
// character, and the sprite calls).
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/game/GameHarness.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;
using Lines = std::vector<std::string>;

KSL_VAR(text)
KSL_VAR(handle_new_notification)
KSL_VAR(handle_complete_notification)


namespace {
// What is done to the text elements, in order.
Lines g_log;

std::string Joined(ksl::Frame& c, const char* name)
{
    std::string out = Value(c.self()[v::text]).str() + "." + name + "(";
    for (int i = 0; i < c.argc(); ++i) out += (i > 0 ? ", " : "") + c.arg(i).str();
    return out + ")";
}
}  // namespace

KSL_CONSTRUCTOR(notetest_Element)
{
    c.self()[v::text] = c.arg(0);
    return {};
}
KSL_METHOD(notetest_Element, blend)
{
    g_log.push_back(Joined(c, "blend"));
    return Value(c.self());
}
// 10 pixels a character of the text after its markup.
KSL_METHOD(notetest_Element, get_width)
{
    return 10.0 * double(Value(c.self()[v::text]).str().size() - std::string("[superfont_small]").size());
}
KSL_METHOD(notetest_Element, draw)
{
    g_log.push_back(Joined(c, "draw"));
    return {};
}
KSL_SCRIPT(notetest_lettering)
{
    if (!c.arg(1).isUndefined()) g_log.push_back("unique id " + c.arg(1).str());
    return notetest_Element(c, c.arg(0));
}

namespace {

constexpr double kPanelWidth = 66;  // "Saved" as the stub measures it and a padding of 8 on each side
// The light controller's palette: colour k is 0x111111 times k + 1.
const std::string kColour0 = "1118481", kColour1 = "2236962", kColour2 = "3355443";

class Notifications : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
        Place(obj::event_manager_obj);
        sprites = &ReplaceBuiltin("draw_sprite_ext");
    }
    // The controller's queue and listeners as its own Create event makes them, and the stub text.
    void Prepare(ksl::Frame& c)
    {
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName("lettering")) =
            c.method(ksl_Script_notetest_lettering);
        Set(Value(obj::game_obj), "notification_list", ksl::ds_list_create(c));
        Value self;
        for (auto _ : ksl::With(c, obj::game_obj)) self = c.selfInstance()->id;
        Call(c, "add_listener", "notification_new", self,
             ksl::method_get_index(c, Value(c.global()[v::handle_new_notification])));
        Call(c, "add_listener", "notification_complete", self,
             ksl::method_get_index(c, Value(c.global()[v::handle_complete_notification])));
        g_log.clear();
    }
    Value Raise(ksl::Frame& c, const std::string& text)
    {
        Call(c, "create_notification", text);
        const Value list = Queue();
        return ksl::ds_list_find_value(c, list, ksl::ds_list_size(c, list).i32() - 1);
    }
    Value Queue() const { return Get(Value(obj::game_obj), "notification_list"); }
    std::vector<std::string> QueueIds(ksl::Frame& c) const
    {
        std::vector<std::string> ids;
        for (int i = 0; i < ksl::ds_list_size(c, Queue()).i32(); ++i)
            ids.push_back(ksl::ds_list_find_value(c, Queue(), i).str());
        return ids;
    }
    double Number(const Value& id, const char* name) const { return Get(id, name).real(); }
    Lines Sprites() const
    {
        Lines out;
        for (const auto& call : sprites->calls) {
            std::string line;
            for (const auto& a : call.args) line += (line.empty() ? "" : " ") + a;
            out.push_back(line);
        }
        return out;
    }
    gametest::Recorder* sprites = nullptr;
};

// The Steps of a notification raised in frame 1, from 0 in frame 2: 17 sliding in (0.3 s ends in
// the 18th, which shows it fully in), 360 shown, 12 sliding out, then finished.
constexpr int kShownFrom = 17, kLeavingFrom = kShownFrom + 360, kFinishedAt = kLeavingFrom + 12;

// The offset after a Step, from t before it advanced.
double ExpectedOffset(int step)
{
    if (step < kShownFrom) {
        const double q = step / 18.0;
        return -(q < 0.5 ? 2 * q * q : (4 - 2 * q) * q - 1) * kPanelWidth;
    }
    if (step <= kLeavingFrom) return -kPanelWidth;
    const double q = (step - kLeavingFrom - 1) / 12.0;
    return -(1 - q * q) * kPanelWidth;
}

TEST_F(Notifications, TheFirstSlidesInStaysSlidesOutAndHandsOverToTheNextRaisedWithIt)
{
    std::vector<double> states, offsets, secondStates;
    Value first, second;
    Run(392, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Prepare(c);
            first = Raise(c, "Saved");
            EXPECT_EQ(Number(first, "state"), 1) << "sliding in before create_notification returns";
            EXPECT_EQ(Number(first, "width"), kPanelWidth);
            EXPECT_EQ(g_log, Lines{}) << "measured with no unique id, nothing drawn";
            second = Raise(c, "Copied");
            EXPECT_EQ(QueueIds(c), (std::vector<std::string>{first.str(), second.str()}));
            return;
        }
        if (frame == 392) {
            EXPECT_FALSE(bool(ksl::instance_exists(c, first))) << "destroyed the Step after finishing";
            EXPECT_EQ(QueueIds(c), std::vector<std::string>{second.str()});
        } else {
            states.push_back(Number(first, "state"));
            offsets.push_back(Number(first, "x_offset"));
            // One panel drawn in the last frame (shadow and panel): the waiting one is not.
            EXPECT_EQ(sprites->calls.size(), 2u) << "frame " << frame;
        }
        sprites->calls.clear();
        secondStates.push_back(Number(second, "state"));
    });
    ASSERT_EQ(states.size(), 390u);
    for (int step = 0; step < int(states.size()); ++step) {
        const double state = step < kShownFrom ? 1 : step < kLeavingFrom ? 2 : step < kFinishedAt ? 3 : 4;
        EXPECT_EQ(states[step], state) << "step " << step;
        EXPECT_NEAR(offsets[step], ExpectedOffset(step), 1e-9) << "step " << step;
        EXPECT_EQ(secondStates[step], 0) << "step " << step;
    }
    EXPECT_EQ(offsets[0], 0) << "hidden in its first Step";
    EXPECT_EQ(secondStates.back(), 1) << "starts in the Step in which the first completes";
}

TEST_F(Notifications, AGoneEntryIsSkippedAndNeverQueued)
{
    Value first, second, third;
    Run(392, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Prepare(c);
            first = Raise(c, "a");
            second = Raise(c, "b");
            third = Raise(c, "c");
            ksl::instance_destroy(c, second);
            // Announced after its instance went: not queued.
            const Value gone = ksl::instance_create_layer(c, 0, 0, "Notifications", obj::notification_obj);
            ksl::instance_destroy(c, gone);
            Call(c, "notify", "notification_new", gone);
            EXPECT_EQ(QueueIds(c), (std::vector<std::string>{first.str(), second.str(), third.str()}));
        } else if (frame == 391) {
            EXPECT_EQ(Number(third, "state"), 0);
        } else if (frame == 392) {
            EXPECT_EQ(Number(third, "state"), 1) << "started in the Step in which the first completed";
            EXPECT_EQ(QueueIds(c), std::vector<std::string>{third.str()});
        }
    });
}

TEST_F(Notifications, ThePanelIsDrawnAtThePlayAreasCornerInThePaletteOrTheEditorsColours)
{
    // The colour editor's own events are left out: only its presence counts.
    Substitute(obj::color_editor_obj, "notetest_no_editor");
    Value shown;
    Run(33, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Prepare(c);
            shown = Raise(c, "Saved");
            EXPECT_EQ(Number(Raise(c, ""), "width"), 16) << "an empty text leaves the two paddings";
        } else if (frame == 30) {
            // A window change moves the play area after the panel was made.
            const Value area = Get(Value(obj::game_obj), "screen_area");
            Set(area, "right", 250);
            Set(area, "top", 17);
        } else if (frame == 31) {
            g_log.clear();
            sprites->calls.clear();
        } else if (frame == 32) {
            // The instance's own position.
            EXPECT_EQ(Number(shown, "x"), 250);
            EXPECT_EQ(Number(shown, "y"), 22);
            EXPECT_EQ(Sprites(),
                      (Lines{"27 0 186 24 66 21 0 " + kColour1 + " 0.50", "27 0 184 22 66 21 0 " + kColour2 + " 1"}));
            EXPECT_EQ(
                g_log,
                (Lines{"[superfont_small]Saved.blend(" + kColour0 + ", 1)", "[superfont_small]Saved.draw(192, 24)"}));
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::color_editor_obj);
            g_log.clear();
            sprites->calls.clear();
        } else if (frame == 33) {
            EXPECT_EQ(Sprites(), (Lines{"27 0 186 24 66 21 0 5193277 0.50", "27 0 184 22 66 21 0 14339275 1"}));
            EXPECT_EQ(g_log,
                      (Lines{"[superfont_small]Saved.blend(985610, 1)", "[superfont_small]Saved.draw(192, 24)"}));
        }
    });
}

TEST_F(Notifications, AOneSecondFrameEndsTheSlideInWithoutCarryingTimeOver)
{
    frameMicros = 1000000;
    Value shown;
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Prepare(c);
            shown = Raise(c, "Saved");
        } else if (frame == 2) {
            EXPECT_EQ(Number(shown, "state"), 2);
            EXPECT_EQ(Number(shown, "t"), 0);
            EXPECT_EQ(Number(shown, "x_offset"), -kPanelWidth);
        } else {
            EXPECT_EQ(Number(shown, "t"), 1);
        }
    });
}

TEST_F(Notifications, AnUnknownStateRaises)
{
    std::string error;
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        const Value shown = Raise(c, "Saved");
        Set(shown, "state", 7);
        for (auto _ : ksl::With(c, shown)) {
            ksl::Try(
                c, [&] { ksl_Object_notification_obj_Step_0(c.selfInstance(), c.selfInstance()); },
                [&](const Value& e) { error = e.str(); });
        }
        ksl::instance_destroy(c, shown);
    });
    EXPECT_EQ(error, "Notification is in an impossible state");
}

}  // namespace
