// The saved form of a layer on the room-state stream: what comes back, what is left out, and
// forged counts and sizes refused before anything is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/Code/GCAlloc.h"
#include "tests/TestSupport/SaveStream.h"
#include "runner/Room/Layer_RoomData.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Fixture for both tests. Full builds a layer directly through the layer functions, so a test can
// compare the loaded layer with values it knows.
class LayerSaveTest : public LayerRoomGame {
protected:
    // A layer holding one element of every kind, an effect object and numbered scripts.
    CLayer* Full()
    {
        CLayer* l = Layer_Create(room, 12, "Full");
        l->x = 1.5f;
        l->vspeed = -2.0f;
        l->visible = 0;
        l->shader = 3;
        // The two scripts cover both answers after loading: 4 comes back as a script that is
        // present, while -1 counts as having none.
        const RValue begin = RValue_Real(4), end = RValue_Real(-1);
        Layer_SetBeginScript(l, &begin);
        Layer_SetEndScript(l, &end);
        effect = NewStructForTest();
        const RValue fx = RValue_Object(effect);
        Layer_SetEffect(l, &fx);
        LayerBackgroundElement* b = Layer_NewBackgroundElement();
        b->background = new LayerBackground();
        b->background->sprite = 6;
        b->background->blend = 0x123456;
        Layer_AddElement(room, l, b, true);
        LayerTilemapElement* t = Layer_NewTilemapElement();
        // The size goes in together with a matching cell count: 2 by 3 gives the 6 cells copied
        // below, and the round trip reads back the same 6.
        t->tileset = 2;
        t->width = 2;
        t->height = 3;
        t->mask = 0xFF;
        const uint32_t cells[] = {1, 2, 3, 4, 5, 6};
        Tilemap_CopyCells(t, cells, 6);
        Layer_AddElement(room, l, t, true);
        LayerSpriteElement* s = Layer_NewSpriteElement();
        s->sprite = 8;
        s->angle = 90.0f;
        Layer_AddElement(room, l, s, true);
        LayerTileElement* tile = Layer_NewTileElement();
        tile->reserved = 0.25f;
        tile->left = 16;
        Layer_AddElement(room, l, tile, true);
        Layer_AddElement(room, l, Layer_NewParticleElement(), true);
        Layer_AddElement(room, l, Layer_NewSequenceElement(), false);
        CInstance* i = Room_AddInstanceAt(room, 0, 0, 0, 0);
        // The instance is taken off its layer before it is put on this one, so that it has its
        // place here alone.
        Layer_RemoveInstance(room, i);
        Layer_AddInstance(room, l, i);
        return l;
    }

    static QBObjectBase* NewStructForTest() { return GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

    QBObjectBase* effect = nullptr;
};

TEST_F(LayerSaveTest, ALayerRoundTrips)
{
    Start();
    CLayer* saved = Full();
    SaveWriter out;
    Layer_Serialise(saved, &out);
    // The ids are copied out while the saved layer still exists; the loop over the loaded elements
    // needs them after it has been destroyed.
    std::vector<int32_t> before;
    for (LayerElement* e = saved->first; e; e = e->next) before.push_back(e->id);
    const int32_t savedId = saved->id;
    // The saved layer has to go before the load, because the loaded one takes the same id. With
    // both in the room, the lookup by id further down would not show which was found.
    Layer_Destroy(room, savedId);

    SaveReader in(out.Data(), out.Size());
    CLayer* l = Layer_Deserialise(room, &in);
    ASSERT_NE(l, nullptr);
    // Nothing may be left over: the reader has to take exactly the bytes the writer made, or the
    // two sides disagree about the layout.
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(Layer_FindById(room, savedId), l);
    EXPECT_STREQ(l->name, "Full");
    EXPECT_EQ(l->depth, 12);
    EXPECT_FLOAT_EQ(l->x, 1.5f);
    EXPECT_FLOAT_EQ(l->vspeed, -2.0f);
    EXPECT_EQ(l->visible, 0);
    EXPECT_EQ(l->shader, 3);
    EXPECT_TRUE(Layer_HasBeginScript(l));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&l->beginScript), 4.0);
    EXPECT_FALSE(Layer_HasEndScript(l));
    EXPECT_EQ(RValue_GetKind(&l->effect), uint32_t(KIND_INT32)) << "an effect object comes back as -1";
    EXPECT_EQ(l->effect.v32, -1);
    EXPECT_NE(Layer_FindScriptInstance(), nullptr) << "a begin script makes the layer-script instance";

    std::vector<int32_t> kinds;
    for (LayerElement* e = l->first; e; e = e->next) {
        kinds.push_back(e->kind);
        EXPECT_EQ(std::count(before.begin(), before.end(), e->id), 0) << "loaded elements get new ids";
        EXPECT_TRUE(e->setUp) << "set up in the current room";
    }
    // Linked in reading order, each after the leading instance run: the reverse of it.
    EXPECT_EQ(kinds, (std::vector<int32_t>{LAYER_ELEMENT_TILE, LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILEMAP,
                                           LAYER_ELEMENT_BACKGROUND}))
        << "no instance, particle-system or sequence elements";
    // The casts from here on rely on the order just checked: tile first, sprite second, tilemap
    // third and background last. A change to what Full adds, or to the linking order, has to be
    // carried through to them.
    auto* map = static_cast<LayerTilemapElement*>(l->first->next->next);
    EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(map->mask, 0xFFu);
    EXPECT_EQ(static_cast<LayerBackgroundElement*>(l->last)->background->blend, 0x123456u);
    EXPECT_FLOAT_EQ(static_cast<LayerSpriteElement*>(l->first->next)->angle, 90.0f);
    EXPECT_FLOAT_EQ(static_cast<LayerTileElement*>(l->first)->reserved, 0.25f);
    EXPECT_EQ(static_cast<LayerTileElement*>(l->first)->left, 16);
}

TEST_F(LayerSaveTest, ForgedCountsAndSizesAreRefusedAndAddNoLayer)
{
    Start();
    // The record is kept as small as it can be while still holding a tilemap: an empty name takes
    // one byte and the map has one cell. That fixes the offsets below and makes it cheap to try
    // each shorter length.
    CLayer* l = Layer_Create(room, 1, "");
    LayerTilemapElement* t = Layer_NewTilemapElement();
    t->width = t->height = 1;
    const uint32_t cell = 7;
    Tilemap_CopyCells(t, &cell, 1);
    Layer_AddElement(room, l, t, false);
    SaveWriter out;
    Layer_Serialise(l, &out);
    Layer_Destroy(room, l->id);
    const std::vector<uint8_t> good(out.Data(), out.Data() + out.Size());
    // The layer head: id, name "" (one byte), depth, four floats, six words; then the counts.
    const size_t backgrounds = 4 + 1 + 4 + 16 + 24;
    // The background count sits at 4 + 1 + 4 + 16 + 24 = 49, and the width 21 bytes later at 70,
    // with the height at 74. A field added to the saved form ahead of these moves them, and the
    // sums must follow.
    const size_t tilemapWidth = backgrounds + 4 + 4 + 4 + 1 + 8;
    // Each case overwrites the four bytes at one offset. The width 0x40000000 with height 1 would
    // need 0x100000000 bytes at four a cell, which wraps to 0 in 32 bits; the height 0x10000 asks
    // for 65536 cells where the stream holds one.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"background count", backgrounds, 0x7FFFFFFF},
        {"negative count", backgrounds, -1},
        {"tilemap width", tilemapWidth, 0x40000000},
        {"tilemap height", tilemapWidth + 4, 0x10000},
        {"negative width", tilemapWidth, -3},
    };
    // Counted after the source layer was destroyed, so a refused load has to leave exactly this
    // many.
    const int32_t layers = room->layerCount;
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the forged fields apart, so a refusal is down to the
        // one value named in the message.
        std::vector<uint8_t> forged = good;
        // Copied bytewise because the offsets are not aligned: 49 and 70 are not multiples of 4.
        std::memcpy(forged.data() + c.at, &c.value, 4);
        SaveReader in(forged.data(), forged.size());
        EXPECT_EQ(Layer_Deserialise(room, &in), nullptr) << c.what;
        EXPECT_EQ(room->layerCount, layers) << c.what;
    }
    // Tries each proper prefix, from no bytes at all to one byte short. The full length is left
    // out here since that one must load.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SaveReader in(good.data(), cut);
        EXPECT_EQ(Layer_Deserialise(room, &in), nullptr) << "cut at " << cut;
    }
    // The control for the refusals above: the same bytes load when whole and unchanged, so the
    // record itself was not what got refused.
    SaveReader in(good.data(), good.size());
    EXPECT_NE(Layer_Deserialise(room, &in), nullptr) << "the unforged record loads";
}

}  // namespace
