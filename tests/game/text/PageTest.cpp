// Pages of a text model in a running game: one vertex buffer per texture, drawing with the text
// shaders, freezing (at once, or on a draw after the first frame) and flushing. The graphics
// built-ins are replaced by one log, so the order of their calls shows.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/text/lettering.h"
#include "game/scripts/util/controller.h"
#include "runner/Function/Function_Registry.h"
#include "tests/game/GameHarness.h"
#include "tests/ksl/KslTestUtil.h"
#include "tests/game/text/TextModels.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_DECLARE_SCRIPT(lettering_flush_everything)
KSL_VAR(__lettering_msdf_u_vTexel)
KSL_VAR(__lettering_msdf_u_fMSDFRange)
KSL_VAR(__lettering_msdf_u_fSecondDraw)
KSL_VAR(__get_vertex_buffer)
KSL_VAR(__finalize_vertex_buffers)
KSL_VAR(__submit)
KSL_VAR(__freeze)
KSL_VAR(__flush)
KSL_VAR(__get_glyph_data)
KSL_VAR(__uses_standard_font)
KSL_VAR(__uses_msdf_font)
KSL_VAR(__vertex_buffer_array)
KSL_VAR(__created_time)
KSL_VAR(__frozen)

namespace {

// The replacements are plain functions with nowhere to keep an object, so they share this list.
// LoggedGraphics empties it when it is made, and Take() when it is read.
std::vector<std::string> s_log;

// The name is a template argument, which gives each built-in a function of its own that knows what
// to log without being told at run time.
template <const char* Name>
void Logged(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string call = std::string(Name) + "(";
    // A call without arguments is logged with empty brackets, so gpu_get_tex_filter() and
    // shader_reset(undefined) show the difference between no argument and one undefined argument.
    for (int i = 0; i < argc; ++i) call += (i ? "," : "") + Value::Copy(args[i]).str();
    s_log.push_back(call + ")");
    // The filter in use before a record's own.
    *result = RValue_Real(0);
}

// These must be arrays with static storage, because a string literal cannot be a template
// argument.
constexpr char kShaderSet[] = "shader_set", kShaderReset[] = "shader_reset", kSubmit[] = "vertex_submit",
               kUniform[] = "shader_set_uniform_f", kGetFilter[] = "gpu_get_tex_filter",
               kSetFilter[] = "gpu_set_tex_filter", kFreeze[] = "vertex_freeze", kDelete[] = "vertex_delete_buffer";

// The graphics built-ins a page calls, logged in one list while it lives.
class LoggedGraphics {
public:
    LoggedGraphics()
    {
        // Calls logged through an earlier object and not taken are dropped, so a test starts from
        // an empty list.
        s_log.clear();
        m_shaderSet.emplace(kShaderSet, Logged<kShaderSet>);
        m_shaderReset.emplace(kShaderReset, Logged<kShaderReset>);
        m_submit.emplace(kSubmit, Logged<kSubmit>);
        m_uniform.emplace(kUniform, Logged<kUniform>);
        m_getFilter.emplace(kGetFilter, Logged<kGetFilter>);
        m_setFilter.emplace(kSetFilter, Logged<kSetFilter>);
        m_freeze.emplace(kFreeze, Logged<kFreeze>);
        m_delete.emplace(kDelete, Logged<kDelete>);
    }
    // The calls since the last look.
    std::vector<std::string> Take() { return std::exchange(s_log, {}); }

private:
    // Left empty until the constructor's body fills them. They end with this object, so the block
    // it lives in decides which calls are logged and which reach the real built-ins.
    std::optional<ScopedBuiltinReplace> m_shaderSet, m_shaderReset, m_submit, m_uniform, m_getFilter, m_setFilter,
        m_freeze, m_delete;
};

class LetteringPage : public gametest::GameHarness {
protected:
    // Both flags start false, so a test can tell which of them a buffer request turned on.
    static Value Model(ksl::Frame& c)
    {
        const Value model = lettering_empty_struct(c);
        ksl::at(model, v::__uses_standard_font) = false;
        ksl::at(model, v::__uses_msdf_font) = false;
        return model;
    }
    static Value Member(const Value& target, const char* name)
    {
        return ksltest::CallBuiltin("variable_struct_get", {target, name});
    }
    // Hands over a model made for this one request, for tests that do not look at its flags. A
    // range given asks for an MSDF buffer, an undefined one for a standard buffer.
    static int Buffer(ksl::Frame& c, const Value& page, double texture, const Value& range = Value(),
                      const Value& filter = Value())
    {
        return ksl::callMember(c, page, v::__get_vertex_buffer, texture, range, filter, Model(c)).i32();
    }
};

TEST_F(LetteringPage, OneBufferATextureWhoseFirstRequestFixesRangeFilterAndShader)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value page = __lettering_class_page(c);
        const Value first = Model(c), second = Model(c);
        const Value a = ksl::callMember(c, page, v::__get_vertex_buffer, 7000, Value(), Value(), first);
        // The texture is the same but the range, the filter and the model are not. The buffer that
        // exists comes back, its record keeps the undefined range and filter, and the second
        // model's flags stay false.
        const Value again = ksl::callMember(c, page, v::__get_vertex_buffer, 7000, 3, 1, second);
        EXPECT_EQ(a.real(), again.real());
        EXPECT_TRUE(Member(first, "__uses_standard_font") == true);
        EXPECT_TRUE(Member(first, "__uses_msdf_font") == false);
        EXPECT_TRUE(Member(second, "__uses_standard_font") == false) << "the second request changes nothing";
        EXPECT_TRUE(Member(second, "__uses_msdf_font") == false);
        const Value msdf = Model(c);
        // A range of 4 on a new texture gives a record with shader 5 and sets the MSDF flag, where
        // the undefined range above gave shader 3 and the standard flag.
        const Value b = ksl::callMember(c, page, v::__get_vertex_buffer, 7001, 4, Value(), msdf);
        EXPECT_TRUE(Member(msdf, "__uses_msdf_font") == true);
        EXPECT_TRUE(Member(msdf, "__uses_standard_font") == false);

        const Value records = Member(page, "__vertex_buffer_array");
        ASSERT_EQ(records.length(), 2);
        // A fake texture has no size; its texel counts as 1.
        EXPECT_EQ(records[0].str(), "[ " + a.str() + ",7000,undefined,1,1,3,0,undefined ]");
        // A record starts with the buffer, the texture, the range, the two texel sizes and the
        // shader, and the filter comes last. Submit reads them by position, so their order
        // matters.
        EXPECT_EQ(records[1].str(), "[ " + b.str() + ",7001,4,1,1,5,0,undefined ]");
        const Value dict = Member(page, "__texture_to_vertex_buffer_dict");
        // The dictionary, keyed by the texture number as text, holds the same array object as the
        // list. A change made through one is seen through the other.
        EXPECT_EQ(ksl::variable_struct_get(c, dict, "7000").object(), records[0].object());
        // The collector lists a buffer once, although the first one was asked for twice.
        EXPECT_EQ(Value(c.global()[v::__lettering_gc_vbuff_ids]).str(), "[ " + a.str() + "," + b.str() + " ]");
    });
}

TEST_F(LetteringPage, SubmitSetsEachShaderWhenItChangesAndDrawsMsdfRecordsTwiceOnRequest)
{
    Run(1, [&](ksl::Frame& c, int) {
        // Made-up uniform handles, so that the log tells the three uniforms apart: 11 is the texel
        // size, 12 the range and 13 the second draw.
        c.global()[v::__lettering_msdf_u_vTexel] = 11;
        c.global()[v::__lettering_msdf_u_fMSDFRange] = 12;
        c.global()[v::__lettering_msdf_u_fSecondDraw] = 13;
        const Value page = __lettering_class_page(c);
        // The order gives the shaders 3, 5, 5, 3. It covers a change each way and, between the two
        // MSDF records, a step where the shader must not be set again.
        const int a = Buffer(c, page, 7000, Value(), 1);
        const int b = Buffer(c, page, 7001, 4);
        const int d = Buffer(c, page, 7002, 3);
        const int s = Buffer(c, page, 7003);
        const Value msdf = Value(Member(page, "__vertex_buffer_array"))[1];
        // Two different texel sizes show that both are passed and in which order; the fake
        // texture's own sizes are 1 and 1.
        ksltest::CallBuiltin("array_set", {msdf, 3, 0.25});
        ksltest::CallBuiltin("array_set", {msdf, 4, 0.5});
        // Freezing here, before the log is opened, keeps vertex_freeze calls out of the list
        // expected from the submit.
        ksl::callMember(c, page, v::__finalize_vertex_buffers, true);

        LoggedGraphics graphics;
        // The first argument multiplies the range, so the ranges 4 and 3 are sent as 8 and 6. The
        // second asks for the extra MSDF pass.
        ksl::callMember(c, page, v::__submit, 2, true);
        const std::string A = std::to_string(a), B = std::to_string(b), D = std::to_string(d), S = std::to_string(s);
        // The filter is read, set for the first record and put back to the 0 that was read. After
        // an MSDF record's second pass uniform 13 returns to 0, otherwise the next record's first
        // pass would be drawn as a second one. The shader is reset once, at the end.
        EXPECT_EQ(graphics.Take(), (std::vector<std::string>{
                                       "shader_set(3)",
                                       "gpu_get_tex_filter()",
                                       "gpu_set_tex_filter(1)",
                                       "vertex_submit(" + A + ",4,7000)",
                                       "gpu_set_tex_filter(0)",
                                       "shader_set(5)",
                                       "shader_set_uniform_f(11,0.25,0.50)",
                                       "shader_set_uniform_f(12,8)",
                                       "vertex_submit(" + B + ",4,7001)",
                                       "shader_set_uniform_f(13,1)",
                                       "vertex_submit(" + B + ",4,7001)",
                                       "shader_set_uniform_f(13,0)",
                                       "shader_set_uniform_f(11,1,1)",
                                       "shader_set_uniform_f(12,6)",
                                       "vertex_submit(" + D + ",4,7002)",
                                       "shader_set_uniform_f(13,1)",
                                       "vertex_submit(" + D + ",4,7002)",
                                       "shader_set_uniform_f(13,0)",
                                       "shader_set(3)",
                                       "vertex_submit(" + S + ",4,7003)",
                                       "shader_reset(undefined)",
                                   }));
        ksl::callMember(c, page, v::__submit, 1, false);
        const std::vector<std::string> once = graphics.Take();
        EXPECT_EQ(std::count(once.begin(), once.end(), "vertex_submit(" + B + ",4,7001)"), 1) << "one pass";

        // The reset does not depend on there being records to draw.
        ksl::callMember(c, __lettering_class_page(c), v::__submit, 1, true);
        EXPECT_EQ(graphics.Take(), std::vector<std::string>{"shader_reset(undefined)"}) << "no records";
    });
}

TEST_F(LetteringPage, FreezesOnceWhenAskedOrWhenDrawnAfterItsFirstFrame)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The creation times below are set relative to this one reading, so the page's age is
        // chosen by the test and does not depend on how fast it runs.
        const Value now = game::BuiltinVariable(c, "current_time");
        const Value page = __lettering_class_page(c);
        Buffer(c, page, 7000);
        Buffer(c, page, 7001);
        LoggedGraphics graphics;
        // With false the buffers are finished but not frozen, which leaves the freezing to a later
        // draw.
        ksl::callMember(c, page, v::__finalize_vertex_buffers, false);
        EXPECT_TRUE(Member(page, "__frozen") == false);
        // 0.95 of a frame at 60 a second is 15.83 ms.
        ksl::at(page, v::__created_time) = now - 15.8;
        // At an age of 15.8 ms the page is still under the limit of 15.83, so this draw must not
        // freeze it; 15.9 below is just over.
        ksl::callMember(c, page, v::__submit, 1, false);
        // Counts the freezes since the last call, because Take() empties the log. The rfind from
        // position 0 tests whether the call starts with the name.
        auto freezes = [&] {
            const std::vector<std::string> calls = graphics.Take();
            return std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
                return call.rfind("vertex_freeze(", 0) == 0;
            });
        };
        EXPECT_EQ(freezes(), 0);
        ksl::at(page, v::__created_time) = now - 15.9;
        ksl::callMember(c, page, v::__submit, 1, false);
        EXPECT_EQ(freezes(), 2) << "both buffers";
        EXPECT_TRUE(Member(page, "__frozen") == true);
        // Once frozen, neither another draw nor a direct request freezes the buffers again.
        ksl::callMember(c, page, v::__submit, 1, false);
        ksl::callMember(c, page, v::__freeze);
        EXPECT_EQ(freezes(), 0);

        const Value built = __lettering_class_page(c);
        Buffer(c, built, 7000);
        // True freezes at once, whatever the page's age, so the one buffer is logged here.
        ksl::callMember(c, built, v::__finalize_vertex_buffers, true);
        EXPECT_EQ(freezes(), 1);
        ksl::callMember(c, built, v::__freeze);
        EXPECT_EQ(freezes(), 0) << "frozen by finishing";
    });
}

TEST_F(LetteringPage, FlushDeletesOnlyBuffersTheCollectorStillListsAndForgetsThem)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value page = __lettering_class_page(c);
        const int a = Buffer(c, page, 7000);
        const int b = Buffer(c, page, 7001);
        // Taken before the flush, so that it shows whether the page empties this very array or
        // just replaces it with a new one.
        const Value records = Member(page, "__vertex_buffer_array");
        {
            // The block ends the logging before the next buffers are made. Inside it the deletions
            // are written down and not carried out.
            LoggedGraphics graphics;
            ksl::callMember(c, page, v::__flush);
            EXPECT_EQ(graphics.Take(), (std::vector<std::string>{"vertex_delete_buffer(" + std::to_string(a) + ")",
                                                                 "vertex_delete_buffer(" + std::to_string(b) + ")"}));
        }
        EXPECT_EQ(records.length(), 0) << "the same array, emptied";
        // The dictionary has to be emptied with the array; a record left in it would be found by
        // the next request for texture 7000, and its deleted buffer handed out again.
        EXPECT_EQ(ksl::variable_struct_names_count(c, Member(page, "__texture_to_vertex_buffer_dict")).i32(), 0);
        EXPECT_EQ(Value(c.global()[v::__lettering_gc_vbuff_ids]).length(), 0);
        const int fresh = Buffer(c, page, 7000);
        EXPECT_EQ(Member(page, "__vertex_buffer_array").length(), 1) << "a new record";
        EXPECT_EQ(Value(c.global()[v::__lettering_gc_vbuff_ids]).str(), "[ " + std::to_string(fresh) + " ]");

        // The full flush deleted it and a page elsewhere may hold its number now.
        lettering_flush_everything(c);
        // This page asks for the same texture after the full flush, so its buffer may get the
        // number that the first page's buffer had.
        const Value other = __lettering_class_page(c);
        const int reused = Buffer(c, other, 7000);
        LoggedGraphics graphics;
        ksl::callMember(c, page, v::__flush);
        // Flushing the first page must delete nothing, even when both numbers are equal, or the
        // other page would lose a buffer it still draws. The message prints the two numbers.
        EXPECT_EQ(graphics.Take(), std::vector<std::string>{}) << fresh << " " << reused;
        // The other page's buffer also has to stay listed, so that it can still be collected
        // later.
        EXPECT_EQ(Value(c.global()[v::__lettering_gc_vbuff_ids]).str(), "[ " + std::to_string(reused) + " ]");
    });
}

TEST_F(LetteringPage, GlyphDataStopsTheGameWhileItsSwitchIsOff)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value page = __lettering_class_page(c);
        // The whole message is compared, with its line breaks and the space at its end.
        EXPECT_EQ(ksltest::ErrorOf([&] { ksl::callMember(c, page, v::__get_glyph_data, 0); }),
                  "Lettering:\nCannot get glyph data, LETTERING_ALLOW_GLYPH_DATA_GETTER = <false>\nPlease set "
                  "LETTERING_ALLOW_GLYPH_DATA_GETTER to <true> to get glyph data\n ");
    });
}

}  // namespace
