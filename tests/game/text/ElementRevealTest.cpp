// How a laid-out text shows: the fixed reveal, the animation speed and the MSDF settings; the
// retired animation methods; and the older typewriter methods, deprecated, over a typist of the
// element's own when the warning is off.
#include <string>
#include <vector>

#include "game/scripts/text/elements/element_settings.h"
#include "tests/game/text/ElementSettings.h"

using elementtest::ElementSettings;
using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)

namespace {
// The stand-in typist's calls: "<method> <arguments>", the element in its text form as "E".
std::vector<std::string> s_typist;
std::string s_element;
// Writes one call as a line, for example "in 1 0.50". The element is recognised by comparing
// texts, so s_element has to be set before a typist method receives it.
void TypistCall(ksl::Frame& c, const char* method)
{
    std::string line = method;
    for (int i = 0; i < c.argc(); ++i) {
        const std::string arg = ksl::string(c, c.arg(i)).str();
        line += " " + (arg == s_element ? std::string("E") : arg);
    }
    s_typist.push_back(line);
}
}  // namespace

// Makes a script that records its own name and returns a fixed answer. The name is pasted on as it
// is, so __associate gives elementtest_typist___associate with three underscores, the spelling
// StandInTypist needs.
#define ELEMENTTEST_TYPIST_METHOD(name, answer) \
    KSL_SCRIPT(elementtest_typist_##name)       \
    {                                           \
        TypistCall(c, #name);                   \
        return answer;                          \
    }
// The {} answers are default Values that the tests do not look at. The 0.5 of get_state differs
// from the fixed 1 given before a typist is in use, so the two sources can be told apart.
ELEMENTTEST_TYPIST_METHOD(__associate, {})
ELEMENTTEST_TYPIST_METHOD(reset, {})
ELEMENTTEST_TYPIST_METHOD(in, {})
ELEMENTTEST_TYPIST_METHOD(out, {})
ELEMENTTEST_TYPIST_METHOD(get_state, Value(0.5))

namespace {

using Lines = std::vector<std::string>;

class Reveal : public ElementSettings {};

TEST_F(Reveal, RevealAnimationSpeedAndMsdfSettings)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "shown");
        EXPECT_TRUE(Method(c, e, "get_reveal").isUndefined());
        EXPECT_EQ(Method(c, e, "get_animation_speed").real(), 1);

        // Taken before the first reveal, so the 10 seen through it proves that reveal writes into
        // the existing array and does not put a new one in its place.
        const Value window = Member(e, "__tw_reveal_window_array");
        Method(c, e, "reveal", 10);
        std::string entries;
        for (int i = 0; i < 6; ++i) entries += (i ? " " : "") + Value(window[i]).str();
        EXPECT_EQ(entries, "10 0 0 0 0 0") << "the element's own array";
        // A marker value: a repeated reveal of 10 must compare with the position the element kept
        // and leave this 7 alone; a write would turn it back to 10.
        ksl::array_set(c, window, 0, 7);
        Method(c, e, "reveal", 10);
        EXPECT_EQ(Value(window[0]).real(), 7) << "the same position writes nothing";
        // Called without an argument, reveal drops the fixed position.
        Method(c, e, "reveal");
        EXPECT_TRUE(Method(c, e, "get_reveal").isUndefined());

        Method(c, e, "animation_speed", 0);
        EXPECT_EQ(Method(c, e, "get_animation_speed").real(), 0);

        // Softness is held to the range 0 to 1: 2 is stored as 1 and -1 as 0. The undefined row
        // leaves the argument out altogether, which shows the default of 0.1.
        const struct {
            Value given;
            double stored;
        } softness[] = {{Value(), 0.1}, {2, 1}, {-1, 0}, {0.5, 0.5}};
        for (const auto& row : softness) {
            if (row.given.isUndefined())
                Method(c, e, "msdf_shadow", 255, 0.5, 2, 3);
            else
                Method(c, e, "msdf_shadow", 255, 0.5, 2, 3, row.given);
            EXPECT_DOUBLE_EQ(Member(e, "__msdf_shadow_softness").real(), row.stored) << row.stored;
        }
        EXPECT_EQ(Member(e, "__msdf_shadow_yoffset").real(), 3);
        Method(c, Method(c, e, "msdf_border", 65280, 2), "msdf_feather", 2);
        EXPECT_EQ(Member(e, "__msdf_border_colour").real(), 65280);
        EXPECT_EQ(Member(e, "__msdf_border_thickness").real(), 2);
        EXPECT_EQ(Member(e, "__msdf_feather_thickness").real(), 2);
    });
}

TEST_F(Reveal, RetiredAnimationMethodsNameTheirReplacement)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "retired");
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "animation_tick_speed", 2); }),
                  ".animation_tick_speed() has been replaced by .animation_speed()");
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "animation_sync"); }),
                  ".animation_sync() has been removed\nPlease get in touch if this feature is essential for your "
                  "project");
        // The expected text is built from the effect's name: wave gives ".animation_wave() has
        // been replaced by lettering_anim_wave()".
        for (const std::string effect : {"wave", "shake", "rainbow", "wobble", "pulse", "wheel", "cycle", "jitter", "blink"}) {
            const std::string method = "animation_" + effect;
            EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, method.c_str(), 1, 2, 3); }),
                      "." + method + "() has been replaced by lettering_anim_" + effect + "()");
        }
    });
}

// The getters are in the list too: with the warning on, reading the state raises the same error as
// starting the typewriter.
const char* const kLegacy[] = {"typewriter_off",   "typewriter_reset",     "typewriter_in",
                               "typewriter_out",   "typewriter_skip",      "typewriter_sound",
                               "typewriter_sound_per_char", "typewriter_function", "typewriter_pause",
                               "typewriter_unpause", "typewriter_ease",     "get_typewriter_state",
                               "get_typewriter_paused", "get_typewriter_pos"};

TEST_F(Reveal, OlderTypewriterMethodsAreDeprecatedOnEveryCall)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "legacy");
        // The member names before the refused calls. The same text afterwards shows that none of
        // the calls added a member to the element.
        const std::string members = ksl::string(c, ksl::variable_struct_get_names(c, e)).str();
        // Each method is called twice, since the error must not be limited to the first use.
        for (const char* method : kLegacy)
            for (int call = 0; call < 2; ++call)
                EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, method, 1, 2); }),
                          ".typewriter_*() methods have been deprecated\nIt is recommend you move to the new "
                          "\"typist\" system\nPlease visit game/scripts/text/README.md\n \n(Set "
                          "LETTERING_WARNING_LEGACY_TYPEWRITER to <false> to turn off this warning)")
                    << method;
        EXPECT_EQ(ksl::string(c, ksl::variable_struct_get_names(c, e)).str(), members);
    });
}

class LegacyTypist : public Reveal {
protected:
    void SetUp() override
    {
        Reveal::SetUp();
        lettering::g_legacyTypewriterWarning = false;
        s_typist.clear();
    }
    void TearDown() override
    {
        // The switch is a global that outlives the fixture. Left off, it would make the
        // deprecation test above fail whenever that test ran later in the same process.
        lettering::g_legacyTypewriterWarning = LETTERING_WARNING_LEGACY_TYPEWRITER;
        Reveal::TearDown();
    }
    // lettering_typist answers a stand-in typist recording the calls of its methods.
    gametest::Recorder& StandInTypist(ksl::Frame& c)
    {
        // Every creation hands back the same struct, so a typist made again still records into
        // s_typist, and the calls to lettering_typist count the creations.
        gametest::Recorder& made = Rebind(c, "lettering_typist");
        made.answer = lettering_empty_struct(c);
        const struct {
            const char* name;
            ScriptRoutine routine;
        } methods[] = {{"__associate", ksl_Script_elementtest_typist___associate},
                       {"reset", ksl_Script_elementtest_typist_reset},
                       {"in", ksl_Script_elementtest_typist_in},
                       {"out", ksl_Script_elementtest_typist_out},
                       {"get_state", ksl_Script_elementtest_typist_get_state}};
        for (const auto& method : methods) SetMember(made.answer, method.name, c.method(method.routine));
        return made;
    }
};

TEST_F(LegacyTypist, GettersAnswerFixedValuesUntilTheTypistIsInUse)
{
    Run(1, [&](ksl::Frame& c, int) {
        gametest::Recorder& made = StandInTypist(c);
        const Value e = lettering_entry(c, "unused");
        s_element = ksl::string(c, e).str();
        EXPECT_EQ(Method(c, e, "get_typewriter_state").real(), 1);
        EXPECT_FALSE(bool(Method(c, e, "get_typewriter_paused")));
        EXPECT_EQ(Method(c, e, "get_typewriter_pos").real(), 0);
        // Switching off an unused typewriter returns the element but neither makes a typist nor
        // marks it as in use.
        EXPECT_EQ(Method(c, e, "typewriter_off").object(), e.object());
        EXPECT_FALSE(bool(Member(e, "__tw_legacy_typist_use")));
        EXPECT_TRUE(made.calls.empty());
        EXPECT_TRUE(s_typist.empty()) << "the typist was not touched";

        // The first use before any reset makes the typist as the reset does.
        Method(c, e, "typewriter_in", 1, 0.5);
        EXPECT_EQ(made.calls.size(), 1u);
        EXPECT_EQ(s_typist, (Lines{"__associate E", "in 1 0.50"}));
        // The answer now comes from the typist: 0.5, where it was 1 before.
        EXPECT_EQ(Method(c, e, "get_typewriter_state").real(), 0.5);
        s_typist.clear();
        Method(c, e, "typewriter_out", 1, 2);
        // With a typist in use, switching off resets it and makes no other.
        Method(c, e, "typewriter_off");
        EXPECT_EQ(s_typist, (Lines{"out 1 2 0", "reset"})) << "backwards defaults to false";
        // An explicit reset makes a typist again even though one is in use, raising the count from
        // 1 to 2.
        Method(c, e, "typewriter_reset");
        EXPECT_EQ(made.calls.size(), 2u);
    });
}

}  // namespace
