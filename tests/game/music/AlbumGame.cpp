/*
 * Stands in for the functions around the code under test, so a test can check which were called
 * and in what order. The scripts write to one shared log, which TakeLog joins with "|" and
 * empties, while lock states are answered from a map the test fills. BindNeighbours empties both,
 * so fill the map after calling it.
 */
#include "tests/game/music/AlbumGame.h"

#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(play_menu_sfx)
KSL_VAR(stop_menu_music)
KSL_VAR(start_gameplay)
KSL_VAR(GetState)
KSL_VAR(SetSeen)
KSL_VAR(localized)
KSL_VAR(track_locked)
KSL_STRUCT(musictest_scaffolding, v::GetState, v::SetSeen)

namespace musictest {
std::vector<std::string> g_log;
std::map<std::string, int> g_lockStates;
}  // namespace musictest

KSL_SCRIPT(musictest_sfx)
{
    musictest::g_log.push_back("sfx " + c.arg(0).str());
    return {};
}

KSL_SCRIPT(musictest_stop_menu_music)
{
    // Notes the object the call runs on, so a test can tell on whose behalf the music was stopped.
    musictest::g_log.push_back("stop " + game::BuiltinVariable(c, "object_index").str());
    return {};
}

KSL_SCRIPT(musictest_start_gameplay)
{
    musictest::g_log.push_back("start");
    return {};
}

KSL_SCRIPT(musictest_GetState)
{
    const auto found = musictest::g_lockStates.find(c.arg(0).str());
    // A key the test did not list answers -1.
    return found == musictest::g_lockStates.end() ? -1 : found->second;
}

KSL_SCRIPT(musictest_SetSeen)
{
    musictest::g_log.push_back("seen " + c.arg(0).str());
    return {};
}

namespace musictest {

std::string TakeLog()
{
    std::string out;
    for (const std::string& line : g_log) out += (out.empty() ? "" : "|") + line;
    g_log.clear();
    return out;
}

void BindNeighbours(ksl::Frame& c)
{
    g_log.clear();
    g_lockStates.clear();
    c.global()[v::play_menu_sfx] = c.method(ksl_Script_musictest_sfx);
    c.global()[v::stop_menu_music] = c.method(ksl_Script_musictest_stop_menu_music);
    c.global()[v::start_gameplay] = c.method(ksl_Script_musictest_start_gameplay);
    // Replaces the controller with a struct of just these two functions.
    game::Controller(v::scaffolding) =
        musictest_scaffolding(c, c.method(ksl_Script_musictest_GetState), c.method(ksl_Script_musictest_SetSeen));
    ksl::at(Value(game::Controller(v::localized)), v::track_locked) = "Locked track";
}

}  // namespace musictest
