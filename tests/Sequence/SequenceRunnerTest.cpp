// Sequences through the runner: a writer-built game whose format-3 room lists a sequence whose
// event methods and moment are compiled scripts.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Room/Room_Layer.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SequenceWriter.h"

namespace maingame {
namespace {

// A script's position is the N of SequenceScript and its place in names and code, so the routines
// in the constructor must follow this order.
const char* const kScripts[] = {"seq_create", "seq_step_begin", "seq_step", "seq_step_end",
                                "seq_async",  "seq_clean_up",   "seq_moment"};
constexpr int kScriptCount = 7;

// Logs "<frame>:seq:<script>", or "...:not self" when self is not a sequence instance.
template <int N>
RValue* SequenceScript(CInstance* self, CInstance*, RValue* result, int, RValue**)
{
    const auto* object = reinterpret_cast<QBObjectBase*>(self);
    // The kind is tested before elementId is read below, so a wrong or null self yields a log
    // entry instead of a bad read.
    const bool isInstance = object && object->kind == OBJECT_KIND_SEQUENCE_INSTANCE;
    std::string entry = std::to_string(g_game->frame) + ":seq:" + kScripts[N];
    if (!isInstance) entry += ":not self";
    // Only the create script adds the element id, as in "0:seq:seq_create@57"; the test takes it
    // from there to check the broadcasts.
    if (N == 0 && isInstance) entry += "@" + std::to_string(reinterpret_cast<const CSequenceInstance*>(object)->elementId);
    g_game->log.push_back(entry);
    return result;
}

// Gives strings as they are and numbers as int32 text, so element_id can be compared with the id
// cut from the create entry.
std::string MapValue(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    if (!m) return "<no map>";
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    CDS_MapEntry* e = m->Find(&k);
    RValue_Free(&k);
    if (!e) return "<absent>";
    if (RValue_GetKind(&e->value) == KIND_STRING) return RValue_GetStringOrEmpty(&e->value);
    return std::to_string(RValue_ToInt32(&e->value));
}

// Compiles the logging scripts into a game whose first room plays a sequence. The constructor
// registers the routines, WriteSequenceGame ties them to the sequence by name, and the test runs
// the file and reads the log.
class SequenceRunnerTest : public MainGameTest {
protected:
    SequenceRunnerTest()
    {
        using Routine = RValue* (*)(CInstance*, CInstance*, RValue*, int, RValue**);
        const Routine routines[kScriptCount] = {SequenceScript<0>, SequenceScript<1>, SequenceScript<2>,
                                                SequenceScript<3>, SequenceScript<4>, SequenceScript<5>,
                                                SequenceScript<6>};
        for (int i = 0; i < kScriptCount; ++i) {
            names.push_back(std::string("ksl_Script_") + kScripts[i]);
            code.push_back(std::make_unique<ksl::CodeDef>(names.back().c_str(), reinterpret_cast<void (*)()>(routines[i])));
        }
        // code keeps ownership; extraCode only holds plain pointers to the definitions.
        for (auto& c : code) extraCode.push_back(c.get());
    }

    // Sets the event flags and the two callbacks first, because WriteGame, called last, builds the
    // file from them. Returns the path to run.
    std::string WriteSequenceGame()
    {
        using namespace datawriter;
        systemEvent = true;
        broadcastEvent = true;
        adjustRooms = [](std::vector<RoomDesc>& rooms) {
            rooms[0].format = 3;
            // 5 names no sequence.
            rooms[0].sequences = {0, 5};
        };
        extraChunks = [this](DataWriter& w) {
            std::vector<ScriptDesc> scripts;
            // Joins a script's plain name, which the sequence uses, to the index of its prefixed
            // code entry.
            for (int i = 0; i < kScriptCount; ++i) scripts.push_back({kScripts[i], uint32_t(CodeIndex(names[size_t(i)]))});
            WriteScpt(w, scripts);
            SequenceDesc s;
            s.name = "seq_main";
            s.loopmode = 1;
            s.length = 60;
            s.playbackSpeed = 1;
            // Type 1 counts speed per game frame, so the head moves one unit a frame. Keys at
            // halves fall between two head positions: 1.5 is passed going from 1 to 2 in frame 2,
            // and 2.5 in frame 3. With length 60 the loop does not wrap in this short run.
            s.playbackSpeedType = 1;
            s.messageKeys = {{1.5f, 0, {{0, {"hello", "world"}, ""}}}};
            // The second moment names no function: nothing to call.
            s.moments = {{2.5f, 0, {{0, {}, "seq_moment"}}}, {3.5f, 0, {{0, {}, ""}}}};
            // The numbers follow the order of kMembers in SequenceRoomTestUtil.h, not that of
            // kScripts; 1, the destroy event, is left without a function.
            s.eventFunctions = {{0, "seq_create"}, {2, "seq_clean_up"}, {3, "seq_step"},
                                {4, "seq_step_begin"}, {5, "seq_step_end"}, {6, "seq_async"}};
            std::vector<SequenceDesc> sequences = {s};
            NumberTracks(sequences);
            WriteSeqn(w, sequences);
        };
        return WriteGame("game.win", "SequenceGame", 2);
    }

    // An absent entry gives the log's size, which the test compares against to see that the moment
    // ran.
    size_t IndexOf(const std::string& entry) const
    {
        return size_t(std::find(game->log.begin(), game->log.end(), entry) - game->log.begin());
    }
    // Matches parts of entries, so ":seq:seq_create" also counts entries that end in an element
    // id, while ":seq:seq_step" would take in the begin and end steps too.
    int Count(const std::string& part) const
    {
        return int(std::count_if(game->log.begin(), game->log.end(),
                                 [&](const std::string& e) { return e.find(part) != std::string::npos; }));
    }

    std::vector<std::string> names;
    std::vector<std::unique_ptr<ksl::CodeDef>> code;
};

TEST_F(SequenceRunnerTest, ARoomsSequencePlaysItsMethodsMessagesAndMomentsInTheirPhases)
{
    const std::string path = WriteSequenceGame();
    std::string layerSeen;
    std::vector<std::string> broadcasts;
    int32_t eventDataAfter = 0;
    // Starts at -1 so that a second room that was not reached cannot pass for one with no live
    // instances.
    int32_t instancesInSecondRoom = -1;
    // Room, layer and event data are read while the game runs, as they change or go away later;
    // the checks after Run use only what was kept here.
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "RoomStart" && g_CurrentRoomIndex == 1) instancesInSecondRoom = g_SequenceInstanceTable.live;
        if (event == "RoomStart" && g_CurrentRoomIndex == 0) {
            CLayer* layer = Layer_FindByName(g_CurrentRoom, "Sequence");
            if (!layer) return;
            auto* e = static_cast<LayerSequenceElement*>(layer->first);
            layerSeen = "depth " + std::to_string(layer->depth) + ", " + std::to_string(layer->elementCount) +
                        " element, set up " + std::to_string(e->setUp) + ", instance " +
                        std::to_string(Sequence_GetInstance(e->instanceId) != nullptr);
        }
        if (event == "Broadcast") {
            const int32_t map = g_BuiltinFrame.eventData;
            broadcasts.push_back(std::to_string(g_game->frame) + ":" + MapValue(map, "event_type") + "/" +
                                 MapValue(map, "element_id") + "/" + MapValue(map, "message"));
        }
        // Step follows the broadcasts within frame 2, so this reads the event data after they are
        // done. The initial 0 differs from the expected -1.
        if (event == "Step" && g_game->frame == 2) eventDataAfter = g_BuiltinFrame.eventData;
        if (event == "Step" && g_game->frame == 4) RoomGoto(c, 1);
        if (event == "Step" && g_game->frame == 5) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    // One element, though the room lists two sequences: the index that names none adds nothing.
    EXPECT_EQ(layerSeen, "depth 0, 1 element, set up 1, instance 1");
    EXPECT_EQ(Count(":seq:seq_create"), 1);
    EXPECT_EQ(Count(":not self"), 0);
    const auto created = std::find_if(game->log.begin(), game->log.end(),
                                      [](const std::string& e) { return e.find("seq_create@") != std::string::npos; });
    // Asserted, not just expected, because the next line dereferences the iterator.
    ASSERT_NE(created, game->log.end());
    const std::string elementId = created->substr(created->find('@') + 1);

    // Frame 2: each phase's method right before the objects' events of that phase.
    const std::vector<std::string> frame = Frame(2);
    auto at = [&](const std::string& e) { return std::find(frame.begin(), frame.end(), e) - frame.begin(); };
    EXPECT_LT(at("ctrl:BeginStep"), at("seq:seq_step"));
    // The +1 demands that nothing is logged between the sequence's step and the object's.
    EXPECT_EQ(at("seq:seq_step") + 1, at("ctrl:Step"));
    EXPECT_LT(at("seq:seq_step_end"), at("ctrl:EndStep"));
    // The script logs the frame counter as it finds it, still 2 at that point, so the entry lands
    // at the end of this frame's list.
    EXPECT_EQ(frame.back(), "seq:seq_step_begin") << "frame 3's begin step comes before ctrl opens it";
    EXPECT_LT(at("ctrl:Broadcast"), at("seq:seq_step"));

    // Both texts sit on one key, so they arrive in the same frame, in the order written, each
    // naming the element that create reported.
    EXPECT_EQ(broadcasts, (std::vector<std::string>{"2:sequence event/" + elementId + "/hello",
                                                    "2:sequence event/" + elementId + "/world"}));
    EXPECT_EQ(eventDataAfter, -1);
    EXPECT_EQ(Count(":seq:seq_moment"), 1);
    EXPECT_NE(IndexOf("3:seq:seq_moment"), game->log.size());
    // The audio system's status event reaches the sequence before the objects.
    EXPECT_EQ(Count(":seq:seq_async"), 1);
    EXPECT_LT(IndexOf("1:seq:seq_async"), IndexOf("1:ctrl:SystemEvent"));
    EXPECT_EQ(Count(":seq:seq_clean_up"), 1);
    // Leaving the room cleans the instance up and frees it.
    EXPECT_GT(IndexOf("4:seq:seq_clean_up"), IndexOf("4:ctrl:RoomEnd"));
    EXPECT_EQ(instancesInSecondRoom, 0);
}

}  // namespace
}  // namespace maingame
