/*
 * Builds the surroundings the tutorial's boxes and elements need and records what they ask of
 * them. SetUp() runs first and places the objects and the built-in recorders; Prepare() needs a
 * running frame and has to come before any box or element is made, because it overwrites the
 * globals that supply their texts and control names. From then on each text goes through the
 * lettering stub, whose result logs the chained calls. The script stubs are free functions outside
 * the fixture, so they report through two globals that SetUp() resets for each test.
 */
#include "tests/game/tutorial/TutorialGame.h"

#include "runner/Variable/Variable_Names.h"

using ksl::Value;

KSL_VAR(markup)
KSL_VAR(start)
KSL_VAR(trigger)
KSL_VAR(off)
KSL_VAR(sound)
KSL_VAR(play_trigger_sound)
KSL_STRUCT(tuttest_sounds, v::start, v::trigger, v::off)

namespace gametest {
std::vector<std::string> g_tutorialText;
int g_tutorialStops = 0;
}  // namespace gametest

namespace {
// Writes just the arguments actually passed, so a call with a different argument count gives a
// different line: blend with a colour and 0.5 becomes "blend(4473924 0.50)".
std::string Joined(ksl::Frame& c, const char* name)
{
    std::string out = std::string(name) + "(";
    for (int i = 0; i < c.argc(); ++i) out += (i > 0 ? " " : "") + c.arg(i).str();
    return out + ")";
}
}  // namespace

KSL_CONSTRUCTOR(tuttest_Text)
{
    c.self()[v::markup] = c.arg(0);
    return {};
}
// Answers the element itself, as align does, so that the caller can chain the next call; draw ends
// the chain and answers nothing.
KSL_METHOD(tuttest_Text, blend)
{
    gametest::g_tutorialText.push_back(Joined(c, "blend"));
    return Value(c.self());
}
KSL_METHOD(tuttest_Text, align)
{
    gametest::g_tutorialText.push_back(Joined(c, "align"));
    return Value(c.self());
}
KSL_METHOD(tuttest_Text, draw)
{
    gametest::g_tutorialText.push_back(Joined(c, "draw"));
    return {};
}
// Logs the first argument only, then answers a stub element so that the calls that follow are
// logged too.
KSL_SCRIPT(tuttest_lettering)
{
    gametest::g_tutorialText.push_back("lettering(" + c.arg(0).str() + ")");
    return tuttest_Text(c, c.arg(0));
}
// The key name comes without brackets and the icon with them, so a test can tell from the string
// which device was asked.
KSL_SCRIPT(tuttest_key) { return Value("key" + c.arg(0).str()); }
KSL_SCRIPT(tuttest_icon) { return Value("[icon" + c.arg(0).str() + "]"); }
KSL_SCRIPT(tuttest_stop_heard)
{
    ++gametest::g_tutorialStops;
    return {};
}

// An owner for boxes tested alone: the streams 101, 102 and 103, and the trigger sound played.
KSL_SCRIPT(tuttest_play_trigger)
{
    // Looks the stream up in the owner at the time of the call, so self has to be the owner.
    ksl::audio_play_sound(c, Value(ksl::at(Value(c.self()[v::sound]), v::trigger)), 1, false);
    return {};
}
KSL_OBJECT_EVENT(tuttest_owner, Create, 0)
{
    c.self()[v::sound] = tuttest_sounds(c, 101, 102, 103);
    // Bound to this instance, so that the script finds the owner's sounds even when a box calls
    // it.
    c.self()[v::play_trigger_sound] = c.method(ksl_Script_tuttest_play_trigger, c.self().get());
}

namespace gametest {

void TutorialGame::SetUp()
{
    GameHarness::SetUp();
    PlaceLightController();
    Place(obj::event_manager_obj);
    // The substitution has to come before Place(), which would otherwise create the game's own
    // input object.
    Substitute(obj::input_obj, "verbs_by_test_input_obj");
    Place(obj::input_obj);
    sounds = &ReplaceBuiltin("audio_play_sound");
    sprites = &ReplaceBuiltin("draw_sprite_ext");
    bursts = &ReplaceBuiltin("part_emitter_burst");
    g_tutorialText.clear();
    g_tutorialStops = 0;
}

void TutorialGame::Prepare(ksl::Frame& c, const Value& stopListener)
{
    // The first entry spells out the pair type because the bare braces after it cannot supply one
    // for the list.
    for (const auto& [global, stub] : {std::pair<const char*, ScriptRoutine>{"lettering", ksl_Script_tuttest_lettering},
                                       {"get_verb_key_string", ksl_Script_tuttest_key},
                                       {"get_verb_gamepad_icon_string", ksl_Script_tuttest_icon}})
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName(global)) = c.method(stub);
    // The bus takes an instance and a script index rather than a method, hence the conversion.
    if (!stopListener.isUndefined())
        Call(c, "add_listener", "tutorial_box_stop", stopListener, ksl::method_get_index(c, c.method(ksl_Script_tuttest_stop_heard)));
}

Value TutorialGame::GlobalValue(ksl::Frame& c, const char* global)
{
    return ksl::MemberRef(c.global().get(), Variable_GetSlotForName(global));
}

std::string TutorialGame::Phase(const Value& box) const
{
    // Finds the phase by comparing the machine's active state with the box's named states; "?"
    // means that it matches none of the four.
    const Value active = Get(Get(box, "__machine"), "active_state"), states = Get(box, "__states");
    for (const char* name : {"off", "to_on", "on", "to_off"})
        if (Get(states, name) == active) return name;
    return "?";
}

void TutorialGame::Press(int verb, bool down) const
{
    // Changes one verb and leaves the others as they were.
    Value pressed = Get(Value(obj::input_obj), "pressed");
    pressed[verb] = down;
    Set(Value(obj::input_obj), "pressed", pressed);
}

void TutorialGame::SetParticles(ksl::Frame& c, bool on) const
{
    // Replaces the whole settings array: all entries are 0 except the particle switch at 8.
    Value settings = ksl::array_create(c, 23, 0);
    settings[8] = on;
    Set(Value(obj::game_obj), "user_settings", settings);
}

std::vector<std::string> TutorialGame::Take(Recorder& r)
{
    std::vector<std::string> out;
    for (const RecordedCall& call : r.calls) {
        std::string line;
        for (const std::string& a : call.args) line += (line.empty() ? "" : " ") + a;
        out.push_back(line);
    }
    r.calls.clear();
    return out;
}

}  // namespace gametest
