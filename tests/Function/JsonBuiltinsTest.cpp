/*
 * Checks the JSON builtins in both directions: json_encode and json_decode work on maps and lists
 * held by id, while json_stringify and json_parse work on structs and arrays. Expected texts are
 * compared character by character, so they pin down spacing, number layout and escapes. Reading
 * has two paths, a direct reader for plain JSON and the tokener for the rest, and several tests
 * feed both to show they agree. Later tests cover the shared nesting limit and the release of maps
 * and lists built for dropped values. Tests that call Variable_InitBuiltins must end with
 * Variable_FreeBuiltins.
 */
#include "runner/Function/Function_Json.h"

#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cmath>
#include <string>

#include "runner/Code/RefArray.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Json_Codec.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Function/DsTestBuiltins.h"

namespace {
class JsonBuiltins : public DsBuiltinFixture {
protected:
    void SetUp() override
    {
        DsBuiltinFixture::SetUp();
        // Member order follows the ids the names get; names left by earlier tests would give
        // other ids.
        Variable_MakeNameTables();
        Json_RegisterBuiltins();
    }
    // Copies the raw value into a Value of its own before the call, so a test can pass a struct or
    // array it goes on using.
    std::string Stringify(const RValue& v)
    {
        Value arg;
        RValue_Copy(&arg.v, &v);
        return Str(Call("json_stringify", {arg}));
    }
    // Hands back the id through index and the map itself as the result, since the builtins take
    // the id while direct checks need the object.
    CDS_Map* NewMap(int32_t* index)
    {
        *index = static_cast<int32_t>(Create("ds_map_create"));
        return g_DsMaps.Get(*index);
    }
    // The value under key in map #index, marks kept.
    RValue* Member(int32_t index, const char* key)
    {
        // A missing map and a missing key both give null, so callers that are unsure assert on the
        // result before following it.
        Value k(key);
        CDS_MapEntry* e = g_DsMaps.Get(index) ? g_DsMaps.Get(index)->Find(&k.v) : nullptr;
        return e ? &e->value : nullptr;
    }
};

TEST_F(JsonBuiltins, RowsInOrder)
{
    // Ids are handed out in registration order, so the four rows must stay next to each other in
    // this sequence.
    int32_t first = IndexOf("json_encode");
    EXPECT_EQ(IndexOf("json_decode"), first + 1);
    EXPECT_EQ(IndexOf("json_stringify"), first + 2);
    EXPECT_EQ(IndexOf("json_parse"), first + 3);
}

TEST_F(JsonBuiltins, TextLayout)
{
    int32_t m;
    NewMap(&m);
    Call("ds_map_add", {DsN(m), DsS("a"), DsN(1)});
    EXPECT_EQ(Str(Call("json_encode", {DsN(m)})), "{ \"a\": 1.0 }");
    // No map has this id, and json_encode answers with empty text instead of raising.
    EXPECT_EQ(Str(Call("json_encode", {DsN(m + 7)})), "");

    struct Case {
        const char* what;
        Value value;
        const char* text;
    };
    // The int64 rows mark the borders between three layouts. 2147483646 prints as an integer,
    // 2147483647 already prints as a real with ".0", and 2^60 + 1, which a double cannot hold
    // exactly, becomes a marked string with its hexadecimal digits. NaN and the infinities become
    // quoted words, because JSON has no numbers for them.
    const Case cases[] = {
        {"array", MakeArray({Num(1), Value("x").v, RValue_Bool(true)}), "[ 1.0, \"x\", true ]"},
        {"empty array", MakeArray({}), "[ ]"},
        {"nan", Value(Num(RValue_NaN())), "\"nan\""},
        {"infinity", Value(Num(INFINITY)), "\"infinity\""},
        {"-infinity", Value(Num(-INFINITY)), "\"-infinity\""},
        {"fraction", Value(Num(0.5)), "0.5"},
        {"int32", Value(RValue_Int32(-3)), "-3"},
        {"int64 at the 32-bit edge", Value(RValue_Int64(2147483647)), "2147483647.0"},
        {"int64 inside", Value(RValue_Int64(2147483646)), "2147483646"},
        {"int64 beyond doubles", Value(RValue_Int64((1LL << 60) + 1)), "\"@i64@1000000000000001$i64$\""},
        {"undefined", Value(RValue_Undefined()), "null"},
        {"null pointer", Value(RValue_Ptr(nullptr)), "null"},
        {"escapes", Value("q\"/\\\b\t\n\r\x01" "\xc3\xa9"), "\"q\\\"\\/\\\\\\b\\t\\n\\r\\u0001\xc3\xa9\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Stringify(c.value.v), c.text) << c.what;
    EXPECT_EQ(Error("json_stringify", {}), "json_stringify expects a parameter");
}

TEST_F(JsonBuiltins, StructMembersAndCycles)
{
    Value s;
    QBObjectBase* o = VM_NewStruct(&s.v);
    Object_InitPlain(&s.v);
    Struct_SetReal(o, "hp", 3, 7);
    EXPECT_EQ(Stringify(s.v), "{ \"hp\": 3.0 }");
    // The struct now holds itself. The encoder writes null where it meets an object it is still
    // writing, so the text stays finite.
    Struct_SetValue(o, "self", &s.v, 7);
    EXPECT_EQ(Stringify(s.v), "{ \"hp\": 3.0, \"self\": null }");
    Struct_SetValue(o, "self", &s.v, 7);
    // Overwriting the member with undefined breaks the cycle, so the struct no longer refers to
    // itself when the test ends.
    RValue undef = RValue_Undefined();
    Struct_SetValue(o, "self", &undef, 7);

    // A map nested in itself: the inner occurrence is null.
    int32_t m;
    NewMap(&m);
    Call("ds_map_add_map", {DsN(m), DsS("me"), DsN(m)});
    EXPECT_EQ(Str(Call("json_encode", {DsN(m)})), "{ \"me\": null }");
    // Break the cycle before the tables are emptied.
    Call("ds_map_delete", {DsN(m), DsS("me")});
}

TEST_F(JsonBuiltins, NestedListsAndNumberKeys)
{
    int32_t m;
    NewMap(&m);
    int32_t l = static_cast<int32_t>(Create("ds_list_create"));
    Call("ds_list_add", {DsN(l), DsN(2), DsS("y")});
    // Number keys become text in the output: 5 is written as "5", while 1.5 gets two decimals and
    // becomes "1.50".
    Call("ds_map_add_list", {DsN(m), DsN(5), DsN(l)});
    Call("ds_map_add", {DsN(m), DsN(1.5), DsN(0)});
    // The members are searched for one by one, so the test does not depend on the order in which
    // the map gives its number keys.
    std::string text = Str(Call("json_encode", {DsN(m)}));
    EXPECT_NE(text.find("\"5\": [ 2.0, \"y\" ]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"1.50\": 0.0"), std::string::npos) << text;
}

TEST_F(JsonBuiltins, DecodeWrapsAndBuildsStructures)
{
    struct Case {
        const char* what;
        Value arg;
        const char* defaultText;  // null: "default" holds a list
    };
    // Text that is not a JSON object still yields a map, with the whole content under "default". A
    // number argument is turned into text first, so 3 arrives as "3.00". "[1, 2,]" is not valid
    // JSON because of its last comma, so it is kept as a word and not read as a list.
    const Case cases[] = {
        {"plain word", Value("hello"), "hello"},
        {"number argument", Value(Num(3)), "3.00"},
        {"escapes read as in a string", Value("a\\tb\\u00e9 c:\\\\x"), "a\tb\xC3\xA9 c:\\x"},
        {"control characters kept", Value("two\nlines\n"), "two\nlines\n"},
        {"lenient array", Value("[1, 2,]"), "[1, 2,]"},
        {"array", Value("[1, \"s\", null, {\"k\": true}]"), nullptr},
    };
    for (const Case& c : cases) {
        int32_t index = static_cast<int32_t>(Real("json_decode", {c.arg}));
        ASSERT_GE(index, 0) << c.what;
        EXPECT_EQ(g_DsMaps.Get(index)->Size(), 1) << c.what;
        RValue* v = Member(index, "default");
        ASSERT_TRUE(v) << c.what;
        if (c.defaultText) {
            EXPECT_EQ(TextOf(v), c.defaultText) << c.what;
            continue;
        }
        // The mark bits in kind say that the number in val is a list id. Without the check, an
        // ordinary number could be taken for one.
        ASSERT_TRUE(v->kind & DS_MARK_LIST) << c.what;
        CDS_List* list = g_DsLists.Get(static_cast<int32_t>(v->val));
        ASSERT_EQ(list->Size(), 4);
        EXPECT_EQ(list->GetAt(0)->val, 1.0);
        EXPECT_EQ(TextOf(list->GetAt(1)), "s");
        // Inside a list a JSON null becomes undefined, whereas the object member "n" further down
        // comes back as a null pointer.
        EXPECT_EQ(list->GetAt(2)->kind, KIND_UNDEFINED);
        EXPECT_TRUE(list->GetAt(3)->kind & DS_MARK_MAP);
    }
    // Text that cannot stand between two quotes is no string either: never members of its own.
    for (const char* undecodable : {"", "x\", \"evil\": \"1", "[1], \"evil\": [2]", "{ \"a\": }",
                                    "{ \"a\": 1, }", "{\"confirm\": [13", "c:\\x"})
        EXPECT_EQ(Real("json_decode", {DsS(undecodable)}), -1) << undecodable;

    // The byte order mark and the white space around the object are skipped. The marked string
    // under "i" is turned back into an int64 and is not kept as text.
    int32_t obj = static_cast<int32_t>(Real("json_decode", {DsS("\xEF\xBB\xBF { \"n\": null, \"b\": false, \"i\": \"@i64@1000000000000001$i64$\" } ")}));
    ASSERT_GE(obj, 0);
    EXPECT_EQ(Member(obj, "n")->kind, KIND_PTR);
    EXPECT_EQ(Member(obj, "b")->val, 0.0);
    EXPECT_EQ(Member(obj, "i")->kind, KIND_INT64);
    EXPECT_EQ(Member(obj, "i")->v64, (1LL << 60) + 1);
}

// Maps of like objects share their key strings: each map still finds every key, also with more
// names than are kept (so kept ones give way), escaped names, and a nested object's names read
// between its parent's key and the parent's member.
TEST_F(JsonBuiltins, DecodedMapsOfLikeObjectsFindEveryKey)
{
    // Builds a hundred members, k0 to k99. The same run is used under both "outer" and "last", so
    // the names of the first object come round again after many others have been read.
    std::string many;
    for (int k = 0; k < 100; ++k) many += (k ? ", \"k" : "\"k") + std::to_string(k) + "\": " + std::to_string(k);
    const std::string text = "{ \"rows\": [{\"id\": 1, \"t\\u00e9\": \"a\"}, {\"id\": 2, \"t\\u00e9\": \"b\"}], \"outer\": {" +
                             many + "}, \"id\": 3, \"last\": {" + many + "} }";
    const int32_t root = static_cast<int32_t>(Real("json_decode", {DsS(text.c_str())}));
    ASSERT_GE(root, 0);
    EXPECT_EQ(Member(root, "id")->val, 3.0);
    ASSERT_TRUE(Member(root, "rows")->kind & DS_MARK_LIST);
    CDS_List* rows = g_DsLists.Get(static_cast<int32_t>(Member(root, "rows")->val));
    ASSERT_EQ(rows->Size(), 2);
    // Holds the key string of "id" from each row. Comparing the pointers, not the characters,
    // shows that both maps refer to one shared string.
    RefCountedString* keyRecords[2] = {};
    for (int r = 0; r < 2; ++r) {
        const int32_t row = static_cast<int32_t>(rows->GetAt(r)->val);
        EXPECT_EQ(Member(row, "id")->val, r + 1.0);
        ASSERT_TRUE(Member(row, "t\xC3\xA9"));
        EXPECT_EQ(TextOf(Member(row, "t\xC3\xA9")), r ? "b" : "a");
        Value id("id");
        keyRecords[r] = g_DsMaps.Get(row)->Find(&id.v)->key.pString;
    }
    EXPECT_EQ(keyRecords[0], keyRecords[1]) << "one string for the name";
    for (const char* name : {"outer", "last"}) {
        ASSERT_TRUE(Member(root, name) && (Member(root, name)->kind & DS_MARK_MAP)) << name;
        const int32_t inner = static_cast<int32_t>(Member(root, name)->val);
        EXPECT_EQ(g_DsMaps.Get(inner)->Size(), 100);
        for (int k = 0; k < 100; k += 7) EXPECT_EQ(Member(inner, ("k" + std::to_string(k)).c_str())->val, k) << name;
    }
    // Destroying the root and then decoding a new text checks that keys shared within the first
    // text are not relied on by the second.
    Call("ds_map_destroy", {DsN(root)});
    const int32_t again = static_cast<int32_t>(Real("json_decode", {DsS("{\"id\": 4}")}));
    EXPECT_EQ(Member(again, "id")->val, 4.0) << "a later text makes its own keys";
}

TEST_F(JsonBuiltins, ParseBuildsStructsAndArrays)
{
    Value r = Call("json_parse", {DsS("{ \"list\": [1, [2], null], \"name\": \"n\", \"none\": null }")});
    ASSERT_EQ(r.v.kind, KIND_OBJECT);
    QBObjectBase* o = r.v.pObj;
    // Parsed objects carry the class name of struct literals.
    EXPECT_STREQ(o->className, "___struct___");
    RValue* list = o->FindMemberByName("list");
    ASSERT_EQ(list->kind, KIND_ARRAY);
    ASSERT_EQ(list->pArray->length, 3);
    EXPECT_EQ(list->pArray->items[0].val, 1.0);
    EXPECT_EQ(list->pArray->items[1].kind, KIND_ARRAY);
    // json_parse gives a null pointer for null both inside arrays and as a member, unlike the
    // undefined that json_decode puts in lists.
    EXPECT_EQ(list->pArray->items[2].kind, KIND_PTR);
    EXPECT_EQ(TextOf(o->FindMemberByName("name")), "n");
    EXPECT_EQ(o->FindMemberByName("none")->kind, KIND_PTR);

    // The marked int64 round-trips through text.
    Value big(RValue_Int64((1LL << 60) + 1));
    // 2^60 + 1 would lose its last digit as a double. The marked string keeps all 64 bits, and the
    // parser recognises it and restores the kind as well.
    Value back = Call("json_parse", {Call("json_stringify", {big})});
    EXPECT_EQ(back.v.kind, KIND_INT64);
    EXPECT_EQ(back.v.v64, (1LL << 60) + 1);

    // Empty text gives undefined without an error, the text null gives a null pointer, and a text
    // that breaks off raises. Callers can therefore tell the three apart.
    EXPECT_TRUE(IsUndefined(Call("json_parse", {DsS("")})));
    EXPECT_EQ(Call("json_parse", {DsS("null")}).v.kind, KIND_PTR);
    EXPECT_EQ(Error("json_parse", {DsS("{ \"a\": ")}), "JSON parse error");
    EXPECT_EQ(Error("json_parse", {DsN(4)}), "json_parse : expects a string argument");
}

TEST_F(JsonBuiltins, ParseIntoMapAndEncodeMapText)
{
    // With -1 as the target a new map is made and its id returned. Text that is no object gives
    // -1.
    EXPECT_EQ(JSON_ParseIntoMap("[1]", -1), -1);
    EXPECT_EQ(JSON_ParseIntoMap("nope", -1), -1);
    int32_t m = JSON_ParseIntoMap("{\"a\": 1}", -1);
    ASSERT_GE(m, 0);
    // Parsing into an existing map adds to it and still returns -1, the same as a failure. The
    // size of 2 is what shows that "b" arrived.
    EXPECT_EQ(JSON_ParseIntoMap("{\"b\": 2}", m), -1);
    EXPECT_EQ(g_DsMaps.Get(m)->Size(), 2);
    Value holder("old");
    // For a missing map this writes an empty object over the old text, whereas json_encode returns
    // empty text in the same case.
    JSON_EncodeMapText(m + 50, &holder.v);
    EXPECT_EQ(Str(holder), "{ }");
}

// Plain JSON is read straight into values and anything else through the tokener; both give
// what the tokener's rules give, and neither takes more than JSON allows.
TEST_F(JsonBuiltins, ParseFollowsTheTokenersRules)
{
    // The built-in variables are set up so that a member named x, which is also a built-in name,
    // goes through that lookup. The last line of the test frees them again.
    Variable_InitBuiltins();
    struct Case {
        const char* what;
        std::string text;
        std::string stringified;
    };
    // The integer 99999999999999999999 is clamped to 2^63 - 1, and as a double that rounds to
    // 9223372036854775808. The integer -0 loses its sign while the real -0.0 keeps it. 1e400
    // becomes infinity, which is then written as a quoted word, and 1e-400 becomes zero. Half of a
    // surrogate pair is replaced by U+FFFD, and an escaped zero cuts the string there.
    const Case cases[] = {
        {"built-in variable name", "{\"x\": 5}", "{ \"x\": 5.0 }"},
        {"a repeated member keeps its first place and last value", "{\"a\": 1, \"b\": 2, \"a\": [3]}",
         "{ \"a\": [ 3.0 ], \"b\": 2.0 }"},
        {"integers saturate at 64 bits", "[99999999999999999999, -99999999999999999999]",
         "[ 9223372036854775808.0, -9223372036854775808.0 ]"},
        {"integer and real zeros", "[-0, -0.0, 1e2, 1E-2]", "[ 0.0, -0.0, 100.0, 0.010000000000000000208166817117217 ]"},
        {"reals beyond range", "[1e400, 1e-400]", "[ \"infinity\", 0.0 ]"},
        {"escapes", "[\"\\u00e9\\ud83d\\ude00\\/\\n\\\"\"]", "[ \"\xc3\xa9\xf0\x9f\x98\x80\\/\\n\\\"\" ]"},
        {"a lone surrogate", "[\"\\ud83d\"]", "[ \"\xef\xbf\xbd\" ]"},
        {"an escaped zero ends the text", "[\"a\\u0000b\"]", "[ \"a\" ]"},
        {"white space around", " \t\r\n[1]\n", "[ 1.0 ]"},
    };
    for (const Case& c : cases) {
        Value parsed = Call("json_parse", {DsS(c.text.c_str())});
        EXPECT_EQ(Stringify(parsed.v), c.stringified) << c.what;
    }
    // What JSON forbids, the lenient forms of the tokener included.
    const char* const rejected[] = {
        "{ \"a\": }", "[1,,2]", ".5", "[-]", "[\"\\a\"]", "  ", "[1, 2,]", "{\"x\": 5,}", "['a']", "{a: 1}",
        "/* c */ [1]", "[1] // c", "[1] x", "{\"a\": 1}{", "[TRUE]", "[NaN]", "[-Infinity]", "[01]", "[-01]",
        "[1.]", "[1.e5]", "[+1]", "[0x10]", "[1e]", "[\"\\x41\"]", "[\"\\u12\"]", "[\"a\tb\"]", "[\"a\nb\"]",
        "\f[1]", "[1 2]", "[\"open\"",
    };
    for (const char* text : rejected) EXPECT_EQ(Error("json_parse", {DsS(text)}), "JSON parse error") << text;

    // Members take the plain attributes whichever way the text was read.
    for (const char* text : {"{\"hp\": 1}", "{\"hp\": 0, \"hp\": 1}"}) {
        // The second text repeats a name and so takes the tokener's path, while the first is read
        // directly.
        Value parsed = Call("json_parse", {DsS(text)});
        EXPECT_EQ(parsed.v.pObj->FindMemberByName("hp")->flags, MEMBER_PLAIN) << text;
    }
    Variable_FreeBuiltins();
}

TEST_F(JsonBuiltins, DecodeFollowsTheTokenersRules)
{
    // A repeated member is left to the tokener: the map and list read for the dropped value
    // must not stay behind.
    int32_t slots = 0;
    // The counts are taken before decoding, since earlier structures may still be alive.
    // Afterwards just the root map and the list under "b" may be added; the map and the list first
    // read for "a" must be gone. The value returned through slots is not used.
    int32_t maps = DsMap_CountLive(&slots), lists = DsList_CountLive(&slots);
    int32_t m = static_cast<int32_t>(Real("json_decode", {DsS("{\"a\": {\"n\": [1]}, \"b\": [2], \"a\": 3}")}));
    ASSERT_GE(m, 0);
    EXPECT_EQ(Member(m, "a")->val, 3.0);
    ASSERT_TRUE(Member(m, "b")->kind & DS_MARK_LIST);
    EXPECT_EQ(g_DsLists.Get(static_cast<int32_t>(Member(m, "b")->val))->Size(), 1);
    EXPECT_EQ(DsMap_CountLive(&slots), maps + 1);
    EXPECT_EQ(DsList_CountLive(&slots), lists + 1);

}

// Text nested n levels: arrays in arrays, or objects holding one member "k".
std::string NestedText(int n, bool objects)
{
    std::string text;
    // The spacing is the encoder's own, so a nested text can be compared directly with what
    // json_stringify writes. The number in the middle is not a level: n counts brackets alone.
    for (int i = 0; i < n; ++i) text += objects ? "{ \"k\": " : "[ ";
    text += "1.0";
    for (int i = 0; i < n; ++i) text += objects ? " }" : " ]";
    return text;
}

// Encoding and decoding share one nesting limit: what is written up to it reads back, and past
// it both directions raise instead of recursing until the stack runs out.
TEST_F(JsonBuiltins, OneNestingLimitForBothDirections)
{
    Variable_InitBuiltins();
    // Both shapes are run because arrays and objects nest through different code, and each must
    // stop at the same depth.
    for (bool objects : {false, true}) {
        const std::string deepest = NestedText(kJsonDepthLimit, objects);
        const std::string tooDeep = NestedText(kJsonDepthLimit + 1, objects);
        const char* what = objects ? "objects" : "arrays";
        Value parsed = Call("json_parse", {DsS(deepest.c_str())});
        EXPECT_EQ(Stringify(parsed.v), deepest) << what;
        EXPECT_EQ(Error("json_parse", {DsS(tooDeep.c_str())}), kJsonTooDeepMessage) << what;
        // Read through the tokener as well: a repeated member is left to it.
        const std::string repeated = "{ \"k\": 0, \"k\": " + tooDeep + " }";
        // The text has one level more than tooDeep, and its repeated name sends it to the tokener,
        // so the limit must hold on that path too.
        if (objects) {
            EXPECT_EQ(Error("json_parse", {DsS(repeated.c_str())}), kJsonTooDeepMessage);
        } else {
            // The map json_decode wraps an array text in is a level of its own.
            EXPECT_EQ(Error("json_decode", {DsS(deepest.c_str())}), kJsonTooDeepMessage);
            // One level fewer leaves room for the wrapping map: the limit less one for the arrays,
            // plus one for the map, is exactly the limit.
            int32_t d = static_cast<int32_t>(Real("json_decode", {DsS(NestedText(kJsonDepthLimit - 1, false).c_str())}));
            EXPECT_TRUE(Member(d, "default")->kind & DS_MARK_LIST);
        }

        // json_decode keeps no silent text form of a deep structure.
        const std::string wrapped = objects ? deepest : "{ \"k\": " + NestedText(kJsonDepthLimit - 1, false) + " }";
        // Both wrapped texts are exactly at the limit. For arrays, the outer object takes one
        // level and the nested arrays take the rest.
        int32_t m = static_cast<int32_t>(Real("json_decode", {DsS(wrapped.c_str())}));
        ASSERT_GE(m, 0) << what;
        EXPECT_EQ(Str(Call("json_encode", {DsN(m)})), wrapped) << what;
        EXPECT_EQ(Error("json_decode", {DsS(tooDeep.c_str())}), kJsonTooDeepMessage) << what;
        // This entry point reports a text that is too deep with -1 and does not raise.
        EXPECT_EQ(JSON_ParseIntoMap(tooDeep.c_str(), -1), -1) << what;
    }

    // Values far deeper than the limit raise rather than overflow the native stack.
    for (int depth : {kJsonDepthLimit + 1, 100000}) {
        // The empty array and the empty struct are level one, so the loop starts at 1 and adds
        // depth - 1 layers. Each pass wraps the previous value in a new one, which needs no
        // recursion and can build values far deeper than any text would be accepted.
        Value array = MakeArray({});
        Value s;
        VM_NewStruct(&s.v);
        Object_InitPlain(&s.v);
        for (int i = 1; i < depth; ++i) {
            array = MakeArray({array.v});
            Value outer;
            QBObjectBase* o = VM_NewStruct(&outer.v);
            Object_InitPlain(&outer.v);
            Struct_SetValue(o, "k", &s.v, 7);
            // The new outer struct takes the place of the old one, which stays reachable as its
            // member "k".
            s = std::move(outer);
        }
        EXPECT_EQ(Error("json_stringify", {array}), kJsonTooDeepMessage) << depth;
        EXPECT_EQ(Error("json_stringify", {s}), kJsonTooDeepMessage) << depth;
    }
    // Exactly at the limit, with the empty innermost array counted as a level. The text must be
    // accepted both ways, so the limit itself is still allowed.
    Value atLimit = MakeArray({});
    for (int i = 1; i < kJsonDepthLimit; ++i) atLimit = MakeArray({atLimit.v});
    Value text = Call("json_stringify", {atLimit});
    EXPECT_EQ(Stringify(Call("json_parse", {text}).v), Str(text));

    // Maps holding maps: json_encode stops at the same limit.
    int32_t outer = 0, inner = 0;
    // The empty innermost map is one level and the loop adds kJsonDepthLimit more, which puts the
    // outermost map one level past the limit.
    NewMap(&inner);
    for (int i = 0; i < kJsonDepthLimit; ++i) {
        NewMap(&outer);
        Call("ds_map_add_map", {DsN(outer), DsS("k"), DsN(inner)});
        // The map just made becomes the content of the next one, so when the loop ends outer holds
        // the whole chain.
        inner = outer;
    }
    EXPECT_EQ(Error("json_encode", {DsN(outer)}), kJsonTooDeepMessage);
    Variable_FreeBuiltins();
}

TEST_F(JsonBuiltins, NumberAndNameLayout)
{
    struct Case {
        double x;
        const char* text;
    };
    // Reals are written with up to 32 significant digits, so 0.1 shows the digits of its nearest
    // double. Whole numbers get ".0" to mark them as reals: 123 gives "123.0". Very large and very
    // small values switch to an exponent, and the last row is the smallest positive double.
    const Case cases[] = {
        {0.1, "0.10000000000000000555111512312578"},
        {-0.0, "-0.0"},
        {123, "123.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e32, "1.0000000000000000536616220439347e+32"},
        {1e-5, "1.0000000000000000818030539140313e-05"},
        {5e-324, "4.9406564584124654417656879286822e-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(Stringify(Num(c.x)), c.text) << c.text;

    // Keys that name one member: the later value takes the earlier one's place.
    int32_t m;
    // The number 1 and the string "1" are separate keys in the map but give the same member name
    // in the text.
    NewMap(&m);
    Call("ds_map_add", {DsN(m), DsN(1), DsS("number")});
    Call("ds_map_add", {DsN(m), DsS("1"), DsS("string")});
    std::string text = Str(Call("json_encode", {DsN(m)}));
    // The text must begin with the member "1". The second search starts at position 3, just past
    // that name's opening quote at position 2, so it would find a repeated name. Which of the two
    // values remains is not checked.
    EXPECT_NE(text.find("{ \"1\": "), std::string::npos) << text;
    EXPECT_EQ(text.find("\"1\"", 3), std::string::npos) << text;
}
}  // namespace
