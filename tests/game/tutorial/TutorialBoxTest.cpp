// One tutorial box at a time on a fake clock of 1/60 s a step, driven by hand: where it stands
// before its first step, its opening and when it ends, each trigger (a verb, a line clear, none)
// with its sounds, burst and colours, its closing and the notices after it. The owner stands in
// for the tutorial object with the streams 101 (start), 102 (trigger) and 103 (off).
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/tutorial/TutorialGame.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr double kStep = 1 / 60.0;
// The light controller's palette: colour i is 0x111111 times i + 1.
std::string Colour(int i) { return std::to_string(0x111111 * (i + 1)); }
// The first opening step whose clock has the cubic ease-out within the runtime's epsilon of 1:
// the opening ends there, about 0.978 s in; the steps before the clock starts are counted apart.
int OpeningSteps()
{
    int k = 0;
    while (std::pow(1 - k * kStep, 3) > 0.00001) ++k;
    return k;
}

class TutorialBoxTest : public TutorialGame {
protected:
    void SetUp() override
    {
        TutorialGame::SetUp();
        Substitute(obj::tutorial_obj, "tuttest_owner");
        owner = Place(obj::tutorial_obj);
    }
    // The stubs, the test's stop listener and the foreground particles, once a run.
    void Start(ksl::Frame& c)
    {
        Prepare(c, Value(owner));
        SetParticles(c, true);
        ksl::instance_create_layer(c, 0, 0, "ForegroundParticles", obj::block_clear_particle_obj);
    }
    // A box with one image element.
    Value Box(ksl::Frame& c)
    {
        if (!started) Start(c);
        started = true;
        const Value box = Make(c, "TutorialBox");
        Method(c, box, "AddElement", Make(c, "TutorialImageElement", spr::tutorial_move_spr, 36, 26));
        return box;
    }
    void Update(ksl::Frame& c, const Value& box, int steps = 1, double dt = kStep)
    {
        for (int k = 0; k < steps; ++k) Method(c, box, "Update", dt);
    }
    // Steps until the phase changes; answers how many were taken (limit + 1 if it never did).
    int StepsUntilNot(ksl::Frame& c, const Value& box, const std::string& phase, int limit = 2000)
    {
        int k = 0;
        while (Phase(box) == phase && k <= limit) Update(c, box), ++k;
        return k;
    }
    // Steps until the box says it has finished; answers how many.
    int StepsUntilStop(ksl::Frame& c, const Value& box)
    {
        const int before = g_tutorialStops;
        int k = 0;
        while (g_tutorialStops == before && k < 2000) Update(c, box), ++k;
        return k;
    }
    std::vector<std::string> Streams()
    {
        std::vector<std::string> out;
        for (const std::string& call : Take(*sounds)) out.push_back(call.substr(0, call.find(' ')));
        return out;
    }
    std::string Place_(const Value& box) const { return Get(box, "__x").str() + " " + Get(box, "__y").str(); }
    // The edge sprite's colour at the box's next draw.
    std::string EdgeColour(ksl::Frame& c, const Value& box)
    {
        Take(*sprites);
        Method(c, box, "Draw");
        const std::vector<RecordedCall> calls = sprites->calls;
        sprites->calls.clear();
        for (const RecordedCall& call : calls)
            if (call.args[0] == std::to_string(spr::tutorial_panel_edge_spr)) return call.args[7];
        return "none";
    }
    int32_t owner = -1;
    bool started = false;
};

TEST_F(TutorialBoxTest, ABuiltBoxWaitsInvisibleBelowItsPlaceAndAStoppedClockKeepsItThere)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value box = Box(c);
        Set(box, "__target_x", 186);
        EXPECT_EQ(Place_(box), "61 65") << "below the resting place of the first targets";
        EXPECT_EQ(Get(box, "__alpha").str(), "0");
        EXPECT_EQ(Phase(box), "off");
        EXPECT_TRUE(Streams().empty());
        Update(c, box, 30, 0);
        EXPECT_EQ(Streams(), std::vector<std::string>{"101"}) << "the opening began and stopped";
        EXPECT_EQ(Phase(box), "to_on");
        EXPECT_EQ(Place_(box), "186 65") << "the new target at the first opening step";
        EXPECT_EQ(Get(box, "__alpha").str(), "0");
        const Value image = Value(Get(box, "__elements"))[0];
        EXPECT_EQ(Get(image, "__x").str() + " " + Get(image, "__y").str(), "222 91") << "the element moved with it";
        EXPECT_EQ(Get(image, "__alpha").str(), "0");
    });
}

TEST_F(TutorialBoxTest, TheOpeningRisesAndFadesInUntilTheEaseIsWithinEpsilonOfOne)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value box = Box(c);
        Update(c, box);
        EXPECT_EQ(Streams(), std::vector<std::string>{"101"});
        for (int k = 1; k < OpeningSteps(); ++k) {
            Update(c, box);
            const double e = 1 + std::pow(k * kStep - 1, 3);
            ASSERT_EQ(Phase(box), "to_on") << k;
            ASSERT_NEAR(Get(box, "__y").real(), 65 - 12 * e, 1e-9) << k;
            ASSERT_NEAR(Get(box, "__alpha").real(), e, 1e-9) << k;
        }
        Update(c, box);
        EXPECT_EQ(Phase(box), "on") << "after " << OpeningSteps() * kStep << " s of opening";
        EXPECT_EQ(Place_(box), "61 53");
        EXPECT_NEAR(Get(box, "__t").real(), kStep, 1e-12) << "the new phase's clock got this step's time";
    });
}

// Verb 0 is a trigger like any other.
TEST_F(TutorialBoxTest, AVerbBoxIgnoresPressesWhileOpeningWaitsForItsVerbAndClosesTwoSecondsAfter)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (const int verb : {0, 6}) {
            const Value box = Box(c);
            EXPECT_EQ(Method(c, box, "SetVerbTrigger", verb), box);
            Press(verb, true);
            EXPECT_EQ(StepsUntilNot(c, box, "off"), 1);
            EXPECT_EQ(StepsUntilNot(c, box, "to_on"), OpeningSteps()) << verb;
            EXPECT_FALSE(bool(Get(box, "__triggered"))) << "pressed during the opening";
            Press(verb, false);
            Update(c, box, 900);
            EXPECT_EQ(Phase(box), "on") << "waits however long";
            EXPECT_EQ(EdgeColour(c, box), Colour(4));
            Streams();
            EXPECT_TRUE(Take(*bursts).empty());
            Press(verb, true);
            Update(c, box);
            Press(verb, false);
            EXPECT_TRUE(bool(Get(box, "__triggered")));
            EXPECT_EQ(Streams(), std::vector<std::string>{"102"});
            EXPECT_EQ(Take(*bursts).size(), 4u) << "a burst off each edge";
            EXPECT_EQ(EdgeColour(c, box), Colour(3));
            EXPECT_EQ(StepsUntilNot(c, box, "on"), 120) << "two seconds after the press";
            EXPECT_EQ(Streams(), std::vector<std::string>{"103"});
            EXPECT_EQ(EdgeColour(c, box), Colour(3)) << "also while closing";
            // The notice once the clock exceeds 2 s by more than the epsilon.
            EXPECT_EQ(StepsUntilStop(c, box), 121);
            EXPECT_EQ(Get(box, "__alpha").str(), "0");
            EXPECT_EQ(Place_(box), "61 41");
        }
    });
}

TEST_F(TutorialBoxTest, AClearBoxHoldsItsClockAtOneUntilTriggered)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value box = Box(c);
        EXPECT_EQ(Method(c, box, "EnableClearTrigger"), box);
        Update(c, box, OpeningSteps() + 1);
        ASSERT_EQ(Phase(box), "on");
        Update(c, box, 600);
        EXPECT_EQ(Phase(box), "on");
        EXPECT_NEAR(Get(box, "__t").real(), 1 + kStep, 1e-12);
        Set(box, "__triggered", true);
        EXPECT_EQ(StepsUntilNot(c, box, "on"), 120);
    });
}

TEST_F(TutorialBoxTest, ABoxWithoutTriggerClosesAfterThreeSecondsAndNotifiesAtEveryLaterStep)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value box = Box(c);
        Update(c, box, OpeningSteps() + 1);
        Streams();
        EXPECT_EQ(StepsUntilNot(c, box, "on"), 180);
        EXPECT_EQ(Streams(), std::vector<std::string>{"103"});
        EXPECT_TRUE(Take(*bursts).empty());
        Update(c, box, 29);
        const double e = std::pow(2 * 29 * kStep, 2);
        EXPECT_NEAR(Get(box, "__alpha").real(), 1 - e, 1e-9) << "fading out along the quadratic ease-in";
        EXPECT_NEAR(Get(box, "__y").real(), 53 - 12 * e, 1e-9);
        EXPECT_EQ(StepsUntilStop(c, box), 121 - 29);
        EXPECT_EQ(Phase(box), "to_off") << "the stopped machine stays in its last phase";
        Update(c, box, 3);
        EXPECT_EQ(g_tutorialStops, 4) << "a box its owner keeps says so again";
    });
}

}  // namespace
}  // namespace gametest
