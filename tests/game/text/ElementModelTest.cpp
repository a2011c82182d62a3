// An element's model: the model cache name written from its layout settings, models shared by
// equal names, and the models never handed out (flushed elements and models, empty text, a build
// that raised part-way).
#include <string>

#include "tests/game/text/ElementGame.h"
#include "tests/game/text/LetteringError.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextModels.h"

using elementtest::ElementGame;
using ksl::Value;

KSL_DECLARE_SCRIPT(lettering_font_set_default)

// Stands in for a build step that raises.
KSL_SCRIPT(elementmodeltest_raising_step)
{
    __lettering_error(c, "step raised");
    return {};
}

namespace {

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
    // A layout setting given a value the build raises on, or a build step that raises in place
    // of the real one (with another text, so that a model must be built).
    struct Break {
        const char* what;
        const char* member;
        Value broken;
        int step;
        const char* error;
    };
    const Break breaks[] = {
        {"line spacing", "__line_spacing", "wide", 0,
         "Could not parse line spacing \"wide\"\nLine spacing must be number or percentage strings e.g. \"200%\""},
        {"markup", "__text", "[region]x", 0, "[region] tags must contain a name e.g. [region,This is a region]"},
        {"font", "__starting_font", "missing", 0, "Font \"missing\" not recognised"},
        {"after the pages", nullptr, Value(), 8, "step raised"},
        {"after the buffers", nullptr, Value(), 10, "step raised"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        RealFont(c);
        Record();
        int id = 0;
        for (const Break& b : breaks) {
            for (const bool drawnBefore : {false, true}) {
                SCOPED_TRACE(std::string(b.what) + (drawnBefore ? ", drawn before" : ", never drawn"));
                ++id;
                const Value element = lettering_entry(c, "Fine text " + std::to_string(id), id);
                const auto errorOf = [&](const char* method, auto... args) {
                    return texttest::LetteringErrorOf(c, [&] { Method(c, element, method, args...); });
                };
                if (drawnBefore) {
                    ASSERT_EQ(errorOf("draw", 10, 20), "");
                }
                const Value good = b.member ? Member(element, b.member) : Value();
                const ksl::Var* step = b.step ? texttest::StepGlobals()[size_t(b.step - 1)] : nullptr;
                const Value realStep = step ? Value(c.global()[*step]) : Value();
                if (b.member) {
                    SetMember(element, b.member, b.broken);
                } else {
                    c.global()[*step] = c.method(ksl_Script_elementmodeltest_raising_step);
                    SetMember(element, "__text", Member(element, "__text") + ", again");
                }
                SetMember(element, "__model_cache_name_dirty", true);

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

                if (b.member) {
                    SetMember(element, b.member, good);
                    SetMember(element, "__model_cache_name_dirty", true);
                } else {
                    c.global()[*step] = realStep;
                }
                EXPECT_EQ(errorOf("draw", 10, 20), "");
                EXPECT_EQ(Method(c, element, "get_page").real(), 0);
                EXPECT_EQ(Method(c, element, "get_page_count").real(), 1);
                EXPECT_EQ(Method(c, element, "get_glyph_count").real(), double(Member(element, "__text").str().size()));
            }
        }
    });
}

}  // namespace
