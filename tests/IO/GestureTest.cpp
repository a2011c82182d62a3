// The gesture recogniser frame by frame under a manual clock: fingers are the devices' button 1
// and positions, set in the frame input state; what it queues each frame is read back with the
// event maps.
#include "platform/os/Clock.h"
#include "runner/Code/RValue.h"
#include "runner/Function/Function_Interaction.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/Gesture.h"
#include "runner/IO/InputPlayback.h"
#include "runner/IO/IO_InputState.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/Run_Events.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/IO/SandboxFixture.h"
#include "tests/Object/ObjtBuilder.h"
#include "tests/TestSupport/SpriteShapes.h"
#include "tests/TestSupport/CallBuiltin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Map = std::map<std::string, double>;

// One queued event with its map copied out, so it can be checked after the map itself is freed at
// the next frame.
struct Fired {
    int32_t number;
    Map map;
};

// Copies the numeric field of each entry; an index with no map gives an empty result.
Map MapOf(int32_t index)
{
    Map out;
    CDS_Map* m = DsMap_Get(index);
    if (!m) return out;
    for (CDS_MapNode* n = m->FirstNode(); n; n = m->NextNode(n))
        out[RValue_StringText(&n->entry.key)] = n->entry.value.val;
    return out;
}

// Replaces the real clock with a manual one and provides one object that listens for taps. Touch
// state and settings are global, so they are reset both before and after a test.
class GestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timing_SetClock(&clock);
        ObjectTable_Init();
        const int32_t object = Object_AddInternal();
        // Without an object that has a gesture event nothing is followed. One event is enough for
        // other kinds too: the drag and pinch tests below run with this tap alone.
        Object_Get(object)->AddOwnEvent(EVENT_GESTURE, GESTURE_TAP, new CObjectEvent{nullptr, object});
        Gesture_FreeAll();
        Gesture_Settings() = GestureSettings();
        for (int d = 0; d < IO_MOUSE_DEVICES; ++d) Finger(d, false, 0, 0);
    }
    void TearDown() override
    {
        Gesture_FreeAll();
        Gesture_Settings() = GestureSettings();
        for (int d = 0; d < IO_MOUSE_DEVICES; ++d) Finger(d, false, 0, 0);
        ObjectTable_Free();
        // The clock is a member of the fixture, so Timing must let go of it before the fixture is
        // destroyed.
        Timing_SetClock(nullptr);
    }

    // Sets button 1 and the position of one device. The state stays until it is set again, so a
    // finger held down needs no call in the frames between.
    static void Finger(int device, bool down, int32_t x, int32_t y)
    {
        IO_State().buttonDown[1 + IO_MOUSE_BUTTONS * device] = down ? 1 : 0;
        IO_SetDevicePosition(device, x, y);
    }

    // One frame micros after the last; answers what it queued.
    std::vector<Fired> Frame(int64_t micros = 16000)
    {
        // Time moves before the frame is processed, so micros is the age the recogniser sees since
        // the frame before.
        clock.Advance(micros);
        Gesture_ProcessFrame();
        std::vector<Fired> out;
        for (const GestureEvent& e : Gesture_Queued()) out.push_back({e.number, MapOf(e.map)});
        return out;
    }

    static std::vector<int32_t> Numbers(const std::vector<Fired>& fired)
    {
        std::vector<int32_t> out;
        for (const Fired& f : fired) out.push_back(f.number);
        return out;
    }

    // Counts microseconds and starts at 5 s.
    os::ManualClock clock{5000000};
};

using Numbers_t = std::vector<int32_t>;

// The second press comes 40 ms after the first release and 5 pixels away, inside both limits, so
// its release queues a tap with count 2 and a double tap after it.
TEST_F(GestureTest, AQuickClickIsATapAndASecondOneNearbyADoubleTap)
{
    Finger(0, true, 100, 100);
    EXPECT_TRUE(Frame().empty());
    Finger(0, false, 100, 100);
    std::vector<Fired> fired = Frame(50000);
    ASSERT_EQ(Numbers(fired), (Numbers_t{GESTURE_TAP}));
    // The size is checked before any key is read, because operator[] on a std::map adds a key that
    // is not there.
    EXPECT_EQ(fired[0].map.size(), 21u) << "the 20 keys and tapcount";
    EXPECT_EQ(fired[0].map["tapcount"], 1);
    EXPECT_EQ(fired[0].map["rawposX"], 100);
    EXPECT_EQ(fired[0].map["touch"], 0);

    // Within 0.1 s and 0.1 in (9.6 pixels at 96 dpi).
    Finger(0, true, 105, 100);
    EXPECT_TRUE(Frame(40000).empty());
    Finger(0, false, 105, 100);
    fired = Frame(40000);
    ASSERT_EQ(Numbers(fired), (Numbers_t{GESTURE_TAP, GESTURE_DOUBLE_TAP}));
    EXPECT_EQ(fired[0].map["tapcount"], 2);
    EXPECT_EQ(fired[1].map.size(), 20u);

    // Too late for another: the tap ends, and the next click starts afresh.
    EXPECT_TRUE(Frame(200000).empty());
    EXPECT_EQ(Gesture_GestureCount(), 0);
    Finger(0, true, 300, 100);
    Frame();
    Finger(0, false, 300, 100);
    fired = Frame();
    ASSERT_EQ(Numbers(fired), (Numbers_t{GESTURE_TAP}));
    EXPECT_EQ(fired[0].map["tapcount"], 1);
    EXPECT_NE(fired[0].map["gesture"], 0) << "a new gesture id";
}

// Each case breaks one limit and keeps the other: 20 pixels is beyond 9.6 but comes after 40 ms,
// and 150 ms is beyond 0.1 s but at the same place. Both must give a plain tap with count 1.
TEST_F(GestureTest, ASecondClickTooFarOrTooLateCountsAfresh)
{
    struct Case {
        const char* what;
        int32_t secondX;
        int64_t gap;
    };
    for (const Case& c : {Case{"too far", 120, 40000}, Case{"too late", 100, 150000}}) {
        SCOPED_TRACE(c.what);
        Gesture_FreeAll();
        Finger(0, true, 100, 100);
        Frame();
        Finger(0, false, 100, 100);
        Frame();
        Finger(0, true, c.secondX, 100);
        Frame(c.gap);
        Finger(0, false, c.secondX, 100);
        std::vector<Fired> fired = Frame();
        ASSERT_EQ(Numbers(fired), (Numbers_t{GESTURE_TAP}));
        EXPECT_EQ(fired[0].map["tapcount"], 1);
        EXPECT_EQ(fired[0].map["rawposX"], c.secondX);
        // Lets the last tap run out, so the next case does not count as its second click.
        Frame(200000);
    }
}

// The press is seen in the first frame. 100 ms later it is still too short for a drag; another 70
// ms make 170 ms, past the 0.16 s limit.
TEST_F(GestureTest, HoldingStillStartsADragAndAFastReleaseFlicks)
{
    Finger(0, true, 50, 60);
    Frame();
    EXPECT_TRUE(Frame(100000).empty());
    std::vector<Fired> fired = Frame(70000);
    ASSERT_EQ(Numbers(fired), (Numbers_t{GESTURE_DRAG_START})) << "held past 0.16 s without moving";
    EXPECT_EQ(fired[0].map["rawposX"], 50);
    EXPECT_EQ(fired[0].map["rawstartposY"], 60);
    EXPECT_TRUE(Frame().empty()) << "no movement, no dragging";

    struct Step {
        int32_t dx;
        bool lift;
        Numbers_t want;
        double isflick;
    };
    // 30 pixels in 16 ms: 0.3125 in / 0.016 s, far above 2 in/s.
    for (const Step& s : {Step{10, false, {GESTURE_DRAGGING}, -1}, Step{30, false, {GESTURE_DRAGGING}, -1},
                          Step{0, true, {GESTURE_DRAG_END, GESTURE_FLICK}, 1}}) {
        // The finger lifts at 80, where the last move left it, so the flick comes from movement
        // before the release and not from the releasing frame.
        const int32_t x = 50 + s.dx;
        Finger(0, !s.lift, s.lift ? 80 : x, 60);
        fired = Frame();
        ASSERT_EQ(Numbers(fired), s.want);
        if (s.isflick >= 0) {
            EXPECT_EQ(fired[0].map["isflick"], s.isflick);
        }
        if (!s.lift) {
            // The difference is taken from the frame before, not from the start of the drag: 60 -
            // 50 = 10, then 80 - 60 = 20.
            EXPECT_EQ(fired[0].map["rawdiffX"], x - (s.dx == 10 ? 50 : 60));
        }
    }
    // fired still holds the last step, so this is the map of the drag end.
    EXPECT_EQ(fired[0].map.size(), 21u) << "the 20 keys and isflick";
    EXPECT_EQ(Gesture_GestureCount(), 0);
}

// A jump of 30 pixels starts the drag without any waiting. After it the finger moves 1 pixel in
// 100 ms, about 0.1 in/s, and then rests, far below the 2 in/s a flick needs.
TEST_F(GestureTest, ASlowReleaseEndsTheDragWithoutAFlick)
{
    Finger(0, true, 50, 60);
    Frame();
    Finger(0, true, 80, 60);
    ASSERT_EQ(Numbers(Frame()), (Numbers_t{GESTURE_DRAG_START})) << "moved past 0.1 in in one frame";
    Finger(0, true, 81, 60);
    Frame(100000);
    Finger(0, false, 81, 60);
    std::vector<Fired> fired = Frame(100000);
    ASSERT_EQ(Numbers(fired), (Numbers_t{GESTURE_DRAG_END}));
    EXPECT_EQ(fired[0].map["isflick"], 0);
}

// Checks the order of events for both two-finger gestures: one start, then changes, then an end
// when one finger lifts.
TEST_F(GestureTest, TwoFingersApartPinchOutAndTurningRotates)
{
    Finger(0, true, 100, 100);
    Finger(1, true, 200, 100);
    Frame();
    // Both move apart along the line between them.
    std::vector<int32_t> seen;
    std::vector<Fired> pinch;
    // The fingers start 100 pixels apart and gain 20 a frame: 120, 140, 160, 180. A growing
    // distance has to read as pinching out, with scales above 1.
    for (int i = 1; i <= 4; ++i) {
        Finger(0, true, 100 - 10 * i, 100);
        Finger(1, true, 200 + 10 * i, 100);
        for (Fired& f : Frame()) {
            seen.push_back(f.number);
            // Other gesture numbers may be queued in the same frames; only the pinch events are
            // compared.
            if (f.number >= GESTURE_PINCH_START && f.number <= GESTURE_PINCH_END) pinch.push_back(f);
        }
    }
    Finger(1, false, 240, 100);
    for (Fired& f : Frame()) {
        seen.push_back(f.number);
        if (f.number >= GESTURE_PINCH_START && f.number <= GESTURE_PINCH_END) pinch.push_back(f);
    }
    ASSERT_GE(pinch.size(), 3u);
    EXPECT_EQ(pinch.front().number, GESTURE_PINCH_START);
    EXPECT_EQ(pinch.front().map["relativescale"], 1);
    EXPECT_EQ(pinch.front().map.size(), 23u);
    EXPECT_EQ(pinch[1].number, GESTURE_PINCH_OUT);
    EXPECT_GT(pinch[1].map["relativescale"], 1);
    EXPECT_GT(pinch[1].map["absolutescale"], 1);
    // The end event carries both scales as 1, not the last ones reached.
    EXPECT_EQ(pinch.back().number, GESTURE_PINCH_END);
    EXPECT_EQ(pinch.back().map["absolutescale"], 1);
    EXPECT_EQ(pinch.back().map["relativescale"], 1);
    Finger(0, false, 60, 100);
    Frame();
    Frame();

    // Turning about the midpoint, a degree-sized step a frame past the rotate time.
    Gesture_FreeAll();
    std::vector<Fired> rotate;
    // The fingers sit opposite each other on a circle of radius 50 and turn 3 degrees a frame,
    // from 0 to 60. Their distance stays near 100.
    const double cx = 150, cy = 150, r = 50;
    for (int i = 0; i <= 20; ++i) {
        const double a = i * 3 * std::numbers::pi / 180;
        // Positions are whole pixels, and one pixel at this radius is a little over 1 degree,
        // which is why the angle check below allows 1 degree either way.
        Finger(0, true, int32_t(std::lround(cx - r * std::cos(a))), int32_t(std::lround(cy - r * std::sin(a))));
        Finger(1, true, int32_t(std::lround(cx + r * std::cos(a))), int32_t(std::lround(cy + r * std::sin(a))));
        for (Fired& f : Frame())
            if (f.number >= GESTURE_ROTATE_START) rotate.push_back(f);
    }
    // Lifting one finger ends the rotation while the other is still down.
    Finger(0, false, 0, 0);
    for (Fired& f : Frame())
        if (f.number >= GESTURE_ROTATE_START) rotate.push_back(f);
    ASSERT_GE(rotate.size(), 3u);
    EXPECT_EQ(rotate.front().number, GESTURE_ROTATE_START);
    EXPECT_EQ(rotate.front().map.size(), 23u);
    EXPECT_EQ(rotate[1].number, GESTURE_ROTATING);
    EXPECT_NEAR(rotate[1].map["relativeangle"], 3, 1.0) << "degrees";
    EXPECT_EQ(rotate.back().number, GESTURE_ROTATE_END);
    // The absolute angle adds up over the turn, so at the end it is larger than at the first
    // rotating event.
    EXPECT_GT(rotate.back().map["absoluteangle"], rotate[1].map["absoluteangle"]);
    // The pivot is the midpoint between the fingers, the centre of the circle.
    EXPECT_EQ(rotate[1].map["rawpivotX"], cx);
}

// The table is rebuilt with an object that has no events. A click must then leave no touch and
// create no map, which the live map count before and after shows.
TEST_F(GestureTest, WithoutAGestureObjectNothingIsFollowed)
{
    ObjectTable_Free();
    ObjectTable_Init();
    Object_AddInternal();
    Gesture_FreeAll();
    int32_t slots = 0;
    const int32_t maps = DsMap_CountLive(&slots);
    Finger(0, true, 10, 10);
    Frame();
    Finger(0, false, 10, 10);
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(Gesture_TouchCount(), 0);
    EXPECT_EQ(DsMap_CountLive(&slots), maps);
}

// An event's map lives until the next frame is processed, so a reader has to use it in the same
// frame. Freeing everything also drops a touch whose finger is still down.
TEST_F(GestureTest, LastFramesMapsAreFreedAndShutdownFreesEverything)
{
    int32_t slots = 0;
    // Counts are compared with this starting number, so maps that were alive before do not matter.
    const int32_t maps = DsMap_CountLive(&slots);
    Finger(0, true, 10, 10);
    Frame();
    Finger(0, false, 10, 10);
    ASSERT_EQ(Frame().size(), 1u);
    EXPECT_EQ(DsMap_CountLive(&slots), maps + 1);
    Frame();
    EXPECT_EQ(DsMap_CountLive(&slots), maps) << "freed at the next frame";
    Finger(0, true, 10, 10);
    Frame();
    EXPECT_EQ(Gesture_TouchCount(), 1);
    Gesture_FreeAll();
    EXPECT_EQ(Gesture_TouchCount(), 0);
    EXPECT_EQ(Gesture_GestureCount(), 0);
}

// Targets are grouped by object in table order, and within one object they follow the order of
// creation. Object 0 gives instance 2, object 1 gives 1 and 5, hence 2, 1, 5.
TEST_F(GestureTest, TargetsAreTheInstancesUnderThePointInObjectListOrder)
{
    ObjectTable_Free();
    ObjectTable_Init();
    ObjtBuilder builder;
    ObjtObject first("obj_first"), second("obj_second"), deaf("obj_deaf");
    first.sprite = second.sprite = deaf.sprite = 0;
    first.events.push_back({EVENT_GESTURE, GESTURE_TAP, 0});
    second.events.push_back({EVENT_GESTURE, GESTURE_TAP, 0});
    deaf.events.push_back({EVENT_GESTURE, GESTURE_DOUBLE_TAP, 0});
    const std::vector<uint8_t> file = builder.Build({first, second, deaf}, 9);
    ASSERT_TRUE(Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9));
    // Built after loading, since the lists are made from the events of the loaded objects.
    Object_BuildEventLists();
    Sprite_Init();
    Sprite_Install(Sprite_Square(16));
    // Made in an order unlike the objects'; one far away, one whose object lacks the tap.
    std::vector<std::unique_ptr<CInstance>> made;
    // Position, instance id and object index. The click at 8, 8 misses instance 3 at 200, 200, and
    // instance 4 is under it but its object only has the double tap.
    const struct {
        float x, y;
        int32_t id, object;
    } placed[] = {{0, 0, 1, 1}, {4, 4, 2, 0}, {200, 200, 3, 0}, {2, 2, 4, 2}, {6, 6, 5, 1}};
    for (const auto& p : placed) made.push_back(std::make_unique<CInstance>(p.x, p.y, p.id, p.object, true));
    Gesture_FreeAll();
    Finger(0, true, 8, 8);
    Frame();
    Finger(0, false, 8, 8);
    Frame();
    ASSERT_EQ(Gesture_Queued().size(), 1u);
    EXPECT_EQ(Gesture_Queued()[0].targets, (std::vector<int32_t>{2, 1, 5}));
    // Gestures go first, then the instances, and the sprite they are drawn from last.
    Gesture_FreeAll();
    made.clear();
    Sprite_Init();
}

// Times are given in seconds and cut to whole microseconds: 0.0000015 s is 1.5 microseconds, is
// kept as 1 and answered as 0.000001. Speeds, angles and switches come back as given, a negative
// angle included.
TEST_F(GestureTest, SettingsKeepSecondsAsWholeMicroseconds)
{
    Function_Clear();
    // The gesture rows belong to newer-format games.
    Function_SetRegistrationFormat(true, true);
    Interaction_RegisterBuiltins();
    struct Case {
        const char* set;
        const char* get;
        double given, answered;
    };
    const Case cases[] = {
        {"gesture_drag_time", "gesture_get_drag_time", 0.25, 0.25},
        {"gesture_double_tap_time", "gesture_get_double_tap_time", 0.0000015, 0.000001},
        {"gesture_rotate_time", "gesture_get_rotate_time", 1.5, 1.5},
        {"gesture_flick_speed", "gesture_get_flick_speed", 3.5, 3.5},
        {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", -10, -10},
        {"gesture_tap_count", "gesture_get_tap_count", 0, 0},
    };
    for (const Case& c : cases) {
        RValue arg = RValue_Real(c.given), result = RValue_Undefined();
        CallBuiltinByName(c.set, &result, nullptr, nullptr, 1, &arg);
        // Cleared again, so the value compared comes from the getter and not from the setter
        // before it.
        result = RValue_Undefined();
        CallBuiltinByName(c.get, &result, nullptr, nullptr, 0, nullptr);
        EXPECT_DOUBLE_EQ(result.val, c.answered) << c.set;
    }
    EXPECT_EQ(Gesture_Settings().dragTime, 250000);
    EXPECT_EQ(Gesture_Settings().doubleTapTime, 1);
    Function_Clear();
}

// With counting off, a tap is held back until it is known whether a second click follows. A second
// click in time gives only the double tap; otherwise the tap is queued once the 0.1 s have passed.
TEST_F(GestureTest, WithTapCountOffASecondClickIsOnlyADoubleTap)
{
    Gesture_Settings().tapCount = false;
    Finger(0, true, 100, 100);
    Frame();
    Finger(0, false, 100, 100);
    EXPECT_TRUE(Frame().empty()) << "the tap waits for a second click";
    Finger(0, true, 102, 100);
    EXPECT_TRUE(Frame(30000).empty());
    Finger(0, false, 102, 100);
    EXPECT_EQ(Numbers(Frame()), (Numbers_t{GESTURE_DOUBLE_TAP}));

    Finger(0, true, 300, 100);
    Frame();
    Finger(0, false, 300, 100);
    Frame();
    // 150 ms without another press outlasts the double tap time and releases the waiting tap.
    std::vector<Fired> fired = Frame(150000);
    ASSERT_EQ(Numbers(fired), (Numbers_t{GESTURE_TAP})) << "the time passed";
    EXPECT_EQ(fired[0].map["tapcount"], 1);
}

// Two fingers recorded with all ten devices and played back: both moving towards each other
// pinch in, and lifting one ends the pinch.
class GesturePlaybackTest : public SandboxFixture {
protected:
    // The base fixture is set up first and torn down last, around the clock, the object table and
    // the input state made here.
    void SetUp() override
    {
        SandboxFixture::SetUp();
        Timing_SetClock(&clock);
        ObjectTable_Init();
        const int32_t object = Object_AddInternal();
        // The object listens for pinching in only, yet the start and end of the pinch are queued
        // as well.
        Object_Get(object)->AddOwnEvent(EVENT_GESTURE, GESTURE_PINCH_IN, new CObjectEvent{nullptr, object});
        Gesture_FreeAll();
        IO_Init();
    }
    void TearDown() override
    {
        Gesture_FreeAll();
        InputPlayback_Reset();
        IO_End();
        ObjectTable_Free();
        Timing_SetClock(nullptr);
        SandboxFixture::TearDown();
    }
    os::ManualClock clock{5000000};
};

TEST_F(GesturePlaybackTest, TwoFingersPlayedBackPinchIn)
{
    struct FrameInput {
        bool down0, down1;
        int32_t x0, x1;
    };
    // The distance shrinks by 24 pixels a frame, from 200 through 176, 152, 128 and 104 to 80. The
    // last frame lifts device 1 without moving either finger.
    std::vector<FrameInput> script = {{true, true, 100, 300}};
    for (int i = 1; i <= 5; ++i) script.push_back({true, true, 100 + 12 * i, 300 - 12 * i});
    script.push_back({true, false, 160, 240});
    IOInputState& s = IO_State();
    auto apply = [&](const FrameInput& f) {
        s.buttonDown[1] = f.down0;
        s.buttonDown[1 + IO_MOUSE_BUTTONS] = f.down1;
        s.deviceX[0] = f.x0;
        s.deviceX[1] = f.x1;
        s.deviceY[0] = s.deviceY[1] = 200;
    };
    InputPlayback_StartRecording(INPUT_PLAYBACK_ALL_MICE);
    // One update per frame, after the state is set, so that the update records that frame's input.
    for (const FrameInput& f : script) {
        apply(f);
        InputPlayback_Update();
    }
    InputPlayback_Save("pinch.bin");
    // Clears the live state before playback, so the fingers the recogniser follows come from the
    // recording.
    apply({false, false, 0, 0});

    InputPlayback_Load("pinch.bin");
    InputPlayback_StartPlayback();
    std::vector<int32_t> numbers;
    std::vector<Map> maps;
    for (size_t f = 0; f < script.size(); ++f) {
        // The update has to come before the gesture frame: it puts the recorded input into the
        // state the recogniser reads.
        InputPlayback_Update();
        clock.Advance(16000);
        Gesture_ProcessFrame();
        for (const GestureEvent& e : Gesture_Queued()) {
            if (e.number < GESTURE_PINCH_START || e.number > GESTURE_PINCH_END) continue;
            numbers.push_back(e.number);
            // Copied at once, because the next gesture frame frees the map.
            maps.push_back(MapOf(e.map));
        }
    }
    ASSERT_GE(numbers.size(), 3u);
    EXPECT_EQ(numbers.front(), GESTURE_PINCH_START);
    EXPECT_EQ(numbers.back(), GESTURE_PINCH_END);
    // The first and last entries are the start and the end; those between must all pinch in.
    for (size_t i = 1; i + 1 < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], GESTURE_PINCH_IN);
        EXPECT_LT(maps[i]["relativescale"], 1);
        // The first change must be strictly below the scale at the start; later ones may stay
        // level but not grow.
        EXPECT_LT(maps[i]["absolutescale"], maps[i - 1]["absolutescale"] + (i == 1 ? 0.0 : 1e-9));
    }
    EXPECT_EQ(maps.front()["touch1"], 0);
    EXPECT_EQ(maps.front()["touch2"], 1);
    EXPECT_EQ(maps.back().size(), 23u);
}

}  // namespace
