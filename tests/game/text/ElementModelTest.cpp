// An element's model: the model cache name written from its layout settings, models shared by
// equal names, and the models never handed out (flushed elements and models, empty text, a build
// that raised part-way, or whose error came back while errors were suppressed).
#include <functional>
#include <string>
#include <vector>

#include "tests/game/text/ElementGame.h"
#include "tests/game/text/LetteringError.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextModels.h"
#include "runner/Code/ScriptError.h"

using elementtest::ElementGame;
using ksl::Value;

KSL_DECLARE_SCRIPT(lettering_font_set_default)

// Stand in for a build step that raises the library's error or a runtime error.
KSL_SCRIPT(elementmodeltest_raising_step)
{
    __lettering_error(c, "step raised");
    return {};
}

KSL_SCRIPT(elementmodeltest_failing_step)
{
    ksl::show_error(c, "step failed", true);
    return {};
}

namespace {

// A layout setting given a value the build raises on, or a build step that raises in place of
// the real one (with another text, so that a model must be built).
struct Break {
    const char* what;
    const char* member;
    Value broken;
    int step;
    const char* error;
    // The library's error, which it logs, rather than the runtime's.
    bool own = true;
};

std::vector<Break> Breaks()
{
    return {
        {"line spacing", "__line_spacing", "wide", 0,
         "Could not parse line spacing \"wide\"\nLine spacing must be number or percentage strings e.g. \"200%\""},
        {"markup", "__text", "[region]x", 0, "[region] tags must contain a name e.g. [region,This is a region]"},
        {"font", "__starting_font", "missing", 0, "Font \"missing\" not recognised"},
        {"after the pages", nullptr, Value(), 8, "step raised"},
        {"after the buffers", nullptr, Value(), 10, "step raised"},
        {"a runtime error", nullptr, Value(), 2, "step failed", false},
    };
}

// The library's log line for an error: its lines under one another.
std::string LoggedLine(std::string error)
{
    for (size_t at = error.find('\n'); at != std::string::npos; at = error.find('\n', at + 1))
        error.insert(at + 1, 10, ' ');
    return "Lettering: " + error;
}

// The runtime's error suppression, as a debugger's watch sets it, with the error flag cleared.
class SuppressedErrors {
public:
    SuppressedErrors() : m_suppress(g_SuppressErrors), m_occurred(g_ErrorOccurred)
    {
        g_SuppressErrors = 1;
        g_ErrorOccurred = false;
    }
    ~SuppressedErrors()
    {
        g_SuppressErrors = m_suppress;
        g_ErrorOccurred = m_occurred;
    }
    SuppressedErrors(const SuppressedErrors&) = delete;
    SuppressedErrors& operator=(const SuppressedErrors&) = delete;

private:
    uint8_t m_suppress;
    bool m_occurred;
};

class ElementModel : public ElementGame {
protected:
    static Value Lookup(ksl::Frame& c, const Value& element, bool create = false)
    {
        return Method(c, element, "__get_model", create);
    }
    static bool Same(const Value& a, const Value& b) { return a.isObject() && a.object() == b.object(); }
    // Models built by the generator, in a font of every printable character.
    static void RealFont(ksl::Frame& c)
    {
        texttest::MakeFont(c, {"models", texttest::GlyphRun(32, 126)});
        lettering_font_set_default(c, "models");
    }
    // Puts the break in place for the element; the routine returned mends it.
    static std::function<void()> Breaking(ksl::Frame& c, const Value& element, const Break& b)
    {
        std::function<void()> mend;
        if (b.member) {
            const Value good = Member(element, b.member);
            SetMember(element, b.member, b.broken);
            mend = [element, b, good] {
                SetMember(element, b.member, good);
                SetMember(element, "__model_cache_name_dirty", true);
            };
        } else {
            const ksl::Var* step = texttest::StepGlobals()[size_t(b.step - 1)];
            const Value realStep = c.global()[*step];
            c.global()[*step] = c.method(b.own ? ksl_Script_elementmodeltest_raising_step
                                               : ksl_Script_elementmodeltest_failing_step);
            SetMember(element, "__text", Member(element, "__text") + ", again");
            mend = [&c, step, realStep] { c.global()[*step] = realStep; };
        }
        SetMember(element, "__model_cache_name_dirty", true);
        return mend;
    }
    // For each break, on a fresh element never drawn and on one drawn before: the break put in
    // place, then the body with the routine that mends it.
    void ForEachBreak(
        const std::function<void(ksl::Frame&, const Value& element, const Break&, const std::function<void()>& mend)>&
            body)
    {
        const std::vector<Break> breaks = Breaks();
        Run(1, [&](ksl::Frame& c, int) {
            RealFont(c);
            Record();
            int id = 0;
            for (const Break& b : breaks) {
                for (const bool drawnBefore : {false, true}) {
                    SCOPED_TRACE(std::string(b.what) + (drawnBefore ? ", drawn before" : ", never drawn"));
                    ++id;
                    const Value element = lettering_entry(c, "Fine text " + std::to_string(id), id);
                    if (drawnBefore) {
                        ASSERT_EQ(ErrorOf(c, element, "draw", 10, 20), "");
                    }
                    body(c, element, b, Breaking(c, element, b));
                }
            }
        });
    }
    template <class... A>
    static std::string ErrorOf(ksl::Frame& c, const Value& element, const char* method, const A&... args)
    {
        return texttest::LetteringErrorOf(c, [&] { Method(c, element, method, args...); });
    }
};

TEST_F(ElementModel, TheNameJoinsTheLayoutSettingsInTheirTextForms)
{
    Run(1, [&](ksl::Frame& c, int) {
        const std::string plainName =
            "Hello:lettering_fallback_font:16777215:0:0:-1:-1:100%:-1:-1:0:0:1:0,0,0,0,0,0:undefined:0:";
        const Value plain = lettering_entry(c, "Hello");
        EXPECT_TRUE(Lookup(c, plain).isUndefined());
        EXPECT_FALSE(bool(Member(plain, "__model_cache_name_dirty")));
        EXPECT_EQ(Member(plain, "__model_cache_name").str(), plainName);

        const Value shaped = lettering_entry(c, "Hello", "shaped");
        SetMember(shaped, "__wrap_max_width", 200);
        SetMember(shaped, "__padding_l", 10);
        SetMember(shaped, "__padding_r", 10);
        Value curve = Member(shaped, "__bezier_array");
        for (int i = 0; i < 6; ++i) curve[i] = 0.5 * (i + 1);
        SetMember(shaped, "__bezier_array", curve);
        SetMember(shaped, "__bezier_using", true);
        SetMember(shaped, "__starting_halign", "pin");
        SetMember(shaped, "__bidi_hint", 4);
        Lookup(c, shaped);
        EXPECT_EQ(Member(shaped, "__model_cache_name").str(),
                  "Hello:lettering_fallback_font:16777215:pin:0:-1:-1:100%:180:-1:0:0:1:0.50,1,1.50,2,2.50,3:4:0:");

        // Changed without raising the flag: the name stays as it was worked out.
        SetMember(plain, "__wrap_max_width", 50);
        Lookup(c, plain);
        EXPECT_EQ(Member(plain, "__model_cache_name").str(), plainName);
    });
}

TEST_F(ElementModel, EqualNamesShareOneModel)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value narrow = lettering_entry(c, "Shared");
        SetMember(narrow, "__wrap_max_width", 180);
        const Value model = Serve(c, narrow, {});

        const Value padded = lettering_entry(c, "Shared", "padded");
        SetMember(padded, "__wrap_max_width", 200);
        SetMember(padded, "__padding_l", 10);
        SetMember(padded, "__padding_r", 10);
        EXPECT_TRUE(Same(Lookup(c, padded), model)) << "wrap 200 less padding 10/10 is wrap 180";

        const Value drawTime = lettering_entry(c, "Shared", "draw-time");
        SetMember(drawTime, "__wrap_max_width", 180);
        for (const char* member : {"__blend_colour", "__xscale", "__origin_x", "__page", "__region_colour",
                                   "__msdf_border_thickness", "__z", "__scale_to_box_max_width"})
            SetMember(drawTime, member, 3);
        EXPECT_TRUE(Same(Lookup(c, drawTime), model)) << "another id, draw-time settings";
        EXPECT_TRUE(Same(Member(drawTime, "__model"), model));

        const Value other = lettering_entry(c, "Shared", "other");
        EXPECT_TRUE(Lookup(c, other).isUndefined()) << "no wrap: another name, nothing built";
    });
}

TEST_F(ElementModel, NoModelForAFlushedElementOrModelOrAnEmptyText)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = lettering_entry(c, "Flushed");
        const Value model = Serve(c, element, {});
        ASSERT_TRUE(Same(Lookup(c, element), model));

        SetMember(model, "__flushed", true);
        EXPECT_TRUE(Lookup(c, element).isUndefined());
        EXPECT_TRUE(Member(element, "__model").isUndefined()) << "cleared";
        SetMember(model, "__flushed", false);
        ASSERT_TRUE(Same(Lookup(c, element), model));

        Method(c, element, "flush");
        EXPECT_TRUE(Lookup(c, element, true).isUndefined()) << "a flushed element, the model alive";
        EXPECT_TRUE(Member(element, "__model").isUndefined());

        const Value empty = lettering_entry(c, "");
        EXPECT_TRUE(Lookup(c, empty, true).isUndefined());
        EXPECT_TRUE(bool(Member(empty, "__model_cache_name_dirty"))) << "no name worked out";
    });
}

TEST_F(ElementModel, AFlushedModelIsBuiltAgainUnderItsNameAndSpacesAreText)
{
    Run(1, [&](ksl::Frame& c, int) {
        RealFont(c);
        const Value element = lettering_entry(c, "Built");
        const Value first = Lookup(c, element, true);
        ASSERT_TRUE(first.isObject());
        EXPECT_TRUE(Same(Lookup(c, element, true), first)) << "found, not built again";
        SetMember(first, "__flushed", true);
        const Value second = Lookup(c, element, true);
        ASSERT_TRUE(second.isObject());
        EXPECT_FALSE(Same(second, first));
        const Value weak = ksl::variable_struct_get(c, c.global()[v::__lettering_mcache_dict],
                                                    Member(element, "__model_cache_name"));
        EXPECT_TRUE(Same(Member(weak, "ref"), second)) << "the new model holds the name";

        EXPECT_TRUE(Lookup(c, lettering_entry(c, "   "), true).isObject());
    });
}

TEST_F(ElementModel, ALayoutChangeReachesTheMatrixOfADrawnElement)
{
    Run(1, [&](ksl::Frame& c, int) {
        RealFont(c);
        Record();
        const Value element = lettering_entry(c, "Padded");
        SetMember(element, "__padding_l", 10);
        Method(c, element, "draw", 10, 20);
        EXPECT_EQ(Member(element, "__matrix")[12].real(), 20) << "left-aligned: the padding moves the text";

        // What align(1) writes: centred text pads its box on both sides instead.
        SetMember(element, "__starting_halign", 1);
        SetMember(element, "__model_cache_name_dirty", true);
        Method(c, element, "draw", 10, 20);
        EXPECT_EQ(Member(element, "__matrix")[12].real(), 10) << "rebuilt at the same position";
    });
}

TEST_F(ElementModel, ABuildThatRaisesPartWayIsNeverDrawnAndRaisesAgainUntilMended)
{
    ForEachBreak([&](ksl::Frame& c, const Value& element, const Break& b, const std::function<void()>& mend) {
        const auto errorOf = [&](const char* method, auto... args) { return ErrorOf(c, element, method, args...); };

        EXPECT_EQ(errorOf("draw", 10, 20), b.error);
        // The half-made model is neither kept nor found again: every use builds again.
        EXPECT_EQ(errorOf("draw", 10, 20), b.error);
        EXPECT_EQ(errorOf("get_page_count"), b.error);
        EXPECT_EQ(errorOf("get_width"), b.error);
        EXPECT_TRUE(ksl::variable_struct_get(c, c.global()[v::__lettering_mcache_dict],
                                             Member(element, "__model_cache_name"))
                        .isUndefined());
        EXPECT_EQ(errorOf("page", 1), "");
        EXPECT_EQ(Method(c, element, "get_page").real(), 0);

        mend();
        EXPECT_EQ(errorOf("draw", 10, 20), "");
        EXPECT_EQ(Method(c, element, "get_page").real(), 0);
        EXPECT_EQ(Method(c, element, "get_page_count").real(), 1);
        EXPECT_EQ(Method(c, element, "get_glyph_count").real(), double(Member(element, "__text").str().size()));
    });
}

// While the runtime suppresses errors (a debugger's watch), the library's error comes back to
// the build: the build stops there, its model is dropped and the element draws nothing, the
// error is recorded as having occurred, and once errors are raised again the element raises
// the build's error until its settings are mended.
TEST_F(ElementModel, ABuildWhoseErrorComesBackStopsAndLeavesNoModel)
{
    ForEachBreak([&](ksl::Frame& c, const Value& element, const Break& b, const std::function<void()>& mend) {
        const auto errorOf = [&](const char* method, auto... args) { return ErrorOf(c, element, method, args...); };
        const size_t logged = Logged().size(), shaderCalls = ShaderLog().size();
        {
            const SuppressedErrors suppressed;
            for (int use = 0; use < 2; ++use) {
                EXPECT_EQ(errorOf("draw", 10, 20), "");
                EXPECT_EQ(Method(c, element, "get_page_count").real(), 0);
                Method(c, element, "get_width");
                EXPECT_TRUE(Member(element, "__model").isUndefined());
            }
            EXPECT_TRUE(g_ErrorOccurred);
        }
        // Every use built again, and each build logged the one error that stopped it.
        const std::vector<std::string> lines = Logged();
        ASSERT_GE(lines.size(), logged);
        if (b.own) EXPECT_GT(lines.size(), logged + 1);
        else EXPECT_EQ(lines.size(), logged);
        for (size_t i = logged; i < lines.size(); ++i) EXPECT_EQ(lines[i], LoggedLine(b.error));
        for (size_t i = shaderCalls; i < ShaderLog().size(); ++i) EXPECT_NE(ShaderLog()[i], "vertex_submit");
        EXPECT_TRUE(ksl::variable_struct_get(c, c.global()[v::__lettering_mcache_dict],
                                             Member(element, "__model_cache_name"))
                        .isUndefined());

        EXPECT_EQ(errorOf("draw", 10, 20), b.error);
        mend();
        EXPECT_EQ(errorOf("draw", 10, 20), "");
        EXPECT_EQ(Method(c, element, "get_page_count").real(), 1);
    });
}

}  // namespace
