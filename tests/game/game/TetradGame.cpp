// The controller of the tetrad states' tests: the real Create, no Begin Step or Step, so that a
// test runs the state scripts itself; the neighbours' functions recording their calls; and a
// pause check that always answers pause.
#include "tests/game/game/TetradGame.h"

using ksl::Value;

void ksl_Object_game_obj_Create_0(CInstance* self, CInstance* other);

KSL_OBJECT_EVENT(tetradtest_game_obj, Create, 0) { ksl_Object_game_obj_Create_0(c.selfInstance(), c.otherInstance()); }

KSL_SCRIPT_DECLARED(tetradtest_pause_now) { return 1; }

namespace {
gametest::TetradCalls* g_calls = nullptr;

Value Record(ksl::Frame& c, const char* name)
{
    std::vector<std::string> args;
    for (int i = 0; i < c.argc(); ++i) args.push_back(ksl::string(c, c.arg(i)).str());
    (*g_calls)[name].push_back(args);
    return {};
}
}  // namespace

#define TETRADTEST_STUB(name) \
    KSL_SCRIPT(tetradtest_##name) { return Record(c, #name); }
#define TETRADTEST_NEIGHBOURS(X)                                                                            \
    X(check_for_pause_gameplay) X(pause_gameplay) X(update_timer) X(update_stat) X(increment_stat)         \
    X(record_score) X(notify) X(set_rumble) X(play_move_audio) X(play_drop_audio) X(perform_soundtest) \
    X(movement_particle_burst)
TETRADTEST_NEIGHBOURS(TETRADTEST_STUB)

namespace gametest {

void RecordNeighbours(ksl::Frame& c, TetradCalls* calls)
{
    g_calls = calls;
#define TETRADTEST_BIND(name)                                                           \
    (*calls)[#name];                                                                    \
    ksl::MemberRef(c.global().get(), Variable_GetSlotForName(#name)) = c.method(ksl_Script_tetradtest_##name);
    TETRADTEST_NEIGHBOURS(TETRADTEST_BIND)
#undef TETRADTEST_BIND
}

}  // namespace gametest
