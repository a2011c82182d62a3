// A small game that shows the runner at work: a persistent director walks two rooms and ends
// the game, emitters make short-lived sparks on their alarms, and every event says what it does.
#include <string>

#include "game/data/sample/SampleGame.h"
#include "game/ksl/Program.h"
#include "game/ksl/ksl.h"

KSL_VAR(frames)
KSL_VAR(stage)
KSL_VAR(draws)
KSL_VAR(made)
KSL_VAR(life)
KSL_VAR(serial)

using namespace sample;

namespace {
// Shared by all emitters and kept outside the instances, so the numbering runs on from room to
// room.
int32_t s_sparksMade = 0;

// The game's event log. It goes to the release log, where the debug-message built-in writes.
void say(ksl::Frame&, const std::string& text) { g_ReleaseLog->Output("%s\n", text.c_str()); }

std::string Int(const ksl::Value& value) { return std::to_string(value.i32()); }
}  // namespace

KSL_OBJECT_EVENT(obj_director, Other, 2)
{
    say(c, "game start");
}

KSL_OBJECT_EVENT(obj_director, Create, 0)
{
    c.self()[v::frames] = 0;
    c.self()[v::stage] = 0;
    c.self()[v::draws] = 0;
    say(c, "director ready");
}

// The stage follows from the order of events: Create leaves it at 0, the first room start makes it
// 1 and the second makes it 2, the values Step tests for.
KSL_OBJECT_EVENT(obj_director, Other, 4)
{
    c.self()[v::stage] += 1;
    c.self()[v::frames] = 0;
    say(c, "room start: stage " + Int(c.self()[v::stage]));
}

KSL_OBJECT_EVENT(obj_director, Step, 0)
{
    c.self()[v::frames] += 1;
    const int32_t frames = ksl::Value(c.self()[v::frames]).i32();
    const int32_t stage = ksl::Value(c.self()[v::stage]).i32();
    // Each test matches a single frame count, so the change is asked for once per stage. Counting
    // from the 0 set at room start, the meadow asks on its 30th step and the cave on its 20th.
    if (stage == 1 && frames == kMeadowFrames) {
        say(c, "the meadow is done after " + std::to_string(frames) + " frames");
        ksl::room_goto(c, int(rm_cave));
    } else if (stage == 2 && frames == kCaveFrames) {
        say(c, "the cave is done after " + std::to_string(frames) + " frames; " + Int(c.self()[v::draws]) +
                   " frames drawn");
        ksl::game_end(c, 0);
    }
}

KSL_OBJECT_EVENT(obj_director, Draw, 0)
{
    c.self()[v::draws] += 1;
}

KSL_OBJECT_EVENT(obj_director, Other, 5)
{
    say(c, "room end: stage " + Int(c.self()[v::stage]));
}

KSL_OBJECT_EVENT(obj_director, Other, 3)
{
    say(c, "game end: " + std::to_string(s_sparksMade) + " sparks made");
}

KSL_OBJECT_EVENT(obj_emitter, Create, 0)
{
    c.self()[v::made] = 0;
    ksl::alarm_set(c, 0, 7);
}

KSL_OBJECT_EVENT(obj_emitter, Alarm, 0)
{
    c.self()[v::made] += 1;
    ++s_sparksMade;
    ksl::Value spark = ksl::instance_create_depth(c, 0, 0, 5, int(obj_spark));
    // The spark's Create event has already run inside the call above and put 0 here, so the number
    // has to be stored afterwards.
    ksl::at(spark, v::serial) = s_sparksMade;
    say(c, "emitter: spark " + std::to_string(s_sparksMade) + " is instance " + Int(spark));
    // An alarm goes off once, so it is set again here to keep the sparks coming.
    ksl::alarm_set(c, 0, 7);
}

KSL_OBJECT_EVENT(obj_spark, Create, 0)
{
    c.self()[v::life] = 4;
    c.self()[v::serial] = 0;
}

KSL_OBJECT_EVENT(obj_spark, Step, 0)
{
    // A life of 4 goes 3, 2, 1, 0, so the spark is destroyed in its fourth step.
    c.self()[v::life] -= 1;
    if (ksl::Value(c.self()[v::life]).i32() <= 0) ksl::instance_destroy(c);
}

KSL_OBJECT_EVENT(obj_spark, Destroy, 0)
{
    say(c, "spark " + Int(c.self()[v::serial]) + " fades");
}
