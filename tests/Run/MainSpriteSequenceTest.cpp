// Sprites whose own sequence times their frames, in a writer-built game run in process: an
// instance and a sprite element play the sequence, its message key reaches the objects as a
// "sprite event" after the Step events, a script's write of image_index moves the instance's
// position, and the end of a play-once sequence runs Animation End once.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Run/MainTestGame.h"
#include "tests/Sequence/SpriteSequenceDesc.h"

namespace maingame {
namespace {

constexpr const char* kAnimationEnd = "ksl_Object_mover_AnimationEnd_0";

void MoverAnimationEnd(CInstance*, CInstance*)
{
    g_game->log.push_back(std::to_string(g_game->frame) + ":mover:AnimationEnd");
}

// A map entry of the running event's data as text.
std::string EventData(ksl::Frame& c, const char* key)
{
    const ksl::Value v =
        CallByName(c, "ds_map_find_value", {ksl::Value(double(g_BuiltinFrame.eventData)), ksl::Value(key)});
    return RValue_GetKind(&v.v) == KIND_STRING ? RValue_GetStringOrEmpty(&v.v) : std::to_string(v.i32());
}

class MainSpriteSequence : public MainGameTest {
protected:
    MainSpriteSequence() : animationEnd(kAnimationEnd, reinterpret_cast<void (*)()>(&MoverAnimationEnd))
    {
        extraCode.push_back(&animationEnd);
    }

    // Sprite 0 embeds 4 frame keys of length 1 and the message "half" at 1.5; at 30 frames a
    // second and game speed 60 a pass over the keys takes 8 steps. The mover has Animation End;
    // ctrl records each Broadcast Message as "<frame>:<event_type>/<element_id>/<message>".
    std::string WriteSpriteGame(int32_t loopmode)
    {
        using namespace datawriter;
        broadcastEvent = true;
        adjustObjects = [this](std::vector<ObjectDesc>& objects) {
            objects[kMover].events.push_back({7, 7, CodeIndex(kAnimationEnd)});
        };
        extraChunks = [loopmode](DataWriter& w) {
            SpriteDesc sprite;
            sprite.name = "spr_walk";
            sprite.width = sprite.height = 8;
            sprite.frames = {0, 0, 0, 0};
            spriteseq::Embed(sprite, spriteseq::FramesSequence(4, 1.0f, loopmode, 30.0f, {{1.5f, "half"}}));
            WriteSprt(w, {sprite}, true);
        };
        return WriteGame("game.win", "SpriteSequence", 2);
    }

    // The hook's part that every test shares: the broadcasts ctrl receives, and the end.
    void Watch(ksl::Frame& c, const std::string& object, const std::string& event, int lastFrame)
    {
        if (object != "ctrl") return;
        if (event == "Broadcast")
            broadcasts.push_back(std::to_string(g_game->frame) + ":" + EventData(c, "event_type") + "/" +
                                 EventData(c, "element_id") + "/" + EventData(c, "message"));
        if (event == "Step" && g_game->frame == lastFrame) GameEnd(c);
    }

    int Count(const std::string& entry) const { return int(std::count(game->log.begin(), game->log.end(), entry)); }

    ksl::CodeDef animationEnd;
    std::vector<std::string> broadcasts;
};

// The layer element that shows an instance, -1 when none does.
int32_t ElementShowing(int32_t instanceId)
{
    LayerInstanceElement** e = g_CurrentRoom->instanceElementMap.Find(instanceId);
    return e && *e ? (*e)->id : -1;
}

TEST_F(MainSpriteSequence, AnInstancePlaysItsSpritesSequenceAndSendsItsMessageOncePerPass)
{
    const std::string path = WriteSpriteGame(1);
    std::vector<float> frames;
    int32_t element = -2;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        CInstance* mover = g_InstanceMap->Find(kFirstMoverId);
        if (object == "mover" && event == "Create") mover->SetSpriteIndex(0);
        if (object == "ctrl" && event == "BeginStep" && g_game->frame <= 4) frames.push_back(mover->imageIndex);
        if (object == "ctrl" && event == "Step" && g_game->frame == 1) element = ElementShowing(kFirstMoverId);
        Watch(c, object, event, 22);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    EXPECT_EQ(frames, (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f})) << "half a key a step, image_index following";
    ASSERT_GE(element, 0);
    const std::string sent = ":sprite event/" + std::to_string(element) + "/half";
    // The head meets the key in the step that starts there: 1.5 at frame 4.
    EXPECT_EQ(broadcasts, (std::vector<std::string>{"4" + sent, "12" + sent, "20" + sent}));
    // After the Step events, before End Step.
    const std::vector<std::string> fourth = Frame(4);
    const auto at = [&](const std::string& e) { return std::find(fourth.begin(), fourth.end(), e) - fourth.begin(); };
    EXPECT_LT(at("mover:Step"), at("ctrl:Broadcast"));
    EXPECT_LT(at("ctrl:Broadcast"), at("ctrl:EndStep"));
    // The update of step n runs before ctrl's Begin Step opens frame n: it is logged under n - 1.
    EXPECT_EQ(Count("7:mover:AnimationEnd") + Count("15:mover:AnimationEnd"), 2) << "each wrap of the loop";
}

TEST_F(MainSpriteSequence, AScriptsWriteOfImageIndexMovesThePositionFirst)
{
    const std::string path = WriteSpriteGame(1);
    float afterWrite = -2;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        CInstance* mover = g_InstanceMap->Find(kFirstMoverId);
        if (object == "mover" && event == "Create") mover->SetSpriteIndex(0);
        // At 1.0: the write jumps over the message key at 1.5 to the last key.
        if (object == "ctrl" && event == "Step" && g_game->frame == 2)
            CallByName(c, "variable_instance_set", {ksl::Value(double(kFirstMoverId)), ksl::Value("image_index"),
                                                    ksl::Value(3.0)});
        if (object == "ctrl" && event == "BeginStep" && g_game->frame == 3) {
            afterWrite = mover->imageIndex;
            EXPECT_FLOAT_EQ(mover->sequenceFramePos, 3.5f);
        }
        Watch(c, object, event, 10);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    EXPECT_FLOAT_EQ(afterWrite, 3.5f) << "from the last key's start, then the step's advance";
    ASSERT_EQ(broadcasts.size(), 1u) << "a jump crosses nothing";
    EXPECT_EQ(broadcasts[0].substr(0, 2), "8:") << "4.0 wrapped at frame 4, then from 1.5 four steps on";
}

TEST_F(MainSpriteSequence, APlayOnceSequenceEndsOnceAndStays)
{
    const std::string path = WriteSpriteGame(0);
    float position = -2;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        CInstance* mover = g_InstanceMap->Find(kFirstMoverId);
        if (object == "mover" && event == "Create") mover->SetSpriteIndex(0);
        if (object == "ctrl" && event == "Step" && g_game->frame == 14) position = mover->sequenceFramePos;
        Watch(c, object, event, 14);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    EXPECT_EQ(position, 4.0f) << "held at the end";
    EXPECT_EQ(Count("7:mover:AnimationEnd"), 1) << "reached in the eighth step, before its Begin Step";
    EXPECT_EQ(std::count_if(game->log.begin(), game->log.end(),
                            [](const std::string& e) { return e.find(":mover:AnimationEnd") != std::string::npos; }),
              1);
    EXPECT_EQ(broadcasts.size(), 1u);
}

TEST_F(MainSpriteSequence, ASpriteElementSendsTheMessageWithItsId)
{
    const std::string path = WriteSpriteGame(1);
    double element = -2;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Create") {
            const ksl::Value layer = Do(c, "layer_create", 50);
            element = CallByName(c, "layer_sprite_create", {layer, ksl::Value(0.0), ksl::Value(0.0), ksl::Value(0.0)})
                          .real();
        }
        Watch(c, object, event, 14);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    const std::string sent = ":sprite event/" + std::to_string(int(element)) + "/half";
    EXPECT_EQ(broadcasts, (std::vector<std::string>{"4" + sent, "12" + sent}));
}

TEST_F(MainSpriteSequence, ASpriteElementsIndexAndHeadFollowItsFrameKeys)
{
    const std::string path = WriteSpriteGame(1);
    double stored = -2;
    std::vector<float> heads;
    LayerSpriteElement* element = nullptr;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Create") {
            const ksl::Value layer = Do(c, "layer_create", 50);
            const double id =
                CallByName(c, "layer_sprite_create", {layer, ksl::Value(0.0), ksl::Value(0.0), ksl::Value(0.0)}).real();
            Do(c, "layer_sprite_index", id, -1);
            stored = Do(c, "layer_sprite_get_index", id).real();
            element = static_cast<LayerSpriteElement*>(Layer_FindElement(g_CurrentRoom, int32_t(id), nullptr));
            heads.push_back(element->headPosition);
            element->headDirection = -1;
            Do(c, "layer_sprite_speed", id, 2);
        }
        if (object == "ctrl" && event == "BeginStep" && g_game->frame <= 4) heads.push_back(element->headPosition);
        Watch(c, object, event, 5);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    EXPECT_EQ(stored, 3) << "-1 wrapped over the 4 keys";
    // From the fourth key's start, back by 30 / 60 x 2 a step, looping past the start.
    EXPECT_EQ(heads, (std::vector<float>{3, 2, 1, 0, 3}));
}

}  // namespace
}  // namespace maingame
