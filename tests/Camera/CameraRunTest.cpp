// Cameras in a running game: a writer-built newer-format game whose first room's view follows
// a moving instance, from loading the rooms to leaving the room.
#include <algorithm>
#include <cmath>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Main.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

// Plays a two-room game and watches its cameras from a hook on the ctrl object's events. Create
// records the camera ids, Step in the first room moves the target, Draw there records the view's
// x, and Step in the second room counts the cameras and ends the game. The findings go to local
// variables that are checked once Run has returned.
class CameraRun : public MainGameTest {};

TEST_F(CameraRun, AViewFollowsAMovingInstanceAndItsCloneGoesWithTheRoom)
{
    adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
        for (datawriter::RoomDesc& room : rooms) room.format = 2;
        datawriter::RoomDesc& first = rooms[0];
        first.width = 600;
        first.height = 400;
        first.flags = datawriter::ROOM_FLAG_VIEWS_ENABLED;
        // View 0 alone is filled in; the other seven still get cameras, which the counts below
        // include.
        first.views.resize(8);
        datawriter::RoomViewDesc& view = first.views[0];
        view.visible = 1;
        view.wview = 300;
        view.hview = 200;
        view.hborder = view.vborder = 32;
        view.hspeed = view.vspeed = 4;
        view.object = kMover;
    };
    const std::string path = WriteGame("cameras.win", "Cameras", 2);

    std::vector<int32_t> resourceCameras, clones;
    std::vector<float> viewX;
    bool clonesGone = false, resourcesKept = false;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        const int frame = g_game->frame;
        if (event == "Create") {
            for (int32_t r = 0; r < 2; ++r)
                for (RoomView* v : Room_Get(r)->views) resourceCameras.push_back(v->camera);
            for (RoomView* v : g_CurrentRoom->views) clones.push_back(v->camera);
        } else if (event == "Step" && g_CurrentRoomIndex == 0) {
            // Twenty pixels a frame to the right, up to the room's last column.
            CInstance* mover = g_InstanceMap->Find(kFirstMoverId);
            // The view starts to move when the mover passes 300 - 32 = 268, on frame 14 at x =
            // 280. At 4 pixels a frame its 300 pixels take 75 frames, so it arrives before the
            // room change on frame 100. With the mover at 590 the border alone would ask for 590 +
            // 32 - 300 = 322; the room's edge holds it at 300.
            mover->SetPosition(std::min(20.0f * float(frame), 590.0f), 100.0f);
            if (frame == 100) RoomGoto(c, 1);
        } else if (event == "Draw" && g_CurrentRoomIndex == 0) {
            viewX.push_back(Camera_FindById(g_CurrentRoom->views[0]->camera)->GetViewX());
        } else if (event == "Step" && g_CurrentRoomIndex == 1) {
            // The default camera, the rooms' own and the second room's clones; the first room's
            // clones are gone (their ids are free for the second room's).
            int32_t cameras = 0;
            // Free slots lie between the cameras and answer null, so the whole capacity is walked.
            for (int32_t id = 0; id < CameraManager::Capacity(); ++id) cameras += Camera_FindById(id) ? 1 : 0;
            clonesGone = cameras == 1 + 16 + 8;
            resourcesKept =
                std::all_of(resourceCameras.begin(), resourceCameras.end(), [](int32_t id) { return Camera_FindById(id); });
            GameEnd(c);
        }
    };
    ASSERT_EQ(Run({"-game", path}), 0);

    ASSERT_EQ(resourceCameras.size(), 16u) << "eight cameras for each room at load";
    std::vector<int32_t> distinct = resourceCameras;
    distinct.insert(distinct.end(), clones.begin(), clones.end());
    // std::unique compares neighbours, so equal ids have to be sorted next to each other first.
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "entering clones every view's camera";
    EXPECT_EQ(std::count(distinct.begin(), distinct.end(), -1), 0);

    // The index 20 and back() below rely on this size.
    ASSERT_GE(viewX.size(), 90u);
    float last = 0.0f;
    for (size_t k = 0; k < viewX.size(); ++k) {
        // last starts at 0, so the first recorded frame is held to the speed limit too.
        EXPECT_LE(std::fabs(viewX[k] - last), 4.0f) << "frame " << k + 1;
        EXPECT_LE(viewX[k], 300.0f) << "frame " << k + 1;
        last = viewX[k];
    }
    EXPECT_GT(viewX[20], 0.0f) << "the view moves";
    EXPECT_EQ(viewX.back(), 300.0f) << "and stops at the room's right edge";
    EXPECT_TRUE(clonesGone) << "leaving the room destroys its clones";
    EXPECT_TRUE(resourcesKept) << "but not the rooms' own cameras";
}

}  // namespace
}  // namespace maingame
