// Text models in a running game: the build through the ten step globals, registration in the
// model cache, freezing, flushing and resetting, and the drawing and query methods. Steps are
// probes where only the order and the state matter, the real steps where pages and buffers do.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/text/lettering.h"
#include "game/scripts/util/controller.h"
#include "tests/game/GameHarness.h"
#include "tests/ksl/KslTestUtil.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextModels.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__cache_name)
KSL_VAR(__bidi_hint)
KSL_VAR(__freeze)
KSL_VAR(__flush)
KSL_VAR(__reset)
KSL_VAR(__submit)
KSL_VAR(__new_page)
KSL_VAR(__get_bbox)
KSL_VAR(__get_page_array)
KSL_VAR(__get_page_count)
KSL_VAR(__finalize_vertex_buffers)
KSL_VAR(__line_spacing_add)
KSL_VAR(__pages_array)
KSL_VAR(__frozen)
KSL_VAR(__last_drawn)
KSL_VAR(__glyph_count)
KSL_VAR(__has_thai)
KSL_VAR(ref)
KSL_VAR(modeltest_kept)

namespace {

// What the probes saw: the step, whether self was the model being built, and for step 3
// whether the cache named that model alive.
struct Seen {
    // Steps run from 1 to 10, the same numbers the probe macro is given.
    int step;
    // A bare pointer kept for comparing identity. It does not hold the model, so compare it while
    // the test still has the model in a Value.
    QBObjectBase* self;
};
// Shared at file scope because a probe is a plain script routine and has no fixture to write to.
// SetUp empties these three between tests, since they outlive each one.
std::vector<Seen> s_seen;
bool s_registeredAlive = false;
int s_raiseAt = 0;

// Body of all ten probes. It records the call first, then at step 3 looks the model up through the
// cache, and raises last, so the step that raises is itself counted in s_seen.
void Probe(ksl::Frame& c, int step)
{
    s_seen.push_back({step, c.self().get()});
    if (step == 3) {
        // The name comes from the generator state and not from self, so this also needs the
        // constructor to have stored it there before the steps start. The dictionary holds weak
        // references, hence the alive test before ref is compared with self.
        const Value name = ksl::at(c.global()[v::__lettering_generator_state], v::__cache_name);
        const Value weak = ksl::variable_struct_get(c, c.global()[v::__lettering_mcache_dict], name);
        s_registeredAlive = bool(ksl::weak_ref_alive(c, weak)) && Value(ksl::at(weak, v::ref)).object() == c.self().get();
    }
    // With s_raiseAt at 0 no probe raises, because no step has that number.
    if (step == s_raiseAt) ksl::Throw("probe raised");
}

}  // namespace

// Each step needs a routine of its own, as nothing in the call tells a probe which step it stands
// for. The number pasted into the script's name is also the one passed to Probe.
#define MODELTEST_PROBE(n)           \
    KSL_SCRIPT(modeltest_probe_##n)  \
    {                                \
        Probe(c, n);                 \
        return {};                   \
    }
MODELTEST_PROBE(1)
MODELTEST_PROBE(2)
MODELTEST_PROBE(3)
MODELTEST_PROBE(4)
MODELTEST_PROBE(5)
MODELTEST_PROBE(6)
MODELTEST_PROBE(7)
MODELTEST_PROBE(8)
MODELTEST_PROBE(9)
MODELTEST_PROBE(10)
#undef MODELTEST_PROBE

namespace {
std::vector<std::string> s_pageSubmits;
}  // namespace

// Stands in for a page's own drawing.
KSL_SCRIPT(modeltest_page_submit)
{
    // Booleans come out as 1 or 0, so a call with 2 and true is kept as "2,1".
    s_pageSubmits.push_back(c.arg(0).str() + "," + c.arg(1).str());
    return {};
}

namespace {

// Index k holds the probe of step k + 1 and is paired with StepGlobals()[k]. The order has to
// match that list, or the recorded step numbers would no longer tell the order of the build.
const std::array<ScriptRoutine, 10> kProbes = {ksl_Script_modeltest_probe_1, ksl_Script_modeltest_probe_2,
                                 ksl_Script_modeltest_probe_3, ksl_Script_modeltest_probe_4,
                                 ksl_Script_modeltest_probe_5, ksl_Script_modeltest_probe_6,
                                 ksl_Script_modeltest_probe_7, ksl_Script_modeltest_probe_8,
                                 ksl_Script_modeltest_probe_9, ksl_Script_modeltest_probe_10};

// Fixture with two ways to a model: ProbeModel, whose steps do nothing but report, and Build,
// which runs the real steps on a font. The helpers take the running frame, so they are called from
// inside the body given to Run.
class LetteringModel : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        // The harness is set up first. The file-scope records are then cleared by hand, because a
        // new fixture object does not reset them.
        GameHarness::SetUp();
        s_seen.clear();
        s_registeredAlive = false;
        s_raiseAt = 0;
        s_pageSubmits.clear();
    }
    // A model of probe steps with the pages asked for.
    static Value ProbeModel(ksl::Frame& c, int pages)
    {
        // The probes must be in the globals before the constructor runs, since it calls the steps
        // through them. They make no pages, so the model ends up with exactly the number added by
        // the loop below.
        UseProbes(c);
        const Value model = __lettering_class_model(c, texttest::StandInElement(c, "q", "models"), "q");
        for (int p = 0; p < pages; ++p) ksl::callMember(c, model, v::__new_page);
        return model;
    }
    static void UseProbes(ksl::Frame& c)
    {
        for (size_t k = 0; k < kProbes.size(); ++k) c.global()[*texttest::StepGlobals()[k]] = c.method(kProbes[k]);
    }
    // The list of cached names. It can hold a name whose dictionary entry is gone, and the same
    // name twice, as the flushing test shows.
    static Value Names(ksl::Frame& c) { return c.global()[v::__lettering_mcache_name_array]; }
    // The weak reference stored under the name, or undefined when the dictionary has no such
    // entry.
    static Value Entry(ksl::Frame& c, const char* name)
    {
        return ksl::variable_struct_get(c, c.global()[v::__lettering_mcache_dict], name);
    }
    // Reads a member by its string name and without a frame, so the tables of names and expected
    // values below can be checked in a loop. Methods are found this way too, though they live on
    // the shared statics.
    static Value Member(const Value& target, const char* name)
    {
        return ksltest::CallBuiltin("variable_struct_get", {target, name});
    }
    // target.name(args...) with target as self.
    template <class... A>
    static Value Method(ksl::Frame& c, const Value& target, const char* name, const A&... a)
    {
        // The method is looked up first and then called with the target passed as self. The lookup
        // alone would not bind it to the model.
        const Value callee = Member(target, name);
        return ksl::PassArgs([&](int argc, RValue** args) { return ksl::CallValue(c, callee, target.object(), argc, args); },
                             a...);
    }
    // Gives the text of the error the call raises, or an empty string when it raises none; the
    // tables below use "" for a call that must succeed.
    static std::string Error(const std::function<void()>& call) { return ksltest::ErrorOf(call); }
    // A real build of the text in a font of solid glyphs.
    static Value Build(ksl::Frame& c, const std::string& text, const char* name, bool freeze = false)
    {
        // A test may build several models in one run, so the font is added the first time and
        // found in the font map after that.
        if (!bool(ksl::ds_map_exists(c, c.global()[v::__lettering_font_data], "models")))
            texttest::MakeFont(c, {"models", texttest::GlyphRun(32, 126)});
        const Value element = texttest::StandInElement(c, text, "models");
        // Set before the constructor is called, because the build itself reads the element's flag
        // and freezes the buffers.
        ksl::variable_struct_set(c, element, "__freeze", freeze);
        return __lettering_class_model(c, element, name);
    }
};

// Probes stand in for the steps, so the values checked here are what the constructor itself leaves
// in the state and in the model, with nothing computed by a real step.
TEST_F(LetteringModel, RunsTheTenStepsOnceEachInOrderOnTheRegisteredModelAfterResettingTheState)
{
    Run(1, [&](ksl::Frame& c, int) {
        UseProbes(c);
        const Value state = c.global()[v::__lettering_generator_state];
        // Two leftovers that must fare differently: the glyph count of 99 has to go back to 0,
        // while the line spacing of 7 has to survive, as the constructor does not reset it.
        ksl::at(state, v::__line_spacing_add) = 7;
        ksl::at(state, v::__glyph_count) = 99;
        const Value element = texttest::StandInElement(c, "probe", "models");
        // The hint has to arrive in the state as __overall_bidi, which is why the table below
        // expects 4 there and not 0.
        ksl::variable_struct_set(c, element, "__bidi_hint", 4);
        const Value model = __lettering_class_model(c, element, "probe:1");

        std::vector<int> steps;
        for (const Seen& seen : s_seen) {
            steps.push_back(seen.step);
            EXPECT_EQ(seen.self, model.object()) << "step " << seen.step;
        }
        EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_TRUE(s_registeredAlive) << "registered before the build";

        const std::pair<const char*, Value> reset[] = {
            {"__cache_name", "probe:1"}, {"__glyph_count", 0}, {"__control_count", 0}, {"__word_count", 0},
            {"__line_count", 0}, {"__line_height_min", 0}, {"__line_height_max", 0}, {"__model_max_width", 0},
            {"__model_max_height", 0}, {"__overall_bidi", 4}, {"__uses_halign_left", false},
            {"__uses_halign_center", false}, {"__uses_halign_right", false}, {"__bezier_lengths_array", Value()},
            {"__line_spacing_add", 7}};
        for (const auto& [name, value] : reset) EXPECT_TRUE(Member(state, name) == value) << name;
        EXPECT_EQ(Member(state, "__element").object(), element.object());

        // __frozen starts undefined, not false. The freezing tests rely on that difference to tell
        // a model that was never frozen through __freeze.
        const std::pair<const char*, Value> fields[] = {
            {"__cache_name", "probe:1"}, {"__frozen", Value()}, {"__flushed", false},
            {"__uses_standard_font", false}, {"__uses_msdf_font", false}, {"__pages", 0}, {"__width", 0},
            {"__height", 0}, {"__min_x", 0}, {"__max_y", 0}, {"__valign", Value()}, {"__fit_scale", 1},
            {"__wrapped", false}, {"__pad_bbox_l", false}, {"__pad_bbox_b", false}, {"__has_r2l", false},
            {"__has_devanagari", false}};
        for (const auto& [name, value] : fields) EXPECT_TRUE(Member(model, name) == value) << name;
        // A new model counts as drawn at the moment it is built, although nothing has submitted it
        // yet.
        EXPECT_EQ(Member(model, "__last_drawn").real(), game::BuiltinVariable(c, "current_time").real());
        EXPECT_EQ(Names(c).str(), "[ \"probe:1\" ]");
    });
}

TEST_F(LetteringModel, EveryModelFindsTheEighteenMethodsOnOneSharedStatics)
{
    Run(1, [&](ksl::Frame& c, int) {
        UseProbes(c);
        const Value a = __lettering_class_model(c, texttest::StandInElement(c, "a", "models"), "a");
        const Value b = __lettering_class_model(c, texttest::StandInElement(c, "b", "models"), "b");
        // The same prototype object, not just an equal one: the methods are made once and shared
        // by the models.
        EXPECT_EQ(a.object()->prototype, b.object()->prototype);
        const Value names = ksl::variable_struct_get_names(c, Value::Object(a.object()->prototype));
        std::vector<std::string> methods;
        // toString is left out because it is not one of the model's own methods. Sorting
        // afterwards keeps the comparison free of the order in which names are listed.
        for (int i = 0; i < names.length(); ++i)
            if (names[i].str() != "toString") methods.push_back(names[i].str());
        std::sort(methods.begin(), methods.end());
        EXPECT_EQ(methods, (std::vector<std::string>{
                               "__finalize_vertex_buffers", "__flush", "__freeze", "__get_bbox", "__get_bbox_revealed",
                               "__get_glyph_count", "__get_glyph_data", "__get_glyph_data_grid", "__get_height",
                               "__get_line_count", "__get_page_array", "__get_page_count", "__get_text",
                               "__get_width", "__get_wrapped", "__new_page", "__reset", "__submit"}));
    });
}

TEST_F(LetteringModel, AStepThatRaisesPropagatesAndLeavesTheModelRegistered)
{
    Run(1, [&](ksl::Frame& c, int) {
        UseProbes(c);
        s_raiseAt = 5;
        std::string error;
        // The constructor never returns here, so no Value of the model reaches the test and the
        // cache entry is the way left to find it.
        ksl::Try(
            c, [&] { __lettering_class_model(c, texttest::StandInElement(c, "raise", "models"), "raise"); },
            [&](const Value& e) { error = e.str(); });
        EXPECT_EQ(error, "probe raised");
        EXPECT_EQ(s_seen.size(), 5u) << "nothing after the raising step";
        const Value weak = Entry(c, "raise");
        ASSERT_TRUE(bool(ksl::weak_ref_alive(c, weak)));
        EXPECT_EQ(Member(Value(ksl::at(weak, v::ref)), "__cache_name").str(), "raise");
    });
}

// The entry is keyed by name alone, so an old and a new model called "x" compete for it. Flushing
// must therefore act once per model, or the old one could remove the entry of its successor.
TEST_F(LetteringModel, FlushingLeavesTheNameForTheCollectorAndARebuildTakesTheEntry)
{
    Run(1, [&](ksl::Frame& c, int) {
        UseProbes(c);
        const Value old = __lettering_class_model(c, texttest::StandInElement(c, "x", "models"), "x");
        // The first flush drops the dictionary entry and sets __flushed but leaves "x" in the name
        // array. The rebuild then appends its own, which gives the two equal names expected below.
        ksl::callMember(c, old, v::__flush);
        EXPECT_TRUE(Entry(c, "x").isUndefined());
        EXPECT_TRUE(bool(Member(old, "__flushed")));
        const Value newer = __lettering_class_model(c, texttest::StandInElement(c, "x", "models"), "x");
        EXPECT_EQ(Names(c).str(), "[ \"x\",\"x\" ]");
        // The entry now belongs to the newer model. Were __flushed not checked, this call would
        // delete it by name.
        ksl::callMember(c, old, v::__flush);
        const Value weak = Entry(c, "x");
        ASSERT_TRUE(bool(ksl::weak_ref_alive(c, weak))) << "a second flush does nothing";
        EXPECT_EQ(Value(ksl::at(weak, v::ref)).object(), newer.object());
    });
}

TEST_F(LetteringModel, FreezesOnceAndResetKeepsTheOldPageArrayForWhoeverHoldsIt)
{
    // The recorder takes the place of the builtin, so the calls can be counted. It is installed
    // before Run so that it covers the builds as well.
    gametest::Recorder& frozen = ReplaceBuiltin("vertex_freeze");
    Run(1, [&](ksl::Frame& c, int) {
        // The page tag splits the text in two, and with one vertex buffer a page the two __freeze
        // calls below must add up to 2 recorded calls, not 4.
        const Value model = Build(c, "AB[/page]CD", "freeze");
        ASSERT_EQ(Member(model, "__pages").real(), 2);
        ksl::callMember(c, model, v::__freeze);
        ksl::callMember(c, model, v::__freeze);
        EXPECT_EQ(frozen.calls.size(), 2u) << "one buffer a page, frozen once";
        EXPECT_TRUE(Member(model, "__frozen") == true);

        frozen.calls.clear();
        const Value built = Build(c, "AB", "built frozen", true);
        EXPECT_EQ(frozen.calls.size(), 1u) << "frozen by the build";
        // Model and page each keep a frozen flag. A build with __freeze set marks the pages and
        // leaves the model's undefined, so the next __freeze still walks the pages, finds them
        // done and then sets the model's own flag.
        EXPECT_TRUE(Member(built, "__frozen").isUndefined()) << "the model's own flag stays";
        ksl::callMember(c, built, v::__freeze);
        EXPECT_EQ(frozen.calls.size(), 1u) << "the page is frozen already";
        EXPECT_TRUE(Member(built, "__frozen") == true);

        // Taken before the reset to show that the model gets a new, empty array: this one keeps
        // its two pages, though their vertex buffers have been released.
        const Value pages = ksl::callMember(c, model, v::__get_page_array);
        ksl::callMember(c, model, v::__reset);
        EXPECT_EQ(ksl::callMember(c, model, v::__get_page_count).real(), 0);
        EXPECT_EQ(ksl::callMember(c, model, v::__get_page_array).length(), 0);
        ASSERT_EQ(pages.length(), 2);
        EXPECT_EQ(Member(pages[0], "__vertex_buffer_array").length(), 0) << "flushed";
        // The measurements return to the values a new model starts with, but __frozen does not: it
        // stays true from the earlier __freeze.
        const std::pair<const char*, Value> reset[] = {{"__width", 0}, {"__max_x", 0}, {"__valign", Value()},
                                                       {"__fit_scale", 1}, {"__frozen", true}};
        for (const auto& [name, value] : reset) EXPECT_TRUE(Member(model, name) == value) << name;
    });
}

TEST_F(LetteringModel, PageIndicesOutsideThePagesRaiseTheLibraryError)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value model = ProbeModel(c, 3);
        // Three pages make 0 to 2 valid, so -1 and 3 lie just outside on either side and 2 is the
        // last that passes. The empty error marks the row that must not raise.
        const struct {
            Value page;
            const char* error;
        } rows[] = {
            {-1, "Lettering:\nPage index -1 doesn't exist. Minimum page index is 0\n "},
            {3, "Lettering:\nPage index 3 doesn't exist. Maximum page index is 2\n "},
            {2, ""},
        };
        for (const auto& row : rows) {
            // The four zeros are the paddings of __get_bbox. The two count methods are given them
            // as well so that one loop serves all three.
            for (const char* method : {"__get_bbox", "__get_line_count", "__get_glyph_count"})
                EXPECT_EQ(Error([&] { Method(c, model, method, row.page, 0, 0, 0, 0); }), row.error)
                    << method << " " << row.page.str();
            // Glyph data is switched off, so this method raises for a valid page too, but with
            // another message. For -1 and 3 the texts must match the row; for 2 the error differs
            // from "", so both sides of the comparison are false.
            EXPECT_EQ(Error([&] { Method(c, model, "__get_glyph_data", 0, row.page); }) == row.error,
                      *row.error != 0)
                << "the page is the second argument";
        }
        // A flush leaves no pages, so even index 0 is refused and the maximum is reported as -1.
        ksl::callMember(c, model, v::__flush);
        EXPECT_EQ(Error([&] { Method(c, model, "__get_line_count", 0); }),
                  "Lettering:\nPage index 0 doesn't exist. Maximum page index is -1\n ");
    });
}

TEST_F(LetteringModel, TheBoxGrowsByEachPaddingOnItsOwnEdgeOrTheOppositeOneByTheFlags)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value model = ProbeModel(c, 1);
        const std::pair<const char*, Value> bounds[] = {{"__min_x", 10}, {"__min_y", 20}, {"__max_x", 110},
                                                        {"__max_y", 70}, {"__width", 100}, {"__fit_scale", 0.5}};
        for (const auto& [name, value] : bounds) Set(model, name, value);
        const Value page = Value(Member(model, "__pages_array"))[0];
        // Bounds unlike the model's, so a box taken from the wrong one of the two would show at
        // once.
        for (const char* name : {"__min_x", "__min_y", "__max_x", "__max_y"}) Set(page, name, 1);
        // A padding whose flag is off is added to the opposite edge, so the box grows by the full
        // amount either way. With 10 on each side and the top flag off, the top stays at 20 and
        // the bottom goes from 70 to 70 + 10 + 10 = 90. With right and bottom off, the left
        // becomes 10 - 10 - 10 = -10 and the top 20 - 20 = 0.
        const struct {
            const char* what;
            bool l, t, r, b;
            double left, top, right, bottom;
        } rows[] = {
            {"centred, top", true, false, true, true, 0, 20, 120, 90},
            {"left, middle", false, true, true, true, 10, 10, 130, 80},
            {"right, bottom", true, true, false, false, -10, 0, 110, 70},
        };
        for (const auto& row : rows) {
            Set(model, "__pad_bbox_l", row.l);
            Set(model, "__pad_bbox_t", row.t);
            Set(model, "__pad_bbox_r", row.r);
            Set(model, "__pad_bbox_b", row.b);
            // An undefined page asks for the box of the whole model; an index, as further down,
            // asks for that page's.
            const Value box = ksl::callMember(c, model, v::__get_bbox, Value(), 10, 10, 10, 10);
            const std::vector<double> got = {Member(box, "left").real(), Member(box, "top").real(),
                                             Member(box, "right").real(), Member(box, "bottom").real()};
            EXPECT_EQ(got, (std::vector<double>{row.left, row.top, row.right, row.bottom})) << row.what;
        }
        const Value onPage = ksl::callMember(c, model, v::__get_bbox, 0, 0, 0, 0, 0);
        EXPECT_EQ(Member(onPage, "right").real(), 1) << "the page's bounds";
        // The width is 100 times the fit scale of 0.5. The box does not apply that scale and still
        // ends at 110.
        EXPECT_EQ(Method(c, model, "__get_width").real(), 50) << "scaled";
        const Value unscaled = ksl::callMember(c, model, v::__get_bbox, Value(), 0, 0, 0, 0);
        EXPECT_EQ(Member(unscaled, "right").real(), 110) << "not scaled";

        Set(page, "__glyph_count", 5);
        EXPECT_EQ(Method(c, model, "__get_glyph_count", 0).real(), 4) << "without the last glyph";
    });
}

TEST_F(LetteringModel, SubmitDrawsThePageWithTheSecondPassOnlyForArabicOrThaiAndNotOnceFlushed)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value model = ProbeModel(c, 1);
        ksl::variable_struct_set(c, Value(Member(model, "__pages_array"))[0], "__submit",
                                 c.method(ksl_Script_modeltest_page_submit));
        // An arbitrary old time, so that the update made by the submit can be seen.
        Set(model, "__last_drawn", 5);
        // The second argument, 1 to 3, is passed on to the page and tells the calls apart. The
        // last asks for the second pass, and the page is told to make it when that is true and the
        // model has the script flag: no flag gives "1,0", both give "2,1", and the flag without
        // the request gives "3,0".
        ksl::callMember(c, model, v::__submit, 0, 1, true);
        EXPECT_EQ(Member(model, "__last_drawn").real(), game::BuiltinVariable(c, "current_time").real());
        ksl::at(model, v::__has_thai) = true;
        ksl::callMember(c, model, v::__submit, 0, 2, true);
        ksl::callMember(c, model, v::__submit, 0, 3, false);
        EXPECT_EQ(s_pageSubmits, (std::vector<std::string>{"1,0", "2,1", "3,0"}));

        EXPECT_NE(Error([&] { ksl::callMember(c, model, v::__submit, 1, 1, true); }), "") << "no page 1";
        // After the flush, submitting is silent and not an error, even though page 0 no longer
        // exists. The time stays at 5, and the count of 3 also shows that the failed call for page
        // 1 drew nothing.
        ksl::callMember(c, model, v::__flush);
        Set(model, "__last_drawn", 5);
        ksl::callMember(c, model, v::__submit, 0, 1, true);
        EXPECT_EQ(s_pageSubmits.size(), 3u);
        EXPECT_EQ(Member(model, "__last_drawn").real(), 5);
    });
}

TEST_F(LetteringModel, FinishingTheBuffersReachesEveryPageAndLeavesTheModelUnfrozen)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value model = ProbeModel(c, 2);
        // The argument asks for freezing. This is the path that marks the pages and not the model,
        // which leaves a later __freeze free to run.
        ksl::callMember(c, model, v::__finalize_vertex_buffers, true);
        const Value pages = Member(model, "__pages_array");
        for (int p = 0; p < 2; ++p) EXPECT_TRUE(Member(pages[p], "__frozen") == true) << p;
        EXPECT_TRUE(Member(model, "__frozen").isUndefined());
    });
}

TEST_F(LetteringModel, TextAndGlyphQueriesRaiseWhileTheirSwitchesAreOff)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value model = ProbeModel(c, 1);
        // The rows also fix the order of the checks: __get_text with page 4 reports the missing
        // page, not the switch, while page 0 gets past that check and meets the switch.
        const struct {
            const char* method;
            std::vector<Value> args;
            const char* error;
        } rows[] = {
            {"__get_bbox_revealed", {-5, 0, 1}, "Getting the revealed glyph bounding box requires "
                                               "LETTERING_ALLOW_GLYPH_DATA_GETTER to be set to <true>"},
            {"__get_text", {0}, "Cannot get text, LETTERING_ALLOW_TEXT_GETTER = <false>\nPlease set "
                                "LETTERING_ALLOW_TEXT_GETTER to <true> to get text"},
            {"__get_text", {4}, "Page index 4 doesn't exist. Maximum page index is 0"},
            {"__get_glyph_data_grid", {0}, "Getting glyph data requires LETTERING_ALLOW_GLYPH_DATA_GETTER to be "
                                           "set to <true>"},
            {"__get_glyph_data", {3, 0}, "Cannot get glyph data, LETTERING_ALLOW_GLYPH_DATA_GETTER = "
                                         "<false>\nPlease set LETTERING_ALLOW_GLYPH_DATA_GETTER to <true> to "
                                         "get glyph data"},
        };
        for (const auto& row : rows) {
            const Value method = Member(model, row.method);
            const std::string error = Error([&] {
                // The number of arguments differs from row to row, so the array is built at run
                // time instead of going through Method. The pointers refer to the Values in the
                // row, which outlive the call.
                std::vector<RValue*> args;
                for (const Value& arg : row.args) args.push_back(const_cast<RValue*>(&arg.v));
                ksl::CallValue(c, method, model.object(), int(args.size()), args.data());
            });
            // The library puts the same heading and ending around its messages, so the table holds
            // just the part between them.
            EXPECT_EQ(error, std::string("Lettering:\n") + row.error + "\n ") << row.method;
        }
    });
}

}  // namespace
