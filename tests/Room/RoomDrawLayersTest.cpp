// Layer scripts in the room drawing of a writer-built layered game: what a begin or end script
// runs with, and which layers a draw-event pass visits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/VM/CompiledRuntime.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Shader/EffectInstance.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// The code number Start attaches to object 0's draw event 72. Log() prints a run as this number,
// "@" and the instance id, so one run on instance 200001 reads "8@200001".
constexpr int32_t kDrawBeginCode = 8;

// What each layer script saw: its argument count and the event context.
struct ScriptCall {
    std::string name;
    int argc;
    int32_t type, number, object;
    // An effect event's argument when it is a 32-bit integer, else -1.
    int32_t layerArg = -1;
};
// Global because the recorders are plain functions without captures. It outlives a fixture, so
// SetUp clears it.
std::vector<ScriptCall> g_calls;

// The name is a template argument, so each instantiation is a separate function with its own
// address and knows which script it stands for without extra state. The argument must be an array
// with static storage, such as the constants below.
template <const char* Name>
RValue* Record(CInstance*, CInstance*, RValue* result, int argc, RValue**)
{
    g_calls.push_back({Name, argc, g_EventType, g_EventNumber, g_EventObject});
    return result;
}
template <const char* Name>
RValue* RecordEffect(CInstance*, CInstance*, RValue* result, int argc, RValue** args)
{
    // The argument count is tested first, so args[0] is not read when a script runs with no
    // arguments.
    const bool id = argc == 1 && RValue_GetKind(args[0]) == KIND_INT32;
    g_calls.push_back({Name, argc, g_EventType, g_EventNumber, g_EventObject, id ? args[0]->v32 : -1});
    return result;
}
constexpr char kFront[] = "front", kBack[] = "back", kBackEnd[] = "back end";
constexpr char kLayerBegin[] = "layer_begin", kLayerEnd[] = "layer_end";

class RoomDrawLayers : public RoomGame {
protected:
    void SetUp() override
    {
        RoomGame::SetUp();
        g_calls.clear();
    }
    void TearDown() override
    {
        // The method values are released before the base class takes the game down. After the last
        // round of the table test below they come through here twice with nothing stored in
        // between, so this relies on RValue_Free leaving a value that can be freed again.
        for (RValue* v : {&front, &back, &backEnd}) RValue_Free(v);
        RoomGame::TearDown();
    }
    // Object 0 has Draw Begin; one instance of it on "Front" (depth -10); "Back" (depth 10) has
    // none. Each layer's begin script records; "Back" has an end script too.
    void Start(std::vector<RoomInstanceDesc> more = {})
    {
        GameDesc g;
        g.header.major = 2;
        // Lies above the instance ids 200001 and 200002 that the tests place in the room.
        g.header.lastInstanceId = 300000;
        g.header.roomOrder = {0};
        g.objects = {Obj("a", {{EVENT_DRAW, 72, kDrawBeginCode}}, 0)};
        RoomLayerDesc frontLayer = Layer("Front", 1, LAYER_INSTANCES, -10);
        frontLayer.instances = {200001};
        RoomLayerDesc backLayer = Layer("Back", 2, LAYER_INSTANCES, 10);
        RoomDesc room;
        room.name = "rm";
        room.format = 2;
        room.layers = {frontLayer, backLayer};
        room.instances = {At(0, 200001)};
        for (RoomInstanceDesc& d : more) {
            // An instance needs both entries: its record in the room and its id in a layer's list.
            // Index 1 is "Back", so extra instances always land on the deeper layer.
            room.instances.push_back(d);
            room.layers[1].instances.push_back(d.id);
        }
        g.rooms = {room};
        // A failed ASSERT leaves only Start, not the test that called it.
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        // The scripts are attached after the game has started, because they are set on the layers
        // of g_CurrentRoom, which exist only from then on.
        VM_MakeMethod(&front, &Record<kFront>, nullptr);
        VM_MakeMethod(&back, &Record<kBack>, nullptr);
        VM_MakeMethod(&backEnd, &Record<kBackEnd>, nullptr);
        Layer_SetBeginScript(Layer_FindById(g_CurrentRoom, 1), &front);
        Layer_SetBeginScript(Layer_FindById(g_CurrentRoom, 2), &back);
        Layer_SetEndScript(Layer_FindById(g_CurrentRoom, 2), &backEnd);
    }
    // A filter on the layer whose host records its "layer_begin" and "layer_end" events; the
    // instance events go into the same record.
    void GiveFilter(int32_t layerId, bool enabled)
    {
        // Holds the new struct while its methods are being set, and is released only after the
        // EffectInstance has been given the host.
        RValue hostValue = RValue_Undefined();
        QBObjectBase* host = VM_NewStruct(&hostValue);
        for (auto [name, routine] : {std::pair{kLayerBegin, &RecordEffect<kLayerBegin>},
                                     std::pair{kLayerEnd, &RecordEffect<kLayerEnd>}}) {
            RValue method = RValue_Undefined();
            VM_MakeMethod(&method, routine, nullptr);
            Struct_SetValue(host, name, &method, 0);
            RValue_Free(&method);
        }
        auto info = std::make_shared<EffectInfo>();
        info->kind = EFFECT_KIND_FILTER;
        CLayer* layer = Layer_FindById(g_CurrentRoom, layerId);
        // The layer's previous effect value is freed before it is overwritten.
        RValue_Free(&layer->effect);
        layer->effect = RValue_Object(new EffectInstance(host, info));
        layer->effectEnabled = enabled;
        RValue_Free(&hostValue);
        // Captures nothing, so it can stay installed after this function returns. It writes to the
        // same list as the scripts, which is how the tests see an instance's event between a
        // layer's begin and end. The tests that call GiveFilter reset g_hook themselves.
        g_hook = [](CInstance* self, int32_t) {
            g_calls.push_back({"event@" + std::to_string(self->id), 0, g_EventType, g_EventNumber, g_EventObject});
        };
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const ScriptCall& c : g_calls) out.push_back(c.name);
        return out;
    }
    RValue front = RValue_Undefined(), back = RValue_Undefined(), backEnd = RValue_Undefined();
};

TEST_F(RoomDrawLayers, AMethodScriptRunsWithNoArgumentsAsTheLayersEvent)
{
    Start();
    // The number 1 and the object 77 differ from the 0 and the layer ids 1 and 2 that the scripts
    // must see, so a context that was not set, or not put back, shows up.
    g_EventType = 3;
    g_EventNumber = 1;
    g_EventObject = 77;
    Room_DrawLayers(Graphics_GetVisibleRegion());
    // "Back" at depth 10 comes before "Front" at -10. "Front" has no end script, so two layers
    // give three calls.
    EXPECT_EQ(Names(), (std::vector<std::string>{"back", "back end", "front"})) << "deepest first";
    for (const ScriptCall& c : g_calls) {
        EXPECT_EQ(c.argc, 0) << c.name;
        EXPECT_EQ(c.type, EVENT_DRAW) << c.name;
        EXPECT_EQ(c.number, 0) << c.name;
        // The event object carries the id of the layer being drawn, not an object index.
        EXPECT_EQ(c.object, c.name == "front" ? 1 : 2) << c.name;
    }
    EXPECT_EQ(g_EventType, 3) << "the context comes back";
    EXPECT_EQ(g_EventObject, 77);
    EXPECT_EQ(Layer_FindScriptInstance(), nullptr) << "a method needs no layer-script instance";
}

TEST_F(RoomDrawLayers, AScriptOfMinusOneRunsNothing)
{
    Start();
    // A real -1 and a null pointer both mean "no script". Neither may create the layer-script
    // instance, which the last check looks for.
    const RValue none = RValue_Real(-1);
    Layer_RunScript(1, &none, EVENT_DRAW, 0);
    Layer_RunScript(1, nullptr, EVENT_DRAW, 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Layer_FindScriptInstance(), nullptr);
}

TEST_F(RoomDrawLayers, AnEventOnlyOneInstanceHasVisitsOnlyItsLayer)
{
    Start();
    Room_DrawEventPass(Graphics_GetVisibleRegion(), EVENT_DRAW, 72);
    // "Back" has scripts too, but no instance with event 72, so its begin and end scripts stay
    // silent.
    EXPECT_EQ(Names(), (std::vector<std::string>{"front"}));
    EXPECT_EQ(Log(), (std::vector<std::string>{std::to_string(kDrawBeginCode) + "@200001"}));
    g_calls.clear();
    Room_DrawEventPass(Graphics_GetVisibleRegion(), EVENT_DRAW, 73);
    EXPECT_TRUE(g_calls.empty()) << "no instance has Draw End: no layer is visited";
}

TEST_F(RoomDrawLayers, AnEventOfMoreInstancesVisitsEveryLayer)
{
    // The second instance sits on "Back". With two instances having the event the pass walks both
    // layers, deepest first.
    Start({At(0, 200002)});
    Room_DrawEventPass(Graphics_GetVisibleRegion(), EVENT_DRAW, 72);
    EXPECT_EQ(Names(), (std::vector<std::string>{"back", "back end", "front"}));
}

TEST_F(RoomDrawLayers, AFilterLayerHasItsEffectEventsAroundItsPartOfAPass)
{
    using Names_ = std::vector<std::string>;
    struct Case {
        // moreInstances chooses between the single-instance pass and the full walk; the effect
        // events must wrap the layer the same way in both. "Back" gets no filter, so no layer_
        // entries appear around it.
        bool moreInstances, enabled;
        Names_ expected;
        const char* why;
    } cases[] = {
        {false, true, {"layer_begin", "front", "event@200001", "layer_end"}, "the one instance's layer"},
        {true, true, {"back", "event@200002", "back end", "layer_begin", "front", "event@200001", "layer_end"},
         "the full walk"},
        {false, false, {"front", "event@200001"}, "an effect switched off has no events"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        if (k.moreInstances)
            Start({At(0, 200002)});
        else
            Start();
        GiveFilter(1, k.enabled);
        // Drops whatever was recorded while the game was set up, so the list holds this pass
        // alone.
        g_calls.clear();
        Room_DrawEventPass(Graphics_GetVisibleRegion(), EVENT_DRAW, 72);
        EXPECT_EQ(Names(), k.expected);
        for (const ScriptCall& c : g_calls) {
            // rfind with position 0 matches only at the start of the name, so this keeps the two
            // effect events and skips scripts and instance events.
            if (c.name.rfind("layer_", 0) != 0) continue;
            EXPECT_EQ(c.argc, 1) << c.name;
            EXPECT_EQ(c.layerArg, 1) << c.name << ": the layer id as a 32-bit integer";
            EXPECT_EQ(c.type, EVENT_DRAW) << c.name;
            EXPECT_EQ(c.number, 72) << c.name << ": the pass's event";
            EXPECT_EQ(c.object, 1) << c.name;
        }
        g_hook = nullptr;
        // Each case needs a freshly loaded game, so the fixture is cycled by hand. The final SetUp
        // leaves a state for the TearDown that the test framework runs afterwards.
        TearDown();
        SetUp();
    }
}

TEST_F(RoomDrawLayers, AFilterLayerHasItsEffectEventsAroundItsDrawing)
{
    Start();
    GiveFilter(1, true);
    g_calls.clear();
    Room_DrawLayers(Graphics_GetVisibleRegion());
    // Object 0 has code for draw event 72 only, so this pass, whose event number is 0, adds no
    // "event@" entry between "front" and "layer_end".
    EXPECT_EQ(Names(), (std::vector<std::string>{"back", "back end", "layer_begin", "front", "layer_end"}));
    for (const ScriptCall& c : g_calls) {
        if (c.name.rfind("layer_", 0) != 0) continue;
        EXPECT_EQ(c.layerArg, 1) << c.name;
        EXPECT_EQ(c.type, EVENT_DRAW) << c.name;
        EXPECT_EQ(c.number, 0) << c.name;
        EXPECT_EQ(c.object, 1) << c.name;
    }
    g_hook = nullptr;
}

}  // namespace
