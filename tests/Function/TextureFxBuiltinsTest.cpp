// The texture-page, texture-group and effect-object built-ins by name on the headless device:
// readiness through prefetch and flush, group lists, the texture debug lines, effect objects of
// the inverting filter and their parameters, and the error texts.
#include <cstdio>
#include <string>
#include <vector>

#include "runner/Graphics/TextureGroup.h"
#include "runner/Graphics/Texture_Log.h"
#include "runner/Object/PlainStruct.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Shader/FilterFixture.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/EveryBuiltin.h"

namespace {

// Passes null for both self and other, so a built-in called this way has no calling instance to
// work with. The arguments go over as the address of the first Value's RValue plus a count, which
// works only while a Value holds nothing but its RValue, so that the vector lies in memory like an
// RValue array. An empty vector gives null, because args[0] must not be touched then.
Value Invoke(const char* name, std::vector<Value> args)
{
    Value result;
    CallBuiltinByName(name, &result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
    return result;
}

// The result is dropped and only the error text is kept. args is moved into the call, so the
// lambda is good for a single run.
std::string InvokeError(const char* name, std::vector<Value> args)
{
    return ErrorOf([&] { Invoke(name, std::move(args)); });
}

// Numbers as "%g", texts quoted, arrays bracketed: "[1,\"a\"]".
std::string Shown(const RValue& v)
{
    switch (RValue_GetKind(&v)) {
    case KIND_STRING: return "\"" + std::string(RValue_GetStringOrEmpty(&v)) + "\"";
    case KIND_ARRAY: {
        std::string out = "[";
        // The pArray test covers an array value without storage, which prints as "[]" just like an
        // empty one. Items recurse, so an array inside an array keeps its own brackets.
        for (int32_t k = 0; v.pArray && k < v.pArray->length; ++k) out += (k ? "," : "") + Shown(v.pArray->items[k]);
        return out + "]";
    }
    case KIND_OBJECT: return "object";
    case KIND_UNDEFINED: return "undefined";
    // Bools and integer kinds end here as well, so true prints as "1" and a comparison of texts
    // cannot tell it from the number 1. "%g" keeps six significant digits, so 1234567 would print
    // as "1.23457e+06".
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "%g", RValue_ToReal(&v));
        return text;
    }
    }
}
std::string Shown(const Value& v) { return Shown(v.v); }

// Adds the built-in table to the surface fixture and undoes the global state its tests change.
// Tests must go through this SetUp before Invoke, since built-ins are found by name in that table.
class TexturePageBuiltins : public gfxtest::SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        RegisterEveryBuiltinAsNewerGame();
    }
    void TearDown() override
    {
        // The debug level, the group list and the built-in table are global and would outlive the
        // test. A level left at 2, for instance, would put flush lines into the log that a later
        // test compares. The base fixture goes down last, in the reverse order of SetUp.
        Texture_SetDebugLevel(0);
        TextureGroup_Clear();
        Function_Clear();
        SurfaceTest::TearDown();
    }

    // Makes a page of 4 by 4 texels, whose 16 words of four bytes are the 64 bytes passed as the
    // size. Returns the page's index; callers treat a negative one as failure.
    static int Page()
    {
        const std::vector<uint32_t> texels(16, 0xFF336699u);
        return TexturePage_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(texels.data()), 64);
    }
    // Builds a group that owns the given page indices. The count is read from g.textures because
    // the parameter has already been moved from, and asking it for its size would no longer give
    // the number of pages.
    static TextureGroup Group(const char* name, std::vector<int32_t> textures)
    {
        TextureGroup g;
        g.name = name;
        g.textures = std::move(textures);
        g.chunkTextures = g.textures.size();
        return g;
    }
};

// The steps run in order on the same two pages, and a readiness answer depends on the flushes and
// prefetches above it, so rows cannot be moved or dropped one by one. After tg_both is prefetched,
// flushing b alone leaves a ready but the group not ready, until b is prefetched again.
TEST_F(TexturePageBuiltins, ReadinessFollowsPrefetchAndFlushOfPagesAndGroups)
{
    const int a = Page(), b = Page();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    constexpr int kNoPage = 9999;
    // tg_empty shows that a group without pages counts as ready. tg_gap pairs a real page with a
    // missing one; a is ready when that row runs, so its 0 can only come from the gap.
    TextureGroup_SetAll({Group("tg_both", {a, b}), Group("tg_empty", {}), Group("tg_gap", {a, kNoPage})});
    // Prefetch and flush rows want -1, the readiness rows 0 or 1. The first step flushes both
    // pages, so the test does not depend on whether a new page starts out ready. A page index that
    // does not exist is passed over silently, while an unknown group name, or a known one in the
    // wrong case, writes one line to the log.
    struct Step {
        const char* builtin;
        const char* group;  // null: the page
        int page;
        double want;
        std::string log;
    } steps[] = {
        {"texture_flush", "tg_both", 0, -1, ""},
        {"texture_is_ready", nullptr, a, 0, ""},
        {"texture_prefetch", "tg_both", 0, -1, ""},
        {"texture_is_ready", "tg_both", 0, 1, ""},
        {"texture_flush", nullptr, b, -1, ""},
        {"texture_is_ready", nullptr, b, 0, ""},
        {"texture_is_ready", nullptr, a, 1, ""},
        {"texture_is_ready", "tg_both", 0, 0, ""},
        {"texture_is_ready", "tg_empty", 0, 1, ""},
        {"texture_is_ready", "tg_gap", 0, 0, ""},  // a missing page is not ready
        {"texture_prefetch", nullptr, b, -1, ""},
        {"texture_is_ready", "tg_both", 0, 1, ""},
        {"texture_is_ready", nullptr, kNoPage, 0, ""},
        {"texture_is_ready", nullptr, -1, 0, ""},
        {"texture_prefetch", nullptr, kNoPage, -1, ""},
        {"texture_flush", nullptr, -1, -1, ""},
        {"texture_is_ready", "tg_nope", 0, 0, "texture_is_ready(): Texture group tg_nope not found\n"},
        {"texture_is_ready", "TG_BOTH", 0, 0, "texture_is_ready(): Texture group TG_BOTH not found\n"},
        {"texture_prefetch", "tg_nope", 0, -1, "texture_prefetch(): Texture group tg_nope not found\n"},
        {"texture_flush", "tg_nope", 0, -1, "texture_flush(): Texture group tg_nope not found\n"},
        {"texture_is_ready", "tg_both", 0, 1, ""},
    };
    for (const Step& s : steps) {
        // Without this, a line logged by an earlier step would be counted against the current one.
        log.text.clear();
        // The kind of the argument picks its meaning: a string names a group, a number is a page
        // index.
        const Value arg = s.group ? S(s.group) : N(s.page);
        EXPECT_EQ(Shown(Invoke(s.builtin, {arg})), Shown(N(s.want))) << s.builtin << " " << Shown(arg);
        EXPECT_EQ(log.text, s.log) << s.builtin << " " << Shown(arg);
    }
}

// The lists give back the indices stored in the group, and the test makes no pages, sprites or
// fonts to go with them. The tilesets of tg_ui are left unset, so their "[]" is that of a known
// group with nothing listed.
TEST_F(TexturePageBuiltins, GroupListsAnswerTheirIndicesAndAnUnknownGroupAnEmptyArray)
{
    TextureGroup ui = Group("tg_ui", {3, 4});
    ui.sprites = {1, 2};
    // Must stay out of the sprite list: texturegroup_get_sprites answers [1,2], without the 8.
    ui.skeletalSprites = {8};
    ui.fonts = {5};
    TextureGroup_SetAll({ui});
    struct Case {
        const char* builtin;
        const char* group;
        const char* want;
    } cases[] = {
        {"texturegroup_get_textures", "tg_ui", "[3,4]"},   {"texturegroup_get_sprites", "tg_ui", "[1,2]"},
        {"texturegroup_get_fonts", "tg_ui", "[5]"},        {"texturegroup_get_tilesets", "tg_ui", "[]"},
        {"texturegroup_get_textures", "tg_nope", "[]"},    {"texturegroup_get_sprites", "tg_nope", "[]"},
        {"texturegroup_get_fonts", "tg_nope", "[]"},       {"texturegroup_get_tilesets", "tg_nope", "[]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(Invoke(c.builtin, {S(c.group)})), c.want) << c.builtin << " " << c.group;
}

// Flushing a page that belongs to a group is logged from level 1, flushing a page in no group only
// at level 2. The level is global, so each row sets its own before it flushes.
TEST_F(TexturePageBuiltins, DebugLevelDecidesWhichFlushesAreLogged)
{
    const int loose = Page(), grouped = Page();
    TextureGroup_SetAll({Group("tg_ui", {grouped})});
    // Both expected lines end alike because both pages come from Page(), which makes them 4 by 4.
    const std::string size = ", Width: 4, Height 4\n";
    struct Case {
        int level, page;
        std::string want;
    } cases[] = {
        {0, loose, ""},
        {1, loose, ""},
        {2, loose, "Texture flushed - Group: None, Texture ID: " + std::to_string(loose) + size},
        {0, grouped, ""},
        {1, grouped, "Texture flushed - Group: \"tg_ui\", Texture ID: " + std::to_string(grouped) + size},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(Invoke("texture_debug_messages", {N(c.level)})), "-1");
        EXPECT_EQ(Texture_GetDebugLevel(), c.level);
        // An earlier row may have flushed the same page, so it is made ready again to give the
        // flush something to drop. The log is cleared after the prefetch, so that the comparison
        // sees the output of the flush alone.
        Invoke("texture_prefetch", {N(c.page)});
        log.text.clear();
        Invoke("texture_flush", {N(c.page)});
        EXPECT_EQ(log.text, c.want) << c.level << " " << c.page;
    }
}

// The tests need fx_invert to declare g_Strength, g_Tint and g_Noise in that order, with 0.25 and
// [1,2,0,0] as the starting values of the first two. The built-in table is filled once the base
// fixture is up and emptied before it goes down.
class FxBuiltins : public filtertest::FilterFixture {
protected:
    void SetUp() override
    {
        FilterFixture::SetUp();
        RegisterEveryBuiltinAsNewerGame();
    }
    void TearDown() override
    {
        Function_Clear();
        FilterFixture::TearDown();
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. When creation
    // fails the test therefore runs on with whatever fx_create answered, and the message shows
    // what that was.
    static Value Made()
    {
        Value fx = Invoke("fx_create", {S("fx_invert")});
        EXPECT_TRUE(RValue_IsEffectInstance(&fx.v)) << Shown(fx);
        return fx;
    }
    // An effect object whose host is a plain struct with no members.
    static Value Bare()
    {
        RValue host = RValue_Undefined();
        VM_NewStruct(&host);
        // Calling the constructor directly skips fx_create, so the host lacks members that an
        // effect made by name has, such as clAffectsSingleLayerOnly.
        return Obj(new EffectInstance(host.pObj, EffectInfo_Get("fx_invert")));
    }
    // A name that is not declared comes back as the text "-1", so a parameter that really held -1
    // would look the same here.
    static std::string Parameter(const Value& fx, const char* name)
    {
        return Shown(Invoke("fx_get_parameter", {fx, S(name)}));
    }
};

// A scalar parameter reads as a bare number and a vector as one array of its components, hence
// 0.25 for g_Strength but [1,2,0,0] for g_Tint.
TEST_F(FxBuiltins, CreateByNameAndReadTheDeclaredParameters)
{
    const Value fx = Made();
    EXPECT_EQ(Shown(Invoke("fx_get_name", {fx})), "\"fx_invert\"");
    EXPECT_EQ(Shown(Invoke("fx_create", {S("fx_unknown")})), "-1") << "no shader of that name";
    EXPECT_EQ(Shown(Invoke("fx_get_parameter_names", {fx})), "[\"g_Strength\",\"g_Tint\",\"g_Noise\"]");
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"g_Strength", "0.25"},
        {"g_Tint", "[1,2,0,0]"},
        {"g_Missing", "-1"},
        {"clAffectsSingleLayerOnly", "-1"},  // a member of the host, but no declared parameter
    };
    for (const Case& c : cases) EXPECT_EQ(Parameter(fx, c.name), c.want) << c.name;
}

// One value is stored as it is, several are packed into one array. Neither their count nor their
// kinds are held to the declaration: g_Tint starts with four numbers, yet takes a single 0.5 or a
// text beside a number. Each call replaces the whole value, so no component of the previous row is
// left over.
TEST_F(FxBuiltins, SetParameterKeepsEveryValueFromTheThirdArgumentOn)
{
    const Value fx = Made();
    struct Case {
        std::vector<Value> values;
        const char* want;
    } cases[] = {
        {{N(0.5)}, "0.5"},
        {{N(1), N(2)}, "[1,2]"},
        {{N(1), N(2), N(3)}, "[1,2,3]"},
        {{S("noise"), N(2)}, "[\"noise\",2]"},
    };
    for (const Case& c : cases) {
        std::vector<Value> args = {fx, S("g_Tint")};
        args.insert(args.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(Shown(Invoke("fx_set_parameter", args)), "-1");
        EXPECT_EQ(Parameter(fx, "g_Tint"), c.want);
    }
    Invoke("fx_set_parameter", {fx, S("g_Missing"), N(1)});
    EXPECT_EQ(Parameter(fx, "g_Missing"), "-1") << "an undeclared name is not stored";
}

// Both effects start with g_Strength at 0.25 and only the first is changed, so the 0.75 read from
// the second must have travelled through the parameter struct.
TEST_F(FxBuiltins, ParameterStructsCarryValuesBetweenEffects)
{
    const Value from = Made(), to = Made();
    Invoke("fx_set_parameter", {from, S("g_Strength"), N(0.75)});
    const Value params = Invoke("fx_get_parameters", {from});
    // An ASSERT, because the next line follows pObj, which is meaningful only for an object value.
    ASSERT_EQ(RValue_GetKind(&params.v), uint32_t(KIND_OBJECT));
    EXPECT_STREQ(params.v.pObj->className, "EffectParameterObject");
    EXPECT_EQ(Shown(Invoke("fx_set_parameters", {to, params})), "-1");
    EXPECT_EQ(Parameter(to, "g_Strength"), "0.75");
    EXPECT_EQ(Parameter(to, "g_Tint"), "[1,2,0,0]");
}

// The rows share two effect objects and run in order, so the plain reads have to come before the
// rows that set the flag. Setting it on the bare host must work although the member is not there
// beforehand.
TEST_F(FxBuiltins, SingleLayerFlagReadsZeroUntilSetTrue)
{
    const Value fx = Made(), bare = Bare();
    struct Case {
        // Refers to fx or bare, which are declared before the table and so outlive it.
        const Value& target;
        const char* set;  // null: read only
        const char* want;
    } cases[] = {
        {fx, nullptr, "0"},   {fx, "true", "1"},      {fx, "false", "0"},
        {bare, nullptr, "0"},  // the host has no such member
        {bare, "true", "1"},
    };
    for (const Case& c : cases) {
        if (c.set) {
            // Only the first letter is looked at: "true" gives true and "false" gives false. The
            // whole text serves as the label of a failure.
            EXPECT_EQ(Shown(Invoke("fx_set_single_layer", {c.target, Value(RValue_Bool(*c.set == 't'))})), "-1");
        }
        EXPECT_EQ(Shown(Invoke("fx_get_single_layer", {c.target})), c.want) << (c.set ? c.set : "read");
    }
}

// Each fx row is called twice: once to catch its error text, and once with errors suppressed to
// see what result the built-in leaves behind.
TEST_F(FxBuiltins, WrongCountsAndNonEffectArgumentsRaiseTheirTexts)
{
    const Value fx = Made();
    RValue plain = RValue_Undefined();
    VM_NewStruct(&plain);
    // An object, but not an effect, so it shows that the fx built-ins check more than the value's
    // kind.
    const Value notFx = Obj(plain.pObj);
    struct Case {
        const char* builtin;
        std::vector<Value> args;
        // The value is 0 for fx_get_single_layer and -1 for the other fx built-ins. The
        // texturegroup rows carry a 0 that is not compared, since the loop leaves them after the
        // message.
        double initial;  // the answer while errors are suppressed
        const char* message;
    } cases[] = {
        {"fx_create", {}, -1, "fx_create() - wrong number of arguments"},
        {"fx_create", {S("a"), S("b")}, -1, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {}, -1, "fx_get_name() - wrong number of arguments"},
        {"fx_get_name", {N(3)}, -1, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter_names", {fx, fx}, -1, "fx_get_parameter_names() - wrong number of arguments"},
        {"fx_get_parameter_names", {notFx}, -1, "fx_get_parameter_names() - parameter should be an FX object"},
        {"fx_get_parameter", {fx}, -1, "fx_get_parameter() - wrong number of arguments"},
        {"fx_get_parameter", {N(3), S("g_Strength")}, -1, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_get_parameters", {}, -1, "fx_get_parameters() - wrong number of arguments"},
        {"fx_get_parameters", {S("fx_invert")}, -1, "fx_get_parameters() - parameter should be an FX object"},
        {"fx_get_single_layer", {}, 0, "fx_get_single_layer() - wrong number of arguments"},
        {"fx_get_single_layer", {N(3)}, 0, "fx_get_single_layer() - parameter should be an FX object"},
        {"fx_set_parameter", {fx, S("g_Strength")}, -1, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameter", {N(3), S("g_Strength"), N(1)}, -1,
         "fx_set_parameter() - first parameter should be an FX object"},
        {"fx_set_parameters", {fx}, -1, "fx_set_parameters() - wrong number of arguments"},
        {"fx_set_parameters", {N(3), notFx}, -1, "fx_set_parameters() - first parameter should be an FX object"},
        {"fx_set_parameters", {fx, N(1)}, -1, "fx_set_parameters() - second parameter should be a parameter struct"},
        {"fx_set_single_layer", {fx}, -1, "fx_set_single_layer() - wrong number of arguments"},
        {"fx_set_single_layer", {notFx, N(1)}, -1, "fx_set_single_layer() - first parameter should be an FX object"},
        {"texturegroup_get_textures", {}, 0, "texturegroup_get_textures() - needs the name of the texture group"},
        {"texturegroup_get_sprites", {S("a"), S("b")}, 0,
         "texturegroup_get_sprites() - needs the name of the texture group"},
        {"texturegroup_get_fonts", {}, 0, "texturegroup_get_fonts() - needs the name of the texture group"},
        {"texturegroup_get_tilesets", {}, 0, "texturegroup_get_tilesets() - needs the name of the texture group"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InvokeError(c.builtin, c.args), c.message) << c.builtin << " with " << c.args.size();
        if (std::string(c.builtin).starts_with("texturegroup")) continue;
        // Lives until the end of this pass of the loop, so errors are raised again when the next
        // row calls InvokeError.
        SuppressErrors quiet;
        EXPECT_EQ(Shown(Invoke(c.builtin, c.args)), Shown(N(c.initial))) << c.builtin << " with " << c.args.size();
    }
}

}  // namespace
