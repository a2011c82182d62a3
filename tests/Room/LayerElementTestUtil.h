#pragma once
// The background, sprite and tile built-ins over a loaded newer-format game whose one room is
// entered at once: the layer group registered, helpers to call its built-ins by name and to find
// the room-data elements.
//
// Sprites: 0 "spr_four" (4 frames), 1 "spr_one" (1 frame). Layers of room "rm":
//   "Background" (id 1, depth 100): a background without a sprite, colour 0x302010, alpha 0x80;
//   "Assets" (id 2, depth 50): a sprite element "spr_four" of sprite 0 at (10, 20), a tile of
//   sprite 1;
//   "Deco" (id 3, depth 40): a sprite element named like its layer;
//   "Inst" (id 4, depth 0): instances.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/ksl/ksl.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Layer.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Code/ScriptError.h"
#include "tests/Room/RoomTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace layerelementtest {

using namespace datawriter;
using namespace roomtest;

// An array of numbers as "1,2.5,3"; "-" for anything else.
inline std::string Elements(const ksl::Value& value)
{
    const RValue& v = value.v;
    if (RValue_GetKind(&v) != KIND_ARRAY || !v.pArray) return "-";
    std::string out;
    for (int32_t i = 0; i < v.pArray->length; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", v.pArray->items[i].val);
        out += (i ? "," : "") + std::string(number);
    }
    return out;
}

class LayerElementGame : public RoomGame {
protected:
    void SetUp() override
    {
        RoomGame::SetUp();
        m_timer = g_GameTimer.Target();
        Function_Clear();
        InitLayerFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        Layer_SetTargetRoomIndex(-1);
        RoomGame::TearDown();
        GameTimer_Set(m_timer);
    }

    // adjust changes the game before it is written.
    void Start(const std::function<void(GameDesc&)>& adjust = {})
    {
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 100000;
        g.header.roomOrder = {0};
        g.objects = {Obj("a", {}, 0)};
        SpriteDesc four = SquareSprite(), one = SquareSprite();
        four.name = "spr_four";
        four.frames = {0, 0, 0, 0};
        one.name = "spr_one";
        g.sprites = {four, one};
        RoomLayerDesc background = Layer("Background", 1, LAYER_BACKGROUND, 100);
        background.background.colour = 0x80302010u;
        RoomLayerDesc assets = Layer("Assets", 2, LAYER_ASSETS, 50);
        LayerAssetDesc element;
        element.name = "spr_four";
        element.index = 0;
        element.x = 10;
        element.y = 20;
        assets.sprites = {element};
        LayerTileDesc tile;
        tile.sprite = 1;
        assets.tiles = {tile};
        RoomLayerDesc deco = Layer("Deco", 3, LAYER_ASSETS, 40);
        element.name = "Deco";
        deco.sprites = {element};
        RoomDesc r;
        r.name = "rm";
        r.format = 2;
        r.layers = {background, assets, deco, Layer("Inst", 4, LAYER_INSTANCES, 0)};
        g.rooms = {r};
        if (adjust) adjust(g);
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        room = g_CurrentRoom;
    }

    // The id of the first element of the kind on the layer, -1 when there is none.
    int32_t ElementOf(int32_t layer, int32_t kind) const
    {
        const CLayer* l = Layer_FindById(room, layer);
        for (const LayerElement* e = l ? l->first : nullptr; e; e = e->next)
            if (e->kind == kind) return e->id;
        return -1;
    }

    static ksl::Value Call(const char* name, std::vector<ksl::Value> args = {})
    {
        ksl::Value result;
        CallBuiltinByName(name, &result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }
    static double Real(const char* name, std::vector<ksl::Value> args = {}) { return Call(name, std::move(args)).real(); }
    // The message of the runtime error the call raises, or "".
    static std::string Error(const char* name, std::vector<ksl::Value> args = {})
    {
        try {
            Call(name, std::move(args));
        } catch (const QBKSLException& e) {
            return QBKSLException_Message(e);
        }
        return "";
    }

    CRoom* room = nullptr;

private:
    double m_timer = 0.0;
};

}  // namespace layerelementtest
