// Drawing an element over a model of chosen shape on the fake clock: the animation clock and
// blink state, the uniform sets before the submission, the world matrix, the second MSDF pass,
// empty text, events of a page, and a model that changes under a drawn element.
#include "game/scripts/util/controller.h"
#include "tests/game/text/ElementGame.h"

using elementtest::ElementGame;
using elementtest::ModelShape;
using ksl::Value;

// Serves a model to an element, calls its draw method and compares what followed in two records:
// the shader log, which keeps uniforms, shader changes and submissions in order, and the
// submissions list, which holds the world matrix and arguments of each. Settings are written
// straight into the element's fields, so where the matrix or the model depends on one, the test
// also sets the dirty flag by hand. Tests that span frames keep their element in a global between
// callbacks.
KSL_VAR(__lettering_anim_blink_on_duration)
KSL_VAR(__lettering_anim_blink_off_duration)
KSL_VAR(__lettering_anim_blink_time_offset)
KSL_VAR(__events)
KSL_VAR(elementtest_drawn)
KSL_VAR(elementtest_flushed_by_tick)
KSL_VAR(__tick)
KSL_VAR(__set_shader_uniforms)

KSL_SCRIPT(elementtest_draw_flush_tick)
{
    // Only the flag is set, on the model the test left in the global, so the model becomes flushed
    // in the middle of the draw that called this tick.
    ksl::at(c.global()[v::elementtest_flushed_by_tick], v::__flushed) = true;
    return {};
}
// The typist needs this method as well, but it has nothing to do in the test that uses it.
KSL_SCRIPT(elementtest_draw_flush_uniforms) { return {}; }

namespace {

class ElementDraw : public ElementGame {
protected:
    void SetUp() override
    {
        ElementGame::SetUp();
        // One sixtieth of a second, so the animation clock gains about 1 a frame. It is set after
        // the base class has done its setup, so this value is the one that stands.
        frameMicros = 16667;
    }
    // Despite the name nothing is drawn yet: the element is fetched, given a model and kept in the
    // global for later frames. The text is also the cache key, so a test that wants a fresh
    // element must pass a text it has not used, and the global holds only the last element
    // prepared.
    Value Drawn(ksl::Frame& c, const char* text, const ModelShape& shape = {})
    {
        const Value element = lettering_entry(c, text);
        Serve(c, element, shape);
        c.global()[v::elementtest_drawn] = element;
        return element;
    }
    static Value Held(ksl::Frame& c) { return c.global()[v::elementtest_drawn]; }
    static double Clock(const Value& element) { return Member(element, "__animation_time").real(); }
};

TEST_F(ElementDraw, TheClockAdvancesOncePerFrameAndWraps)
{
    // These live outside the callback because the starting clock is read in frame 1 and compared
    // in frame 61.
    double start = 0, afterOne = 0;
    Run(62, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            const Value element = Drawn(c, "clock");
            start = Clock(element);
            Method(c, element, "draw", 0, 0);
            EXPECT_EQ(Clock(element), start) << "drawn in the frame it was made";
            return;
        }
        const Value element = Held(c);
        Method(c, element, "draw", 0, 0);
        // The second draw in the same frame must leave the clock alone, otherwise the difference
        // after frame 2 would be 2 instead of 1.
        Method(c, element, "draw", 0, 0);
        if (frame == 2) afterOne = Clock(element);
        if (frame == 61) {
            EXPECT_NEAR(afterOne - start, 1, 0.01) << "two draws, one advance";
            EXPECT_NEAR(Clock(element) - start, 60, 0.1);
            // Written after this frame's draws, so the next advance is in frame 62: 16382.5 plus 1
            // is 16383.5, and the expected 0.5 means that the clock wraps at 16383.
            SetMember(element, "__animation_time", 16382.5);
        }
        if (frame == 62) {
            EXPECT_NEAR(Clock(element), 0.5, 0.01);
        }
    });
}

TEST_F(ElementDraw, TheBlinkStateFollowsTheClockAndTheGlobalDurations)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Drawn(c, "blink");
        // The element is drawn in the frame it was made, when the clock does not advance, so the
        // blink state is worked out for exactly the clock value written here.
        const auto blinkAt = [&](double on, double off, double clock) {
            c.global()[v::__lettering_anim_blink_on_duration] = on;
            c.global()[v::__lettering_anim_blink_off_duration] = off;
            c.global()[v::__lettering_anim_blink_time_offset] = 0;
            SetMember(element, "__animation_time", clock);
            Method(c, element, "draw", 0, 0);
            return bool(Member(element, "__animation_blink_state"));
        };
        // With 50 on and 50 off a cycle lasts 100: the text shows from 0, hides from 50 and shows
        // again at 100. The last two rows have a cycle of length zero, which must leave the text
        // visible rather than hide it.
        const struct {
            double on, off, clock;
            bool shown;
        } rows[] = {{50, 50, 0, true},  {50, 50, 49.9, true}, {50, 50, 50, false}, {50, 50, 99.9, false},
                    {50, 50, 100, true}, {0, 0, 60, true},     {0, 0, 0, true}};
        for (const auto& row : rows)
            EXPECT_EQ(blinkAt(row.on, row.off, row.clock), row.shown) << row.on << "/" << row.off << " at " << row.clock;
    });
}

TEST_F(ElementDraw, BothUniformSetsPrecedeTheSubmissionUnderTheElementsMatrixAndTheWorldIsRestored)
{
    Run(1, [&](ksl::Frame& c, int) {
        c.global()[v::__lettering_anim_shader_desync] = false;
        c.global()[v::__lettering_anim_shader_msdf_desync] = false;
        const Value element = Drawn(c, "both", {.standard = true, .msdf = true});
        // The world starts away from the identity, so the test can tell a matrix combined with the
        // world from one that replaces it, and a restored world from a reset one.
        const Value world = ksl::matrix_build(c, 1, 2, 0, 0, 0, 0, 1, 1, 1);
        ksl::matrix_set(c, 2, world);
        Method(c, element, "draw", 10, 20);
        EXPECT_EQ(ksl::matrix_get(c, 2).str(), world.str()) << "restored";
        std::vector<std::string> order;
        // Uniform lines are left out, since only the order of shader changes and submissions
        // matters here.
        for (const std::string& line : ShaderLog())
            if (line.rfind("shader_", 0) == 0 || line.rfind("submit", 0) == 0) order.push_back(line);
        // The last shader set stays set for the submission, which resets it.
        EXPECT_EQ(order, (std::vector<std::string>{"shader_set 3", "shader_set 5", "submit 0 1 0"}));
        ASSERT_EQ(submissions.size(), 1u);
        // The world's move by (1, 2) and the draw position (10, 20) add up to (11, 22).
        EXPECT_EQ(submissions[0].world, ksl::matrix_build(c, 11, 22, 0, 0, 0, 0, 1, 1, 1).str());
    });
}

// A matrix that only moves the text within its plane moves the page's vertices instead of the
// world matrix, so that elements drawn one after another can share a batch; a scale, a turn,
// a depth or a curve (whose shader reads the position as the curve's parameter) go through the
// world matrix. Either way the page lands where the element's matrix over the world puts it.
TEST_F(ElementDraw, OnlyAMoveWithinThePlaneMovesTheVerticesRatherThanTheWorld)
{
    Run(1, [&](ksl::Frame& c, int) {
        struct Case {
            const char* member;
            Value value;
            bool moved;
        };
        // The first case writes the default scale, so it stands for a plain move. An origin of 3
        // only shifts the text and stays a move too, while the other cases change more than the
        // position in the plane.
        const Case cases[] = {
            {"__xscale", 1, true},  {"__xscale", 2, false},        {"__angle", 30, false},
            {"__z", 5, false},      {"__bezier_using", true, false}, {"__origin_x", 3, true},
        };
        const Value world = ksl::matrix_build(c, 1, 2, 0, 0, 0, 0, 1, 1, 1);
        for (const Case& k : cases) {
            // The member's name serves as the text, so both "__xscale" cases get the same cached
            // element. The second overwrites the scale of the first, which is why each case writes
            // its value before drawing.
            const Value element = Drawn(c, k.member);
            SetMember(element, k.member, k.value);
            // The field was written directly, so the matrix has to be marked as out of date or the
            // draw could keep the one it has.
            SetMember(element, "__matrix_dirty", true);
            ksl::matrix_set(c, 2, world);
            submissions.clear();
            Method(c, element, "draw", 10, 20);
            ASSERT_EQ(submissions.size(), 1u) << k.member;
            EXPECT_EQ(submissions[0].moved, k.moved) << k.member << " " << k.value.str();
            // The element's matrix is applied first and the world after it. The same product is
            // expected whether the vertices or the world were moved.
            EXPECT_EQ(submissions[0].world, ksl::matrix_multiply(c, Member(element, "__matrix"), world).str())
                << k.member << " " << k.value.str();
            EXPECT_EQ(ksl::matrix_get(c, 2).str(), world.str()) << "restored";
            // A move still switched on after the draw would also shift whatever is drawn next.
            EXPECT_FALSE(lettering::CurrentPageMove().on) << "left behind by " << k.member;
        }
    });
}

// A draw sends each of the clock, colours, region, blink state and typewriter method only when
// the shader may hold another value: all of them after the uniform method or a setting that is
// no number, else those whose settings differ from the last draw's.
TEST_F(ElementDraw, ADrawSendsThePlainUniformsTheShaderMayNotHold)
{
    Run(1, [&](ksl::Frame& c, int) {
        c.global()[v::__lettering_anim_shader_desync] = false;
        const Value first = Drawn(c, "first"), second = Drawn(c, "second");
        // Equal clocks make the two elements alike in every setting sent, so a difference found
        // later comes only from the field the test changes.
        for (const Value& element : {first, second}) SetMember(element, "__animation_time", 4);
        // Returns the uniform lines that one call added, by remembering the log's length
        // beforehand. A method other than draw is called with two undefined arguments in place of
        // a position.
        const auto sent = [&](const Value& element, const char* method = "draw") {
            const size_t before = ShaderLog().size();
            if (std::string(method) == "draw") Method(c, element, "draw", 0, 0);
            else Method(c, element, method, Value(), Value());
            std::vector<std::string> uniforms;
            for (size_t i = before; i < ShaderLog().size(); ++i)
                if (ShaderLog()[i].rfind("u_", 0) == 0) uniforms.push_back(ShaderLog()[i]);
            return uniforms;
        };
        constexpr size_t kPlain = 8;
        using Lines = std::vector<std::string>;
        EXPECT_EQ(sent(first).size(), kPlain);
        EXPECT_EQ(sent(first), Lines{}) << "drawn again";
        EXPECT_EQ(sent(second), Lines{}) << "another element with the same settings";
        // The red channel is in the lowest byte of a colour number, so 255 is pure red and is sent
        // as 1 0 0 1.
        SetMember(second, "__blend_colour", 255);
        EXPECT_EQ(sent(second), Lines{"u_vColourBlend 1 0 0 1"});
        // The comparison is with the last draw of any element, not with this element's own last
        // draw: its colour has not changed, yet it must be sent again because the second element
        // put red into the shader.
        EXPECT_EQ(sent(first), Lines{"u_vColourBlend 1 1 1 1"}) << "back to the first colour";
        SetMember(first, "__animation_time", 5);
        SetMember(first, "__flash_alpha", 0.5);
        EXPECT_EQ(sent(first), (Lines{"u_fTime 5", "u_vFlash 1 1 1 0.50"}));
        // The lines sent by this call are ignored. What matters is that the method writes uniforms
        // outside the draw's own record, so the next draw can no longer rely on that record and
        // sends all eight.
        sent(first, "__set_standard_uniforms");
        EXPECT_EQ(sent(first).size(), kPlain) << "after the uniform method";
        SetMember(first, "__region_glyph_start", Value());
        EXPECT_EQ(sent(first).size(), kPlain) << "a setting that is no number";
        // An undefined setting cannot be matched with the last draw, so repeating the draw sends
        // everything again rather than nothing.
        EXPECT_EQ(sent(first).size(), kPlain);
    });
}

// The submission of a flushed model does nothing, so it would not reset the shader either.
TEST_F(ElementDraw, AModelFlushedByTheTypistsTickLeavesNoShaderSet)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = lettering_entry(c, "flushed by the tick");
        // The tick receives no model to work on, so the one served here is passed to it through a
        // global.
        c.global()[v::elementtest_flushed_by_tick] = Serve(c, element, {});
        const Value typist = lettering_empty_struct(c);
        ksl::at(typist, v::__tick) = c.method(ksl_Script_elementtest_draw_flush_tick);
        ksl::at(typist, v::__set_shader_uniforms) = c.method(ksl_Script_elementtest_draw_flush_uniforms);
        Method(c, element, "draw", 0, 0, typist);
        std::vector<std::string> order;
        for (const std::string& line : ShaderLog())
            if (line.rfind("shader_", 0) == 0 || line.rfind("submit", 0) == 0) order.push_back(line);
        // The reset comes before the submission because the draw itself must undo shader 3 once
        // the model is flushed. With a live model no reset line appears here, as the submission
        // takes care of it.
        EXPECT_EQ(order, (std::vector<std::string>{"shader_set 3", "shader_reset", "submit 0 1 0"}));
    });
}

TEST_F(ElementDraw, ASecondMsdfPassIsAskedForWithABorderOrAShadow)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The submitted text reads as page, feather thickness and second pass. Page 2 and feather
        // 0.5 differ from the defaults 0 and 1, so it is clear that the element's own values were
        // passed on.
        const struct {
            const char* text;
            double border, shadow;
            const char* submitted;
        } rows[] = {{"neither", 0, 0, "2 0.50 0"}, {"border", 1, 0, "2 0.50 1"}, {"shadow", 0, 0.5, "2 0.50 1"}};
        for (const auto& row : rows) {
            const Value element = Drawn(c, row.text, {.pages = 3});
            SetMember(element, "__page", 2);
            SetMember(element, "__msdf_feather_thickness", 0.5);
            SetMember(element, "__msdf_border_thickness", row.border);
            SetMember(element, "__msdf_shadow_alpha", row.shadow);
            submissions.clear();
            Method(c, element, "draw", 0, 0);
            ASSERT_EQ(submissions.size(), 1u) << row.text;
            EXPECT_EQ(submissions[0].args, row.submitted) << row.text;
        }
    });
}

TEST_F(ElementDraw, EmptyTextDrawsNothingAndRunsNoCollection)
{
    // The element is made in frame 1 and drawn in frame 2, so the time has moved on and a draw
    // that touched the last drawn time would be noticed.
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            c.global()[v::elementtest_drawn] = lettering_entry(c, "");
            Record();
            return;
        }
        const Value element = Held(c);
        const Value made = Member(element, "__last_drawn");
        // A time that no real check would write. If it is still there after the draw, no
        // collection pass ran.
        const Value checked = c.global()[v::__lettering_cache_check_time] = -1000;
        EXPECT_TRUE(Method(c, element, "draw", 0, 0).isUndefined());
        EXPECT_EQ(Member(element, "__last_drawn").real(), made.real());
        EXPECT_EQ(Value(c.global()[v::__lettering_cache_check_time]).real(), checked.real());
        EXPECT_TRUE(ShaderLog().empty());
        // Building with true still records the freeze, but empty text gets no model.
        Method(c, element, "build", true);
        EXPECT_TRUE(bool(Member(element, "__freeze")));
        EXPECT_TRUE(Member(element, "__model").isUndefined());
        // A drawn element does run it.
        Method(c, Drawn(c, "drawn"), "draw", 0, 0);
        // This is the control for the check above: it shows that an ordinary draw does overwrite
        // the marker, so finding it untouched after the empty draw means something.
        EXPECT_NE(Value(c.global()[v::__lettering_cache_check_time]).real(), checked.real());
    });
}

TEST_F(ElementDraw, EventsAreThePagesOwnArrayOrANewEmptyOne)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Drawn(c, "events", {.pages = 2});
        const Value model = Member(element, "__model");
        const Value page1 = Member(model, "__pages_array")[1];
        const Value stored = ksl::array_create(c, 1, "event");
        // Events are stored under the position as a string, while the calls below ask with the
        // number 3.
        ksl::variable_struct_set(c, ksl::at(page1, v::__events), "3", stored);
        SetMember(element, "__page", 1);
        // The array pointers are compared to show that the stored array itself comes back, not a
        // copy. A page left out, an undefined page and an explicit 1 all lead to page 1, since
        // that is the element's current page.
        EXPECT_EQ(Method(c, element, "get_events", 3).v.pArray, stored.v.pArray);
        EXPECT_EQ(Method(c, element, "get_events", 3, Value()).v.pArray, stored.v.pArray);
        EXPECT_EQ(Method(c, element, "get_events", 3, 1).v.pArray, stored.v.pArray);
        const Value none = Method(c, element, "get_events", 3, 0);
        const Value again = Method(c, element, "get_events", 3, 0);
        EXPECT_EQ(none.length(), 0);
        // With one shared empty array, an event pushed by one caller would turn up in another
        // caller's result.
        EXPECT_NE(none.v.pArray, again.v.pArray) << "a new array each call";
        EXPECT_EQ(Method(c, element, "get_events", 3, 5).length(), 0) << "past the pages";
        // After the flush even page 1, which does have events, must answer with an empty array
        // instead of reaching into the old model.
        Method(c, element, "flush");
        EXPECT_EQ(Method(c, element, "get_events", 3, 1).length(), 0) << "flushed";
    });
}

TEST_F(ElementDraw, AnotherModelRebuildsTheMatrixAndBringsThePageIntoRange)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value element = Drawn(c, "changing", {.pages = 3});
        SetMember(element, "__padding_l", 10);
        // The padding was written after the first model was served, so the model is marked as out
        // of date and served again before drawing.
        SetMember(element, "__model_cache_name_dirty", true);
        Serve(c, element, {.pages = 3});
        SetMember(element, "__page", 2);
        Method(c, element, "draw", 10, 20);
        // Element 12 of the matrix is the x translation: the draw position 10 plus the left
        // padding 10.
        EXPECT_EQ(Member(element, "__matrix")[12].real(), 20) << "padding moves the text";

        // What align(1) writes; the new layout pads its box on the left and has one page.
        SetMember(element, "__starting_halign", 1);
        SetMember(element, "__model_cache_name_dirty", true);
        // Cleared so that the later check sees only messages from the change of model.
        log->calls.clear();
        Serve(c, element, {.pages = 1, .padL = true});
        submissions.clear();
        Method(c, element, "draw", 10, 20);
        // The new layout already contains the left padding, so the matrix must not add it again
        // and x is 10 instead of 20. The draw position is the same as before, so only the change
        // of model can have caused the rebuild.
        EXPECT_EQ(Member(element, "__matrix")[12].real(), 10) << "rebuilt at the same position";
        // Page 2 no longer exists in a model of one page, so the draw brings it down to the last
        // valid page, 0, and submits that page after a warning.
        EXPECT_EQ(Member(element, "__page").real(), 0);
        ASSERT_EQ(submissions.size(), 1u);
        EXPECT_EQ(submissions[0].args, "0 1 0");
        EXPECT_EQ(Logged(),
                  (std::vector<std::string>{"Lettering: Warning! Page 2.0000 is too big. Valid pages are from 0 to "
                                            "0.0000 (pages are 0-indexed)"}));
    });
}

}  // namespace
