// The matrix, GPU-state and lighting built-ins, called by name as compiled code calls them.
#include "runner/Function/Function_Matrix.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Platform/Console.h"
#include "runner/Support/DS_Direct.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives the matrix, GPU-state and lighting built-ins by name and compares what they answer, or
// the error text they raise, with fixed values. SetUp registers the built-ins on top of the base
// fixture and installs the Null device. It also points the global release log at a capture
// console, so that messages which are logged and not raised can be read. Tests call through Call,
// Real, Array or Error, and some then look at the GPU state directly to see that a call reached
// it. Device, log and state are global, so TearDown has to put them back.
class MatrixBuiltins : public BuiltinFixture {
protected:
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        InitMatrixFunctions();
        gfxtest::InstallDevice(GfxBackend::Null);
        // The old console is saved before the global is replaced; in the other order m_log would
        // hold the capture console and TearDown would leave the global pointing into a destroyed
        // fixture.
        m_log = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override
    {
        // The log goes back first, so nothing in the rest of the teardown writes to the capture
        // console, and the global no longer points at a member about to be destroyed.
        g_ReleaseLog = m_log;
        gfxtest::ResetGraphicsState();
        BuiltinFixture::TearDown();
    }

    // Calls a built-in and copies its array answer into doubles, so tests can index or compare it
    // whole. A failed check is reported with ADD_FAILURE because the ASSERT macros need a function
    // that returns void; the caller then gets an empty vector.
    std::vector<double> Array(const char* name, std::vector<Value> args = {})
    {
        Value r = Call(name, std::move(args));
        std::vector<double> out;
        // The kind is tested before the pointer, since the array member of the union means
        // something only for an array value.
        if (KindOf(r) != KIND_ARRAY || !r.v.pArray) {
            ADD_FAILURE() << name << " answered no array";
            return out;
        }
        for (int32_t i = 0; i < r.v.pArray->length; ++i) out.push_back(RValue_ToReal(&r.v.pArray->items[i]));
        return out;
    }

    // Widens sixteen floats to script numbers in storage order: four rows of four, with a
    // translation in elements 12 to 14.
    static Value MatrixValue(const float* m)
    {
        return Numbers({m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
                        m[14], m[15]});
    }
    static Value Translation(float x, float y, float z)
    {
        float m[16];
        Matrix_BuildTranslation(m, x, y, z);
        return MatrixValue(m);
    }
    // An identity matrix without its last element. Every entry is a valid number, so only the
    // length check can refuse it.
    static Value Fifteen() { return Numbers({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}); }

    CaptureConsole log;

private:
    tagIConsole* m_log = nullptr;
};

TEST_F(MatrixBuiltins, BuildersAnswerSixteenNumbers)
{
    const std::vector<double> rotated =
        Array("matrix_build", {N(0), N(0), N(0), N(0), N(0), N(90), N(1), N(1), N(1)});
    ASSERT_EQ(rotated.size(), 16u);
    // A quarter turn about z sends (1, 0) to (0, -1): for a row vector the first row, elements 0
    // and 1, is the image of the x axis.
    EXPECT_NEAR(rotated[0], 0, 1e-6);
    EXPECT_NEAR(rotated[1], -1, 1e-6);
    EXPECT_NEAR(rotated[4], 1, 1e-6);
    EXPECT_NEAR(rotated[5], 0, 1e-6);

    // Scales multiply the columns, the position fills the last row.
    const std::vector<double> placed =
        Array("matrix_build", {N(7), N(8), N(9), N(0), N(0), N(0), N(2), N(3), N(4)});
    const double want[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(placed[i], want[i], 1e-6) << i;

    const std::vector<double> identity = Array("matrix_build_identity");
    // Elements 0, 5, 10 and 15 are the diagonal of a 4 × 4 matrix, hence the test on i % 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(identity[i], i % 5 == 0 ? 1 : 0) << i;

    // With near and far both 1 the depth range is empty and would mean a division by zero; the
    // answer is the identity and no error is raised.
    const std::vector<double> ortho = Array("matrix_build_projection_ortho", {N(200), N(100), N(1), N(1)});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ortho[i], identity[i]) << "near = far, element " << i;
    const std::vector<double> fov = Array("matrix_build_projection_perspective_fov", {N(90), N(2), N(1), N(10)});
    // Half of 90 degrees has tangent 1, so element 5 is 1 / 1 = 1 and element 0 is that divided by
    // the aspect of 2, which gives 0.5.
    EXPECT_NEAR(fov[0], 0.5, 1e-6);  // the field of view arrives in degrees
    EXPECT_NEAR(fov[5], 1, 1e-6);
    const std::vector<double> lookat =
        Array("matrix_build_lookat", {N(0), N(0), N(-5), N(0), N(0), N(0), N(0), N(1), N(0)});
    // The eye stands 5 behind the origin and looks along +z, so the origin lands at depth 5 in
    // view space.
    EXPECT_NEAR(lookat[14], 5, 1e-6);
}

// Each row breaks one rule and expects the exact text. The three bad calls to matrix_multiply show
// separate messages for count, type and length, while matrix_transform_vertex gives the same
// message for a number and for a short array.
TEST_F(MatrixBuiltins, MatrixArgumentsAreChecked)
{
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* error;
    };
    // In the matrix_set rows type 2 is accepted, so those calls get as far as the matrix argument;
    // a missing matrix and a number share one message, a short array has its own. Types -1, 3 and
    // 4 are refused as types. A zero width, fov or aspect raises an error here, unlike equal near
    // and far planes.
    const Case cases[] = {
        {"matrix_build", {N(0), N(0), N(0)}, "Illegal argument count or type"},
        {"matrix_multiply", {Translation(1, 2, 3)}, "Illegal argument count expected 2 got 1"},
        {"matrix_multiply", {Translation(1, 2, 3), N(4)}, "Illegal argument type expected array"},
        {"matrix_multiply", {Translation(1, 2, 3), Fifteen()}, "Illegal matrix expected array with 16 elements"},
        {"matrix_transform_vertex", {N(1), N(0), N(0), N(0)}, "Illegal argument type"},
        {"matrix_transform_vertex", {Fifteen(), N(0), N(0), N(0)}, "Illegal argument type"},
        {"matrix_build_projection_perspective", {N(0), N(10), N(1), N(10)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov", {N(60), N(0), N(1), N(10)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_get", {N(3)}, "Illegal matrix type"},
        {"matrix_get", {N(-1)}, "Illegal matrix type"},
        {"matrix_set", {N(4), Translation(1, 2, 3)}, "Illegal matrix type"},
        {"matrix_set", {N(2)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {N(2), N(5)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {N(2), Fifteen()}, "Illegal matrix"},
    };
    for (const Case& c : cases) EXPECT_EQ(Error(c.name, c.args), c.error) << c.name;
}

TEST_F(MatrixBuiltins, MultiplyAndTransform)
{
    // Two translations add up in the last row: 1 + 10, 2 + 20 and 3 + 30.
    const std::vector<double> moved = Array("matrix_multiply", {Translation(1, 2, 3), Translation(10, 20, 30)});
    EXPECT_EQ(moved[12], 11);
    EXPECT_EQ(moved[13], 22);
    EXPECT_EQ(moved[14], 33);
    // Double precision throughout: no float rounding of 0.1.
    const std::vector<double> p = Array("matrix_transform_vertex", {Translation(1, 2, 3), N(0.1), N(0), N(1)});
    ASSERT_EQ(p.size(), 3u);
    // Compared exactly on purpose: 0.1 held as a float would widen to about 0.1000000015, and the
    // sum would differ from the double 0.1 + 1.
    EXPECT_EQ(p[0], 0.1 + 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 4);
}

TEST_F(MatrixBuiltins, SetAndGetTheMatrixSet)
{
    Call("matrix_set", {N(MATRIX_VIEW), Translation(5, 6, 7)});
    EXPECT_EQ(Array("matrix_get", {N(MATRIX_VIEW)})[13], 6);
    // Asking for the bounds brings them up to date, so the checks below show which later write
    // makes them stale: the projection does not, the world matrix does.
    Graphics_GetVisibleBounds();
    Call("matrix_set", {N(MATRIX_PROJECTION), Translation(1, 1, 1)});
    EXPECT_FALSE(Graphics_VisibleBoundsStale());
    Call("matrix_set", {N(MATRIX_WORLD), Translation(1, 1, 1)});
    EXPECT_TRUE(Graphics_VisibleBoundsStale());
}

// Fills the stack to its limit, empties it, goes one pop too far and then tries bad arguments. The
// stack counts as empty when only its base matrix is left, so the base is not part of the fifty.
TEST_F(MatrixBuiltins, MatrixStackHoldsFiftyAboveTheBase)
{
    EXPECT_EQ(Real("matrix_stack_is_empty"), 1);
    Call("matrix_stack_push", {Translation(1, 0, 0)});
    Call("matrix_stack_push", {Translation(0, 2, 0)});
    std::vector<double> top = Array("matrix_stack_top");
    EXPECT_EQ(top[12], 1);  // the argument times the old top
    EXPECT_EQ(top[13], 2);
    // Two matrices are already pushed, so depth 2 to 49 adds 48 more and reaches 50; the push
    // after the loop is the first one refused.
    for (int depth = 2; depth < 50; ++depth) Call("matrix_stack_push");
    EXPECT_EQ(Error("matrix_stack_push"), "matrix_stack_push() - stack is full");
    top = Array("matrix_stack_top");
    EXPECT_EQ(top[13], 2);  // duplicates of the top

    int pops = 0;
    // Counting the pops shows that the refused push left nothing behind: 50 are needed, not 51.
    while (Real("matrix_stack_is_empty") == 0) {
        Call("matrix_stack_pop");
        ++pops;
    }
    EXPECT_EQ(pops, 50);
    // With the stack empty, set replaces the base itself, which makes the reset by the next pop
    // visible as element 12 going from 9 to 0.
    Call("matrix_stack_set", {Translation(9, 9, 9)});
    Call("matrix_stack_pop");  // below the base: the base becomes the identity
    EXPECT_EQ(Real("matrix_stack_is_empty"), 1);
    EXPECT_EQ(Array("matrix_stack_top")[12], 0);

    const struct {
        const char* name;
        std::vector<Value> args;
        const char* error;
    } errors[] = {
        {"matrix_stack_push", {N(1)}, "matrix_stack_push() - argument must be matrix"},
        {"matrix_stack_push", {Fifteen()}, "matrix_stack_push() - matrix not valid"},
        {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {N(1)}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {Fifteen()}, "matrix_stack_set() - Illegal matrix"},
    };
    for (const auto& e : errors) EXPECT_EQ(Error(e.name, e.args), e.error) << e.name;
    // Had one of the refused pushes still added an entry, the stack would no longer be empty here.
    EXPECT_EQ(Real("matrix_stack_is_empty"), 1);
}

// Pins the error texts as they are, including those that spell the function differently from the
// name called, such as gpu_set_texmipbias for gpu_set_tex_mip_bias. Scripts can see these texts,
// so the differences must stay.
TEST_F(MatrixBuiltins, StateSettersRaiseTheirCountErrors)
{
    // The two messages on enabling contain a form feed where the f of "false" would be. It is
    // joined in as a char because in a literal \x0C followed by "alse" would take the a as another
    // hex digit.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"gpu_set_blendenable",
         std::string("gpu_set_blendenable() - wrong number of parameters (takes a single true") + char(0x0C) +
             "alse parameter)"},
        {"gpu_set_zwriteenable",
         std::string("gpu_set_zwriteenable() - wrong number of parameters (takes a single true") + char(0x0C) +
             "alse parameter)"},
        {"gpu_set_alphatestref",
         "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
        {"gpu_set_zfunc", "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_blendmode", "gpu_set_blendmode() - should be passed a single parameter"},
        {"gpu_set_blendmode_ext", "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_fog", "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_tex_mip_bias", "gpu_set_texmipbias() - should be passed a single parameter"},
        {"gpu_set_tex_max_aniso_ext",
         "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    };
    // Three arguments are a wrong count for every row: these setters take one, two or four.
    for (const auto& [name, error] : cases) EXPECT_EQ(Error(name, {N(1), N(2), N(3)}), error) << name;
    // Arrays that are too short, three of four and one of two values, get a message of their own,
    // apart from the count errors.
    EXPECT_EQ(Error("gpu_set_blendmode_ext_sepalpha", {Numbers({1, 2, 3})}),
              "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    EXPECT_EQ(Error("gpu_set_blendmode_ext", {Numbers({1})}), "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    EXPECT_EQ(Error("gpu_get_colourwriteenable", {N(1)}), "gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    EXPECT_EQ(Error("gpu_get_tex_min_mip", {N(1)}), "gpu_get_texminmip() - shouldn't take any parameters");
    EXPECT_EQ(Error("gpu_get_zfunc", {N(1)}), "gpu_get_zfunc() - shouldn't take any arguments");
    EXPECT_EQ(Error("gpu_get_texrepeat_ext"), "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index");
    EXPECT_EQ(GPUState_AnyDirty(), 0u) << "errors change nothing";
}

TEST_F(MatrixBuiltins, StateSettersAndGetters)
{
    // The setter itself answers -1; the new value is seen only through the getter.
    EXPECT_EQ(Real("gpu_set_cullmode", {N(2)}), -1);
    EXPECT_EQ(Real("gpu_get_cullmode"), 2);
    Call("gpu_set_zwriteenable", {N(0)});
    EXPECT_EQ(Real("gpu_get_zwriteenable"), 0);

    // Blend modes read back as modes only while alpha uses the colour factors.
    for (int mode : {0, 1, 2, 3}) {
        Call("gpu_set_blendmode", {N(mode)});
        EXPECT_EQ(Real("gpu_get_blendmode"), mode);
    }
    // Alpha factors 2 and 1 differ from the colour factors 5 and 6, so no single mode describes
    // the state: the mode reads -1 and separate alpha is switched on.
    Call("gpu_set_blendmode_ext_sepalpha", {N(5), N(6), N(2), N(1)});
    EXPECT_EQ(Real("gpu_get_blendmode"), -1);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SEPALPHAENABLE), 1u);
    EXPECT_EQ(Array("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{5, 6, 2, 1}));
    Call("gpu_set_blendmode_ext", {Numbers({2, 4, 99})});  // an array may hold more
    EXPECT_EQ(Array("gpu_get_blendmode_ext"), (std::vector<double>{2, 4}));
    // Setting only two factors applies them to alpha as well, so the destination alpha becomes 4
    // and separate alpha goes off again.
    EXPECT_EQ(Real("gpu_get_blendmode_destalpha"), 4);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SEPALPHAENABLE), 0u);

    Call("gpu_set_colourwriteenable", {B(true), B(false), B(true), B(false)});
    EXPECT_EQ(Array("gpu_get_colorwriteenable"), (std::vector<double>{1, 0, 1, 0}));

    Call("gpu_set_fog", {B(true), N(0x123456), N(5), N(50)});
    Call("gpu_set_fog", {B(false), N(255), N(0), N(100)});  // off keeps colour and range
    // The colour reads back with a full alpha byte, 0x123456 as 0xFF123456. Of the second call
    // only the off switch is stored; its 255, 0 and 100 leave no trace.
    EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{0, double(0xFF123456u), 5, 50}));

    // Samplers: every stage, or one.
    Call("gpu_set_texrepeat", {B(true)});
    Call("gpu_set_tex_repeat_ext", {N(3), B(false)});
    Call("gpu_set_tex_repeat_ext", {N(8), B(false)});  // no such stage: ignored
    // Stages run from 0 to 7. Stage 7 still reading 1 shows that the write to stage 8 did not land
    // on the last one; reading stage 9 answers 0, whereas the mip bias getter below answers -1 for
    // a bad stage.
    EXPECT_EQ(Real("gpu_get_tex_repeat"), 1);
    EXPECT_EQ(Real("gpu_get_texrepeat_ext", {N(3)}), 0);
    EXPECT_EQ(Real("gpu_get_texrepeat_ext", {N(7)}), 1);
    EXPECT_EQ(Real("gpu_get_texrepeat_ext", {N(9)}), 0);
    Call("gpu_set_tex_mip_bias_ext", {N(2), N(-0.5)});
    EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", {N(2)}), -0.5);
    EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", {N(-1)}), -1);
    Call("gpu_set_tex_filter", {B(false)});
    EXPECT_EQ(Real("gpu_get_texfilter"), 0);
    // Looks past the getter at the last stage, to show that the setter without a stage reached
    // them all.
    EXPECT_EQ(GPUState_GetSamplerState(7, GPU_SS_MINFILTER), 0u);

    Call("gpu_set_tex_max_aniso", {N(4)});
    // A value out of range is logged and not raised as an error, and the 4 set before stays in
    // force, as the read of stage 5 shows.
    Call("gpu_set_tex_max_aniso", {N(17)});
    EXPECT_EQ(log.text, "gpu_set_tex_max_aniso() - value must be between 1 and 16");
    EXPECT_EQ(Real("gpu_get_tex_max_aniso_ext", {N(5)}), 4);
}

// Takes a map of the untouched state, changes much of it, takes a second map and then applies each
// in turn. The first must bring back the defaults, the second the changes, fractions included.
TEST_F(MatrixBuiltins, StateMapsRestoreEveryState)
{
    const double saved = Real("gpu_get_state");
    Call("gpu_set_zfunc", {N(7)});
    Call("gpu_set_fog", {B(true), N(0xFF), N(2.5), N(9)});
    // The value depends on both stage and type, so states stored under the wrong key would show.
    for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) {
        for (int type = 0; type < GPU_SAMPLER_TYPES; ++type)
            GPUState_SetSamplerState(stage, type, uint32_t(stage * 10 + type + 3));
    }
    // Comes after the loop, which would otherwise overwrite it. 3.25 needs its fraction kept
    // through the map.
    Call("gpu_set_tex_max_mip_ext", {N(6), N(3.25)});
    const double changed = Real("gpu_get_state");

    Call("gpu_set_state", {N(saved)});
    for (int i = 1; i < GPU_RENDER_STATE_COUNT; ++i)
        EXPECT_EQ(GPUState_GetRenderState(i), g_GPURenderStateDefaults[i]) << "render state " << i;
    for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage)
        for (int type = 0; type < GPU_SAMPLER_TYPES; ++type)
            EXPECT_EQ(GPUState_GetSamplerState(stage, type), g_GPUSamplerStateDefaults[type])
                << "stage " << stage << " type " << type;

    Call("gpu_set_state", {N(changed)});
    EXPECT_EQ(Real("gpu_get_zfunc"), 7);
    EXPECT_EQ(Array("gpu_get_fog"), (std::vector<double>{1, double(0xFF0000FFu), 2.5, 9}));
    // Stage 7 gives 7 * 10 + type + 3, and with type 9 that is 82.
    EXPECT_EQ(GPUState_GetSamplerState(7, GPU_SS_MIPENABLE), 82u);
    EXPECT_EQ(Real("gpu_get_tex_max_mip_ext", {N(6)}), 3.25);

    EXPECT_EQ(Error("gpu_set_state"), "gpu_set_state() - wrong number of arguments - should take ds_map");
    EXPECT_EQ(Error("gpu_set_state", {N(9999)}), "gpu_set_state() - ds_map index is invalid");
    // Each gpu_get_state call made a new map that belongs to the caller, so the test destroys
    // both.
    DsMap_Destroy(int32_t(saved));
    DsMap_Destroy(int32_t(changed));
}

TEST_F(MatrixBuiltins, StackBuiltinsWrapTheStateStack)
{
    Call("gpu_set_cullmode", {N(1)});
    Call("gpu_push_state");
    Call("gpu_set_cullmode", {N(2)});
    // The pop must bring back the 1 that was current at the push, not the 2 set in between.
    Call("gpu_pop_state");
    EXPECT_EQ(Real("gpu_get_cullmode"), 1);
}

TEST_F(MatrixBuiltins, LightsReadBackAsDefined)
{
    Call("draw_light_define_direction", {N(2), N(0), N(0), N(2), N(0x0000FF)});
    Call("draw_light_enable", {N(2), B(true)});
    // The answer holds enabled, kind, three coordinates, range and colour. The direction (0, 0, 2)
    // returns as (0, 0, -1), scaled to length one and reversed, with 1 in the range place. The
    // colour gains a full alpha byte, 255 * 16777216, which makes it too large for a signed 32-bit
    // integer.
    EXPECT_EQ(Array("draw_light_get", {N(2)}), (std::vector<double>{1, 0, 0, 0, -1, 1, 255.0 + 255.0 * 16777216}));
    Call("draw_light_define_point", {N(3), N(10), N(20), N(30), N(100), N(0x00FF00)});
    // Defining a light does not enable it: the first element stays 0. Here the position is kept as
    // given and the range is 100.
    EXPECT_EQ(Array("draw_light_get", {N(3)}), (std::vector<double>{0, 1, 10, 20, 30, 100, 255.0 * 256 + 255.0 * 16777216}));
    EXPECT_EQ(Array("draw_light_get", {N(7)}), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    Call("draw_light_define_ambient", {N(0x102030)});
    // Unlike the colours of the lights, the ambient colour reads back without an alpha byte.
    EXPECT_EQ(Real("draw_light_get_ambient"), 0x102030);
    Call("draw_set_lighting", {B(true)});
    EXPECT_EQ(Real("draw_get_lighting"), 1);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_LIGHTING), 1u);

    const char* range = "Light index out of range - must be between 0 and 7 (inclusive)";
    EXPECT_EQ(Error("draw_light_define_direction", {N(8), N(0), N(0), N(1), N(0)}), range);
    EXPECT_EQ(Error("draw_light_define_point", {N(-1), N(0), N(0), N(1), N(1), N(0)}), range);
    EXPECT_EQ(Error("draw_light_enable", {N(8), B(true)}), range);
    EXPECT_EQ(Error("draw_light_get", {N(8)}), "draw_light_get() - light index out of range");
    EXPECT_EQ(Error("draw_light_get"), "draw_light_get() - wrong number of arguments - should take light index");

    // Switches off what the test turned on and clears the ambient colour before the shared
    // teardown.
    Call("draw_light_enable", {N(2), B(false)});
    Call("draw_set_lighting", {B(false)});
    Call("draw_light_define_ambient", {N(0)});
}

TEST_F(MatrixBuiltins, TwinNamesShareOneRoutine)
{
    const std::pair<const char*, const char*> twins[] = {
        {"gpu_set_colorwriteenable", "gpu_set_colourwriteenable"},
        {"gpu_get_colorwriteenable", "gpu_get_colourwriteenable"},
        {"gpu_set_texfilter", "gpu_set_tex_filter"},
        {"gpu_set_texfilter_ext", "gpu_set_tex_filter_ext"},
        {"gpu_set_texrepeat", "gpu_set_tex_repeat"},
        {"gpu_set_texrepeat_ext", "gpu_set_tex_repeat_ext"},
        {"gpu_get_texfilter", "gpu_get_tex_filter"},
        {"gpu_get_texfilter_ext", "gpu_get_tex_filter_ext"},
        {"gpu_get_texrepeat", "gpu_get_tex_repeat"},
        {"gpu_get_texrepeat_ext", "gpu_get_tex_repeat_ext"},
    };
    for (const auto& [a, b] : twins) EXPECT_EQ(RoutineOf(a), RoutineOf(b)) << a;
    // Guards the loop above: a lookup that gave one answer for every name would pass all the pairs
    // but fail here.
    EXPECT_NE(RoutineOf("gpu_set_tex_filter"), RoutineOf("gpu_set_tex_repeat"));
}

}  // namespace
