#pragma once
// A loaded game whose first room has a physics world (gravity (0, 10), 0.1 metres per pixel):
// a ball (circle of radius 8 about the sprite's centre), a static ground box, a sensor box,
// objects without physics, and two children of the ball. Collision handlers log through the
// room tests' code table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsFixture_Class.h"
#include "runner/Physics/PhysicsJoint.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "tests/Room/RoomTestUtil.h"
#include "runner/Code/RefArray.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/EveryBuiltin.h"

namespace phystest {

enum : int32_t { kBall, kGround, kSensor, kPlain, kOther, kChild, kLoner };
// Code indices of the collision handlers.
enum : int32_t { kBallHitsGround = 1, kGroundHitsBall = 2, kBallHitsSensor = 3, kSensorHitsBall = 4, kLonerHitsOther = 5 };

class PhysicsGame : public roomtest::RoomGame {
protected:
    void SetUp() override
    {
        roomtest::RoomGame::SetUp();
        RegisterEveryBuiltinAsNewerGame();
        Variable_InitBuiltins();
    }
    void TearDown() override
    {
        PhysicsFixture_ReleaseTable();
        roomtest::RoomGame::TearDown();
        // After the worlds, which take their joints' records with them; ids count from 1 again.
        PhysicsJoint_ReleaseTable();
    }

    static datawriter::ObjectDesc PhysicsObject(const std::string& name, int32_t shape, std::vector<float> points,
                                                float density, std::vector<datawriter::EventDesc> events)
    {
        datawriter::ObjectDesc o = roomtest::Obj(name, std::move(events));
        o.sprite = 0;
        o.physicsEnabled = true;
        o.physicsShape = shape;
        o.points = std::move(points);
        o.density = density;
        o.linearDamping = o.angularDamping = 0.0f;
        o.restitution = 0.0f;
        return o;
    }

    static roomtest::GameDesc Game(std::vector<datawriter::RoomInstanceDesc> instances, bool world = true)
    {
        roomtest::GameDesc g;
        g.header.lastInstanceId = 200000;
        g.header.roomOrder = {0, 1};
        g.objects = {
            PhysicsObject("obj_ball", 0, {8, 8, 8, 0}, 0.5f, {{4, kGround, kBallHitsGround}, {4, kSensor, kBallHitsSensor}}),
            PhysicsObject("obj_ground", 1, {0, 0, 64, 0, 64, 16, 0, 16}, 0.0f, {{4, kBall, kGroundHitsBall}}),
            PhysicsObject("obj_sensor", 1, {0, 0, 32, 0, 32, 32, 0, 32}, 0.0f, {{4, kBall, kSensorHitsBall}}),
            roomtest::Obj("obj_plain", {}),
            roomtest::Obj("obj_other", {}),
            // Children of the ball: one with the ball's partners only, one with a partner more.
            roomtest::Obj("obj_child", {}, 0, false, kBall),
            roomtest::Obj("obj_loner", {{4, kOther, kLonerHitsOther}}, 0, false, kBall),
        };
        g.objects[kSensor].physicsSensor = true;
        g.objects[kPlain].sprite = g.objects[kOther].sprite = 0;
        g.sprites = {roomtest::SquareSprite()};
        datawriter::RoomDesc first;
        first.name = "rm_physics";
        first.width = 320;
        first.height = 240;
        first.physicsWorld = world;
        first.gravityX = 0.0f;
        first.gravityY = 10.0f;
        first.pixelsToMetres = 0.1f;
        first.instances = std::move(instances);
        datawriter::RoomDesc second;
        second.name = "rm_plain";
        g.rooms = {first, second};
        return g;
    }

    void Start(std::vector<datawriter::RoomInstanceDesc> instances, bool world = true)
    {
        ASSERT_TRUE(Load(Game(std::move(instances), world))) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        roomtest::g_seen.clear();
    }

    static CPhysicsWorld* World() { return g_CurrentRoom ? g_CurrentRoom->physicsWorld.get() : nullptr; }
    static b2Body* Body(CInstance* i) { return i && i->physicsObject ? i->physicsObject->body : nullptr; }

    // Runs `count` world updates at the room's own rate.
    static void Frames(int32_t count, int32_t fps = 60)
    {
        for (int32_t k = 0; k < count; ++k) PhysicsWorldUpdate(World(), fps, false);
    }

    static RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr)
    {
        RValue result = RValue_Undefined();
        CallBuiltinByName(name, &result, self, self, int(args.size()), args.data());
        return result;
    }
    static double Number(const char* name, std::vector<RValue> args, CInstance* self = nullptr)
    {
        const RValue r = Call(name, std::move(args), self);
        return r.kind == KIND_NUMBER ? r.val : -999.0;
    }
    static RValue N(double x) { return RValue_Real(x); }

    static double Get(CInstance* inst, const char* name, int32_t arrayIndex = ARRAY_NO_INDEX)
    {
        RValue out = RValue_Undefined();
        EXPECT_TRUE(Variable_GetBuiltin(inst, Variable_FindBuiltin(name), arrayIndex, &out)) << name;
        return out.kind == KIND_NUMBER ? out.val : -999.0;
    }
    static bool Set(CInstance* inst, const char* name, double value)
    {
        RValue v = RValue_Real(value);
        return Variable_SetBuiltin(inst, Variable_FindBuiltin(name), ARRAY_NO_INDEX, &v);
    }


    // Values the library would abort on, each run first quietly (nothing raised) and then in
    // debug mode (the check's text and the empty context), all in one process.
    struct HostileCase {
        const char* name;
        std::function<void()> run;
        // Whether debug mode must raise; a case the library may accept says false.
        bool raisesInDebug = true;
    };
    static void ExpectRefusals(const std::vector<HostileCase>& cases, const std::function<void()>& afterEach = {})
    {
        for (bool debug : {false, true}) {
            if (debug) Physics_SetAssertHandler();
            for (const HostileCase& c : cases) {
                SCOPED_TRACE(testing::Message() << c.name << (debug ? " in debug mode" : ""));
                const std::string error = ErrorOf([&] { c.run(); });
                if (!debug) {
                    EXPECT_EQ(error, "");
                } else if (c.raisesInDebug) {
                    EXPECT_FALSE(error.empty());
                    EXPECT_EQ(error.empty() ? '?' : error.back(), ' ') << "the check's text and the empty context: " << error;
                }
                if (afterEach) afterEach();
            }
        }
        Physics_RemoveAssertHandler();
    }

    // Codes logged so far.
    static std::vector<int32_t> Codes()
    {
        std::vector<int32_t> out;
        for (const roomtest::Seen& s : roomtest::g_seen) out.push_back(s.code);
        return out;
    }
};

}  // namespace phystest
