// The harness over the shipped data file: the program's own "-record" and "-playback"
// arguments, a test object drawing over the first room while a stand-in is silenced, and the
// game's clock while its music streams.
#include <string>
#include <vector>

#include "game/scripts/util/controller.h"
#include "platform/window/Window.h"
#include "runner/Sound/Ogg_Audio.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"

namespace gametest {
namespace {

// Plays the game from its written data file and compares what the frame hooks note with what is
// expected after Run. SetUp selects that file before each test, or skips the test if the program
// is not built. A test then sets arguments, stubs, captures or the clock, since these have to be
// in place when Run starts. Inside a run the hook gets the frame number, counted from 1, and acts
// or samples by it; captured images are read once the run is over.
class GameHarnessShipped : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        // GTEST_SKIP returns from SetUp, so UseShippedGame is not reached and the test's body does
        // not run.
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        UseShippedGame();
    }
};

void Key(window::EventType type, int vk)
{
    window::Event e;
    e.type = type;
    // Both codes get the same value, which suits letters, as they have no left and right variant.
    e.vk = e.sidedVk = vk;
    window::InjectEvent(e);
}

TEST_F(GameHarnessShipped, PlaybackOfARecordedRunSeesItsKeysOnTheSameFrames)
{
    const std::string file = programDir + "/keys.rec";
    // "<frame>:<key><+ pressed, - released>" for the keys K and L.
    auto play = [&](bool inject) {
        std::vector<std::string> seen;
        EXPECT_EQ(Run(10,
                      [&](ksl::Frame& c, int frame) {
                          // K is asked before L, which puts "5:K-" ahead of "5:L+" although both
                          // fall on frame 5.
                          for (int key : {'K', 'L'}) {
                              if (bool(ksl::keyboard_check_pressed(c, key)))
                                  seen.push_back(std::to_string(frame) + ":" + char(key) + "+");
                              if (bool(ksl::keyboard_check_released(c, key)))
                                  seen.push_back(std::to_string(frame) + ":" + char(key) + "-");
                          }
                          if (!inject) return;
                          // Sent after the checks above. The press of frame 2 is seen on 3, both
                          // changes of frame 4 on 5, and the release of frame 7 on 8.
                          if (frame == 2) Key(window::EventType::KeyDown, 'K');
                          if (frame == 4) Key(window::EventType::KeyUp, 'K');
                          if (frame == 4) Key(window::EventType::KeyDown, 'L');
                          if (frame == 7) Key(window::EventType::KeyUp, 'L');
                      }),
                  0);
        return seen;
    };
    // This run has to come first, as it writes the file the next one plays.
    arguments = {"-record", file};
    const std::vector<std::string> recorded = play(true);
    EXPECT_EQ(recorded, (std::vector<std::string>{"3:K+", "5:K-", "5:L+", "8:L-"}))
        << "input given in a frame arrives in the next";
    arguments = {"-playback", file};
    EXPECT_EQ(play(false), recorded);
    arguments.clear();
    EXPECT_EQ(play(false), std::vector<std::string>{}) << "without the argument nothing is played";
}

TEST_F(GameHarnessShipped, ADrawObjectsGuiHookDrawsOverTheFirstRoomWithAStandInSilenced)
{
    headlessDevice = true;
    // Bound before the run, so the real load_song is not reached from the first frame on.
    Recorder& song = Rebind("load_song");
    Place(AddDrawObject("harnesstest_marker_obj", {.gui = [](ksl::Frame& c, int) {
                            ksl::draw_set_colour(c, 0x00FF00);
                            // Half the GUI each way fills the top left quarter: a probe at an
                            // eighth lies inside it, one at seven eighths outside.
                            ksl::draw_rectangle(c, 0, 0, ksl::display_get_gui_width(c).real() / 2,
                                                ksl::display_get_gui_height(c).real() / 2, false);
                            // Back to white, so that later drawing is not tinted green.
                            ksl::draw_set_colour(c, 0xFFFFFF);
                        }}));
    Capture(2);
    // The same frame taken from a second source, which tells the GUI's drawing apart from the
    // room's.
    Capture(2, Source::ApplicationSurface);
    EXPECT_EQ(Run(2, [&](ksl::Frame& c, int frame) {
                  if (frame == 1) Call(c, "load_song", 3);
              }),
              0);
    ASSERT_FALSE(song.calls.empty()) << "the stub took the call, nothing raised";
    EXPECT_EQ(song.calls.back().args, std::vector<std::string>{"3"});
    const Image& shot = Captured(2);
    ASSERT_GT(shot.width, 0);
    auto at = [&](int x, int y) { return shot.pixels[size_t(y * shot.width + x)]; };
    EXPECT_EQ(at(shot.width / 8, shot.height / 8), 0xFF00FF00u) << "the marker, top left";
    EXPECT_NE(at(shot.width * 7 / 8, shot.height * 7 / 8), 0xFF00FF00u) << "the room, elsewhere";
    const Image& room = Captured(2, Source::ApplicationSurface);
    ASSERT_GT(room.width, 0);
    EXPECT_NE(room.pixels[size_t(room.height / 8 * room.width + room.width / 8)], 0xFF00FF00u)
        << "the application surface holds the room without the GUI";
}

// The streaming workers sleep between their passes: on the harness's clock those sleeps would
// move the game's time ahead by however often they woke.
TEST_F(GameHarnessShipped, WhileASoundStreamsTheGamesClockMovesOnlyByTheFrames)
{
    // 40000 microseconds are the 40 ms a frame expected below.
    frameMicros = 40000;
    std::vector<double> times;
    bool streaming = false;
    EXPECT_EQ(Run(30,
                  [&](ksl::Frame& c, int frame) {
                      // Looped, so that the sound cannot run out before the last frame.
                      if (frame == 1) ksl::audio_play_sound(c, Get(ksl::Value(obj::audio_obj), "fail_stream"), 0, true);
                      times.push_back(game::BuiltinVariable(c, "current_time").real());
                      // A slot may be empty, hence the test before IsRunning. The result is
                      // gathered over the frames, as a worker need not be running on every one.
                      for (int32_t i = 0; i < g_OggAudio.ThreadCount(); ++i)
                          streaming = streaming || (g_OggAudio.Thread(i) && g_OggAudio.Thread(i)->IsRunning());
                  }),
              0);
    ASSERT_TRUE(streaming) << "the sound plays through the workers";
    ASSERT_EQ(times.size(), 30u);
    // Thirty readings have 29 gaps, so the clock must have moved by exactly 1160 ms; any time
    // added by a sleeping worker would show here.
    EXPECT_EQ(times.back() - times.front(), 29 * 40);
}

}  // namespace
}  // namespace gametest
