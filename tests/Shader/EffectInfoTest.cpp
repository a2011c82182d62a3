// Effect descriptions: parameters read by type from JSON text, malformed parameters, kinds and
// program names, descriptions made up from a name or a game's "_info" string, and the FEDS chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Runner/Runner_Effects.h"
#include "runner/Base/ErrorState.h"
#include "runner/Shader/EffectInfo.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/RaisedMessage.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

namespace {

class EffectDescriptions : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        // The release log is a global pointer, so it is saved here and pointed at the capturing
        // console, whose text the tests then compare.
        m_log = g_ReleaseLog;
        g_ReleaseLog = &log;
        EffectInfo_MakeMap();
    }
    void TearDown() override
    {
        // Descriptions are kept in a map shared by the whole process, so it is made anew on both
        // sides of a test. The log pointer is put back before the fixture, and the console inside
        // it, is destroyed.
        EffectInfo_MakeMap();
        g_ReleaseLog = m_log;
        ObjectFixture::TearDown();
    }

    static EffectInfo Parse(const std::string& text)
    {
        EffectInfo info;
        // The name is set before parsing because log messages use it, and a text with a name of
        // its own replaces it.
        info.name = "e";
        // This has to be an EXPECT, since the ASSERT forms return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(EffectInfo_ParseText(&info, text.c_str())) << text;
        return info;
    }
    static EffectInfo WithParam(const std::string& param)
    {
        // The text is pasted between the array brackets as it stands, so callers can pass several
        // parameters separated by commas, or items that are not objects at all.
        return Parse(R"({"name":"e","type":"filter","parameters":[)" + param + "]}");
    }

    size_t Count(const std::string& line) const
    {
        size_t n = 0;
        // Each search starts one character after the last match, so every occurrence in the log is
        // counted, not only the first.
        for (size_t at = log.text.find(line); at != std::string::npos; at = log.text.find(line, at + 1)) ++n;
        return n;
    }

    CaptureConsole log;

private:
    tagIConsole* m_log = nullptr;
};

TEST_F(EffectDescriptions, ParametersAreReadByTheirType)
{
    struct Case {
        const char* json;
        int32_t type;
        std::vector<double> defaults;
        std::vector<std::string> names;
    };
    // Two elements times array size 2 make four values, so the fifth number is dropped, and 0.1 is
    // stored with single precision. An int is cut from 7.9 to 7, and any nonzero bool becomes 1.
    // Giving an array size of 1 still makes the parameter an array, so its single default is
    // ignored. An unknown type keeps a zero instead of the 5.
    const Case cases[] = {
        // An array fills a zeroed list of elements x max(array size, 1) values.
        {R"({"name":"p","type":"float","elements":4,"defaults":[1,2]})", EFFECT_PARAM_FLOAT, {1, 2, 0, 0}, {}},
        {R"({"name":"p","type":"float","elements":2,"arraysize":2,"defaults":[0.1,2,3,4,5]})", EFFECT_PARAM_FLOAT,
         {double(0.1f), 2, 3, 4}, {}},
        {R"({"name":"p","type":"int","elements":1,"default":7.9})", EFFECT_PARAM_INT, {7}, {}},
        {R"({"name":"p","type":"bool","elements":1,"defaults":true})", EFFECT_PARAM_BOOL, {1}, {}},
        {R"({"name":"p","type":"bool","elements":2,"default":[0,3]})", EFFECT_PARAM_BOOL, {0, 1}, {}},
        {R"({"name":"p","type":"sampler","elements":1,"default":"spr_noise"})", EFFECT_PARAM_SAMPLER, {}, {"spr_noise"}},
        // A single value stands only for one element of a non-array parameter.
        {R"({"name":"p","type":"float","elements":2,"default":5})", EFFECT_PARAM_FLOAT, {}, {}},
        {R"({"name":"p","type":"float","elements":1,"arraysize":1,"default":5})", EFFECT_PARAM_FLOAT, {}, {}},
        {R"({"name":"p","type":"vec9","elements":1,"default":5})", EFFECT_PARAM_UNKNOWN, {0}, {}},
    };
    for (const Case& c : cases) {
        const EffectInfo info = WithParam(c.json);
        ASSERT_EQ(info.params.size(), 1u) << c.json;
        const EffectParam& p = info.params[0];
        EXPECT_EQ(p.name, "p");
        EXPECT_EQ(p.type, c.type) << c.json;
        EXPECT_EQ(p.defaults.numbers, c.defaults) << c.json;
        EXPECT_EQ(p.defaults.names, c.names) << c.json;
    }
    // Ignored defaults and the unknown type are accepted quietly; none of these parameters counts
    // as malformed.
    EXPECT_EQ(log.text, "");
}

TEST_F(EffectDescriptions, LimitsAndOptionsBelongToTheirTypes)
{
    // The three literals join into one text. A limit may be a single number or an array, and
    // options are separated by a bar, so each one is found wherever it stands in the list.
    const EffectInfo info = WithParam(
        R"({"name":"f","type":"float","elements":1,"min":-1,"max":[2.5]},)"
        R"({"name":"s","type":"sampler","elements":1,"min":0,"options":"filter|repeat"},)"
        R"({"name":"t","type":"sampler","elements":1,"options":"clamp|filter"})");
    ASSERT_EQ(info.params.size(), 3u);
    EXPECT_EQ(info.params[0].minimum.numbers, std::vector<double>{-1});
    EXPECT_EQ(info.params[0].maximum.numbers, std::vector<double>{2.5});
    EXPECT_TRUE(info.params[1].minimum.Empty()) << "no limits for samplers";
    EXPECT_TRUE(info.params[1].repeat);
    EXPECT_TRUE(info.params[1].filter);
    EXPECT_FALSE(info.params[2].repeat);
    EXPECT_TRUE(info.params[2].filter);
}

TEST_F(EffectDescriptions, MalformedParametersAreLoggedAndSkipped)
{
    // Four of the five items are bad: a number, a string, a size of 300 * 300 = 90000 values and a
    // negative element count. The good one stands in the middle, which shows that reading goes on
    // after a bad item and that later ones do not undo it.
    const EffectInfo info = WithParam(
        R"(3, "text", {"name":"ok","type":"int","elements":1,"default":1},)"
        R"({"name":"huge","type":"float","elements":300,"arraysize":300,"defaults":[1]},)"
        R"({"name":"negative","type":"float","elements":-4,"defaults":[1]})");
    ASSERT_EQ(info.params.size(), 1u);
    EXPECT_EQ(info.params[0].name, "ok");
    EXPECT_EQ(Count("Malformed parameter in filter/effect e\n"), 4u) << log.text;
}

TEST_F(EffectDescriptions, KindChoosesTheProgramName)
{
    // A filter's program is its name with "_shader" added, an effect's is the bare name, and an
    // unknown kind has none.
    const std::pair<const char*, std::pair<int32_t, const char*>> cases[] = {
        {R"({"name":"wave","type":"filter"})", {EFFECT_KIND_FILTER, "wave_shader"}},
        {R"({"name":"wave","type":"effect"})", {EFFECT_KIND_EFFECT, "wave"}},
        {R"({"name":"wave","type":"other"})", {EFFECT_KIND_UNKNOWN, ""}},
    };
    for (const auto& [json, want] : cases) {
        const EffectInfo info = Parse(json);
        EXPECT_EQ(info.kind, want.first) << json;
        EXPECT_EQ(info.programName, want.second) << json;
    }
    // Valid JSON that is not an object parses without an error and gives an empty description.
    // Text that breaks off, as below, raises an error instead.
    const EffectInfo notObject = Parse("[1, 2]");
    EXPECT_EQ(notObject.kind, EFFECT_KIND_UNKNOWN);
    EXPECT_TRUE(notObject.params.empty());
    EffectInfo broken;
    EXPECT_EQ(RaisedMessage([&] { EffectInfo_Parse(&broken, "{\"name\": "); }), "JSON parse error");
}

TEST_F(EffectDescriptions, NamesWithoutDescriptionGetDefaults)
{
    // With no description to read, the kind comes from the start of the name. A name with no known
    // prefix, such as "blur", is taken as a filter and gets the "_shader" ending.
    const std::pair<const char*, std::pair<int32_t, const char*>> cases[] = {
        {"_filter_w", {EFFECT_KIND_FILTER, "_filter_w_shader"}},
        {"_effect_x", {EFFECT_KIND_EFFECT, "_effect_x"}},
        {"effect_y", {EFFECT_KIND_EFFECT, "effect_y"}},
        {"blur", {EFFECT_KIND_FILTER, "blur_shader"}},
    };
    for (const auto& [name, want] : cases) {
        const EffectInfoRef info = EffectInfo_Get(name);
        // The result is dereferenced right after this, so a null one must end the test here.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->name, name);
        EXPECT_EQ(info->displayName, name);
        EXPECT_EQ(info->kind, want.first) << name;
        EXPECT_EQ(info->programName, want.second) << name;
        EXPECT_EQ(EffectInfo_Get(name), info) << "kept in the map";
    }
}

TEST_F(EffectDescriptions, AGlobalInfoStringDescribesTheEffect)
{
    QBObjectBase* const saved = g_GlobalObject;
    RValue holder = RValue_Undefined();
    // A fresh struct stands in for the global object, so the lookups see only the three strings
    // and numbers set here. Each is found under the effect's name followed by "_info".
    g_GlobalObject = VM_NewStruct(&holder);
    const char* text = R"({"name":"e","type":"filter","parameters":[{"name":"k","type":"int","elements":1,"default":3}]})";
    Struct_SetString(g_GlobalObject, "e_info", text, MEMBER_WRITABLE);
    Struct_SetString(g_GlobalObject, "bad_info", "{", MEMBER_WRITABLE);
    Struct_SetReal(g_GlobalObject, "num_info", 4, MEMBER_WRITABLE);

    // All lookups run before the real global object is put back, and the checks come after that. A
    // failing ASSERT returns at once and would otherwise leave the global pointing at this test's
    // struct.
    const EffectInfoRef info = EffectInfo_Get("e");
    const std::string raised = RaisedMessage([] { EffectInfo_Get("bad"); });
    const EffectInfoRef number = EffectInfo_Get("num");
    g_GlobalObject = saved;

    ASSERT_TRUE(info);
    EXPECT_EQ(info->programName, "e_shader");
    ASSERT_EQ(info->params.size(), 1u);
    EXPECT_EQ(info->params[0].defaults.numbers, std::vector<double>{3});
    EXPECT_NE(log.text.find(std::string("Info string found for filter/effect \"e\":\n") + text + "\n"), std::string::npos)
        << log.text;
    EXPECT_EQ(raised, "JSON parse error");
    // Find only looks in the map, while Get would make up a description for a missing name and
    // hide the difference.
    EXPECT_FALSE(EffectInfo_Find("bad")) << "nothing stored for a text that does not parse";
    ASSERT_TRUE(number);
    EXPECT_EQ(number->programName, "num_shader") << "a global that is no string is no description";
}

TEST_F(EffectDescriptions, TheFedsChunkFillsTheMap)
{
    datawriter::DataWriter w;
    datawriter::WriteFeds(w, {{"fx_one", R"({"type":"filter","parameters":[{"name":"a","type":"float","elements":1,"default":2}]})"},
                              {"fx_bad", "{"},
                              {"fx_two", R"({"name":"other","type":"effect"})"}});
    std::vector<uint8_t> file = w.Finish();
    // The result is where the chunk's tag starts, and 0 means it was not found. The size follows
    // at +4 and the body at +8.
    const size_t at = FindChunk(file, "FEDS");
    ASSERT_NE(at, 0u);
    // The start and size of the whole file are passed as well, because the chunk's offsets count
    // from the start of the file. Loading succeeds although one entry does not parse: that entry
    // is logged and left out, and the ones after it are still read.
    ASSERT_TRUE(FEDS_Load(file.data() + at + 8, WordAt(file, at + 4), file.data(), file.size())) << log.text;

    const EffectInfoRef one = EffectInfo_Find("fx_one");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->programName, "fx_one_shader") << "the entry's name stands in for a missing one";
    ASSERT_EQ(one->params.size(), 1u);
    const EffectInfoRef two = EffectInfo_Find("fx_two");
    ASSERT_TRUE(two) << "stored under the entry's name";
    // The two names have separate uses: the entry's name is the key in the map, while the name
    // inside the JSON gives the program.
    EXPECT_EQ(two->programName, "other");
    EXPECT_FALSE(EffectInfo_Find("fx_bad"));
    EXPECT_NE(log.text.find("fx_bad"), std::string::npos);

    // Offsets that lead outside the file, and a count the chunk cannot hold.
    const size_t body = at + 8;
    std::vector<uint8_t> damaged = file;
    // The first entry's offset is at body + 8. The new value is still inside the file but leaves
    // only four bytes, while an entry has a second word at +4 and so needs at least eight.
    SetWordAt(damaged, body + 8, uint32_t(file.size() - 4));
    EXPECT_FALSE(FEDS_Load(damaged.data() + body, WordAt(damaged, at + 4), damaged.data(), damaged.size()));
    damaged = file;
    // Here the entry itself is in place, but its second word, also an offset, points 100 bytes
    // past the end. Starting again from the good file keeps each case to one damaged word.
    SetWordAt(damaged, WordAt(file, body + 8) + 4, uint32_t(file.size() + 100));
    EXPECT_FALSE(FEDS_Load(damaged.data() + body, WordAt(damaged, at + 4), damaged.data(), damaged.size()));
    damaged = file;
    // The count is at body + 4. At four bytes an offset, 0x40000000 entries need 2^32 bytes, which
    // wraps to 0 in 32-bit arithmetic, so this case also catches a size check that overflows.
    SetWordAt(damaged, body + 4, 0x40000000u);
    EXPECT_FALSE(FEDS_Load(damaged.data() + body, WordAt(damaged, at + 4), damaged.data(), damaged.size()));
}

}  // namespace
