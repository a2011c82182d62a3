// A writer-built game of the newer format whose rooms carry effect layers, run by the runner:
// effects are set up once at game start, survive collections while a layer holds them, are
// collected once no layer does, and are let go at game end.
#include "runner/Code/GC.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/WeakRef.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Shader/EffectInstance.h"
#include "runner/Shader/EffectsManager.h"
#include "tests/Room/RoomTestUtil.h"
#include "tests/Run/MainTestGame.h"
#include "tests/Shader/FilterShaders.h"
#include "tests/gfx/GfxTestUtil.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ShaderWriter.h"

namespace maingame {
namespace {

using EffectsGame = MainHeadlessGameTest;

using roomtest::Layer;

// A weak reference the engine's container keeps, so that only its target can be collected.
CWeakRef* Watch(QBObjectBase* target)
{
    auto* ref = new CWeakRef();
    ref->SetTarget(target);
    // The target has to know the reference too, so that collecting it sets ref->target to null.
    // The checks in frames 2 and 4 read that pointer and never touch an object that may be gone.
    target->AddWeakRef(ref);
    ObjectContainer_Add(ref);
    return ref;
}

// Everything is observed from inside the run: the hook stores results in seen by frame number, and
// the checks follow once Run returns. Frame 1 inspects the first room and asks for a collection,
// frame 2 checks survival and changes room, frame 3 detaches the effect and asks for a second
// collection, and frame 4 checks that it is gone.
TEST_F(EffectsGame, EffectLayersLiveFromGameStartToGameEnd)
{
    std::vector<datawriter::ShaderDesc> shaders;
    {
        // The device is only needed to build the shader descriptions, so the block drops this
        // reference before the game runs. The descriptions stay outside the block because the
        // chunk writer below captures them by reference.
        GfxRef<GfxDevice> device = gfxtest::CreateDevice(GfxBackend::Headless);
        ASSERT_TRUE(device);
        ASSERT_EQ(filtertest::FilterShaders(device.Get(), &shaders), "");
    }
    extraChunks = [&](datawriter::DataWriter& w) {
        datawriter::WriteShaders(w, shaders);
        datawriter::WriteFeds(w, {{"fx_invert", filtertest::kDescription}});
    };
    adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
        for (datawriter::RoomDesc& room : rooms) room.format = 2;
        datawriter::RoomLayerDesc fx = Layer("fx", 1, datawriter::LAYER_EFFECT, -100);
        fx.effectType = "fx_invert";
        // The value is text in the room data and must come back as the number 0.5. The
        // description's default is 0.25, so a default left in place would fail the check.
        fx.effectParams = {{datawriter::EFFECT_PARAM_REAL, "g_Strength", "0.5"}};
        rooms[0].layers = {Layer("Instances", 2, datawriter::LAYER_INSTANCES, 0), fx};
        rooms[0].layers[0].instances = {kCtrlId, kFirstMoverId};
        // This is an ordinary instance layer with no effect type or parameters, so its name is the
        // only source for an effect.
        rooms[1].layers = {Layer("Instances", 3, datawriter::LAYER_INSTANCES, 0),
                           Layer("filter_w", 4, datawriter::LAYER_INSTANCES, 50)};
        rooms[1].layers[0].instances = {kSecondMoverId};
    };
    const std::string path = WriteGame("game.win", "EffectsGame", 2);

    // Reading a missing key gives 0, so a hook branch that never ran fails its check against 1.
    std::map<std::string, double> seen;
    EffectInstance* first = nullptr;
    CWeakRef* instanceRef = nullptr;
    CWeakRef* hostRef = nullptr;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        const int frame = g_game->frame;
        if (frame == 1) {
            seen["initialised"] = EffectsManager_IsInitialised();
            CLayer* layer = Layer_FindByName(g_CurrentRoom, "fx");
            first = layer ? EffectInstance_FromValue(&layer->effect) : nullptr;
            seen["first room effect"] = first != nullptr;
            seen["first room effect layers"] = g_CurrentRoom->effectLayerIds.count;
            // The later branches dereference instanceRef and hostRef, which are only set below, so
            // without an effect the game ends here.
            if (!first) return GameEnd(c);
            RValue strength = RValue_Undefined();
            EffectInstance_GetParameter(first, "g_Strength", &strength);
            seen["strength"] = RValue_ToReal(&strength);
            instanceRef = Watch(first);
            hostRef = Watch(first->host);
            GC_RequestCollection();
        } else if (frame == 2) {
            seen["alive after a collection"] = instanceRef->target == first && hostRef->target != nullptr;
            RoomGoto(c, 1);
        } else if (frame == 3) {
            CLayer* named = Layer_FindByName(g_CurrentRoom, "filter_w");
            EffectInstance* fx = named ? EffectInstance_FromValue(&named->effect) : nullptr;
            seen["named layer effect"] = fx && fx->info->name == "_filter_w";
            // The first room's live copy is gone; its resource still holds the one instance.
            CLayer* resource = Layer_FindByName(Room_Get(0), "fx");
            seen["set up once"] = resource && EffectInstance_FromValue(&resource->effect) == first;
            const RValue undefined = RValue_Undefined();
            if (resource) {
                // The layer's value and the room's list entry go together, so the room does not go
                // on listing a layer that has no effect.
                Layer_SetEffect(resource, &undefined);
                Room_RemoveEffectLayer(Room_Get(0), resource->id);
            }
            GC_RequestCollection();
        } else if (frame >= 4) {
            // Both references must be empty: the host is an object of its own and could outlive
            // its instance.
            seen["collected"] = instanceRef->target == nullptr && hostRef->target == nullptr;
            GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(seen["initialised"], 1);
    EXPECT_EQ(seen["first room effect"], 1) << "set up before the first room copied its layers";
    EXPECT_EQ(seen["first room effect layers"], 1);
    EXPECT_EQ(seen["strength"], 0.5);
    EXPECT_EQ(seen["alive after a collection"], 1);
    EXPECT_EQ(seen["named layer effect"], 1);
    EXPECT_EQ(seen["set up once"], 1);
    EXPECT_EQ(seen["collected"], 1);
    EXPECT_FALSE(EffectsManager_IsInitialised()) << "freed at game end";
}

}  // namespace
}  // namespace maingame
