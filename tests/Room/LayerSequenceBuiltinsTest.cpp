// The layer_sequence built-ins and sequence_instance_exists over a loaded game: elements made,
// moved and asked after, their instances' head, direction, pause and play, and elements made in
// a room that is not current, which get their instance when it is entered.
#include "runner/Sequence/SequenceInstance.h"
#include "tests/Room/LayerElementTestUtil.h"
#include "tests/Sequence/SequenceRoomTestUtil.h"

namespace layerelementtest {
namespace {

// Sequences: 0 "seq_a" (length 30), 1 "seq_b" (length 12). Room 0 "rm" (current): layers
// "Assets" (id 2) with a sprite element and "Other" (id 3). Room 1 "rm_far": layer "Far" (id 5).
class LayerSequenceBuiltins : public LayerElementGame {
protected:
    // The call list is a global that outlives the fixture. It is cleared after the base teardown,
    // so whatever that records does not reach the next test either.
    void TearDown() override
    {
        LayerElementGame::TearDown();
        seqroom::g_calls.clear();
    }

    // Builds the game described above, loads it and starts it in room 0. Each test calls this
    // first, since the helpers below look things up in the room it stores.
    void Start()
    {
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 100000;
        g.header.roomOrder = {0, 1};
        g.objects = {Obj("a", {}, 0)};
        g.sprites = {SquareSprite()};
        datawriter::SequenceDesc a, b;
        a.name = "seq_a";
        a.length = 30;
        b.name = "seq_b";
        b.length = 12;
        g.sequences = {a, b};
        // Run on the game's own list, because a and b were copied into it and numbering them now
        // would not reach the copies.
        datawriter::NumberTracks(g.sequences);
        RoomLayerDesc assets = Layer("Assets", 2, LAYER_ASSETS, 50);
        LayerAssetDesc sprite;
        sprite.name = "spr_square";
        sprite.index = 0;
        // Gives "Assets" an element of another kind, which the tests use to see how the built-ins
        // treat an id that exists but is not a sequence.
        assets.sprites = {sprite};
        RoomDesc first, far;
        first.name = "rm";
        first.format = 2;
        first.layers = {assets, Layer("Other", 3, LAYER_ASSETS, 40)};
        far.name = "rm_far";
        far.format = 2;
        far.layers = {Layer("Far", 5, LAYER_ASSETS, 0)};
        g.rooms = {first, far};
        ASSERT_TRUE(Load(g)) << log.text;
        // The sequences can be found only once the game is loaded, and they get their event
        // methods before it starts, so that calls are recorded from the first instance on.
        for (const char* name : {"seq_a", "seq_b"}) {
            CSequence* sequence = Sequence_FindByName(name);
            ASSERT_NE(sequence, nullptr) << name;
            seqroom::GiveEventMethods(sequence);
        }
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        room = g_CurrentRoom;
        // Drops whatever the start recorded, so the tests can compare the whole list with the
        // calls they cause themselves.
        seqroom::g_calls.clear();
    }

    // A new element of seq_a on "Assets" and its instance.
    double Place(const char* sequence = "seq_a")
    {
        // The position 5, 6 is relied on by the test of a new element's values.
        return Real("layer_sequence_create", {"Assets", 5, 6, sequence});
    }
    // Goes from element id to element, then from its instanceId to the instance. Gives null when
    // the id is no sequence element in the stored room, so a test that changes rooms has to update
    // that member first.
    CSequenceInstance* InstanceOf(double id) const
    {
        const auto* e = static_cast<const LayerSequenceElement*>(
            Layer_FindElementOfKind(room, int32_t(id), LAYER_ELEMENT_SEQUENCE));
        return e ? Sequence_GetInstance(e->instanceId) : nullptr;
    }
    uint32_t ChangeFlags(double id) const
    {
        // The id must belong to a sequence element in the stored room, as the found element is
        // cast and read directly.
        return static_cast<const LayerSequenceElement*>(Layer_FindElement(room, int32_t(id), nullptr))->changeFlags;
    }
};

TEST_F(LayerSequenceBuiltins, ElementSettersStoreMarkTheirChangeAndLogForOtherElements)
{
    Start();
    const double id = Place();
    EXPECT_EQ(ChangeFlags(id), 0u);
    const int32_t sprite = ElementOf(2, LAYER_ELEMENT_SPRITE);
    // The setters share change bits by group: x and y mark 0x4000, both scales 0x8000 and the
    // angle 0x80000. The values are exact in binary, so the getters can be compared without a
    // tolerance.
    const struct {
        const char* setter;
        const char* getter;
        double value;
        uint32_t change;
    } cases[] = {
        {"layer_sequence_x", "layer_sequence_get_x", -7.5, 0x4000},
        {"layer_sequence_y", "layer_sequence_get_y", 8.25, 0x4000},
        {"layer_sequence_xscale", "layer_sequence_get_xscale", 2, 0x8000},
        {"layer_sequence_yscale", "layer_sequence_get_yscale", -1, 0x8000},
        {"layer_sequence_angle", "layer_sequence_get_angle", 90, 0x80000},
    };
    for (const auto& c : cases) {
        auto* e = static_cast<LayerSequenceElement*>(Layer_FindElement(room, int32_t(id), nullptr));
        // Cleared for each case because the bits would otherwise pile up: after x, the y setter
        // would pass on a bit already set, and xscale would show 0xC000 instead of 0x8000.
        e->changeFlags = 0;
        EXPECT_EQ(Real(c.setter, {id, c.value}), -1) << c.setter;
        EXPECT_EQ(Real(c.getter, {id}), c.value) << c.setter;
        EXPECT_EQ(ChangeFlags(id), c.change) << c.setter;

        // The whole log text is compared, so it has to be empty before each refused call. An
        // element of the wrong kind and an id that does not exist get the same message.
        log.text.clear();
        EXPECT_EQ(Real(c.setter, {sprite, c.value}), -1) << c.setter << " of a sprite element";
        EXPECT_EQ(log.text, std::string(c.setter) + "() - invalid sequence element specified") << c.setter;
        log.text.clear();
        Real(c.setter, {12345, c.value});
        EXPECT_EQ(log.text, std::string(c.setter) + "() - invalid sequence element specified") << c.setter;
        EXPECT_EQ(Real(c.getter, {sprite}), -1) << c.getter << " of a sprite element";
    }
    // The refused setters must have left the sprite element in place and still of its own kind.
    EXPECT_EQ(Layer_FindElementOfKind(room, sprite, LAYER_ELEMENT_SPRITE)->kind, LAYER_ELEMENT_SPRITE);
}

TEST_F(LayerSequenceBuiltins, ANewElementAndWhatMissingElementsAnswer)
{
    Start();
    const double id = Place();
    const CSequenceInstance* instance = InstanceOf(id);
    ASSERT_NE(instance, nullptr) << "set up at once in the current room";
    // Creation alone runs the create method once and nothing else; no step has been taken yet.
    EXPECT_EQ(seqroom::g_calls, (std::vector<std::string>{"event_create@" + std::to_string(instance->id)}));
    // The made column mixes the position given by Place and the 30 of seq_a with the starting
    // values of an instance. The missing column is -1 except for the head direction, which answers
    // 1 and so cannot tell a missing element from one playing forwards.
    const struct {
        const char* getter;
        double made, missing;
    } cases[] = {
        {"layer_sequence_get_x", 5, -1},         {"layer_sequence_get_y", 6, -1},
        {"layer_sequence_get_angle", 0, -1},     {"layer_sequence_get_xscale", 1, -1},
        {"layer_sequence_get_yscale", 1, -1},    {"layer_sequence_get_headpos", 0, -1},
        {"layer_sequence_get_headdir", 1, 1},    {"layer_sequence_get_speedscale", 1, -1},
        {"layer_sequence_get_length", 30, -1},   {"layer_sequence_is_paused", 0, -1},
        {"layer_sequence_is_finished", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real(c.getter, {id}), c.made) << c.getter;
        EXPECT_EQ(Real(c.getter, {12345}), c.missing) << c.getter;
    }
    EXPECT_EQ(Real("layer_sequence_get_sequence", {12345}), -1);
    EXPECT_EQ(Real("layer_sequence_get_instance", {12345}), -1);

    const ksl::Value sequence = Call("layer_sequence_get_sequence", {id});
    ASSERT_EQ(RValue_GetKind(&sequence.v), KIND_OBJECT);
    // Compared by pointer: the built-in hands out the loaded sequence object itself, and the
    // instance below likewise, not copies.
    EXPECT_EQ(sequence.v.pObj, Sequence_FindByName("seq_a"));
    const ksl::Value object = Call("layer_sequence_get_instance", {id});
    ASSERT_EQ(RValue_GetKind(&object.v), KIND_OBJECT);
    EXPECT_EQ(object.v.pObj, instance);
}

TEST_F(LayerSequenceBuiltins, HeadPositionClampsAndMovesBothHeads)
{
    Start();
    const double id = Place();
    CSequenceInstance* instance = InstanceOf(id);
    ASSERT_NE(instance, nullptr);
    // Positions are held to 0 up to the length, both ends included. With seq_a's 30, 45 becomes 30
    // and -5 becomes 0, while 29.75 is kept with its fraction.
    const struct {
        double position, expected;
    } cases[] = {{12.5, 12.5}, {45, 30}, {30, 30}, {-5, 0}, {0, 0}, {29.75, 29.75}};
    for (const auto& c : cases) {
        // 99 lies outside the clamped range, so a matching previous head can only have been
        // written by the setter.
        instance->previousHeadPosition = 99;
        EXPECT_EQ(Real("layer_sequence_headpos", {id, c.position}), -1);
        EXPECT_FLOAT_EQ(instance->headPosition, float(c.expected)) << c.position;
        EXPECT_FLOAT_EQ(instance->previousHeadPosition, float(c.expected)) << "the previous head follows";
        EXPECT_EQ(Real("layer_sequence_get_headpos", {id}), c.expected) << c.position;
    }
}

TEST_F(LayerSequenceBuiltins, HeadDirectionTakesOnlyTheSignAndSpeedScaleIsStored)
{
    Start();
    const double id = Place();
    // The order of the cases matters, because zero keeps the direction already set: after -0.25 it
    // still answers -1, and after 7 it answers 1. Sizes are dropped, so -3 gives -1.
    const struct {
        double given, expected;
    } cases[] = {{-0.25, -1}, {0, -1}, {7, 1}, {0, 1}, {-3, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Real("layer_sequence_headdir", {id, c.given}), -1);
        EXPECT_EQ(Real("layer_sequence_get_headdir", {id}), c.expected) << c.given;
    }
    EXPECT_EQ(Real("layer_sequence_speedscale", {id, 2.5}), -1);
    EXPECT_EQ(Real("layer_sequence_get_speedscale", {id}), 2.5);
}

TEST_F(LayerSequenceBuiltins, PlayRestartsAFinishedInstanceFromTheEndItLeavesAndOnlyResumesOthers)
{
    Start();
    const double id = Place();
    CSequenceInstance* instance = InstanceOf(id);
    ASSERT_NE(instance, nullptr);
    // A finished instance starts again from the end its direction leaves: backwards from 30 - 1 =
    // 29, forwards from 0. An unfinished one keeps its head.
    const struct {
        bool finished;
        float direction;
        float headAfter;
    } cases[] = {
        {true, -1, 29},    // backwards: length - 1
        {true, 1, 0},      // forwards: the start
        {false, -1, 17},   // unfinished: resumed only
        {false, 1, 17},
    };
    for (const auto& c : cases) {
        // The state is written straight into the instance, which saves playing it to an end. The
        // head is put at 17, which is neither restart position, so a moved head and a kept one
        // cannot be confused.
        instance->finished = c.finished;
        instance->paused = 1;
        instance->headDirection = c.direction;
        instance->headPosition = instance->previousHeadPosition = 17;
        EXPECT_EQ(Real("layer_sequence_play", {id}), -1);
        EXPECT_EQ(instance->paused, 0);
        EXPECT_EQ(instance->finished, 0);
        EXPECT_FLOAT_EQ(instance->headPosition, c.headAfter) << c.finished << " " << c.direction;
        EXPECT_FLOAT_EQ(instance->previousHeadPosition, c.headAfter);
    }
}

TEST_F(LayerSequenceBuiltins, PauseHoldsTheInstance)
{
    Start();
    const double id = Place();
    EXPECT_EQ(Real("layer_sequence_is_paused", {id}), 0);
    EXPECT_EQ(Real("layer_sequence_pause", {id}), -1);
    EXPECT_EQ(Real("layer_sequence_is_paused", {id}), 1);
    EXPECT_EQ(Real("layer_sequence_pause", {id}), -1) << "a paused instance is left as it is";
    EXPECT_EQ(Real("layer_sequence_is_paused", {id}), 1);

    CSequenceInstance* instance = InstanceOf(id);
    // Steps the room's sequences directly instead of running a whole game step. The same call is
    // made after play, so the pause is the only difference between the two outcomes.
    Sequence_UpdateRoom(room);
    EXPECT_FLOAT_EQ(instance->headPosition, 0) << "a paused head stays";
    Real("layer_sequence_play", {id});
    EXPECT_EQ(Real("layer_sequence_is_paused", {id}), 0);
    Sequence_UpdateRoom(room);
    // Only asks that the head moved, without tying the test to how far one update takes it.
    EXPECT_GT(instance->headPosition, 0);
}

TEST_F(LayerSequenceBuiltins, DestroyRunsTheDestroyMethodAndTakesAnyKindOfElement)
{
    Start();
    const double id = Place();
    // Copied out first, since the instance is gone once the element is destroyed and the id is
    // still needed for the expected calls and the lookup.
    const int32_t instanceId = InstanceOf(id)->id;
    // Removes the create call made by Place, leaving the list to the destruction alone.
    seqroom::g_calls.clear();
    EXPECT_EQ(Real("layer_sequence_destroy", {id}), -1);
    const std::string at = "@" + std::to_string(instanceId);
    // The order is part of the check: the destroy method runs before the clean-up method, both on
    // the same instance.
    EXPECT_EQ(seqroom::g_calls, (std::vector<std::string>{"event_destroy" + at, "event_clean_up" + at}));
    EXPECT_EQ(Layer_FindElement(room, int32_t(id), nullptr), nullptr);
    EXPECT_EQ(Sequence_GetInstance(instanceId), nullptr);
    // The room keeps its own list of sequence element ids, and destroying the element has to take
    // it out of there as well.
    EXPECT_EQ(room->sequenceElementIds.count, 0);

    const int32_t sprite = ElementOf(2, LAYER_ELEMENT_SPRITE);
    ASSERT_GE(sprite, 0);
    EXPECT_EQ(Real("layer_sequence_destroy", {sprite}), -1);
    EXPECT_EQ(Layer_FindElement(room, sprite, nullptr), nullptr) << "a sprite element goes too";
}

TEST_F(LayerSequenceBuiltins, ExistsAsksTheGivenLayer)
{
    Start();
    const double id = Place();
    const int32_t sprite = ElementOf(2, LAYER_ELEMENT_SPRITE);
    // The layer may be given by name, in any case, or by id. The answer is 0 for the right element
    // on the wrong layer, for the sprite element on its own layer, and for an unknown layer, which
    // does not raise here as it does in layer_sequence_create.
    const struct {
        ksl::Value layer;
        double element, expected;
    } cases[] = {
        {"Assets", id, 1}, {"assets", id, 1}, {2, id, 1}, {"Other", id, 0}, {3, id, 0},
        {"Assets", double(sprite), 0}, {"Nowhere", id, 0}, {"Assets", 12345, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real("layer_sequence_exists", {c.layer, c.element}), c.expected) << c.element;
}

TEST_F(LayerSequenceBuiltins, SequenceInstanceExistsAnswersABool)
{
    Start();
    const CSequence* a = Sequence_FindByName("seq_a");
    const CSequence* b = Sequence_FindByName("seq_b");
    // The argument is the sequence's index, not an element or instance id. Nothing has been placed
    // yet, so the answer is false, but still as a bool.
    ksl::Value before = Call("sequence_instance_exists", {double(a->index)});
    EXPECT_EQ(RValue_GetKind(&before.v), KIND_BOOL);
    EXPECT_EQ(before.real(), 0);
    // Only seq_b is placed, so its answer turns true while the one for seq_a has to stay 0.
    Place("seq_b");
    const ksl::Value placed = Call("sequence_instance_exists", {double(b->index)});
    EXPECT_EQ(RValue_GetKind(&placed.v), KIND_BOOL);
    EXPECT_EQ(placed.real(), 1);
    EXPECT_EQ(Real("sequence_instance_exists", {double(a->index)}), 0);
}

TEST_F(LayerSequenceBuiltins, CreateFindsTheSequenceAnyWayAndRaisesForWhatIsMissing)
{
    Start();
    const CSequence* b = Sequence_FindByName("seq_b");
    ksl::Value object;
    object.v = RValue_Object(const_cast<CSequence*>(b));
    // The same sequence is given by name, by index and as an object. The length 12 shows that
    // seq_b was found each time, as seq_a would answer 30.
    for (const ksl::Value& which : {ksl::Value("seq_b"), ksl::Value(double(b->index)), object}) {
        const double id = Real("layer_sequence_create", {"Other", 1, 2, which});
        ASSERT_GE(id, 0);
        EXPECT_EQ(Real("layer_sequence_get_length", {id}), 12);
        EXPECT_EQ(Real("layer_sequence_exists", {"Other", id}), 1);
    }
    EXPECT_EQ(Error("layer_sequence_create", {"Nowhere", 0, 0, "seq_a"}),
              "layer_sequence_create() - could not find specified layer in current room");
    EXPECT_EQ(Error("layer_sequence_create", {"Assets", 0, 0, "SEQ_A"}),
              "layer_sequence_create() - couldn't find specified sequence\n")
        << "names match exactly";
    // The game has two sequences, 0 and 1, so index 7 is out of range and raises the same message
    // as an unknown name.
    EXPECT_EQ(Error("layer_sequence_create", {"Assets", 0, 0, 7}),
              "layer_sequence_create() - couldn't find specified sequence\n");
}

TEST_F(LayerSequenceBuiltins, WrongArgumentCountsRaise)
{
    Start();
    const struct {
        const char* name;
        int count;
    } cases[] = {
        {"layer_sequence_create", 4},        {"layer_sequence_destroy", 1},       {"layer_sequence_exists", 2},
        {"layer_sequence_x", 2},             {"layer_sequence_y", 2},             {"layer_sequence_angle", 2},
        {"layer_sequence_xscale", 2},        {"layer_sequence_yscale", 2},        {"layer_sequence_headpos", 2},
        {"layer_sequence_headdir", 2},       {"layer_sequence_pause", 1},         {"layer_sequence_play", 1},
        {"layer_sequence_speedscale", 2},    {"layer_sequence_get_x", 1},         {"layer_sequence_get_y", 1},
        {"layer_sequence_get_angle", 1},     {"layer_sequence_get_xscale", 1},    {"layer_sequence_get_yscale", 1},
        {"layer_sequence_get_headpos", 1},   {"layer_sequence_get_headdir", 1},   {"layer_sequence_get_sequence", 1},
        {"layer_sequence_get_instance", 1},  {"layer_sequence_is_paused", 1},     {"layer_sequence_is_finished", 1},
        {"layer_sequence_get_speedscale", 1}, {"layer_sequence_get_length", 1},   {"sequence_instance_exists", 1},
    };
    for (const auto& c : cases) {
        // One argument more than the built-in takes, so layer_sequence_create gets five. The count
        // has to be refused before the zeros are looked up as layers or elements, or another
        // message would come out.
        std::vector<ksl::Value> args(size_t(c.count + 1), ksl::Value(0.0));
        EXPECT_EQ(Error(c.name, args), std::string(c.name) + "() - wrong number of arguments") << c.name;
    }
}

TEST_F(LayerSequenceBuiltins, AnElementMadeForAnotherRoomIsSetUpWhenThatRoomIsEntered)
{
    Start();
    // Points the layer built-ins at room 1, where "Far" is; the lookup by name would fail in the
    // current room. The reset below has to come before the existence check, which is meant to ask
    // the current room.
    Call("layer_set_target_room", {1});
    const double id = Real("layer_sequence_create", {"Far", 3, 4, "seq_b"});
    Call("layer_reset_target_room");
    ASSERT_GE(id, 0);
    // Looked up through Room_Get(1), because the fixture's stored room is still room 0 and does
    // not hold this element.
    const auto* waiting =
        static_cast<const LayerSequenceElement*>(Layer_FindElement(Room_Get(1), int32_t(id), nullptr));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->instanceId, -1) << "no instance while its room is not current";
    EXPECT_FALSE(waiting->setUp);
    EXPECT_TRUE(seqroom::g_calls.empty());
    EXPECT_EQ(Real("layer_sequence_exists", {"Far", id}), 0) << "not in the current room";

    Run_GotoRoom(1);
    // InstanceOf searches the stored room, so it has to follow the change or the element would not
    // be found.
    room = g_CurrentRoom;
    ASSERT_EQ(g_CurrentRoomIndex, 1);
    const CSequenceInstance* instance = InstanceOf(id);
    ASSERT_NE(instance, nullptr) << "made on entering the room";
    EXPECT_EQ(instance->sequenceId, Sequence_FindByName("seq_b")->index);
    // The list was empty before the room change, so this one create call came from entering the
    // room.
    EXPECT_EQ(seqroom::g_calls, (std::vector<std::string>{"event_create@" + std::to_string(instance->id)}));
    EXPECT_EQ(Real("layer_sequence_get_x", {id}), 3);
    EXPECT_EQ(Real("sequence_instance_exists", {Sequence_FindByName("seq_b")->index}), 1);
}

}  // namespace
}  // namespace layerelementtest
