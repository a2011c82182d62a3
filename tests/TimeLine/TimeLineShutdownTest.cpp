// A bytecode game whose time line has a moment, built by the data tool and played through the
// runner's entry: the moment's code points into the game's bytecode, so the time lines must go
// before the bytecode does; freeing them after the image aborted the shutdown.
#include <gtest/gtest.h>

#include "tests/TestSupport/ProjectGame.h"

namespace {

// ctrl starts the time line in its Create; the moment at step 0 ends the game with code 5.
constexpr char kProject[] = R"({
  "header": {"project_name": "Moments", "major": 2, "game_speed": 60},
  "objects": [{"name": "obj_ctrl", "events": [
    {"type": "Create", "code": [
      "pushi.e 0", "conv.i.v", "pop.v.v self.timeline_index",
      "pushi.e 1", "conv.i.v", "pop.v.v self.timeline_running", "exit.i"]}
  ]}],
  "timelines": [{"name": "tl_end", "moments": [{"step": 0, "code": [
    "pushi.e 5", "conv.i.v", "call.i game_end, 1", "popz.v", "exit.i"]}]}],
  "rooms": [{"name": "rm_only", "instances": [{"object": "obj_ctrl"}]}]
})";

class TimeLineShutdown : public projectgame::ProjectGameTest {};

TEST_F(TimeLineShutdown, ABytecodeGameWithAMomentShutsDownCleanly)
{
    EXPECT_EQ(Play(kProject), 5) << "the moment ran and the game ended with its code";
}

}  // namespace
