#pragma once
// Objects, stand-in sprites and instances for the bounding-box, collision-test, tree and
// collision-pass tests. Sprite 0 is a 32 x 32 square with its origin at the top-left corner;
// tests add their own sprites with AddSprite.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/Object/ObjtBuilder.h"

class InstanceCollisionFixture : public ObjectFixture {
protected:
    // The objects of every test: 0 plain, 1 solid, 2 with a collision event for 3, 3 with one
    // for 2, 4 solid with a collision event for itself. Everyone uses sprite 0.
    void SetUp() override
    {
        delete new CInstance(0, 0, 0, -1, false);
        ObjectFixture::SetUp();
        m_savedFlags = g_Options.flags;
        ObjectTable_Init();
        ObjtObject plain("obj_plain");
        ObjtObject solid("obj_solid");
        solid.solid = true;
        ObjtObject a("obj_a");
        a.events.push_back({4, 3, 0});
        ObjtObject b("obj_b");
        b.events.push_back({4, 2, 0});
        ObjtObject wall("obj_wall");
        wall.solid = true;
        wall.events.push_back({4, 4, 0});
        std::vector<ObjtObject> objects = {plain, solid, a, b, wall};
        for (ObjtObject& o : objects) o.sprite = 0;
        m_file = m_builder.Build(objects, 9);
        ASSERT_TRUE(
            Object_Load(m_file.data() + m_builder.bodyOffset, m_builder.bodySize, m_file.data(), m_file.size(), 9));
        for (int32_t i : {2, 3, 4}) Object_Get(i)->flags |= OBJECT_HAS_COLLISION_EVENTS;
        Sprite_Init();
        AddSprite(Square(32));
        SetIntegerBoxes(false);
        Collision_ResetTree();
        g_CollisionEveryInstance = false;
        g_RunRoom = &m_room;
    }
    void TearDown() override
    {
        ObjectFixture::TearDown();
        g_RunRoom = nullptr;
        Collision_ResetTree();
        g_CollisionEveryInstance = false;
        Collision_SetEventPerformer(nullptr);
        Sprite_Init();
        ObjectTable_Free();
        g_Options.flags = m_savedFlags;
    }

    static SpriteShape Square(int32_t size, int32_t ox = 0, int32_t oy = 0) { return Sprite_Square(size, ox, oy); }
    static int32_t AddSprite(const SpriteShape& sprite) { return Sprite_Install(sprite); }
    static void SetIntegerBoxes(bool on)
    {
        g_Options.flags = on ? g_Options.flags | OPTION_COLLISION_COMPATIBILITY
                             : g_Options.flags & ~OPTION_COLLISION_COMPATIBILITY;
    }
    // An instance in the room list, as the room makes them.
    CInstance* Make(int32_t object, float x, float y, int32_t sprite = 0)
    {
        CInstance* i = new CInstance(x, y, m_nextId++, object, true);
        i->spriteIndex = sprite;
        i->maskIndex = -1;
        i->instanceFlags |= INSTANCE_BBOX_DIRTY;
        Room_InsertByDepth(&m_room, i);
        return i;
    }
    RoomInstanceList m_room;
    int32_t m_nextId = 100000;

private:
    ObjtBuilder m_builder;
    std::vector<uint8_t> m_file;
    uint64_t m_savedFlags = 0;
};
