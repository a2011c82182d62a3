// Shaders from a writer-built SHDR chunk on the null device: what loads, uniform and sampler
// lookups, the uniform writers, activation errors and their report, drawing with a user shader
// and what a device loss keeps.
#include "platform/gfx/GfxTesting.h"
#include "runner/Function/Function_Shader.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Base/ErrorState.h"
#include "tests/Graphics/ShaderFixture.h"
#include "tests/Graphics/VertexBufferFixture.h"
#include "tests/Script/ErrorTestUtil.h"

namespace {

using namespace shadertest;

// Each value is the position of its record in the list SetUp passes to File, and so the shader
// index scripts would use. The two must be changed together.
enum { kTint = 0, kEmpty = 1, kBroken = 2, kD3D = 3, kDamagedBlob = 4, kBare = 5 };

// Loads six shader records, one usable and five that are absent or broken in different ways, and
// offers the helpers that tests use to look up uniforms and to make something to draw.
class Shaders : public VertexFixture {
protected:
    // As a member it exists before SetUp runs and outlasts TearDown; tests read the recorded calls
    // through the device's CallLog.
    gfxtest::RecordNullCalls recording;

    // A buffer of three white vertices in a position-and-colour format.
    int WhiteTriangle()
    {
        // The loop below must write position and colour in the order given here. The three points
        // lie on one line, which does not matter, because tests look at draw calls and not at
        // pixels.
        const int format = Format({"position", "colour"});
        const int b = Buffer();
        Vertex_Begin(b, format);
        for (int i = 0; i < 3; ++i) {
            Vertex_Position(b, float(i), 0);
            Vertex_Argb(b, 0xFFFFFFFF);
        }
        Vertex_End(b);
        return b;
    }
    void SetUp() override
    {
        VertexFixture::SetUp();
        datawriter::ShaderDesc empty;
        // An absent record still takes up its index, so the shaders after it keep theirs.
        empty.present = false;
        datawriter::ShaderDesc broken;
        broken.name = "shd_broken";
        broken.errorText = "0:3(1): error: syntax error";
        broken.errorStage = 1;
        datawriter::ShaderDesc d3d;
        d3d.name = "shd_d3d";
        d3d.vertexBlob = Direct3DBlob();
        d3d.pixelBlob = Direct3DBlob();
        datawriter::ShaderDesc damaged = Compiled("shd_damaged");
        // A constant-buffer count no blob could hold.
        damaged.vertexBlob[4] = 0xFF;
        // Together with the byte above this sets the lowest and the highest byte of the count, so
        // a count of 1 reads as 0x7F0000FF.
        damaged.vertexBlob[7] = 0x7F;
        // Neither stage nor a report: a record the writer never makes, but a file may hold.
        datawriter::ShaderDesc bare;
        bare.name = "shd_bare";
        file = File({Compiled("shd_tint"), empty, broken, d3d, damaged, bare});
        ASSERT_TRUE(Load(file)) << g_LoadFatal;
        // The hooks are global, so they are saved here and put back in TearDown. They let the
        // error report ask for the name and the stage of the shader that failed last.
        m_hooks = g_RunStateHooks;
        g_RunStateHooks.shaderName = Shader_LastFailedName;
        g_RunStateHooks.shaderWasFragment = Shader_LastFailedWasFragment;
    }
    void TearDown() override
    {
        g_RunStateHooks = m_hooks;
        VertexFixture::TearDown();
    }

    // Looks the name up in kTint whichever shader is active, through the same built-in a script
    // would call; -1 means not found.
    int Uniform(const char* name) { return int(Real("shader_get_uniform", {N(kTint), S(name)})); }

    // Kept after SetUp so that tests can load the same chunk a second time.
    std::vector<uint8_t> file;

private:
    RunStateHooks m_hooks = {};
};

TEST_F(Shaders, RecordsLoadIntoTheirSlots)
{
    // The absent record counts too, although Shader_Exists denies it.
    EXPECT_EQ(Shader_Count(), 6);
    EXPECT_FALSE(Shader_Exists(kEmpty));
    EXPECT_EQ(Str("shader_get_name", {N(kTint)}), "shd_tint");
    EXPECT_EQ(Shader_FindByName("shd_d3d"), kD3D);
    EXPECT_EQ(Error("shader_get_name", {N(kEmpty)}), "Illegal shader index 1");
    struct Case {
        int index;
        double compiled;
        const char* error;
    };
    // The broken shader's text is the one stored in its record; the other failures get theirs
    // while loading, when a stage's code does not suit the device or a record holds nothing
    // usable.
    const Case cases[] = {
        {kTint, 1, ""},
        {kBroken, 0, "0:3(1): error: syntax error"},
        {kD3D, 0, "Vertex shader not compatible with this device"},
        {kDamagedBlob, 0, "Invalid shader"},
        {kBare, 0, "Invalid shader"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real("shader_is_compiled", {N(c.index)}), c.compiled) << c.index;
        // A failed shader still has an entry that carries its error, so Shader_Get must not return
        // null for any of these.
        EXPECT_EQ(Shader_Get(c.index)->errorText, c.error) << c.index;
    }
    // Only these two are named in the log with this text; each has a record that cannot be made
    // into a shader at all.
    for (const char* name : {"shd_damaged", "shd_bare"})
        EXPECT_NE(log.text.find("Invalid shader (is it marked as incompatible type for this target?) \"" +
                                std::string(name) + "\":\n"),
                  std::string::npos)
            << name;
    EXPECT_EQ(Error("shader_is_compiled", {N(9)}), "Illegal shader handle");
    EXPECT_EQ(Real("shaders_are_supported"), 1);
}

TEST_F(Shaders, UniformsAndSamplersAreFoundByName)
{
    const CompiledShader* c = CompiledOf(kTint);
    ASSERT_NE(c, nullptr);
    // The script's name matches although the stored one begins with an underscore.
    EXPECT_EQ(c->uniforms[size_t(Uniform("tint"))].name, "_tint");
    EXPECT_EQ(Uniform("cl_Matrices"), Shader_Get(kTint)->builtinUniforms[SHADER_U_MATRICES]);
    // The vertex stage has four uniforms with handles 0 to 3, so the first one of the pixel stage
    // gets 4.
    EXPECT_EQ(Uniform("fade"), 4);  // the pixel stage's follow the vertex stage's
    EXPECT_EQ(Uniform("missing"), -1);
    // The answer is the texture stage the sampler is bound to, 1 in PixelBlob, and not its place
    // in the table.
    EXPECT_EQ(Real("shader_get_sampler_index", {N(kTint), S("cl_BaseTexture")}), 1);
    EXPECT_EQ(Real("shader_get_sampler_index", {N(kTint), S("nothing")}), -1);
    EXPECT_EQ(Shader_Get(kTint)->baseSampler, 1);
    // A shader that exists but failed to compile answers -1 quietly; an index outside the table
    // raises an error.
    EXPECT_EQ(Real("shader_get_uniform", {N(kBroken), S("tint")}), -1);
    EXPECT_EQ(Error("shader_get_uniform", {N(-1), S("tint")}), "Illegal shader handle");
}

TEST_F(Shaders, ArraysOfShortVectorsTakeOneRegisterPerElement)
{
    Call("shader_set", {N(kTint)});
    const int pairs = Uniform("pairs");
    Call("shader_set_uniform_f_array", {N(pairs), Numbers({1, 2, 3, 4, 5, 6})});
    const float want[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    // Elements start 16 bytes apart although each has only 8 bytes of data: offsets 336, 352 and
    // 368. The third float of a register is padding and stays 0.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(CpuAt<float>(kTint, kPairsOffset + 16 * i), want[i][0]) << i;
        EXPECT_EQ(CpuAt<float>(kTint, kPairsOffset + 16 * i + 4), want[i][1]) << i;
        EXPECT_EQ(CpuAt<float>(kTint, kPairsOffset + 16 * i + 8), 0.0f) << i;
    }
    // Seven numbers: the partial fourth element is dropped.
    Call("shader_set_uniform_f_array", {N(pairs), Numbers({7, 8, 9, 10, 11, 12, 13})});
    // Offset 36 is the second half of the third element (2 * 16 + 4), which holds 12. The 13 would
    // have started a fourth element; it must not spill into the padding at 40 either.
    EXPECT_EQ(CpuAt<float>(kTint, kPairsOffset + 36), 12.0f);
    EXPECT_EQ(CpuAt<float>(kTint, kPairsOffset + 40), 0.0f);
    // One number is less than a single float2, so nothing is written and the log says so.
    Call("shader_set_uniform_f_array", {N(pairs), Numbers({1})});
    EXPECT_NE(log.text.find("Trying to set too little data for shader uniform pairs...\n"), std::string::npos);
    // Eight numbers make four elements for an array of three. The whole write is refused and not
    // cut short, which the 7 still standing in the first element shows.
    Call("shader_set_uniform_f_array", {N(pairs), Numbers({1, 2, 3, 4, 5, 6, 7, 8})});
    EXPECT_NE(log.text.find("Trying to set too much data for shader uniform pairs...\n"), std::string::npos);
    EXPECT_EQ(CpuAt<float>(kTint, kPairsOffset), 7.0f);
    EXPECT_EQ(Error("shader_set_uniform_f_array", {N(pairs), N(3)}), "Illegal argument type");
    EXPECT_EQ(Error("shader_set_uniform_f_array", {N(pairs), Numbers({})}), "Illegal array count");
    // Two numbers do not fill a 4 x 4 matrix, so the count is refused before the uniform's own
    // type matters.
    EXPECT_EQ(Error("shader_set_uniform_matrix_array", {N(pairs), Numbers({1, 2})}), "Illegal array count");
}

TEST_F(Shaders, ScalarSettersWriteAtMostFourValues)
{
    Call("shader_set", {N(kTint)});
    const int big = Uniform("big");
    // The uniform has room for eight floats, yet the fifth value is dropped: the setter stops at
    // four, and the second element at offset 16 stays 0.
    Call("shader_set_uniform_f", {N(big), N(1), N(2), N(3), N(4), N(5)});
    EXPECT_EQ(CpuAt<float>(kTint, kBigOffset + 12), 4.0f);
    EXPECT_EQ(CpuAt<float>(kTint, kBigOffset + 16), 0.0f);
    Call("shader_set_uniform_i", {N(Uniform("tint")), N(7), N(-8)});
    // Read back as an integer, since the setter stores the integer's bits and not a float of the
    // same value.
    EXPECT_EQ(CpuAt<int32_t>(kTint, kTintOffset + 4), -8);
    // Writes with a bad handle or no active shader are ignored.
    Call("shader_set_uniform_f", {N(999), N(1)});
    Call("shader_set_uniform_f", {N(-1), N(1)});
    Call("shader_reset", {N(0)});
    Call("shader_set_uniform_f", {N(big), N(9)});
    // Had the write after the reset got through, this would be 9; the earlier 1 is still there.
    EXPECT_EQ(CpuAt<float>(kTint, kBigOffset), 1.0f);
}

// The integer array writer keeps the integers' own bits, the matrix writer sends the world matrix,
// and the direct entries write what their built-ins write.
TEST_F(Shaders, IntegerArraysTheWorldMatrixAndTheDirectEntries)
{
    Call("shader_set", {N(kTint)});
    const int pairs = Uniform("pairs");
    // Same register layout as for floats, but read back as integers; a negative number is included
    // to show that the sign survives.
    Call("shader_set_uniform_i_array", {N(pairs), Numbers({1, -2, 3, 4, 5, 6})});
    const int32_t wantPairs[3][2] = {{1, -2}, {3, 4}, {5, 6}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(CpuAt<int32_t>(kTint, kPairsOffset + 16 * i), wantPairs[i][0]) << i;
        EXPECT_EQ(CpuAt<int32_t>(kTint, kPairsOffset + 16 * i + 4), wantPairs[i][1]) << i;
    }
    EXPECT_EQ(Error("shader_set_uniform_i_array", {N(pairs), N(3)}), "Illegal argument type");

    float world[16];
    Matrix_BuildTranslation(world, 9, 8, 7);
    // Set while the shader is active, so the world matrix also goes to its own place at byte 128;
    // the call below copies it to the start of the uniform.
    Matrix_Set(MATRIX_WORLD, world);
    Call("shader_set_uniform_matrix", {N(Uniform("cl_Matrices"))});
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(CpuAt<float>(kTint, 4 * i), world[i]) << i;  // over the view

    const int big = Uniform("big");
    // The first argument is the uniform's handle, so a count of 4 carries three values.
    const RValue floats[] = {RValue_Real(big), RValue_Real(1.5), RValue_Real(2.5), RValue_Real(3.5)};
    Shader_SetUniformF(4, floats);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(CpuAt<float>(kTint, kBigOffset + 4 * i), 1.5f + float(i)) << i;
    const RValue ints[] = {RValue_Real(Uniform("tint")), RValue_Real(11), RValue_Real(-12)};
    // Again the count includes the handle: 3 means two values.
    Shader_SetUniformI(3, ints);
    EXPECT_EQ(CpuAt<int32_t>(kTint, kTintOffset), 11);
    EXPECT_EQ(CpuAt<int32_t>(kTint, kTintOffset + 4), -12);
}

// A write of the values a uniform holds already changes no picture, so it leaves the pending
// batch to grow; a write of other values draws the batch made with the old ones first.
TEST_F(Shaders, OnlyAWriteThatChangesTheUniformDrawsThePendingBatch)
{
    const int b = WhiteTriangle();
    Call("shader_set", {N(kTint)});
    // One setter with two sets of values that differ in a single number. The offset is the byte
    // where that number lands, and otherAt is what it must be after the second write; 0 there
    // marks an integer setter, whose number is 7.
    struct Case {
        const char* setter;
        const char* uniform;
        std::vector<Value> first, other;
        uint32_t offset;
        float otherAt;
    };
    // The two matrices differ only in element 13, the y translation, which lies at byte 13 * 4 =
    // 52.
    const Value still = Numbers({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Value moved = Numbers({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 9, 0, 1});
    const Case cases[] = {
        {"shader_set_uniform_f", "big", {N(1), N(2), N(3)}, {N(1), N(2), N(4)}, kBigOffset + 8, 4},
        {"shader_set_uniform_i", "tint", {N(5), N(6)}, {N(7), N(6)}, kTintOffset, 0},
        {"shader_set_uniform_f_array", "pairs", {Numbers({1, 2, 3, 4})}, {Numbers({1, 2, 3, 5})}, kPairsOffset + 20, 5},
        {"shader_set_uniform_i_array", "pairs", {Numbers({1, 2})}, {Numbers({1, 7})}, kPairsOffset + 4, 0},
        {"shader_set_uniform_matrix_array", "cl_Matrices", {still}, {moved}, 13 * 4, 9},
    };
    for (const Case& k : cases) {
        const int handle = Uniform(k.uniform);
        auto write = [&](const std::vector<Value>& values) {
            std::vector<Value> args{N(handle)};
            args.insert(args.end(), values.begin(), values.end());
            Call(k.setter, args);
        };
        // The first values go in and the batch is flushed before counting, so that neither this
        // write nor a batch left by the previous case adds to the count.
        write(k.first);
        VertexBuilder_Flush();
        const uint64_t draws = VertexBuilder_Stats().drawCalls;
        Call("vertex_submit", {N(b), N(4), N(-1)});
        // Writing the same values again must leave the submitted triangle pending.
        write(k.first);
        EXPECT_EQ(VertexBuilder_Stats().drawCalls, draws) << k.setter;
        // The pending triangle was made with the old values, so it has to be drawn before they are
        // overwritten: exactly one more draw call.
        write(k.other);
        EXPECT_EQ(VertexBuilder_Stats().drawCalls, draws + 1) << k.setter;
        if (k.otherAt != 0) EXPECT_EQ(CpuAt<float>(kTint, k.offset), k.otherAt) << k.setter;
        else EXPECT_EQ(CpuAt<int32_t>(kTint, k.offset), 7) << k.setter;
    }
}

// A reset leaves the batch drawn under the shader open, so that setting the shader again lets it
// grow; anything drawn without the shader, a uniform write or a look at the shader in force
// draws that batch first, under the shader it was made with.
TEST_F(Shaders, AResetDrawsThePendingBatchOnlyWhenSomethingElseComes)
{
    const int b = WhiteTriangle();
    // What is expected after drawing under the shader, resetting, and then doing one more thing.
    // The counts are relative to the draw calls made before the triangle was submitted.
    struct Case {
        const char* next;
        uint64_t drawnBefore;  // of the batch made under the shader, before the next step
        uint64_t drawsAfterAFlush;
        CShader* applied;  // once the next step has run
    };
    CShader* const tint = Shader_Get(kTint);
    // Setting the shader again and asking shader_current leave the batch open, so the shader stays
    // applied and one draw comes at the flush. A submit draws the old batch and opens another, 2
    // in the end. A uniform write and Shader_Active each force the one draw at once and leave no
    // shader applied.
    const Case cases[] = {
        {"shader_set", 0, 1, tint},
        {"vertex_submit", 1, 2, nullptr},
        {"shader_set_uniform_f", 1, 1, nullptr},
        {"shader_current", 0, 1, tint},
        {"Shader_Active", 1, 1, nullptr},
    };
    for (const Case& k : cases) {
        Call("shader_set", {N(kTint)});
        // Empties whatever the previous case left, so the count starts with no pending batch.
        VertexBuilder_Flush();
        const uint64_t draws = VertexBuilder_Stats().drawCalls;
        Call("vertex_submit", {N(b), N(4), N(-1)});
        Call("shader_reset", {N(0)});
        // The reset on its own draws nothing; it is only noted until something needs it.
        EXPECT_EQ(VertexBuilder_Stats().drawCalls, draws) << k.next;
        const std::string next = k.next;
        if (next == "shader_set") Call("shader_set", {N(kTint)});
        if (next == "vertex_submit") Call("vertex_submit", {N(b), N(4), N(-1)});
        if (next == "shader_set_uniform_f") Call("shader_set_uniform_f", {N(Uniform("big")), N(7)});
        // shader_current already answers -1 here although the shader is still the one applied: the
        // script sees the reset at once, the device later.
        if (next == "shader_current") {
            EXPECT_EQ(Real("shader_current"), -1);
        }
        if (next == "Shader_Active") {
            EXPECT_EQ(Shader_Active(), nullptr);
        }
        EXPECT_EQ(VertexBuilder_Stats().drawCalls, draws + k.drawnBefore) << k.next;
        // Shader_Applied tells what is still in force without settling the reset, which
        // Shader_Active would do, so the order of these checks matters.
        EXPECT_EQ(Shader_Applied(), k.applied) << k.next;
        VertexBuilder_Flush();
        EXPECT_EQ(VertexBuilder_Stats().drawCalls, draws + k.drawsAfterAFlush) << k.next;
        // Some cases leave the shader set or applied. This reset and the Shader_Active call after
        // it bring every case back to no shader.
        Call("shader_reset", {N(0)});
        EXPECT_EQ(Shader_Active(), nullptr) << k.next;
    }
    EXPECT_NE(CpuAt<float>(kTint, kBigOffset), 7.0f) << "a write after the reset reaches no shader";
}

// What the count of own uniform writes tells: a shader's own uniforms were written with other
// values, or the table was loaded again; never the engine's matrices.
TEST_F(Shaders, OwnUniformWritesCountChangedValuesAndLoadsOnly)
{
    Call("shader_set", {N(kTint)});
    // Read after the activation, so that loading the shaders and setting this one are already
    // counted.
    const uint64_t start = Shader_OwnUniformWrites();
    Call("shader_set_uniform_f", {N(Uniform("big")), N(1)});
    EXPECT_EQ(Shader_OwnUniformWrites(), start + 1);
    Call("shader_set_uniform_f", {N(Uniform("big")), N(1)});
    EXPECT_EQ(Shader_OwnUniformWrites(), start + 1) << "the value it holds";
    float m[16];
    Matrix_BuildTranslation(m, 1, 2, 3);
    Matrix_Set(MATRIX_WORLD, m);
    // Resetting and setting the shader uploads its matrices again, which must not count as a write
    // of its own uniforms.
    Call("shader_reset", {N(0)});
    Call("shader_set", {N(kTint)});
    EXPECT_EQ(Shader_OwnUniformWrites(), start + 1) << "the matrices, uploaded on a change and an activation";
    ASSERT_TRUE(Load(file));
    EXPECT_GT(Shader_OwnUniformWrites(), start + 1) << "loaded again";
}

TEST_F(Shaders, ActivationUploadsTheMatricesAndFollowsThem)
{
    float m[16];
    Matrix_BuildTranslation(m, 5, 6, 7);
    // Set before the shader is, so the value can reach it only through the activation.
    Matrix_Set(MATRIX_VIEW, m);
    Call("shader_set", {N(kTint)});
    EXPECT_EQ(Real("shader_current"), kTint);
    // Element 12 starts the last row, where the translation is: x = 5.
    EXPECT_EQ(CpuAt<float>(kTint, 12 * 4), 5.0f);  // view, row 3
    Matrix_BuildTranslation(m, 1, 2, 3);
    // This time the shader is already active, so the change has to be passed on to it at once.
    Matrix_Set(MATRIX_WORLD, m);
    // Each matrix takes 64 bytes. World is the third, at 128, and its element 13 is the y
    // translation, 2.
    EXPECT_EQ(CpuAt<float>(kTint, 128 + 13 * 4), 2.0f);         // world
    // The fifth matrix combines the others: world y 2 and view y 6 add up to 8.
    EXPECT_EQ(CpuAt<float>(kTint, 4 * 64 + 13 * 4), 8.0f);      // world·view·projection
    EXPECT_EQ(Shader_BaseTextureStage(), 1);
    // A handle of -1 works as a reset, and the base texture goes back to stage 0.
    Call("shader_set", {N(-1)});
    EXPECT_EQ(Shader_Active(), nullptr);
    EXPECT_EQ(Shader_BaseTextureStage(), 0);
    Call("shader_set", {N(kTint)});
    Call("shader_reset", {N(0)});
    EXPECT_EQ(Shader_Active(), nullptr);
    EXPECT_EQ(Real("shader_current"), -1);
    // Six shaders are loaded, so 6 is the first index past the end.
    EXPECT_EQ(Error("shader_set", {N(6)}), "Illegal shader handle");
}

TEST_F(Shaders, ActivatingAFailedShaderReportsItsStage)
{
    struct Case {
        int index;
        const char* message;
        const char* head;
    };
    // Broken carries errorStage 1 and is reported as a fragment shader. The other two have no such
    // record, and their reports name the vertex stage.
    const Case cases[] = {
        {kBroken, "0:3(1): error: syntax error", "FATAL ERROR in Fragment Shader compilation\n\nShaderName: shd_broken\n"},
        {kD3D, "Vertex shader not compatible with this device",
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: shd_d3d\n"},
        {kBare, "Invalid shader", "FATAL ERROR in Vertex Shader compilation\n\nShaderName: shd_bare\n"},
    };
    for (const Case& c : cases) {
        Call("shader_reset", {N(0)});
        const Value thrown = ThrownBy([&] { Call("shader_set", {N(c.index)}); });
        EXPECT_EQ(StringMember(thrown, "message"), c.message);
        // rfind with position 0 tests whether the message starts with the head; what follows the
        // head is left open.
        EXPECT_EQ(StringMember(thrown, "longMessage").rfind(c.head, 0), 0u) << StringMember(thrown, "longMessage");
    }
    EXPECT_EQ(g_EventType, 0);
}

TEST_F(Shaders, DrawsUseTheActiveShaderAndItsLayouts)
{
    const int b = WhiteTriangle();
    Call("shader_set", {N(kTint)});
    const CompiledShader* c = CompiledOf(kTint);
    auto& calls = GR_D3D_Device->CallLog()->lines;
    auto has = [&](size_t from, const std::string& line) {
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i] == line) return true;
        return false;
    };
    // Lines before the mark come from the setup and earlier calls, so the searches start here.
    size_t mark = calls.size();
    Call("vertex_submit", {N(b), N(4), N(-1)});
    // The submit only queues the vertices; the shader and its buffers are bound when the batch is
    // flushed.
    VertexBuilder_Flush();
    EXPECT_TRUE(has(mark, "VSSetShader #" + std::to_string(c->vertexShader->Serial())));
    EXPECT_TRUE(has(mark, "PSSetShader #" + std::to_string(c->pixelShader->Serial())));
    EXPECT_TRUE(has(mark, "VSSetConstantBuffers 0 #" + std::to_string(c->buffers[0].buffer->Serial())));
    // Buffers are numbered over both stages, vertex first, but slots are per stage: the pixel
    // block is buffers[1] and still goes to pixel slot 0.
    EXPECT_TRUE(has(mark, "PSSetConstantBuffers 0 #" + std::to_string(c->buffers[1].buffer->Serial())));
    // A format without colour needs no fixed-function emulation under a shader.
    const int noColour = Format({"position"});
    const int p = Buffer();
    Vertex_Begin(p, noColour);
    Vertex_Position(p, 0, 0);
    Vertex_End(p);
    // Only the next input layout the device is asked for fails. The new format has none yet, so
    // that is the one the first submit below needs.
    GfxNull_FailNextCreation(GfxNullCreation::InputLayout, GFX_E_INVALIDARG);
    log.text.clear();
    // The second round shows that the failure is remembered: the layout is not asked for again, or
    // it would succeed now. Hence the reason is logged once and the skipped draw twice, with no
    // script error either time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Error("vertex_submit", {N(p), N(1), N(-1)}), "");
        VertexBuilder_Flush();
    }
    const std::string once = "Could not generate input layout (is there a mismatch between your shader and vertex "
                             "format?)\n";
    EXPECT_EQ(log.text, once + "Draw failed due to invalid input layout\n" + "Draw failed due to invalid input layout\n");
}

TEST_F(Shaders, DeviceRestoreKeepsHandlesAndUploadsKeptValues)
{
    Call("shader_set", {N(kTint)});
    const int big = Uniform("big");
    Call("shader_set_uniform_f", {N(big), N(3), N(1), N(4), N(1)});
    // The order matters: device objects are released while the old device is there, then a new
    // device takes its place, and only then are the shaders made again on it.
    Shader_ReleaseAllD3D();
    GR_D3D_Device->MarkRemoved(GFX_ERROR_DEVICE_REMOVED);
    gfxtest::InstallDevice(GfxBackend::Null);
    Shader_RestoreAllD3D();
    EXPECT_EQ(Uniform("big"), big);
    // Handles are places in the uniform table, and _tint is second there. Scripts keep handles in
    // variables, so a restore must not renumber them.
    EXPECT_EQ(Uniform("tint"), 1);
    const CompiledShader* c = CompiledOf(kTint);
    ASSERT_TRUE(c->vertexShader && c->buffers[0].buffer);
    EXPECT_EQ(c->vertexShader->GetDevice(), GR_D3D_Device.Get());
    // The new buffer does not hold the values yet. The dirty mark makes the next bind upload the
    // copy kept in memory, whose third value is still 4.
    EXPECT_TRUE(c->buffers[0].dirty);
    EXPECT_EQ(CpuAt<float>(kTint, kBigOffset + 8), 4.0f);
    const size_t mark = GR_D3D_Device->CallLog()->lines.size();
    // Called directly, so the upload can be seen without drawing anything.
    CompiledOf(kTint)->BindConstants();
    const std::string upload = "UpdateSubresource #" + std::to_string(c->buffers[0].buffer->Serial());
    bool uploaded = false;
    for (size_t i = mark; i < GR_D3D_Device->CallLog()->lines.size(); ++i)
        uploaded = uploaded || GR_D3D_Device->CallLog()->lines[i].rfind(upload, 0) == 0;
    EXPECT_TRUE(uploaded);
}

// The compiled stages go with their shaders: a later load (a game started again in the process)
// neither keeps the earlier ones nor makes them again at a display reset.
TEST_F(Shaders, FreeingOrLoadingAgainTakesTheCompiledStagesAlong)
{
    // Counted after SetUp's load; a second load that kept the old stages would raise the number.
    const size_t once = CompiledShader_Count();
    ASSERT_GT(once, 0u);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(CompiledShader_Count(), once);
    ASSERT_NE(CompiledOf(kTint), nullptr);
    Shader_FreeAll();
    EXPECT_EQ(CompiledShader_Count(), 0u);
}

TEST_F(Shaders, DamagedChunksFailTheLoad)
{
    // Builds a good file afresh for each kind of damage, lets the caller spoil it, and returns
    // true when the load fails. The body starts 8 bytes into the chunk, after its tag and length.
    auto damaged = [&](const std::function<void(std::vector<uint8_t>&, size_t body)>& harm) {
        std::vector<uint8_t> bytes = File({Compiled("shd_a")});
        const size_t at = FindChunk(bytes, "SHDR");
        harm(bytes, at + 8);
        g_LoadFatal.clear();
        return !Load(bytes);
    };
    // The body's first word is the number of shaders, here far more than the chunk could list.
    EXPECT_TRUE(damaged([](auto& b, size_t body) { SetWordAt(b, body, 1000000); }));
    // The second word is the file offset of the first record. Moved to 8 bytes before the end, the
    // record runs out of the file.
    EXPECT_TRUE(damaged([](auto& b, size_t body) { SetWordAt(b, body + 4, uint32_t(b.size() - 8)); }));
    EXPECT_TRUE(damaged([](auto& b, size_t body) {
        const uint32_t record = WordAt(b, body + 4);
        SetWordAt(b, record, uint32_t(b.size() + 10));  // the name
    }));
    EXPECT_TRUE(damaged([](auto& b, size_t body) {
        const uint32_t record = WordAt(b, body + 4);
        // The count asks for about a thousand million attributes, which the file cannot hold.
        SetWordAt(b, record + 40, 0x40000000u);  // the attribute count
    }));
    // The same file unharmed must load, or the failures above would prove nothing.
    EXPECT_FALSE(damaged([](auto&, size_t) {}));
}

}  // namespace

namespace {

TEST_F(Shaders, TextureStagesAndTexelSizes)
{
    std::vector<uint32_t> pixels(8, 0xFFFFFFFF);
    // Eight texels for a page of 4 x 2, so a texel is 1/4 = 0.25 wide and 1/2 = 0.5 high.
    const int page = TexturePage_CreateFromData(4, 2, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
    ASSERT_TRUE(TexturePage_Exists(page));
    const std::pair<double, std::pair<double, double>> cases[] = {
        {double(page), {0.25, 0.5}}, {-1.0, {1, 1}}, {98765.0, {1, 1}}};
    // No texture (-1) and a number that belongs to no page both give a size of 1, without an
    // error.
    for (const auto& [texture, size] : cases) {
        EXPECT_EQ(Real("texture_get_texel_width", {N(texture)}), size.first) << texture;
        EXPECT_EQ(Real("texture_get_texel_height", {N(texture)}), size.second) << texture;
    }
    const size_t mark = GR_D3D_Device->CallLog()->lines.size();
    Call("texture_set_stage", {N(3), N(page)});
    Call("texture_set_stage", {N(9), N(page)});  // no such stage: nothing
    std::vector<std::string> bound;
    // The first 22 characters are the call's name, a space and one digit for the stage; what
    // follows is cut off so that the comparison does not depend on which texture was bound.
    for (size_t i = mark; i < GR_D3D_Device->CallLog()->lines.size(); ++i)
        if (GR_D3D_Device->CallLog()->lines[i].rfind("PSSetShaderResources", 0) == 0)
            bound.push_back(GR_D3D_Device->CallLog()->lines[i].substr(0, 22));
    EXPECT_EQ(bound, std::vector<std::string>{"PSSetShaderResources 3"});
    // Takes the page off the stage before it is freed, so the stage does not go on naming it.
    Call("texture_set_stage", {N(3), N(-1)});
    TexturePage_Free(page);
}

}  // namespace

namespace {

// A shader reading the lights: activation fills them from the light built-ins' state.
TEST_F(Shaders, ActivationFillsTheLightUniformsTheShaderHas)
{
    GfxShaderInfo v;
    v.constantBuffers = {{"Lights", 1, 4, 288}};
    // The offsets follow one another in 16-byte registers: the colour and the flag take one each,
    // then eight directions from 32 and eight light colours from 160, ending at 288, the size of
    // the block.
    v.variables = {{"cl_AmbientColour", 0, 0, 16, GFX_CLASS_VECTOR, 4, 1, 0},
                   {"_cl_LightingEnabled", 0, 16, 4, GFX_CLASS_SCALAR, 1, 1, 0},
                   {"cl_Lights_Direction", 0, 32, 128, GFX_CLASS_VECTOR, 4, 1, 8},
                   {"cl_Lights_Colour", 0, 160, 128, GFX_CLASS_VECTOR, 4, 1, 8}};
    v.inputs = {{"POSITION", 0, 0}};
    v.code = GfxGlslContainer_Make("#version 330 core\nvoid main() {}\n");
    datawriter::ShaderDesc lit;
    lit.name = "shd_lit";
    lit.vertexBlob = GfxShaderInfo_Write(v);
    lit.pixelBlob = PixelBlob();
    // This load replaces the fixture's shaders, so the lit shader has index 0 in the calls below.
    ASSERT_TRUE(Load(File({lit}))) << g_LoadFatal;
    StateManager_SetAmbient(0x0000FF);
    StateManager_SetDirectionalLight(1, 0, 0, 2, 0x00FF00);
    StateManager_EnableLight(1, true);
    GPUState_SetRenderState(GPU_RS_LIGHTING, 1);
    // The lights are set before this call, as the activation is what copies them into the shader's
    // buffer.
    Call("shader_set", {N(0)});
    // Light state is global and is put back before the checks, which read the copy made at the
    // activation.
    StateManager_SetAmbient(0);
    StateManager_EnableLight(1, false);
    StateManager_SetDirectionalLight(1, 0, 0, 0, 0);
    GPUState_SetRenderState(GPU_RS_LIGHTING, 0);
    EXPECT_EQ(CpuAt<float>(0, 0), 1.0f);                 // ambient red
    EXPECT_EQ(CpuAt<int32_t>(0, 16), 1);                 // lighting on
    // Light 1 is the second element, 16 bytes into the array, and z is 8 further on. The length 2
    // given above is scaled to 1 and the sign turned.
    EXPECT_EQ(CpuAt<float>(0, 32 + 16 + 8), -1.0f);      // light 1 points down z, negated
    EXPECT_EQ(CpuAt<float>(0, 32 + 16 + 12), 1.0f);
    EXPECT_EQ(CpuAt<float>(0, 160 + 16 + 4), 1.0f);      // light 1 green, on
    // A light that is off shows as black, so its green is 0.
    EXPECT_EQ(CpuAt<float>(0, 160 + 4), 0.0f);           // light 0 off
}

}  // namespace

namespace {

// The clear's quad takes the built-in programs and leaves the game's shader selected.
TEST_F(Shaders, AClearQuadDrawsWithoutTheUserShader)
{
    // The viewport leaves part of the target outside, so the clear has to be drawn as a quad
    // instead of clearing the whole target.
    Graphics_SetViewport(2, 2, 4, 4);
    Call("shader_set", {N(kTint)});
    const std::string user = "VSSetShader #" + std::to_string(CompiledOf(kTint)->vertexShader->Serial());
    auto& calls = GR_D3D_Device->CallLog()->lines;
    const size_t mark = calls.size();
    Graphics_Clear(0xFF0000FF, 1.0f, 0, 1);
    std::string shaderAtDraw;
    // Keeps the last vertex shader set before the first draw, which is the one the quad is drawn
    // with.
    for (size_t i = mark; i < calls.size(); ++i) {
        if (calls[i].rfind("VSSetShader", 0) == 0) shaderAtDraw = calls[i];
        if (calls[i].rfind("Draw ", 0) == 0) break;
    }
    EXPECT_FALSE(shaderAtDraw.empty());
    EXPECT_NE(shaderAtDraw, user);
    // The clear borrows the device for its own programs, but the script's choice and its base
    // texture stage must be as before.
    EXPECT_EQ(Shader_Active(), Shader_Get(kTint));
    EXPECT_EQ(Real("shader_current"), kTint);
    EXPECT_EQ(Shader_BaseTextureStage(), 1);
}

}  // namespace
