// Object instances of sequence keys in a writer-built game: made on the element's layer when
// the evaluation tree is built (one per key of a nested sequence), overridden by an existing
// instance or another object, and released from the sequence.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sequence/TrackPath.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/SequenceWriter.h"

namespace maingame {
namespace {

constexpr uint32_t kMadeAndDriven = 0x30000;

class SequenceSpawnRunnerTest : public MainGameTest {
protected:
    std::string WriteSpawnGame()
    {
        using namespace datawriter;
        adjustRooms = [](std::vector<RoomDesc>& rooms) {
            rooms[0].format = 3;
            rooms[0].sequences = {0};
        };
        extraChunks = [](DataWriter& w) {
            auto instanceKeys = [](std::vector<TrackKeyDesc> keys) {
                TrackDesc t;
                t.typeName = "GMInstanceTrack";
                t.name = "instances";
                t.keys = std::move(keys);
                return t;
            };
            auto key = [](float at, float length, int32_t value) {
                TrackKeyDesc k;
                k.key = at;
                k.length = length;
                TrackKeyChannelDesc channel;
                channel.value = value;
                k.channels = {channel};
                return k;
            };
            // Looping, one frame a game frame.
            auto looping = [](const char* name, float length) {
                SequenceDesc s;
                s.name = name;
                s.loopmode = 1;
                s.length = length;
                s.playbackSpeed = 1;
                s.playbackSpeedType = 1;
                return s;
            };
            SequenceDesc outer = looping("seq_spawn", 60);
            TrackDesc nesting;
            nesting.typeName = "GMSequenceTrack";
            nesting.name = "nested";
            nesting.keys = {key(0, 30, 1), key(30, 30, 1)};
            outer.tracks = {instanceKeys({key(0, 60, kChild)}), nesting};
            SequenceDesc inner = looping("seq_inner", 30);
            inner.tracks = {instanceKeys({key(0, 30, kMover)})};
            std::vector<SequenceDesc> sequences = {outer, inner};
            NumberTracks(sequences);
            WriteSeqn(w, sequences);
        };
        return WriteGame("game.win", "SpawnGame", 2);
    }

    static CSequenceInstance* Played()
    {
        // The layer also holds the instances the sequence made: its sequence element is found by kind.
        CLayer* layer = Layer_FindByName(g_CurrentRoom, "Sequence");
        for (LayerElement* e = layer ? layer->first : nullptr; e; e = e->next)
            if (e->kind == LAYER_ELEMENT_SEQUENCE)
                return Sequence_GetInstance(static_cast<LayerSequenceElement*>(e)->instanceId);
        return nullptr;
    }

    // "<object>@<layer is the sequence's>:<made and driven>:<refers back>" for every live
    // instance of the room that a sequence made or drives, in room order.
    static std::vector<std::string> Spawned(const CSequenceInstance* played)
    {
        const CLayer* layer = Layer_FindByName(g_CurrentRoom, "Sequence");
        std::vector<std::string> seen;
        for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext) {
            if (!i->IsLive() || !(i->instanceFlags & kMadeAndDriven)) continue;
            seen.push_back(std::to_string(i->objectIndex) + "@" + std::to_string(layer && i->layer == layer->id) + ":" +
                           std::to_string((i->instanceFlags & kMadeAndDriven) == kMadeAndDriven) + ":" +
                           std::to_string(i->sequenceInstance == played));
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    static void Override(CSequenceInstance* played, int32_t filter, int32_t replacement, int32_t layerId = -1)
    {
        CSequence* sequence = Sequence_Get(played->sequenceId);
        const TrackPathScope path(sequence);
        SequenceInstance_SpawnInstances(played, sequence->firstTrack, filter, replacement, layerId);
    }

    // The instances the elements drive, of one object (-1: any).
    static std::vector<int32_t> ElementIds(CSequenceInstance* played, int32_t object = -1)
    {
        std::vector<int32_t> ids;
        for (auto& e : played->spawnedInstances) {
            const CInstance* i = g_InstanceMap->Find(e.value.instanceId);
            if (object == -1 || (i && i->objectIndex == object)) ids.push_back(e.value.instanceId);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static bool Exists(int32_t id)
    {
        CInstance* i = g_InstanceMap ? g_InstanceMap->Find(id) : nullptr;
        return i && i->IsLive();
    }
};

TEST_F(SequenceSpawnRunnerTest, KeysMakeTheirInstancesOnTheLayerAndOverridesLendOrReplaceThem)
{
    const std::string path = WriteSpawnGame();
    std::vector<std::string> built, lent, replaced, remade;
    std::vector<int32_t> children, movers;
    bool childDestroyed = false, moversDestroyed = false, released = false;
    std::vector<int32_t> made;
    std::string afterDestroy;
    int32_t painter = -1;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        CSequenceInstance* played = Played();
        if (!played) return;
        switch (g_game->frame) {
        case 1:
            built = Spawned(played);
            children = ElementIds(played, kChild);
            movers = ElementIds(played, kMover);
            break;
        case 2: {
            painter = int32_t(CreatePainter(c));
            Override(played, kChild, painter);
            childDestroyed = !children.empty() && !Exists(children[0]);
            break;
        }
        case 3:
            lent = Spawned(played);
            Override(played, kMover, kPainter);
            moversDestroyed = movers.size() == 2 && !Exists(movers[0]) && !Exists(movers[1]);
            replaced = Spawned(played);
            break;
        case 4:
            Override(played, -1, -1, Layer_FindByName(g_CurrentRoom, "Sequence")->id);
            remade = Spawned(played);
            SequenceInstance_SetSpawnedDriven(played, false);
            released = true;
            for (int32_t id : ElementIds(played)) {
                const CInstance* i = g_InstanceMap->Find(id);
                released = released && i && i->IsLive() && !(i->instanceFlags & INSTANCE_DRIVEN_BY_SEQUENCE) &&
                           !i->sequenceInstance;
            }
            break;
        case 5: {
            // Going with its element, the sequence instance destroys what it made and lets go of
            // what it was lent.
            made = ElementIds(played, kPainter);
            Sequence_DestroyInstance(played);
            for (int32_t id : made) {
                const CInstance* i = g_InstanceMap->Find(id);
                afterDestroy += std::to_string(id == painter) + ":" + std::to_string(Exists(id)) + ":" +
                                std::to_string(i && (i->instanceFlags & INSTANCE_DRIVEN_BY_SEQUENCE) != 0) + " ";
            }
            GameEnd(c);
            break;
        }
        default: break;
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    // One child for the outer key, one mover for each key that plays the inner sequence.
    EXPECT_EQ(built, (std::vector<std::string>{"1@1:1:1", "1@1:1:1", "2@1:1:1"}));
    EXPECT_EQ(children.size(), 1u);
    ASSERT_EQ(movers.size(), 2u);
    EXPECT_NE(movers[0], movers[1]);
    EXPECT_EQ(std::count(game->log.begin(), game->log.end(), "1:mover:Create"), 2);
    // The lent painter replaces the child the sequence made, which goes; the painter is driven
    // but stays on its own layer and was not made by the sequence.
    EXPECT_TRUE(childDestroyed);
    EXPECT_EQ(lent, (std::vector<std::string>{"1@1:1:1", "1@1:1:1", "3@0:0:1"}));
    // Naming object 3 destroys the movers but makes nothing until the next walk...
    EXPECT_TRUE(moversDestroyed);
    EXPECT_EQ(std::count(game->log.begin(), game->log.end(), "3:mover:Destroy"), 2);
    EXPECT_EQ(replaced, std::vector<std::string>{"3@0:0:1"});
    // ...which makes one painter per key, on the layer it is given.
    EXPECT_EQ(remade, (std::vector<std::string>{"3@0:0:1", "3@1:1:1", "3@1:1:1"}));
    // Released, every instance stays in the room.
    EXPECT_TRUE(released);
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(afterDestroy, "1:1:0 0:0:0 0:0:0 ") << "the lent painter has the lowest id";
}

}  // namespace
}  // namespace maingame
