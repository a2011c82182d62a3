// The general layer built-ins over a writer-built game: count errors, unknown layers and
// elements, made layers' ids and names, lists that leave depth-managed layers out, instances on
// layers, activation by layer, the target room, forced drawing depth and layer effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/Code/RefString.h"
#include "runner/Function/Function_Layer.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Run/Run_CommandsInstance.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Shader/EffectInstance.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Room/RoomTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/EveryBuiltin.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Code numbers of object "a"'s events. They show up in the event log, where "6@200001" is the
// destroy event of instance 200001.
constexpr int32_t kDestroyCode = 6;
constexpr int32_t kCleanUpCode = 7;
// Ids of the named layers that Start builds, used where a test refers to a layer by number.
constexpr int32_t kInstancesLayer = 5;
constexpr int32_t kBackLayer = 7;
constexpr int32_t kFarLayer = 3;

// Builds a small two-room game and calls the built-ins by name, as game code would. The helpers
// make arguments, turn answers into text for comparison and look into layers and pending lists, so
// a test can check both what a call answers and what it changed.
class LayerBuiltins : public RoomGame {
protected:
    void SetUp() override
    {
        RoomGame::SetUp();
        // Comes after the base set-up; the calls by name below need the built-ins registered
        // first.
        RegisterEveryBuiltinAsNewerGame();
    }
    void TearDown() override
    {
        // The target room and the forced depth are globals that outlive the fixture, so they are
        // put back here or the next test would start with them.
        Layer_SetTargetRoomIndex(-1);
        g_LayerForceDepth = false;
        g_LayerForcedDepth = 0.0f;
        Function_Clear();
        RoomGame::TearDown();
    }

    // Room 0: "Instances" (id 5, depth 0) holding 200001 and 200002 of object "a", an unnamed
    // layer (id 6, depth 50) and "Back" (id 7, depth 100); 200003 ("b", a child of "a") sits
    // on a depth-managed layer at depth 0 unless left out. Room 1: "Far" (id 3, depth 10) and
    // 200004 of "c". The first room is entered unless enter is false.
    void Start(bool withChild = true, bool enter = true)
    {
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 300000;
        g.header.roomOrder = {0, 1};
        // Objects are numbered in this order: "a" is 0, "b" is 1 and "c" is 2. The last argument
        // of "b" names 0 as its parent.
        g.objects = {Obj("a", {{EVENT_DESTROY, 0, kDestroyCode}, {EVENT_CLEANUP, 0, kCleanUpCode}}),
                     Obj("b", {}, 0, false, 0), Obj("c", {})};
        RoomLayerDesc instances = Layer("Instances", kInstancesLayer, LAYER_INSTANCES, 0);
        // Only ids listed by a layer belong to it. No layer lists 200003, so it lands on a
        // depth-managed layer.
        instances.instances = {200001, 200002};
        RoomDesc first;
        first.name = "rm_first";
        first.format = 2;
        first.layers = {instances, Layer("", 6, LAYER_INSTANCES, 50), Layer("Back", kBackLayer, LAYER_INSTANCES, 100)};
        first.instances = {At(0, 200001), At(0, 200002)};
        // Leaving the child out leaves the first room without a depth-managed layer.
        if (withChild) first.instances.push_back(At(1, 200003));
        RoomDesc second;
        second.name = "rm_second";
        second.format = 2;
        second.layers = {Layer("Far", kFarLayer, LAYER_INSTANCES, 10)};
        second.instances = {At(2, 200004)};
        g.rooms = {first, second};
        ASSERT_TRUE(Load(g)) << log.text;
        if (!enter) return;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        // Drops the events logged while the room was entered, so that a test sees only those it
        // causes.
        g_seen.clear();
    }

    // The arguments are this helper's: freed after the call, as the runtime frees its own.
    static RValue Call(const char* name, std::vector<RValue> args = {})
    {
        // Frees the arguments in a destructor so that it happens on a normal return and when an
        // exception leaves the call.
        struct FreeArgs {
            std::vector<RValue>& args;
            ~FreeArgs()
            {
                for (RValue& a : args) RValue_Free(&a);
            }
        } freeArgs{args};
        // The answer now belongs to the caller, who must free it if it holds a string, array or
        // object.
        return CallBuiltinWith(name, args);
    }
    // Reads the number field without looking at the kind, so use it only for built-ins that answer
    // a number.
    static double Real(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).val; }
    static std::string Error(const char* name, std::vector<RValue> args = {})
    {
        // The call runs inside the lambda so that ErrorOf can hand back the text of the error it
        // raises.
        return ErrorOf([&] { Call(name, std::move(args)); });
    }
    // Numbers, texts and arrays of numbers as text: "5", "\"name\"", "[5,7]".
    static std::string Shown(const char* name, std::vector<RValue> args = {})
    {
        // Freed at the end of the function, once its contents have been copied into the text.
        RValue r = Call(name, std::move(args));
        std::string out;
        switch (RValue_GetKind(&r)) {
        case KIND_STRING: out = "\"" + std::string(RValue_GetStringOrEmpty(&r)) + "\""; break;
        case KIND_ARRAY:
            out = "[";
            // Items are read as plain numbers, and the comma goes before every item but the first.
            for (int32_t k = 0; k < r.pArray->length; ++k) out += (k ? "," : "") + Number(r.pArray->items[k].val);
            out += "]";
            break;
        case KIND_UNDEFINED: out = "undefined"; break;
        // Every other kind is turned into a number first, so a true answer is shown as "1".
        default: out = Number(RValue_ToReal(&r)); break;
        }
        RValue_Free(&r);
        return out;
    }
    static std::string Number(double x)
    {
        char text[32];
        // Six significant digits with trailing zeros left out: 5.0 becomes "5", and a six-digit id
        // such as 200001 is still whole.
        std::snprintf(text, sizeof text, "%g", x);
        return text;
    }
    static RValue N(double x) { return RValue_Real(x); }
    // The string in the value is released by Call once the built-in has run.
    static RValue S(const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, text);
        return v;
    }

    // Lists the instances in link order from the head and skips elements of other kinds, so the
    // order itself can be compared.
    static std::vector<CInstance*> Instances(const CLayer* layer)
    {
        std::vector<CInstance*> out;
        for (LayerElement* e = layer->first; e; e = e->next)
            if (e->kind == LAYER_ELEMENT_INSTANCE) out.push_back(static_cast<LayerInstanceElement*>(e)->instance);
        return out;
    }
    static bool Pending(const InstanceList& list, const CInstance* i)
    {
        // Exactly one entry is wanted, so an instance queued twice fails just like a missing one.
        return std::count(list.items, list.items + list.count, i) == 1;
    }
    static uint32_t KindOfCall(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // The kind is taken before the value is freed, as it may not be valid afterwards.
        const uint32_t kind = RValue_GetKind(&r);
        RValue_Free(&r);
        return kind;
    }
    static bool Deactivated(const CInstance* i) { return (i->instanceFlags & INSTANCE_DEACTIVATED) != 0; }
};

TEST_F(LayerBuiltins, WrongCountsRaiseTheirOwnTexts)
{
    Start();
    // The wording differs from one built-in to the next, so each row carries its whole text. Where
    // a built-in takes arguments, rows give too few or too many of them.
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"layer_get_id", {}, "layer_get_id() - wrong number of arguments"},
        {"layer_get_id_at_depth", {N(0), N(1)}, "layer_get_id_at_depth() - takes a single argument"},
        {"layer_get_depth", {}, "layer_get_depth() - wrong number of arguments"},
        {"layer_create", {}, "layer_create() - must have at least 1 argument"},
        {"layer_destroy", {N(5), N(5)}, "layer_destroy() - wrong number of arguments"},
        {"layer_destroy_instances", {}, "layer_destroy_instances() - takes one argument"},
        {"layer_add_instance", {N(5)}, "layer_add_instance() - wrong number of arguments"},
        {"layer_has_instance", {N(5)}, "layer_has_instance() - wrong number of arguments"},
        {"layer_set_visible", {N(5)}, "layer_set_visible() - wrong number of arguments"},
        {"layer_get_visible", {}, "layer_get_visible() - wrong number of arguments"},
        {"layer_exists", {}, "layer_exists() - wrong number of arguments"},
        {"layer_x", {N(5)}, "layer_x() - wrong number of arguments"},
        {"layer_get_vspeed", {}, "layer_get_vspeed() - wrong number of arguments"},
        {"layer_script_end", {N(5)}, "layer_script_end() - wrong number of arguments"},
        {"layer_get_shader", {}, "layer_get_shader() - wrong number of arguments"},
        {"layer_get_all", {N(0)}, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", {}, "layer_get_all_elements() - takes one argument"},
        {"layer_get_name", {}, "layer_get_name() - takes a layer name or ID"},
        {"layer_depth", {N(5)}, "layer_depth() - wrong number of parameters"},
        {"layer_get_element_layer", {}, "layer_get_element_layer() - takes a single parameter"},
        {"layer_get_element_type", {}, "layer_get_element_type() - takes a single parameter"},
        {"layer_element_move", {N(0)}, "layer_element_move() - takes two parameters"},
        {"layer_force_draw_depth", {N(1)}, "layer_force_draw_depth() - takes two parameters"},
        {"instance_activate_layer", {}, "instance_activate_layer() - wrong number of arguments"},
        {"instance_deactivate_layer", {}, "instance_deactivate_layer() - wrong number of arguments"},
        {"layer_instance_get_instance", {}, "layer_instance_get_instance() - wrong number of arguments"},
        {"layer_set_fx", {N(5)}, "layer_set_fx() - wrong number of arguments"},
        {"layer_get_fx", {}, "layer_get_fx() - wrong number of arguments"},
        {"layer_clear_fx", {N(5), N(5)}, "layer_clear_fx() - wrong number of arguments"},
        {"layer_enable_fx", {N(5)}, "layer_enable_fx() - wrong number of arguments"},
        {"layer_fx_is_enabled", {}, "layer_fx_is_enabled() - wrong number of arguments"},
    };
    for (const auto& c : cases) EXPECT_EQ(Error(c.name, c.args), c.error) << c.name;
}

TEST_F(LayerBuiltins, UnknownLayersAndElementsAnswerTheDefaultAndSomeWarn)
{
    Start();
    // Each row pairs the answer with the exact log text. An empty warning means that the built-in
    // must stay silent.
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* answer;
        const char* warning;
    } cases[] = {
        {"layer_get_visible", {N(99)}, "0", "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_set_visible", {S("nowhere"), N(1)}, "-1",
         "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_get_depth", {N(99)}, "-1", "layer_get_depth() - layer not found in current room\n"},
        {"layer_destroy", {N(99)}, "-1", "layer_destroy() - layer not found in current room\n"},
        {"layer_destroy_instances", {N(99)}, "-1", "layer_destroy_instances() - can't find specified layer\n"},
        {"layer_has_instance", {N(99), N(200001)}, "-1",
         "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_get_all_elements", {N(99)}, "-1", "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_depth", {N(99), N(3)}, "-1", "layer_depth() - can't find specified layer\n"},
        {"layer_get_element_layer", {N(9999)}, "-1", "layer_get_element_layer() - can't find specified element\n"},
        {"layer_get_element_type", {N(9999)}, "-1", "layer_get_element_type() - can't find specified element\n"},
        {"layer_element_move", {N(9999), N(5)}, "-1", "layer_element_move() - can't find specified element\n"},
        {"layer_fx_is_enabled", {N(99)}, "1", ""},
        {"layer_exists", {S("nowhere")}, "0", ""},
        {"layer_get_x", {N(99)}, "0", ""},
        {"layer_get_hspeed", {N(99)}, "0", ""},
        {"layer_get_shader", {N(99)}, "-1", ""},
        {"layer_get_script_begin", {N(99)}, "-1", ""},
        {"layer_get_name", {N(99)}, "-1", ""},
        {"layer_get_id", {S("nowhere")}, "-1", ""},
        {"layer_get_fx", {N(99)}, "-1", ""},
        {"layer_instance_get_instance", {N(9999)}, "-4", ""},
        {"instance_activate_layer", {N(99)}, "0", ""},
    };
    for (const auto& c : cases) {
        // Clears what earlier rows logged, so the comparison below covers this call alone.
        log.text.clear();
        EXPECT_EQ(Shown(c.name, c.args), c.answer) << c.name;
        EXPECT_EQ(log.text, c.warning) << c.name;
    }
}

TEST_F(LayerBuiltins, MadeLayersFollowTheLargestRoomDataIdAndGetHexadecimalNames)
{
    // The layer ids in the two rooms are 5, 6, 7 and 3, so the first made layer gets 7 + 1.
    Start(false);
    EXPECT_EQ(Real("layer_create", {N(-20)}), 8.0) << "the largest id in the room data is 7";
    EXPECT_EQ(Shown("layer_get_name", {N(8)}), "\"_layer_8\"");
    // A layer with a given name uses up an id as well, which is why the next one is 10.
    EXPECT_EQ(Real("layer_create", {N(30), S("Named")}), 9.0);
    EXPECT_EQ(Shown("layer_get_name", {N(9)}), "\"Named\"");
    EXPECT_EQ(Real("layer_create", {N(30)}), 10.0);
    // Ten is "a" in hexadecimal. The id 8 looks the same in both bases, so this is the check that
    // settles the base.
    EXPECT_EQ(Shown("layer_get_name", {N(10)}), "\"_layer_a\"");
    EXPECT_EQ(Real("layer_get_id", {S("_LAYER_A")}), 10.0) << "names match in any case";
    EXPECT_EQ(Real("layer_get_depth", {S("named")}), 30.0);
    EXPECT_EQ(Shown("layer_get_name", {N(6)}), "\"\"") << "a room-data layer without a name";
    // The depths in this order are -20, 0, 30, 30, 50 and 100. Of the two layers at 30, the one
    // made first comes first.
    EXPECT_EQ(Shown("layer_get_all"), "[8,5,9,10,6,7]") << "depth order, a made layer after equal depths";
}

TEST_F(LayerBuiltins, WithoutARoomListsAnswerTheirEmptyForm)
{
    // The game is loaded but no room is entered.
    Start(true, false);
    ASSERT_EQ(g_CurrentRoom, nullptr);
    EXPECT_EQ(Shown("layer_get_all"), "-1");
    // By depth the empty form is an array holding -1, while layer_get_all answers a bare -1.
    EXPECT_EQ(Shown("layer_get_id_at_depth", {N(0)}), "[-1]");
    EXPECT_EQ(Shown("layer_exists", {N(kInstancesLayer)}), "0");
    // The calls above may have logged something, and only the next one's warning is compared.
    log.text.clear();
    EXPECT_EQ(Real("layer_get_element_type", {N(0)}), -1.0);
    EXPECT_EQ(log.text, "layer_get_element_type() - room is invalid\n");
}

TEST_F(LayerBuiltins, ListsLeaveDepthManagedLayersOut)
{
    Start();
    // Puts object "c" at depth 100, where "Back" already lies, and below at depth 30, where the
    // room data has no layer. Neither call may add an id to the lists checked here.
    Room_AddInstanceAt(g_CurrentRoom, 0, 0, 100, 2);
    Room_AddInstanceAt(g_CurrentRoom, 0, 0, 30, 2);
    const CLayer* managed = Layer_FindById(g_CurrentRoom, Find(200003)->layer);
    // The test proves nothing unless 200003 really sits on a depth-managed layer, so this is
    // checked first.
    ASSERT_TRUE(managed && managed->managed);
    EXPECT_EQ(Shown("layer_get_all"), "[5,6,7]");
    // At depths 0 and 100 only the room-data layer is listed. Depth 30 holds nothing but a managed
    // layer, so it answers as the empty depth -5 does.
    const struct {
        double depth;
        const char* ids;
    } cases[] = {{0, "[5]"}, {100, "[7]"}, {30, "[-1]"}, {-5, "[-1]"}};
    for (const auto& c : cases) EXPECT_EQ(Shown("layer_get_id_at_depth", {N(c.depth)}), c.ids) << c.depth;
    // The map leads from an instance id to its element. The result of Find is used unchecked, so
    // the id has to be in the current room.
    const auto elementOf = [](int32_t id) { return (*g_CurrentRoom->instanceElementMap.Find(id))->id; };
    EXPECT_EQ(Shown("layer_get_all_elements", {S("instances")}),
              "[" + std::to_string(elementOf(200001)) + "," + std::to_string(elementOf(200002)) + "]")
        << "list order";
}


TEST_F(LayerBuiltins, PropertiesReadBackByNameOrId)
{
    Start();
    const struct {
        const char* setter;
        const char* getter;
        double value;
    } cases[] = {
        {"layer_x", "layer_get_x", 12.5},         {"layer_y", "layer_get_y", -3},
        {"layer_hspeed", "layer_get_hspeed", 2},  {"layer_vspeed", "layer_get_vspeed", -0.5},
        {"layer_shader", "layer_get_shader", 4},  {"layer_set_visible", "layer_get_visible", 0},
        {"layer_enable_fx", "layer_fx_is_enabled", 0},
    };
    for (const auto& c : cases) {
        // Written by name in capitals and read back by id, so both ways of naming the layer must
        // reach the same one.
        EXPECT_EQ(Real(c.setter, {S("BACK"), N(c.value)}), -1.0) << c.setter;
        EXPECT_EQ(Real(c.getter, {N(kBackLayer)}), c.value) << c.getter;
    }
    EXPECT_EQ(Real("layer_exists", {N(kBackLayer)}), 1.0);
    EXPECT_EQ(Real("layer_get_id", {S("back")}), double(kBackLayer));
}

TEST_F(LayerBuiltins, LayerScriptsTakeScriptReferencesOnly)
{
    Start();
    // Even a string is refused with an error here, and the check further down shows that the
    // refused call stored nothing.
    EXPECT_EQ(Error("layer_script_begin", {N(kBackLayer), S("scr")}), "layer_script_begin :: invalid script reference");
    EXPECT_EQ(Error("layer_script_end", {N(kBackLayer), S("scr")}), "layer_script_end :: invalid script reference");
    EXPECT_EQ(Real("layer_get_script_begin", {N(kBackLayer)}), -1.0) << "nothing stored";
    // Removes a script instance that may already exist, so that its presence below can only come
    // from these calls.
    Layer_FreeScriptInstance();
    // The number -1 is accepted as no script and raises no error.
    Call("layer_script_end", {N(kBackLayer), N(-1)});
    EXPECT_EQ(Layer_FindScriptInstance(), nullptr) << "no script, no script instance";
    Call("layer_script_begin", {N(kBackLayer), N(100002)});
    EXPECT_EQ(Real("layer_get_script_begin", {S("back")}), 100002.0);
    EXPECT_NE(Layer_FindScriptInstance(), nullptr) << "made for the layer's script";
}

TEST_F(LayerBuiltins, HasInstanceMatchesObjectsWithTheirChildrenAndInstanceIds)
{
    Start();
    const int32_t managed = Find(200003)->layer;
    // The second number may be an object index or an instance id. 200003 is of object "b", a child
    // of "a", so its layer matches both 1 and 0. The match does not run the other way: the first
    // layer holds instances of "a" and does not match 1.
    const struct {
        double layer;
        double which;
        double answer;
    } cases[] = {
        {kInstancesLayer, 200001, 1}, {kInstancesLayer, 200003, -1}, {double(managed), 200003, 1},
        {double(managed), 0, 1},      {double(managed), 1, 1},        {kInstancesLayer, 1, -1},
        {kInstancesLayer, 2, -1},     {kBackLayer, 200001, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real("layer_has_instance", {N(c.layer), N(c.which)}), c.answer) << c.layer << " " << c.which;
    log.text.clear();
    // No instance in the game has the id 299999, which gives a warning besides the -1.
    EXPECT_EQ(Real("layer_has_instance", {N(kInstancesLayer), N(299999)}), -1.0);
    EXPECT_EQ(log.text, "layer_has_instance() - could not find specified instance\n");
}

TEST_F(LayerBuiltins, AddInstanceMovesItAndLeavesNoEmptyManagedLayer)
{
    Start();
    CInstance* child = Find(200003);
    // Has to be read before the move, which overwrites the instance's layer.
    const int32_t managed = child->layer;
    Call("layer_add_instance", {S("back"), N(200003)});
    EXPECT_EQ(child->layer, kBackLayer);
    // The depth goes from 0 to that of "Back"; layer_element_move further down leaves it alone.
    EXPECT_EQ(child->depth, 100.0f) << "takes the layer's depth";
    EXPECT_EQ(Layer_FindById(g_CurrentRoom, managed), nullptr) << "the depth-managed layer it left was empty";
    // An unknown layer or instance raises an error here, where many of the other built-ins only
    // log a warning.
    EXPECT_EQ(Error("layer_add_instance", {S("nowhere"), N(200003)}),
              "layer_add_instance() - could not find specified layer in current room");
    EXPECT_EQ(Error("layer_add_instance", {N(kBackLayer), N(299999)}),
              "layer_add_instance() - could not find specified instance");
    const auto elementOf = [](int32_t id) { return (*g_CurrentRoom->instanceElementMap.Find(id))->id; };
    // The element id leads back to the instance, its new layer and its kind, so the links agree
    // after the move.
    EXPECT_EQ(Real("layer_instance_get_instance", {N(elementOf(200003))}), 200003.0);
    EXPECT_EQ(Real("layer_get_element_layer", {N(elementOf(200003))}), double(kBackLayer));
    EXPECT_EQ(Real("layer_get_element_type", {N(elementOf(200003))}), double(LAYER_ELEMENT_INSTANCE));
}

TEST_F(LayerBuiltins, ElementMoveTakesLayerIdsOnlyAndKeepsTheDepth)
{
    Start();
    CInstance* a = Find(200002);
    // The element id stays the same through a move, so it can be used again for the later calls.
    const int32_t element = (*g_CurrentRoom->instanceElementMap.Find(200002))->id;
    const std::string typeError = Error("layer_element_move", {N(element), S("Back")});
    // Searching backwards from position 0 can only match at the start, so this checks the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(typeError.rfind("layer_element_move argument 2 incorrect type", 0), 0u) << typeError;
    log.text.clear();
    Call("layer_element_move", {N(element), N(99)});
    // An unknown target layer is only logged, and the element stays on the layer it was on.
    EXPECT_EQ(log.text, "layer_element_move() - can't find target layer\n");

    CInstance* b = Find(200003);
    const int32_t managed = b->layer;
    Call("layer_element_move", {N((*g_CurrentRoom->instanceElementMap.Find(200003))->id), N(kBackLayer)});
    EXPECT_EQ(b->layer, kBackLayer);
    // Unlike layer_add_instance, this move does not remove the managed layer it empties.
    ASSERT_NE(Layer_FindById(g_CurrentRoom, managed), nullptr) << "a depth-managed layer left empty stays";
    EXPECT_EQ(Layer_FindById(g_CurrentRoom, managed)->elementCount, 0);

    // Deactivated before the move so that the order on the target layer can be checked.
    a->SetDeactivated(true);
    Call("layer_element_move", {N(element), N(kBackLayer)});
    EXPECT_EQ(a->layer, kBackLayer);
    // "Back" lies at depth 100, but the moved instance still has the 0 of its old layer.
    EXPECT_EQ(a->depth, 0.0f) << "the instance keeps its depth";
    EXPECT_EQ(Instances(Layer_FindById(g_CurrentRoom, kBackLayer)), (std::vector<CInstance*>{b, a}))
        << "a deactivated instance goes to the tail";
    EXPECT_EQ(Real("layer_get_element_layer", {N(element)}), double(kBackLayer));
    // With 200002 gone, only the first instance is left on the layer it came from.
    EXPECT_EQ(Instances(Layer_FindById(g_CurrentRoom, kInstancesLayer)), (std::vector<CInstance*>{Find(200001)}));
    a->SetDeactivated(false);
}

TEST_F(LayerBuiltins, DepthMovesTheLayerAndQueuesEachInstanceOnce)
{
    Start();
    CInstance* a = Find(200001);
    CInstance* b = Find(200002);
    Call("layer_depth", {S("instances"), N(75)});
    // The second change comes before the queue has been worked off, so each instance could be
    // queued twice. Pending accepts exactly one entry.
    Call("layer_depth", {S("instances"), N(60)});
    EXPECT_EQ(Shown("layer_get_all"), "[6,5,7]") << "now between depths 50 and 100";
    // The instances already have the layer's latest depth before the queue is processed.
    EXPECT_EQ(a->depth, 60.0f);
    EXPECT_TRUE(Pending(g_PendingDepthChanges, a));
    EXPECT_TRUE(Pending(g_PendingDepthChanges, b));
    // Works off the queued depth changes. An instance whose depth differed from its layer's could
    // be moved to another layer here.
    UpdateActiveLists();
    EXPECT_EQ(a->layer, kInstancesLayer) << "the instance's depth is its layer's, so it stays";
    EXPECT_EQ(b->layer, kInstancesLayer);
}

TEST_F(LayerBuiltins, DeactivationWalksFromTheHeadAndActivationFromTheTail)
{
    Start();
    CInstance* first = Find(200001);
    CInstance* second = Find(200002);
    // The new instance goes to the head of the layer, in front of the two from the room data; the
    // order checked below depends on it.
    CInstance* made = Command_CreateInstanceLayerByName(0, 0, 0, "instances", nullptr);
    ASSERT_NE(made, nullptr);
    CLayer* layer = Layer_FindById(g_CurrentRoom, kInstancesLayer);
    ASSERT_EQ(Instances(layer), (std::vector<CInstance*>{made, first, second}));

    // The middle one is deactivated but not yet moved to the tail: the walk stops there.
    first->SetDeactivated(true);
    // Empties the queue so that only entries made by the next call are counted.
    g_PendingActivations.count = 0;
    EXPECT_EQ(Real("instance_deactivate_layer", {S("instances")}), 0.0);
    EXPECT_TRUE(Deactivated(made));
    // The walk went from the head: it deactivated the new instance, met the one already
    // deactivated and stopped there.
    EXPECT_FALSE(Deactivated(second)) << "behind the first deactivated instance";
    EXPECT_TRUE(Pending(g_PendingActivations, made));
    EXPECT_FALSE(Pending(g_PendingActivations, second));

    // Tail first: second is live, so nothing before it is reached.
    g_PendingActivations.count = 0;
    // At this point the new and the first instance are deactivated and the tail is live.
    second->SetDeactivated(false);
    Call("instance_activate_layer", {N(kInstancesLayer)});
    EXPECT_TRUE(Deactivated(made));
    EXPECT_TRUE(Deactivated(first));
    // A walk that stops at once must not queue anything either.
    EXPECT_EQ(g_PendingActivations.count, 0);

    // Now all three are deactivated, so the walk from the tail meets no live instance and reaches
    // the head.
    second->SetDeactivated(true);
    Call("instance_activate_layer", {N(kInstancesLayer)});
    EXPECT_FALSE(Deactivated(second));
    EXPECT_FALSE(Deactivated(first));
    EXPECT_FALSE(Deactivated(made));
    // One entry for each of the three instances.
    EXPECT_EQ(g_PendingActivations.count, 3);
    // Works off the queue so that no entry is left pending at the end of the test.
    UpdateActiveLists();
}

TEST_F(LayerBuiltins, ATargetRoomGetsAnElementThatItsInstanceTakesOver)
{
    Start();
    EXPECT_EQ(Real("layer_get_target_room"), -1.0);
    // Room 1 has not been entered, so its layers come from the stored room and 200004 does not
    // exist as a live instance yet.
    Call("layer_set_target_room", {N(1)});
    EXPECT_EQ(Real("layer_get_target_room"), 1.0);
    EXPECT_EQ(Shown("layer_get_all"), "[3]") << "the layers of the target room";
    // "Instances" belongs to the current room, which the lookup no longer searches.
    EXPECT_EQ(Real("layer_get_id", {S("instances")}), -1.0);
    // The layer is made in the target room too, not in the room being played.
    const double made = Real("layer_create", {N(40), S("Late")});
    Call("layer_add_instance", {S("far"), N(200004)});
    Call("layer_add_instance", {N(made), N(200004)});
    CRoom* target = Room_Get(1);
    // Find gives the address of the stored pointer, hence the double indirection below.
    LayerInstanceElement** held = target->instanceElementMap.Find(200004);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ((*held)->instance, nullptr) << "waits for the instance";
    EXPECT_EQ((*held)->layer->id, int32_t(made)) << "the second call replaced the first element";
    // The replaced element was taken off its layer, so the instance is never listed twice.
    EXPECT_EQ(Layer_FindById(target, kFarLayer)->elementCount, 0);
    // Kept so that the element can be recognised after the room change.
    const int32_t element = (*held)->id;
    Call("layer_reset_target_room");
    EXPECT_EQ(Real("layer_get_target_room"), -1.0);
    EXPECT_EQ(Real("layer_exists", {S("late")}), 0.0) << "the current room again";

    // Entering the room creates 200004, which must take over the waiting element with its layer
    // and id instead of getting a new one.
    Run_GotoRoom(1);
    CInstance* taken = Find(200004);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->layer, int32_t(made));
    EXPECT_EQ((*g_CurrentRoom->instanceElementMap.Find(200004))->id, element);
}

TEST_F(LayerBuiltins, DestroyingRunsTheInstancesDestroyAndCleanUpEvents)
{
    Start();
    Call("layer_destroy_instances", {S("instances")});
    // Each instance gets its destroy event and then its clean-up event before the next instance's
    // turn comes.
    EXPECT_EQ(Log(), (std::vector<std::string>{"6@200001", "7@200001", "6@200002", "7@200002"}));
    ASSERT_EQ(Real("layer_exists", {N(kInstancesLayer)}), 1.0) << "the layer stays";
    EXPECT_EQ(Layer_FindById(g_CurrentRoom, kInstancesLayer)->elementCount, 0);

    // Read now, because the instance is gone after the next call.
    const int32_t managed = Find(200003)->layer;
    Call("layer_destroy_instances", {N(managed)});
    EXPECT_EQ(Real("layer_exists", {N(managed)}), 1.0) << "even a depth-managed layer left empty";

    // "Back" starts without instances, so one is made for the layer's own destruction to act on.
    CInstance* made = Command_CreateInstanceLayerByName(0, 0, 0, "back", nullptr);
    // Clears the events of the earlier calls, leaving only those from layer_destroy.
    g_seen.clear();
    Call("layer_destroy", {S("back")});
    EXPECT_EQ(Log(), (std::vector<std::string>{"6@" + std::to_string(made->id), "7@" + std::to_string(made->id)}));
    // Here the layer goes together with its instances, which layer_destroy_instances does not do.
    EXPECT_EQ(Real("layer_exists", {N(kBackLayer)}), 0.0);
}

TEST_F(LayerBuiltins, ForcedDrawDepthIsClamped)
{
    Start();
    // Depths are held between -16000 and 16000, and 12.5 passes unchanged. The second row shows
    // that the depth is stored even when forcing is off.
    const struct {
        bool force;
        double depth;
        double stored;
    } cases[] = {{true, 20000, 16000}, {false, -20000, -16000}, {true, 12.5, 12.5}};
    for (const auto& c : cases) {
        // Answers undefined, where most setters in these tests answer -1.
        EXPECT_EQ(KindOfCall("layer_force_draw_depth", {RValue_Bool(c.force), N(c.depth)}), uint32_t(KIND_UNDEFINED));
        EXPECT_EQ(Real("layer_is_draw_depth_forced"), c.force ? 1.0 : 0.0);
        EXPECT_EQ(Real("layer_get_forced_depth"), c.stored);
    }
}

TEST_F(LayerBuiltins, EffectsTakeEffectInstancesOnly)
{
    Start();
    auto* fx = new EffectInstance(nullptr, nullptr);
    EXPECT_EQ(Error("layer_set_fx", {N(kBackLayer), N(3)}), "layer_set_fx() - second parameter should be an FX object");
    // The refused call left the layer without an effect.
    EXPECT_EQ(Shown("layer_get_fx", {N(kBackLayer)}), "-1");
    Call("layer_set_fx", {S("back"), RValue_Object(fx)});
    RValue stored = Call("layer_get_fx", {N(kBackLayer)});
    EXPECT_EQ(RValue_GetKind(&stored), uint32_t(KIND_OBJECT));
    // The very object that was passed in comes back, not a copy of it.
    EXPECT_EQ(stored.pObj, fx);
    // Gives back the value that the getter handed to the test.
    RValue_Free(&stored);
    // A reference to the room's own list, so the count after the clear reads the changed list and
    // not an old copy.
    const RoomIdList& layers = g_CurrentRoom->effectLayerIds;
    // The layer must be listed once while it has an effect and not at all after the clear.
    EXPECT_EQ(std::count(layers.items, layers.items + layers.count, kBackLayer), 1);
    Call("layer_clear_fx", {N(kBackLayer)});
    EXPECT_EQ(Shown("layer_get_fx", {N(kBackLayer)}), "-1");
    EXPECT_EQ(std::count(layers.items, layers.items + layers.count, kBackLayer), 0);
}

}  // namespace
