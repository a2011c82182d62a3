/*
 * Gives command tests a loaded three-room game and a way to run built-ins by name against its
 * instances. A test calls Start with the instances for room 0, then Call, Real or ErrorOf. The
 * fixture resets the process-wide state these touch, such as the options, the collision tree, the
 * built-in registry and the error flags, both before and after a test, so no test depends on the
 * one before it.
 */
#pragma once
// A game for the instance, query, motion and room command tests: the room-test game (objects
// whose event code logs "<code>@<id>") plus a 16 x 16 square sprite, the "Game.." built-ins
// registered, and helpers that call them by name with numbers or texts.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Game.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Option/Option_Main.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Room/RoomTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/RaisedMessage.h"

namespace commandstest {

// Objects of the standard game.
enum : int32_t { kWall = 0, kBall = 1, kOther = 2, kChild = 3, kBare = 4 };
// Event codes (see roomtest::Routine).
enum : int32_t {
    kBallCreate = 1,
    kBallDestroy = 2,
    kBallCleanUp = 3,
    kBallPreCreate = 4,
    kOtherCreate = 5,
    kOtherPreCreate = 6,
    kChildCreate = 7,
};

using Arg = std::variant<double, const char*>;

class CommandsGame : public roomtest::RoomGame {
protected:
    void SetUp() override
    {
        RoomGame::SetUp();
        m_savedOptions = g_Options.flags;
        g_Options.flags &= ~OPTION_COLLISION_COMPATIBILITY;
        Collision_ResetTree();
        g_CollisionEveryInstance = false;
        // The registry is emptied before the game functions go in, so names an earlier test
        // registered cannot answer a call here.
        Function_Clear();
        InitGameFunctions();
        g_SuppressErrors = 0;
        g_ErrorOccurred = false;
    }

    void TearDown() override
    {
        g_SuppressErrors = 0;
        g_ErrorOccurred = false;
        RoomGame::TearDown();
        DS_FreeAll();
        Function_Clear();
        ArgScratch_Reset();
        g_CurrentBuiltinName = nullptr;
        Collision_ResetTree();
        g_CollisionEveryInstance = false;
        Sprite_Init();
        // The whole flag word goes back, not just the collision bit, so changes a test makes to
        // other options end here too.
        g_Options.flags = m_savedOptions;
        g_ExitCode = 0;
        Command_ResetGameEndCode();
    }

    // The standard objects and three rooms; room 0 holds the given instances.
    static roomtest::GameDesc Game(std::vector<datawriter::RoomInstanceDesc> instances)
    {
        using roomtest::Obj;
        roomtest::GameDesc g;
        g.header.lastInstanceId = 200000;
        g.header.roomOrder = {0, 1, 2};
        // An object's index is its position in this list, so the order must stay that of kWall to
        // kBare; the kBall given to obj_child counts on it too.
        g.objects = {Obj("obj_wall", {}),
                     Obj("obj_ball", {{0, 0, kBallCreate}, {1, 0, kBallDestroy}, {12, 0, kBallCleanUp},
                                      {14, 0, kBallPreCreate}}),
                     Obj("obj_other", {{0, 0, kOtherCreate}, {14, 0, kOtherPreCreate}}),
                     Obj("obj_child", {{0, 0, kChildCreate}}, 0, false, kBall),
                     Obj("obj_bare", {})};
        g.objects[kWall].solid = true;
        for (int32_t o : {kWall, kBall, kOther, kChild}) g.objects[size_t(o)].sprite = 0;
        g.sprites = {roomtest::SquareSprite()};
        datawriter::RoomDesc first;
        first.name = "rm_first";
        first.width = 320;
        first.height = 240;
        first.instances = std::move(instances);
        datawriter::RoomDesc second;
        second.name = "rm_second";
        datawriter::RoomDesc third;
        third.name = "rm_third";
        g.rooms = {first, second, third};
        return g;
    }

    // The events logged during game start are dropped, so g_seen then holds only what the test
    // itself causes. A failed ASSERT in here returns from Start alone; the calling test runs on.
    void Start(std::vector<datawriter::RoomInstanceDesc> instances)
    {
        ASSERT_TRUE(Load(Game(std::move(instances)))) << log.text;
        Run_GameStart();
        ASSERT_EQ(g_CurrentRoomIndex, 0);
        roomtest::g_seen.clear();
    }

    // Calls a built-in with numbers and texts; the result as the runtime leaves it.
    static Value Call(const char* name, CInstance* self, std::vector<Arg> args = {}, CInstance* other = nullptr)
    {
        std::vector<Value> values;
        for (const Arg& a : args) {
            if (std::holds_alternative<double>(a)) values.emplace_back(RValue_Real(std::get<double>(a)));
            else values.emplace_back(std::get<const char*>(a));
        }
        Value result;
        // The address of the first v is used as an array of values.size() RValues, which works
        // only while Value holds nothing besides v. With no other given, self stands in for it.
        CallBuiltinByName(name, &result.v, self, other ? other : self, int(values.size()),
                          values.empty() ? nullptr : &values[0].v);
        // Texts the argument getters put into the scratch memory end here, so nothing may hold on
        // to them after the call.
        ArgScratch_Reset();
        return result;
    }
    // Gives -999 for a result that is neither a number nor a bool, so a test cannot tell that from
    // a true -999.
    static double Real(const char* name, CInstance* self, std::vector<Arg> args = {}, CInstance* other = nullptr)
    {
        Value r = Call(name, self, std::move(args), other);
        const uint32_t kind = r.v.kind & KIND_MASK;
        return kind == KIND_NUMBER || kind == KIND_BOOL ? r.v.val : -999.0;
    }
    // The message a call raises, or "" when it raises nothing.
    template <class F>
    static std::string ErrorOf(F&& f)
    {
        return RaisedMessage(f);
    }


private:
    uint64_t m_savedOptions = 0;
};

}  // namespace commandstest
