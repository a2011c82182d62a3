// Shader code and reflection: the "GLSL" container, info blobs and their checks, reflection
// tables read from the driver, shader errors, and the engine's built-in programs drawing with
// constant buffers laid out as the engine fills them.
#include "platform/gfx/GfxBuiltinShaders.h"
#include "platform/gfx/GfxReflect.h"
#include "tests/gfx/GfxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace gfxtest;

namespace {

TEST(GfxShaderBlob, ContainerCarriesGlslAndRefusesOtherCode)
{
    // The text is 33 bytes long, not a multiple of four, so the size check and the exact
    // comparison together show that the container ends on a four-byte boundary and that no filler
    // comes back as part of the source.
    const std::string source = "#version 330 core\nvoid main() {}\n";
    const std::vector<uint8_t> code = GfxGlslContainer_Make(source);
    EXPECT_EQ(code.size() % 4, 0u);
    std::string read;
    ASSERT_TRUE(GfxGlslContainer_Read(code.data(), code.size(), &read));
    EXPECT_EQ(read, source);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // Each case spoils one thing in a container that was just read successfully: the four leading
    // identification bytes, the version at byte 4, the length at byte 8, or the total size.
    // Writing 0xFF into the length makes it claim at least 255 bytes for a 33-byte text, and
    // cutting to ten bytes leaves nothing of the text at all.
    const Case refused[] = {
        {"Direct3D bytecode", [](std::vector<uint8_t>& c) { std::memcpy(c.data(), "DXBC", 4); }},
        {"other version", [](std::vector<uint8_t>& c) { c[4] = 0xC2, c[5] = 0x01; }},
        {"length past the end", [](std::vector<uint8_t>& c) { c[8] = 0xFF; }},
        {"cut short", [](std::vector<uint8_t>& c) { c.resize(10); }},
    };
    for (const Case& c : refused) {
        // Every case starts from a fresh copy, so a refusal can only come from that case's own
        // change.
        std::vector<uint8_t> bad = code;
        c.change(bad);
        EXPECT_FALSE(GfxGlslContainer_Read(bad.data(), bad.size(), &read)) << c.name;
    }
    // Having no bytes at all must also end in a plain refusal, without the pointer being followed.
    EXPECT_FALSE(GfxGlslContainer_Read(nullptr, 0, &read));
}

// Fills one record set by hand, with values that mostly differ from field to field, so that two
// fields swapped by the writer or the parser show up in the comparison. Variable "b" has three
// elements of two floats: two steps of 16 bytes and a last element of 8 give its size of 40.
GfxShaderInfo SampleInfo()
{
    GfxShaderInfo info;
    info.word0 = 0x1234;
    info.constantBuffers = {{"Globals", 1, 2, 32}, {"More", 3, 0, 16}};
    info.variables = {{"a", 0, 0, 16, GFX_CLASS_VECTOR, 4, 1, 0}, {"b", 0, 16, 40, GFX_CLASS_VECTOR, 2, 1, 3}};
    info.samplers = {{"cl_BaseTexture", 2}};
    info.textures = {{"cl_BaseTexture", 2, kGfxTextureDimension2D}};
    info.inputs = {{"POSITION", 0, 1, GFX_COMPONENT_FLOAT32, 7}, {"TEXCOORD", 1, 3, GFX_COMPONENT_FLOAT32, 3}};
    info.code = GfxGlslContainer_Make("void main() {}");
    return info;
}

TEST(GfxShaderBlob, InfoBlobRoundTripsAndRefusesDamage)
{
    const GfxShaderInfo info = SampleInfo();
    const std::vector<uint8_t> blob = GfxShaderInfo_Write(info);
    // Both of these are used again by the damage cases below, where only the returned false counts
    // and their contents are not looked at.
    GfxShaderInfo back;
    std::string error;
    ASSERT_TRUE(GfxShaderInfo_Parse(blob.data(), blob.size(), &back, &error)) << error;
    EXPECT_EQ(back.word0, info.word0);
    ASSERT_EQ(back.constantBuffers.size(), 2u);
    EXPECT_EQ(back.constantBuffers[1].name, "More");
    EXPECT_EQ(back.constantBuffers[0].slot, 1u);
    EXPECT_EQ(back.constantBuffers[0].variableCount, 2u);
    EXPECT_EQ(back.constantBuffers[0].size, 32u);
    ASSERT_EQ(back.variables.size(), 2u);
    EXPECT_EQ(back.variables[1].name, "b");
    EXPECT_EQ(back.variables[1].offset, 16u);
    EXPECT_EQ(back.variables[1].size, 40u);
    EXPECT_EQ(back.variables[1].columns, 2u);
    EXPECT_EQ(back.variables[1].elements, 3u);
    ASSERT_EQ(back.samplers.size(), 1u);
    EXPECT_EQ(back.samplers[0].name, "cl_BaseTexture");
    EXPECT_EQ(back.samplers[0].bindPoint, 2u);
    ASSERT_EQ(back.textures.size(), 1u);
    EXPECT_EQ(back.textures[0].dimension, kGfxTextureDimension2D);
    ASSERT_EQ(back.inputs.size(), 2u);
    EXPECT_EQ(back.inputs[1].semanticName, "TEXCOORD");
    EXPECT_EQ(back.inputs[1].semanticIndex, 1u);
    EXPECT_EQ(back.inputs[1].location, 3u);
    EXPECT_EQ(back.inputs[0].mask, 7u);
    // The shader container travels inside the info blob as opaque bytes and has to come out
    // identical, since a shader is later created from exactly these bytes.
    EXPECT_EQ(back.code, info.code);

    // Copying through memcpy avoids reading or writing a uint32_t through a byte pointer, and it
    // uses the machine's own byte order. The caller must keep at + 4 within the vector, as nothing
    // here checks it.
    auto putWord = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto getWord = [](const std::vector<uint8_t>& b, size_t at) {
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // The fixed positions are header words: a count at byte 8, the place of the code at 24 and
    // places of tables from 28 on. The word at 32 leads to a table whose first word is in turn the
    // place of a name, hence the nested getWord. The count 0x10000000 is a sharp choice: times a
    // record size of 16 it is 2^32, which becomes zero in 32-bit arithmetic. Using the blob's size
    // as a position tests the first byte past the end.
    const Case damaged[] = {
        {"header cut short", [](std::vector<uint8_t>& b) { b.resize(40); }},
        {"count beyond the bytes", [&](std::vector<uint8_t>& b) { putWord(b, 8, 0x10000000u); }},
        {"table outside", [&](std::vector<uint8_t>& b) { putWord(b, 28, uint32_t(b.size()) + 4); }},
        {"table missing", [&](std::vector<uint8_t>& b) { putWord(b, 36, 0); }},
        {"name outside", [&](std::vector<uint8_t>& b) { putWord(b, getWord(b, 32), uint32_t(b.size())); }},
        {"name unterminated",
         [&](std::vector<uint8_t>& b) {
             // With the last four bytes overwritten and the name pointed at them, the parser meets
             // no terminating zero before the blob ends and must stop there by itself.
             std::memset(&b[b.size() - 4], 'x', 4);
             putWord(b, getWord(b, 32), uint32_t(b.size()) - 4);
         }},
        {"code outside", [&](std::vector<uint8_t>& b) { putWord(b, 24, uint32_t(b.size())); }},
    };
    for (const Case& c : damaged) {
        std::vector<uint8_t> bad = blob;
        c.change(bad);
        EXPECT_FALSE(GfxShaderInfo_Parse(bad.data(), bad.size(), &back, &error)) << c.name;
    }
    // A length of 100 with a null pointer shows that the length alone must not be enough to start
    // reading.
    EXPECT_FALSE(GfxShaderInfo_Parse(nullptr, 100, &back, &error));
}

// Gives each test its own headless device and context and collects the text the graphics layer
// reports. The handler is installed once the device exists and removed in TearDown, so a test
// finds only what was reported after its set-up, and later tests do not write into this string.
class GfxShaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateDevice(GfxBackend::Headless, &context);
        ASSERT_TRUE(device);
        // The string is static and outlives each fixture object. Without clearing it, text from an
        // earlier test could satisfy a later search for an error message.
        messages.clear();
        GfxSetMessageHandler([](const char* text) { messages += text; });
    }
    void TearDown() override { GfxSetMessageHandler(nullptr); }

    GfxRef<GfxDevice> device;
    GfxRef<GfxContext> context;
    // Static because the message handler is a lambda without captures and so has no fixture object
    // to reach a normal member through.
    static inline std::string messages;
};

// Returns the first variable with this name, or null when there is none. The pointer leads into
// info.variables, so it is valid only while that vector is neither changed nor destroyed.
const GfxBlobVariable* FindVariable(const GfxShaderInfo& info, const std::string& name)
{
    for (const GfxBlobVariable& v : info.variables)
        if (v.name == name) return &v;
    return nullptr;
}

// Offsets and sizes come from the driver and match the word layouts the engine writes.
TEST_F(GfxShaders, ReflectionOfTheBuiltInProgramsMatchesTheEngineLayouts)
{
    GfxShaderInfo vs, ps;
    std::string errors;
    ASSERT_EQ(GfxReflectProgram(device.Get(), GfxBuiltin_VertexSource(1), GfxBuiltin_PixelSource(1), &vs, &ps,
                                &errors),
              GFX_OK)
        << errors;

    struct BufferCase {
        const GfxShaderInfo* info;
        const char* name;
        uint32_t slot, size, variables;
    };
    // The sizes follow from the contents: three matrices of 64 bytes make 192, four scalars make
    // 16, and a 16-byte ambient colour plus two arrays of 256 make 528. The six pixel scalars fill
    // 24 bytes and are rounded up to 32, because a block's size is a multiple of 16. Slots count
    // separately for each stage, so both stages have a slot 0.
    const BufferCase buffers[] = {
        {&vs, "ModelViewProjectionConstantBuffer", 0, 192, 3},
        {&vs, "MaterialConstantBuffer", 1, 16, 4},
        {&vs, "LightingConstantBuffer", 2, 528, 3},
        {&ps, "PixelMaterialConstantBuffer", 0, 32, 6},
    };
    ASSERT_EQ(vs.constantBuffers.size(), 3u);
    ASSERT_EQ(ps.constantBuffers.size(), 1u);
    for (const BufferCase& b : buffers) {
        const auto& list = b.info->constantBuffers;
        // Blocks are looked up by name, so the test does not depend on the order in which
        // reflection lists them.
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& cb) { return cb.name == b.name; });
        ASSERT_NE(it, list.end()) << b.name;
        EXPECT_EQ(it->slot, b.slot) << b.name;
        EXPECT_EQ(it->size, b.size) << b.name;
        EXPECT_EQ(it->variableCount, b.variables) << b.name;
    }

    struct VariableCase {
        const GfxShaderInfo* info;
        const char* name;
        uint32_t buffer, offset, size, classCode, rows, columns, elements;
    };
    // A light array has 8 records in 256 bytes, 32 bytes each, so the point lights begin at 16 +
    // 256 = 272. Structures report no rows or columns, and an element count of 0 marks a variable
    // that is not an array.
    const VariableCase variables[] = {
        {&vs, "worldmat", 0, 0, 64, GFX_CLASS_MATRIX_ROWS, 4, 4, 0},
        {&vs, "worldviewmat", 0, 64, 64, GFX_CLASS_MATRIX_ROWS, 4, 4, 0},
        {&vs, "worldviewprojmat", 0, 128, 64, GFX_CLASS_MATRIX_ROWS, 4, 4, 0},
        {&vs, "lightingenable", 1, 0, 4, GFX_CLASS_SCALAR, 1, 1, 0},
        {&vs, "rcpfogrange", 1, 12, 4, GFX_CLASS_SCALAR, 1, 1, 0},
        {&vs, "ambientcol", 2, 0, 16, GFX_CLASS_VECTOR, 1, 4, 0},
        {&vs, "m_dirlights", 2, 16, 256, GFX_CLASS_STRUCT, 0, 0, 8},
        {&vs, "m_pointlights", 2, 272, 256, GFX_CLASS_STRUCT, 0, 0, 8},
        {&ps, "fogenable", 0, 0, 4, GFX_CLASS_SCALAR, 1, 1, 0},
        {&ps, "fogcolb", 0, 12, 4, GFX_CLASS_SCALAR, 1, 1, 0},
        {&ps, "alphatestenable", 0, 16, 4, GFX_CLASS_SCALAR, 1, 1, 0},
        {&ps, "alpharef", 0, 20, 4, GFX_CLASS_SCALAR, 1, 1, 0},
    };
    for (const VariableCase& c : variables) {
        SCOPED_TRACE(c.name);
        const GfxBlobVariable* v = FindVariable(*c.info, c.name);
        ASSERT_NE(v, nullptr);
        // A variable holds the index of its block in the list, which need not equal the slot the
        // block is bound to, so the slot is read through the list.
        EXPECT_EQ(c.info->constantBuffers[v->buffer].slot, c.buffer);
        EXPECT_EQ(v->offset, c.offset);
        EXPECT_EQ(v->size, c.size);
        EXPECT_EQ(v->classCode, c.classCode);
        EXPECT_EQ(v->rows, c.rows);
        EXPECT_EQ(v->columns, c.columns);
        EXPECT_EQ(v->elements, c.elements);
    }

    ASSERT_EQ(ps.samplers.size(), 1u);
    EXPECT_EQ(ps.samplers[0].name, "simpleTexture");
    EXPECT_EQ(ps.samplers[0].bindPoint, 0u);
    EXPECT_TRUE(vs.samplers.empty());
    struct InputCase {
        const char* semantic;
        uint32_t mask;
    };
    // Inputs are expected in alphabetical order of their semantics, with locations numbered 0 to 3
    // in that same order, whatever the order of fields in a vertex. The mask has one bit for each
    // component: four give 0xF, three give 0x7 and two give 0x3.
    const InputCase inputs[] = {{"COLOR", 0xF}, {"NORMAL", 0x7}, {"POSITION", 0x7}, {"TEXCOORD", 0x3}};
    ASSERT_EQ(vs.inputs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(vs.inputs[i].semanticName, inputs[i].semantic);
        EXPECT_EQ(vs.inputs[i].semanticIndex, 0u);
        EXPECT_EQ(vs.inputs[i].location, uint32_t(i));
        EXPECT_EQ(vs.inputs[i].mask, inputs[i].mask);
        EXPECT_EQ(vs.inputs[i].componentType, GFX_COMPONENT_FLOAT32);
    }

    // The blob's code makes working shaders on this device.
    GfxShaderInfo parsed;
    // Runs the whole path the blob exists for: reflect, write, parse, then create a shader from
    // the parsed code.
    const std::vector<uint8_t> blob = GfxShaderInfo_Write(vs);
    ASSERT_TRUE(GfxShaderInfo_Parse(blob.data(), blob.size(), &parsed, &errors));
    GfxRef<GfxVertexShader> shader;
    EXPECT_EQ(device->CreateVertexShader(parsed.code.data(), parsed.code.size(), shader.Put()), GFX_OK);
}

TEST_F(GfxShaders, ReflectionRefusesWhatTheDeviceCannotBind)
{
    const std::string vs = "#version 330 core\nin vec3 in_POSITION;\nvoid main() { gl_Position = vec4(in_POSITION, 1.0); }\n";
    struct Case {
        const char* name;
        std::string vertex, pixel;
        const char* reason;
    };
    // The vertex source is valid in each case, so the pixel source alone decides the refusal.
    // OpenGL numbers uniform block bindings once for the whole program, not per stage, so a pixel
    // block that asks for binding 3 can land among those set aside for vertex blocks.
    const Case cases[] = {
        {"loose uniform", vs,
         "#version 330 core\nuniform vec4 tint;\nout vec4 o;\nvoid main() { o = tint; }\n", "outside a uniform block"},
        {"pixel block on a vertex binding", vs,
         "#version 330 core\n#extension GL_ARB_shading_language_420pack : require\n"
         "layout(std140, binding = 3) uniform B { vec4 tint; };\nout vec4 o;\nvoid main() { o = tint; }\n",
         "does not fit the stage"},
        {"syntax error", vs, "#version 330 core\nvoid main() { oops }\n", "pixel shader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfxShaderInfo vi, pi;
        std::string errors;
        EXPECT_EQ(GfxReflectProgram(device.Get(), c.vertex, c.pixel, &vi, &pi, &errors), GFX_E_INVALIDARG);
        // Only a fragment is searched for, because the compiler's own wording differs between
        // drivers.
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    }
    // The null backend must answer with a different code than bad source does, so that a caller
    // can tell a device that cannot reflect from a program that is wrong.
    GfxRef<GfxDevice> null = CreateDevice(GfxBackend::Null);
    GfxShaderInfo vi, pi;
    std::string errors;
    EXPECT_EQ(GfxReflectProgram(null.Get(), vs, vs, &vi, &pi, &errors), GFX_ERROR_UNSUPPORTED);
}

TEST_F(GfxShaders, RefusesForeignCodeBrokenSourceAndLayoutsWithoutTheShaderInputs)
{
    // Sixteen bytes reach past the identification, version and length positions used in the
    // container test, so this input is not refused merely for being short.
    const uint8_t dxbc[] = {'D', 'X', 'B', 'C', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    GfxRef<GfxVertexShader> vs;
    GfxRef<GfxPixelShader> ps;
    EXPECT_EQ(device->CreateVertexShader(dxbc, sizeof dxbc, vs.Put()), GFX_E_INVALIDARG);
    EXPECT_EQ(device->CreatePixelShader(dxbc, sizeof dxbc, ps.Put()), GFX_E_INVALIDARG);

    // The container is well formed here and only the GLSL inside it is bad. The refusal at
    // creation and the reported text show that the source is compiled when the shader is created,
    // not at the first draw.
    const std::vector<uint8_t> broken = GfxGlslContainer_Make("#version 330 core\nvoid main() { nope; }\n");
    EXPECT_EQ(device->CreatePixelShader(broken.data(), broken.size(), ps.Put()), GFX_E_INVALIDARG);
    EXPECT_NE(messages.find("does not compile"), std::string::npos) << messages;

    const std::vector<uint8_t> code = GfxGlslContainer_Make(kColorVertexSource);
    GfxRef<GfxInputLayout> layout;
    // This shader reads both a position and a colour. The first layout lacks the colour and the
    // second offers it under index 1, which does not count as index 0, so both are refused.
    const GfxInputElementDesc positionOnly[] = {{"POSITION", 0, GfxFormat::RGB32_Float, 0, 0}};
    EXPECT_EQ(device->CreateInputLayout(positionOnly, 1, code.data(), code.size(), layout.Put()), GFX_E_INVALIDARG);
    const GfxInputElementDesc wrongIndex[] = {{"POSITION", 0, GfxFormat::RGB32_Float, 0, 0},
                                              {"COLOR", 1, GfxFormat::RGBA8_UNorm, 0, 12}};
    EXPECT_EQ(device->CreateInputLayout(wrongIndex, 2, code.data(), code.size(), layout.Put()), GFX_E_INVALIDARG);
    // Semantics match in any case, and elements the shader does not read are left out.
    const GfxInputElementDesc more[] = {{"Position", 0, GfxFormat::RGB32_Float, 0, 0},
                                        {"NORMAL", 0, GfxFormat::RGB32_Float, 0, 12},
                                        {"color", 0, GfxFormat::RGBA8_UNorm, 0, 24}};
    ASSERT_EQ(device->CreateInputLayout(more, 3, code.data(), code.size(), layout.Put()), GFX_OK);
    // Three elements went in and NORMAL, which the shader does not read, was left out.
    EXPECT_EQ(layout->Attributes().size(), 2u);
}

TEST_F(GfxShaders, PairThatDoesNotLinkDrawsNothing)
{
    // The vertex shader hands on a vec4.
    const char* ps = "#version 330 core\nin vec2 v_color;\nout vec4 o;\nvoid main() { o = vec4(v_color, 1, 1); }\n";
    // Each shader compiles by itself, since the vec4 and the vec2 under the same name meet only
    // when the two are linked.
    ColorProgram program(device.Get(), kColorVertexSource, ps);
    Target t = MakeTarget(device.Get(), 4, 4);
    const float black[4] = {0, 0, 0, 1};
    BindTarget(context.Get(), t);
    context->ClearRenderTargetView(t.view.Get(), black);
    GfxRef<GfxRasterizerState> rs = NoCulling(device.Get());
    context->RSSetState(rs.Get());
    program.Bind(context.Get());
    // The quad would cover the whole target in white, so the black read back below can only be the
    // clear colour.
    Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0, 0xFFFFFFFFu));
    EXPECT_EQ(ReadBack(device.Get(), context.Get(), t.texture.Get())[5], 0xFF000000u);
    EXPECT_NE(messages.find("do not link"), std::string::npos) << messages;
}

// --- The built-in programs -------------------------------------------------------------------

class Words {
public:
    // A zero-filled buffer addressed by 32-bit word, not by byte: byte offset 272 is word 68. The
    // byte count should be a multiple of four, since the division drops a remainder, and word
    // indices are not checked against the size.
    explicit Words(size_t bytes) : m_words(bytes / 4, 0) {}
    // Copies the bits unchanged, so floats, integers and packed colours can share one buffer as
    // they do in the engine's constant blocks. Returning the object allows chained calls.
    Words& Float(size_t word, float v)
    {
        std::memcpy(&m_words[word], &v, 4);
        return *this;
    }
    Words& Int(size_t word, int32_t v)
    {
        std::memcpy(&m_words[word], &v, 4);
        return *this;
    }
    const void* Data() const { return m_words.data(); }
    uint32_t Bytes() const { return uint32_t(m_words.size() * 4); }

private:
    std::vector<uint32_t> m_words;
};

// One draw with a built-in program: what goes into its vertices and constant buffers, and the
// colour one inner pixel must then have.
struct BuiltinCase {
    const char* name;
    int program;
    uint32_t vertexColor;
    bool lighting, fog, alphaTest;
    float lightRange;  // 0: a directional light; else a point light of this range
    uint32_t expected;
    // The default lets most rows leave this out. It is -1 because 0 is itself a program number.
    int layoutOf = -1;  // the program whose vertices and layout the draw takes, when not its own
};

TEST_F(GfxShaders, BuiltInProgramsComputeWhatTheEngineExpects)
{
    const uint32_t color = Rgba(200, 100, 50, 255);
    // The texel keeps green and blue and scales red by 128/255, so textured red is 200 x 128/255 =
    // 100. Fog halfway to blue gives (50 + 255) / 2 = 152.5, expected as 153. Directionally lit
    // red is (0.5 x 0.784 + 0.125) x 0.502 = 0.26, or 66. A light whose range of 1 falls short of
    // the distance 2.06 leaves only the ambient part: 0.125 x 128 = 16 for red.
    const BuiltinCase cases[] = {
        {"untextured", 2, color, false, false, false, 0, color},
        {"alpha test discards", 2, Rgba(200, 100, 50, 64), false, false, true, 0, 0xFF000000u},
        {"alpha test keeps", 2, Rgba(200, 100, 50, 200), false, false, true, 0, Rgba(200, 100, 50, 200)},
        {"fog halfway to blue", 2, color, false, true, false, 0, Rgba(100, 50, 153, 255)},
        {"textured 24-byte vertices", 3, color, false, false, false, 0, Rgba(100, 100, 50, 255)},
        {"textured 36-byte vertices", 0, color, false, false, false, 0, Rgba(100, 100, 50, 255)},
        // (0.5 x colour + ambient 0.125) x texel; the point light meets the corners at 1.5 / 2.06.
        {"lit by a directional light", 1, color, true, false, false, 0, Rgba(66, 82, 57, 255)},
        {"lit by a point light in range", 1, color, true, false, false, 3, Rgba(53, 68, 50, 255)},
        {"point light out of range", 1, color, true, false, false, 1, Rgba(16, 32, 32, 255)},
        {"lighting switched off", 1, color, false, false, false, 0, Rgba(100, 100, 50, 255)},
        // The layout made against program 0 binds the colour by its name, not by program 0's place.
        {"36-byte vertices through the untextured program", 2, color, false, false, false, 0, color, 0},
        // Program 0 takes a normal and texture coordinates the 16-byte layout lacks: dropped.
        {"a layout without the program's inputs", 0, color, false, false, false, 0, 0xFF000000u, 2},
    };
    // The engine's three vertex layouts.
    const GfxInputElementDesc layout16[] = {{"POSITION", 0, GfxFormat::RGB32_Float, 0, 0},
                                            {"COLOR", 0, GfxFormat::RGBA8_UNorm, 0, 12}};
    const GfxInputElementDesc layout24[] = {{"TEXCOORD", 0, GfxFormat::RG32_Float, 0, 0},
                                            {"COLOR", 0, GfxFormat::RGBA8_UNorm, 0, 8},
                                            {"POSITION", 0, GfxFormat::RGB32_Float, 0, 12}};
    const GfxInputElementDesc layout36[] = {{"POSITION", 0, GfxFormat::RGB32_Float, 0, 0},
                                            {"NORMAL", 0, GfxFormat::RGB32_Float, 0, 12},
                                            {"COLOR", 0, GfxFormat::RGBA8_UNorm, 0, 24},
                                            {"TEXCOORD", 0, GfxFormat::RG32_Float, 0, 28}};
    // Only red is reduced, so a result shows at once whether the texture was applied. With a
    // single texel, the result does not hinge on where in the texture a pixel samples.
    const uint32_t texel = Rgba(128, 255, 255, 255);
    GfxTexture2DDesc td;
    td.width = td.height = 1;
    td.format = GfxFormat::RGBA8_UNorm;
    td.bindFlags = GFX_BIND_SHADER_RESOURCE;
    GfxSubresourceData tdata;
    tdata.sysMem = &texel;
    tdata.sysMemPitch = 4;
    GfxRef<GfxTexture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&td, &tdata, texture.Put()), GFX_OK);
    GfxRef<GfxShaderResourceView> textureView;
    ASSERT_EQ(device->CreateShaderResourceView(texture.Get(), textureView.Put()), GFX_OK);
    GfxRef<GfxRasterizerState> rs = NoCulling(device.Get());
    GfxRef<GfxDepthStencilState> ds = NoDepth(device.Get());
    Target target = MakeTarget(device.Get(), 4, 4);

    for (const BuiltinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> vsCode = GfxGlslContainer_Make(GfxBuiltin_VertexSource(c.program));
        const std::vector<uint8_t> psCode = GfxGlslContainer_Make(GfxBuiltin_PixelSource(c.program));
        GfxRef<GfxVertexShader> vs;
        GfxRef<GfxPixelShader> ps;
        ASSERT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), vs.Put()), GFX_OK);
        ASSERT_EQ(device->CreatePixelShader(psCode.data(), psCode.size(), ps.Put()), GFX_OK);
        // The shape decides the vertex format separately from the program that draws. Program 2
        // has 16-byte vertices, program 3 has 24-byte ones, and programs 0 and 1 share the 36-byte
        // format.
        const int shape = c.layoutOf >= 0 ? c.layoutOf : c.program;
        const GfxInputElementDesc* elements = shape == 2 ? layout16 : shape == 3 ? layout24 : layout36;
        const uint32_t elementCount = shape == 2 ? 2 : shape == 3 ? 3 : 4;
        const uint32_t stride = shape == 2 ? 16 : shape == 3 ? 24 : 36;
        // The layout is checked against the shape's own vertex shader, not the one that draws.
        // This is what lets the last two cases pair a layout with a foreign program.
        const std::vector<uint8_t> layoutCode = GfxGlslContainer_Make(GfxBuiltin_VertexSource(shape));
        GfxRef<GfxInputLayout> layout;
        ASSERT_EQ(device->CreateInputLayout(elements, elementCount, layoutCode.data(), layoutCode.size(), layout.Put()),
                  GFX_OK);

        // A full-target strip at depth 0.5 facing the viewer (normal 0, 0, -1).
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        Words vertices(4 * stride);
        for (size_t i = 0; i < 4; ++i) {
            const size_t w = i * stride / 4;
            // Texture coordinates run from 0 to 1 with v pointing down: the top left corner (-1,
            // 1) gets (0, 0) and the bottom right (1, -1) gets (1, 1).
            const float x = corners[i][0], y = corners[i][1], u = (x + 1) / 2, v = (1 - y) / 2;
            if (shape == 2) {
                vertices.Float(w, x).Float(w + 1, y).Float(w + 2, 0.5f).Int(w + 3, int32_t(c.vertexColor));
            } else if (shape == 3) {
                // This format starts with the texture coordinates, so the colour is word 2 (byte
                // 8) and the position starts at word 3 (byte 12), as layout24 declares.
                vertices.Float(w, u).Float(w + 1, v).Int(w + 2, int32_t(c.vertexColor));
                vertices.Float(w + 3, x).Float(w + 4, y).Float(w + 5, 0.5f);
            } else {
                vertices.Float(w, x).Float(w + 1, y).Float(w + 2, 0.5f);
                vertices.Float(w + 3, 0).Float(w + 4, 0).Float(w + 5, -1);
                vertices.Int(w + 6, int32_t(c.vertexColor)).Float(w + 7, u).Float(w + 8, v);
            }
        }

        Words matrices(192), vertexMaterial(16), lighting(528), pixelMaterial(32);
        // Sets the diagonals of three identity matrices, words 0, 5, 10 and 15 of each 16.
        // Positions therefore pass through unchanged, and lighting sees the same coordinates as
        // the screen.
        for (size_t m = 0; m < 3; ++m)
            for (size_t d = 0; d < 4; ++d) matrices.Float(m * 16 + d * 5, 1);
        // A zero in word 2 and a reciprocal range of 1 turn the strip's depth of 0.5 into a fog
        // amount of one half.
        vertexMaterial.Int(0, c.lighting).Int(1, c.fog).Float(2, 0).Float(3, 1);
        // Words 1 to 3 are the fog colour, pure blue. The alpha reference of 0.5 lies between the
        // two tested alphas, 64/255 = 0.25 and 200/255 = 0.78.
        pixelMaterial.Int(0, c.fog).Float(1, 0).Float(2, 0).Float(3, 1).Int(4, c.alphaTest).Float(5, 0.5f);
        lighting.Float(0, 0.125f).Float(1, 0.125f).Float(2, 0.125f).Float(3, 1);
        for (size_t i = 0; i < 16; ++i) lighting.Float(4 + i * 8 + 1, 1);  // unused records (0, 1, 0, 1), black
        // Records are 8 words long and start after the 4 ambient words. Skipping eight directional
        // ones gives word 68, byte 272, where reflection places the point lights.
        const size_t record = c.lightRange > 0 ? 4 + 8 * 8 : 4;  // first point or first directional record
        // For the directional light these words are a direction, straight into the screen and
        // against the normal, which gives full strength. For the point light they are a position
        // in front of the strip: a corner is 1.5 away in depth and 1 in both x and y, so
        // sqrt(4.25) = 2.06 in all.
        lighting.Float(record, 0).Float(record + 1, 0).Float(record + 2, c.lightRange > 0 ? -1.0f : 1.0f);
        lighting.Float(record + 3, c.lightRange).Float(record + 4, 0.5f).Float(record + 5, 0.5f);
        lighting.Float(record + 6, 0.5f).Float(record + 7, 1);

        // EXPECT is needed here because a failing ASSERT returns without a value, which a function
        // returning a buffer cannot do.
        auto buffer = [&](const Words& words, uint32_t bind) {
            GfxBufferDesc d;
            d.byteWidth = words.Bytes();
            d.bindFlags = bind;
            GfxSubresourceData data;
            data.sysMem = words.Data();
            GfxRef<GfxBuffer> b;
            EXPECT_EQ(device->CreateBuffer(&d, &data, b.Put()), GFX_OK);
            return b;
        };
        GfxRef<GfxBuffer> vb = buffer(vertices, GFX_BIND_VERTEX_BUFFER);
        GfxRef<GfxBuffer> cb0 = buffer(matrices, GFX_BIND_CONSTANT_BUFFER);
        GfxRef<GfxBuffer> cb1 = buffer(vertexMaterial, GFX_BIND_CONSTANT_BUFFER);
        GfxRef<GfxBuffer> cb2 = buffer(lighting, GFX_BIND_CONSTANT_BUFFER);
        GfxRef<GfxBuffer> pcb = buffer(pixelMaterial, GFX_BIND_CONSTANT_BUFFER);

        const float black[4] = {0, 0, 0, 1};
        BindTarget(context.Get(), target);
        context->ClearRenderTargetView(target.view.Get(), black);
        context->RSSetState(rs.Get());
        context->OMSetDepthStencilState(ds.Get(), 0);
        context->VSSetShader(vs.Get());
        context->PSSetShader(ps.Get());
        context->IASetInputLayout(layout.Get());
        // The array order has to match the reflected slots: matrices in 0, material in 1, lighting
        // in 2. The pixel stage counts its own slots from 0.
        GfxBuffer* vsBuffers[] = {cb0.Get(), cb1.Get(), cb2.Get()};
        GfxBuffer* psBuffers[] = {pcb.Get()};
        context->VSSetConstantBuffers(0, 3, vsBuffers);
        context->PSSetConstantBuffers(0, 1, psBuffers);
        GfxShaderResourceView* views[] = {textureView.Get()};
        context->PSSetShaderResources(0, 1, views);
        GfxBuffer* vbs[] = {vb.Get()};
        const uint32_t offset = 0;
        context->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
        context->IASetPrimitiveTopology(GfxTopology::TriangleStrip);
        context->Draw(4, 0);
        const uint32_t pixel = ReadBack(device.Get(), context.Get(), target.texture.Get())[5];
        // Channels are compared one by one with a tolerance of 1, since drivers may round values
        // such as 152.5 either way.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(int(pixel >> (8 * ch) & 0xFF), int(c.expected >> (8 * ch) & 0xFF), 1) << "channel " << ch;
    }
}

}  // namespace
