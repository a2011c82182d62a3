#pragma once
// Camera tests over a loaded newer-format game: one room (size, views and instances as given)
// that is entered at once, the camera built-ins registered, and helpers to call them by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Room/Room_Roots.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Room/RoomTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace cameratest {

using namespace datawriter;
using namespace roomtest;

inline RoomViewDesc View(int32_t x, int32_t y, int32_t w, int32_t h, int32_t object = -1)
{
    RoomViewDesc v;
    v.visible = 1;
    v.xview = x;
    v.yview = y;
    v.wview = w;
    v.hview = h;
    v.object = object;
    return v;
}

class CameraGame : public RoomGame {
protected:
    void SetUp() override
    {
        RoomGame::SetUp();
        // As start-up installs it: the script instance is a root while a room is current.
        GC_SetRoomRootsHook(Room_AddRoots);
        Function_Clear();
        InitCameraFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        RoomGame::TearDown();
    }

    // Object 0 "ball" has the given events; the room is entered.
    void Start(int32_t width = 1000, int32_t height = 1000, std::vector<RoomViewDesc> views = {},
               std::vector<RoomInstanceDesc> instances = {}, bool persistent = false,
               std::vector<EventDesc> events = {})
    {
        GameDesc g;
        g.header.major = 2;
        g.header.roomOrder = {0};
        g.header.lastInstanceId = 200000;
        g.objects = {Obj("ball", std::move(events))};
        RoomDesc room;
        room.name = "rm_camera";
        room.width = width;
        room.height = height;
        room.persistent = persistent;
        room.instances = std::move(instances);
        if (!views.empty()) room.flags = ROOM_FLAG_VIEWS_ENABLED;
        room.views = std::move(views);
        g.rooms = {room};
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
    }

    static RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltinWith(name, std::move(args)); }
    static double Real(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).val; }
    static std::string Error(const char* name, std::vector<RValue> args = {})
    {
        return ErrorOf([&] { Call(name, std::move(args)); });
    }
    static RValue N(double x) { return RValue_Real(x); }

    // The camera of the running room's view.
    static CCamera* ViewCamera(int32_t view = 0) { return Camera_FindById(g_CurrentRoom->views[view]->camera); }
};

}  // namespace cameratest
