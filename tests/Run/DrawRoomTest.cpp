// The frame's room drawing played through the runner on the null device: views following
// their targets, the view mappings, the window size a room asks for, the application surface's
// life, the GUI scale and the unbalanced surface stack.
#include <cmath>
#include <map>

#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Surface.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Code/ScriptError.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

using Entries = std::vector<std::string>;

class DrawRoom : public MainNullGameTest {
protected:
    // The first room 1000 × 800 with views on; view 0 as given, the others invisible.
    void ViewRoom(const datawriter::RoomViewDesc& view, int32_t moverX)
    {
        // The function is kept and called later, when ViewRoom's arguments are gone, so it
        // captures copies. ViewRoom therefore has to come before WriteGame.
        adjustRooms = [view, moverX](std::vector<datawriter::RoomDesc>& rooms) {
            rooms[0].width = 1000;
            rooms[0].height = 800;
            rooms[0].flags = datawriter::ROOM_FLAG_VIEWS_ENABLED;
            rooms[0].views.resize(8);
            rooms[0].views[0] = view;
            rooms[0].instances[1].x = moverX;
        };
    }
};

// The port is as wide as the view, so nothing is scaled. An hspeed of -1 sets no limit on how far
// the view moves in a frame.
datawriter::RoomViewDesc FollowingView(int32_t wview, int32_t hborder, int32_t hspeed)
{
    datawriter::RoomViewDesc v;
    v.visible = 1;
    v.xview = 0;
    v.wview = wview;
    v.wport = wview;
    v.hborder = hborder;
    v.hspeed = hspeed;
    v.object = kFirstMoverId;
    return v;
}

// The view moves just far enough to keep the target hborder away from its edges, then is clamped
// to the room. Mover 10 wants 10 - 32 = -22 and gets 0; 990 wants 990 + 32 - 300 = 722 and gets
// 1000 - 300 = 700. A border of 200 does not fit twice into 300, so 500 is centred at 500 - 150 =
// 350. With speed 5 the wanted 232 is approached by 5 in the first frame.
TEST_F(DrawRoom, AViewFollowsItsTargetWithinTheRoom)
{
    struct Case {
        int32_t moverX, wview, hborder, hspeed;
        float xview;
        const char* why;
    } cases[] = {
        {10, 300, 32, -1, 0.0f, "kept inside the room, not -22"},
        {500, 300, 200, -1, 350.0f, "a border of half the view or more centres"},
        {990, 300, 32, -1, 700.0f, "kept inside the right edge"},
        {500, 300, 32, 5, 5.0f, "at most the view speed per frame"},
        {100, 300, 32, -1, 0.0f, "inside the border: stays"},
    };
    for (const Case& k : cases) {
        // The log and the frame number live in the fixture's game and outlast a run; without the
        // reset the hook's frame tests would count on from the previous case.
        game->log.clear();
        game->frame = 0;
        ViewRoom(FollowingView(k.wview, k.hborder, k.hspeed), k.moverX);
        const std::string path = WriteGame("game.win");
        // No case expects -1, so a Draw event that never came fails the check.
        float seen = -1;
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl") return;
            if (event == "Draw" && g_game->frame == 1) seen = g_CurrentRoom->views[0]->xview;
            if (event == "Step" && g_game->frame == 2) GameEnd(c);
        };
        EXPECT_EQ(Run({"-game", path}), 0);
        EXPECT_FLOAT_EQ(seen, k.xview) << k.why;
    }
}

TEST_F(DrawRoom, WithNoVisibleViewOnlyPostDrawAndTheGUIRun)
{
    datawriter::RoomViewDesc hidden;
    ViewRoom(hidden, 0);
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Create") CreatePainter(c);
        if (event == "Step" && g_game->frame == 2) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    Entries drawn;
    // Keeps the painter's entries and also the Draw entries of other objects, so a stray ctrl:Draw
    // would break the comparison too.
    for (const std::string& e : Frame(1))
        if (e.rfind("painter:", 0) == 0 || e.find(":Draw") != std::string::npos) drawn.push_back(e);
    EXPECT_EQ(drawn, (Entries{"painter:PreDraw", "painter:PostDraw", "painter:DrawGUIBegin", "painter:DrawGUI",
                              "painter:DrawGUIEnd"}));
}

TEST_F(DrawRoom, ViewMappingsFollowTheVisibleViewsEachFrame)
{
    datawriter::RoomViewDesc view = FollowingView(300, 32, -1);
    view.xport = 10;
    ViewRoom(view, 0);
    // The new function holds a copy of the one ViewRoom set and calls it first: that call resizes
    // the views to 8, without which views[3] would not exist yet.
    adjustRooms = [inner = adjustRooms](std::vector<datawriter::RoomDesc>& rooms) {
        inner(rooms);
        rooms[0].views[3] = rooms[0].views[0];
    };
    const std::string path = WriteGame("game.win");
    std::map<int, std::vector<bool>> active;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Draw") {
            std::vector<bool> now;
            for (int32_t k = 0; k < 8; ++k) now.push_back(ViewMapping_Get(k)->active != 0);
            active[g_game->frame] = now;
            EXPECT_FLOAT_EQ(ViewMapping_Get(0)->portX, 10.0f);
        }
        // Step comes before Draw within a frame, so hiding view 3 here already shows in the
        // mappings that frame 2's Draw sees.
        if (event == "Step" && g_game->frame == 2) g_CurrentRoom->views[3]->visible = false;
        if (event == "Step" && g_game->frame == 3) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(active[1], (std::vector<bool>{true, false, false, true, false, false, false, false}));
    EXPECT_EQ(active[2], (std::vector<bool>{true, false, false, false, false, false, false, false}));
}

// The size is the furthest right and bottom edge of the visible ports. View 0 reaches 500 and view
// 5 reaches 300 + 500 = 800, so the width is 800; the taller port gives 600. The header's 1024 x
// 768 does not take part.
TEST_F(DrawRoom, TheRoomStartSetsTheFrameSizeTheVisiblePortsReach)
{
    adjustHeader = [](datawriter::GameHeaderDesc& h) {
        h.windowWidth = 1024;
        h.windowHeight = 768;
    };
    adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
        rooms[0].flags = datawriter::ROOM_FLAG_VIEWS_ENABLED;
        rooms[0].views.resize(8);
        for (int k : {0, 5}) rooms[0].views[size_t(k)].visible = 1;
        rooms[0].views[0].wport = 500;
        rooms[0].views[0].hport = 600;
        rooms[0].views[5].xport = 300;
        rooms[0].views[5].wport = 500;
        rooms[0].views[5].hport = 100;
        // Invisible ports do not count.
        rooms[0].views[6].wport = 1000;
    };
    const std::string path = WriteGame("game.win");
    int width = 0, height = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        // Read in the RoomStart event, so the size must be set before that event runs, not only by
        // the first drawing.
        if (event == "RoomStart") Display_GetRenderSize(&width, &height);
        if (event == "Step" && g_game->frame == 1) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

// The application surface's id and width as the Draw event sees them, frame by frame.
struct SurfaceSeen {
    // SURFACE_NO_APPLICATION while the application surface is switched off.
    int32_t id;
    // -1 when no surface has the id.
    int32_t width;
    // -1 when drawing goes to the back buffer.
    int32_t target;
};

// Entry k is what frame k + 1 saw: the first surface, the resized one, none, the one switched on
// again, and the one made after the loss. Frame 6 ends in its Step before any Draw, which is why
// there are five entries.
TEST_F(DrawRoom, TheApplicationSurfaceFollowsItsSwitchResizeAndLoss)
{
    const std::string path = WriteGame("game.win");
    std::vector<SurfaceSeen> seen;
    std::vector<double> guiWidth;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        const int frame = g_game->frame;
        if (event == "Draw") {
            const int32_t id = Surface_GetApplicationId();
            seen.push_back({id, Surface_Exists(id) ? Surface_GetWidth(id) : -1, Surface_GetTarget()});
            guiWidth.push_back(Get(c, "display_get_gui_width"));
            // Each takes effect at the next frame's drawing.
            if (frame == 1) Do(c, "surface_resize", id, 200, 100);
            if (frame == 2) Do(c, "application_surface_enable", 0);
            if (frame == 3) Do(c, "application_surface_enable", 1);
        }
        // As a lost device leaves it.
        if (event == "Step" && frame == 5) Surface_FreeAll();
        if (event == "Step" && frame == 6) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    ASSERT_EQ(seen.size(), 5u);
    const int32_t first = seen[0].id;
    EXPECT_NE(first, SURFACE_NO_APPLICATION);
    EXPECT_EQ(seen[0].width, 640) << "the back buffer's size";
    EXPECT_EQ(seen[0].target, first) << "the room draws into it";
    EXPECT_EQ(seen[1].width, 200) << "resized at the next frame's drawing";
    EXPECT_EQ(seen[2].id, SURFACE_NO_APPLICATION) << "switched off";
    EXPECT_EQ(seen[2].target, -1) << "the room draws straight into the back buffer";
    EXPECT_EQ(guiWidth[2], 640.0) << "the GUI fits the back buffer";
    // The surface itself was gone in frame 3, so the size asked for has to be kept apart from it;
    // otherwise this would be 640 again.
    EXPECT_EQ(seen[3].width, 200) << "back with the size it had";
    EXPECT_NE(seen[4].id, SURFACE_NO_APPLICATION) << "made again after the loss";
    EXPECT_EQ(seen[4].width, 200);
    EXPECT_EQ(seen[4].target, seen[4].id);
}

// The scale is the back buffer over the GUI size: 1280 / 640 = 2 across and 720 / 360 = 2 down,
// found on the view matrix's diagonal. View space has its origin in the window's middle, so GUI x
// 0 lands at -1280 / 2 = -640.
TEST_F(DrawRoom, AGUISizeScalesTheGUIToTheBackBuffer)
{
    adjustHeader = [](datawriter::GameHeaderDesc& h) {
        h.windowWidth = 1280;
        h.windowHeight = 720;
    };
    adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
        rooms[0].width = 1280;
        rooms[0].height = 720;
    };
    const std::string path = WriteGame("game.win");
    float view[16] = {};
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Create") {
            CreatePainter(c);
            Do(c, "display_set_gui_size", 640, 360);
        }
        // The matrix has to be read inside the DrawGUI event, while the GUI pass has it set.
        if (object == "painter" && event == "DrawGUI" && g_game->frame == 1) Matrix_Get(MATRIX_VIEW, view);
        if (object == "ctrl" && event == "Step" && g_game->frame == 2) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_FLOAT_EQ(view[0], 2.0f);
    EXPECT_FLOAT_EQ(view[5], 2.0f);
    EXPECT_FLOAT_EQ(view[12], -640.0f) << "GUI 0, 0 at the window's top-left corner";
}

// Each read moves it on by 1 µs, so each timed piece of the drawing adds 1 to the render time.
class TickingClock final : public os::Clock {
public:
    int64_t NowMicros() override { return ++now_; }
    // A sleep moves the clock at once and waits for nothing, so a frame loop that sleeps until its
    // next frame still gets there. Zero and negative times leave the clock alone.
    void SleepMicros(int64_t micros) override { now_ += micros > 0 ? micros : 0; }

private:
    int64_t now_ = 1000000;
};

// A timed piece reads the clock at its start and its end, which this clock makes 1 apart, so the
// sum counts the pieces: 1 for the clear plus 1 for the pop gives 2. An extra clock read inside a
// timed piece would change these numbers.
TEST_F(DrawRoom, TheRoomsClearAndTheApplicationSurfacesPopAddToTheRenderTime)
{
    struct Case {
        bool clear, surface;
        int64_t added;
        const char* why;
    } cases[] = {
        {true, true, 2, "the room's clear and the surface's pop"},
        {false, true, 1, "the pop alone"},
        {true, false, 1, "the clear alone"},
    };
    for (const Case& k : cases) {
        game->log.clear();
        game->frame = 0;
        TickingClock ticking;
        // The old runner goes first, because make_unique would otherwise build the new one while
        // the old one still exists.
        runner.reset();
        runner = std::make_unique<InProcessRunner>(&ticking, dir + "/Prismvale", ProvideCompiled);
        adjustRooms = [&k](std::vector<datawriter::RoomDesc>& rooms) {
            rooms[0].showColour = k.clear;
            // The assignment replaces all of the room's flags, so a case without the clear runs
            // with this flag alone.
            if (!k.clear) rooms[0].flags = datawriter::ROOM_FLAG_KEEP_DISPLAY_BUFFER;
        };
        const std::string path = WriteGame("game.win");
        int64_t before = -1, after = -1;
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object == "ctrl" && event == "Create") {
                CreatePainter(c);
                if (!k.surface) Do(c, "application_surface_enable", 0);
            }
            // The two readings enclose the part of frame 2 between PreDraw and DrawGUIBegin, where
            // both the room's clear and the surface's pop fall; time added elsewhere in the frame
            // is left out.
            if (object == "painter" && event == "PreDraw" && g_game->frame == 2) before = Graphics_RenderTimeMicros();
            if (object == "painter" && event == "DrawGUIBegin" && g_game->frame == 2)
                after = Graphics_RenderTimeMicros();
            if (object == "ctrl" && event == "Step" && g_game->frame == 3) GameEnd(c);
        };
        EXPECT_EQ(Run({"-game", path}), 0);
        EXPECT_EQ(after - before, k.added) << k.why;
        EXPECT_EQ(Graphics_RenderTimeMicros(), 0) << "the device's shutdown keeps none for the next one";
        // The runner holds a pointer to this pass's clock, so it must be gone before the clock
        // leaves scope.
        runner.reset();
    }
    // No frame ends without a device to start the count again.
    Graphics_AddRenderTime(5);
    EXPECT_EQ(Graphics_RenderTimeMicros(), 0);
}

// Frames 1 and 2 each push a surface target and leave it there. The error this raises is noted at
// the next frame's BeginStep, so errors[1] belongs to frame 1 and errors[2] to frame 2.
TEST_F(DrawRoom, AnUnbalancedSurfaceStackSkipsTheGUIPassEachFrame)
{
    const std::string path = WriteGame("game.win");
    std::vector<bool> errors;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Create") CreatePainter(c);
        if (object == "ctrl" && event == "BeginStep") {
            errors.push_back(g_ErrorOccurred);
            // Cleared once noted, so that the next entry can only be true through an error raised
            // after this point.
            g_ErrorOccurred = false;
        }
        if (object == "ctrl" && event == "Draw" && g_game->frame <= 2) {
            // The errors are expected here; with suppression on they are only flagged and the run
            // goes on to frame 3.
            g_SuppressErrors = 1;
            Do(c, "surface_set_target", Do(c, "surface_create", 8, 8).real());
        }
        if (object == "ctrl" && event == "Step" && g_game->frame == 3) {
            g_SuppressErrors = 0;
            // Two resets undo the two targets pushed in frames 1 and 2, which brings the stack
            // depth back to 0 before the game ends.
            Do(c, "surface_reset_target");
            Do(c, "surface_reset_target");
            GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    for (int frame : {1, 2}) {
        const Entries f = Frame(frame);
        // PostDraw shows that the frame did draw, so the missing DrawGUI is the skipped pass and
        // not a frame that never ran.
        EXPECT_NE(std::find(f.begin(), f.end(), "painter:PostDraw"), f.end());
        EXPECT_EQ(std::find(f.begin(), f.end(), "painter:DrawGUI"), f.end()) << frame;
    }
    ASSERT_GE(errors.size(), 3u);
    EXPECT_TRUE(errors[1]) << "raised in frame 1";
    EXPECT_TRUE(errors[2]) << "and in frame 2";
    EXPECT_EQ(Surface_StackDepth(), 0);
}

}  // namespace
}  // namespace maingame
