// The asset tag store through its built-ins, and the TAGS chunk reader.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Function/Asset_Lookup.h"
#include "runner/Tags/TagManager.h"
#include "tests/Function/ValueCalls.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;
using valuecalls::Call;
using valuecalls::Error;

// Returns its arguments as a script array, in order. The tests use it through List to build the
// array arguments of the tag built-ins.
KSL_SCRIPT(ksltest_tag_array)
{
    Value out = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < c.argc(); ++i) out[i] = c.arg(i);
    return out;
}

namespace {

// The tag store is shared by the whole process, so it is emptied on both sides of each test. The
// base game is set up before the store is touched and taken down after it.
class TagBuiltins : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        KslGame::SetUp();
        Tags_Free();
    }
    void TearDown() override
    {
        Tags_Free();
        KslGame::TearDown();
    }
    double Number(const char* name, std::vector<Value> args) { return Call(name, std::move(args)).real(); }
    template <class... T>
    Value List(T... values)
    {
        return Run(ksl_Script_ksltest_tag_array, nullptr, values...);
    }
    // An array answer as texts (numbers written as integers), in order.
    std::vector<std::string> Items(const Value& array)
    {
        std::vector<std::string> out;
        // A null array gives an empty list, so a query with no answer can be compared with
        // Texts{}.
        RefDynamicArrayOfRValue* a = array.v.pArray;
        for (int32_t i = 0; a && i < a->length; ++i) {
            RValue* item = &a->items[i];
            // Numbers go through int, so an id held as the double 3.0 reads "3" and not
            // "3.000000".
            out.push_back(RValue_GetKind(item) == KIND_STRING ? RValue_GetStringOrEmpty(item)
                                                              : std::to_string(int(item->val)));
        }
        return out;
    }
    // Keeps the order of the stored list, which the tests on removing and loading rely on.
    std::vector<std::string> TagsOf(int32_t index, int32_t kind)
    {
        return Items(Call("asset_get_tags", {index, kind}));
    }
    using Texts = std::vector<std::string>;
};

// The result tells whether the call added anything, not how many tags it added.
TEST_F(TagBuiltins, AddingGrowsTheListOnceForEachNewTagAndTagsKeepTheirCase)
{
    // The same tag given twice in one call is stored once.
    EXPECT_EQ(Number("asset_add_tags", {1, List("ui", "ui"), int(ASSET_SPRITE)}), 1.0);
    EXPECT_EQ(Number("asset_add_tags", {1, "ui", int(ASSET_SPRITE)}), 0.0) << "already there";
    EXPECT_EQ(Number("asset_add_tags", {1, "", int(ASSET_SPRITE)}), 0.0) << "an empty text is no tag";
    EXPECT_EQ(TagsOf(1, int(ASSET_SPRITE)), Texts{"ui"});
    EXPECT_EQ(Number("asset_has_tags", {1, "ui", int(ASSET_SPRITE)}), 1.0);
    EXPECT_EQ(Number("asset_has_tags", {1, "UI", int(ASSET_SPRITE)}), 1.0) << "UI was never a tag: dropped, all hold";
    // This makes "UI" a known tag through another asset. The question asked of asset 1 just before
    // now gets the opposite answer, although asset 1 itself has not changed.
    EXPECT_EQ(Number("asset_add_tags", {2, "UI", int(ASSET_SPRITE)}), 1.0);
    EXPECT_EQ(Number("asset_has_tags", {1, "UI", int(ASSET_SPRITE)}), 0.0) << "case-sensitive once UI is a tag";
    EXPECT_EQ(Number("asset_has_any_tag", {1, List("UI", "ui"), int(ASSET_SPRITE)}), 1.0);

    EXPECT_EQ(Number("asset_add_tags", {3, List("ok", 7, Value()), int(ASSET_FONT)}), 1.0);
    EXPECT_EQ(TagsOf(3, int(ASSET_FONT)), Texts{"ok"}) << "elements that are not texts are skipped";
    EXPECT_EQ(Number("asset_add_tags", {-1, "ok", int(ASSET_FONT)}), 0.0);
}

// A cleared asset keeps an empty list, which is not the same as having no list. Asset 4 is cleared
// and asset 5 was never tagged.
TEST_F(TagBuiltins, NeverSeenTagsAnswerWhetherTheAssetHasAList)
{
    Call("asset_add_tags", {4, "keep", int(ASSET_OBJECT)});
    EXPECT_EQ(Number("asset_clear_tags", {4, int(ASSET_OBJECT)}), 1.0);
    EXPECT_EQ(TagsOf(4, int(ASSET_OBJECT)), Texts{});
    EXPECT_EQ(Number("asset_clear_tags", {5, int(ASSET_OBJECT)}), 0.0) << "no list to clear";
    const struct {
        int32_t index;
        // With both tags unknown nothing is left to look for. For asset 4 "all" then holds and
        // "any" does not; asset 5 has no list, so both are 0.
        double all, any;
    } cases[] = {{4, 1, 0}, {5, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Number("asset_has_tags", {c.index, List("never", "seen"), int(ASSET_OBJECT)}), c.all) << c.index;
        EXPECT_EQ(Number("asset_has_any_tag", {c.index, List("never", "seen"), int(ASSET_OBJECT)}), c.any) << c.index;
    }
}

// Removal does not keep the order of the list, so code that walks the tags must not depend on it.
TEST_F(TagBuiltins, RemovingMovesTheLastTagIntoTheGap)
{
    // The list runs a, b, c; without b it is a, c, as the last tag fills slot 1. Adding b gives a,
    // c, b, and removing a then moves b to the front: b, c.
    Call("asset_add_tags", {0, List("a", "b", "c"), int(ASSET_ROOM)});
    EXPECT_EQ(Number("asset_remove_tags", {0, "b", int(ASSET_ROOM)}), 1.0);
    EXPECT_EQ(TagsOf(0, int(ASSET_ROOM)), (Texts{"a", "c"}));
    Call("asset_add_tags", {0, "b", int(ASSET_ROOM)});
    EXPECT_EQ(Number("asset_remove_tags", {0, "a", int(ASSET_ROOM)}), 1.0);
    EXPECT_EQ(TagsOf(0, int(ASSET_ROOM)), (Texts{"b", "c"}));
    // Zero means nothing was removed: "a" is already gone from this asset and "zzz" was never on
    // it.
    EXPECT_EQ(Number("asset_remove_tags", {0, List("a", "zzz"), int(ASSET_ROOM)}), 0.0);
    EXPECT_EQ(Number("asset_remove_tags", {9, "b", int(ASSET_ROOM)}), 0.0) << "no list";
}

// Index 3 is tagged both as a sprite and as a font, which are two separate assets that share a
// number.
TEST_F(TagBuiltins, QueriesListEachTaggedAssetOnceForTheKindAsked)
{
    Call("asset_add_tags", {3, List("ui", "hud"), int(ASSET_SPRITE)});
    Call("asset_add_tags", {3, "ui", int(ASSET_FONT)});
    Call("asset_add_tags", {5, "hud", int(ASSET_OBJECT)});
    Call("asset_add_tags", {6, "other", int(ASSET_OBJECT)});
    // Sorted before comparing, so that the test does not depend on the order in which the store
    // lists its assets.
    auto sorted = [](Texts t) {
        std::sort(t.begin(), t.end());
        return t;
    };
    // Kind -1 asks for all kinds. Sprite 3 holds both tags but is listed once; the second "3" is
    // the font, and object 6 has neither tag.
    EXPECT_EQ(sorted(Items(Call("tag_get_asset_ids", {List("ui", "hud"), -1}))), (Texts{"3", "3", "5"}));
    EXPECT_EQ(Items(Call("tag_get_asset_ids", {List("ui", "hud"), int(ASSET_SPRITE)})), Texts{"3"});
    EXPECT_EQ(Items(Call("tag_get_asset_ids", {"nothing", -1})), Texts{});
    EXPECT_EQ(Items(Call("tag_get_assets", {"never"})), Texts{});
}

// An asset given by number needs its kind as a further argument, since the number alone does not
// say which asset is meant. An asset given by name may leave the kind out.
TEST_F(TagBuiltins, ArgumentErrors)
{
    EXPECT_EQ(Error("asset_get_tags", {3}), "asset_get_tags() - asset type argument is required");
    EXPECT_EQ(Error("asset_add_tags", {3, "x"}), "asset_add_tags() - asset type argument is required");
    EXPECT_EQ(Error("asset_has_any_tag", {3, "x"}), "asset_has_any_tag() - asset type argument is required");
    EXPECT_EQ(Error("asset_has_tags", {3}), "asset_has_tag() - wrong number of arguments");
    EXPECT_EQ(Error("tag_get_assets", {}), "tag_get_assets() - wrong number of arguments");
    EXPECT_EQ(Number("asset_add_tags", {"no_such_asset", "x"}), 0.0) << "an unknown name adds nothing";
    EXPECT_EQ(Items(Call("asset_get_tags", {"no_such_asset"})), Texts{});

    CaptureConsole log;
    tagIConsole* saved = g_ReleaseLog;
    // The global log points at a local object from here on, so it must be set back before the
    // function returns.
    g_ReleaseLog = &log;
    // A number in place of the tags is no script error: the call answers 0 and writes one line to
    // the log.
    EXPECT_EQ(Number("asset_add_tags", {1, 5, int(ASSET_SPRITE)}), 0.0);
    EXPECT_EQ(Number("asset_has_any_tag", {1, 5, int(ASSET_SPRITE)}), 0.0);
    g_ReleaseLog = saved;
    EXPECT_EQ(log.text, "asset_add_tags: parameter 2 should be string or array of strings\n"
                        "asset_has_tag: parameter 2 should be string or array of strings\n");
}

// A chunk and its texts in one image: the body at 0, the texts after it.
struct TagsImage {
    std::vector<uint8_t> bytes;
    // Appends the four bytes in the byte order of the machine running the test.
    void U32(uint32_t w) { bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); }
    // Overwrites four bytes already in the image, so at + 4 must not exceed its size.
    void Put(size_t at, uint32_t w) { std::memcpy(&bytes[at], &w, 4); }
    // Returns the offset at which the text starts, which is the value a reference to it has to
    // hold.
    uint32_t Text(const char* s)
    {
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        return at;
    }
};

// version 1, tags "ui" and "hud", one record: sprite 2 with both.
TagsImage GoodChunk(uint32_t version)
{
    // The body is six words, 24 bytes: version at 0, tag count at 4, two tag references at 8 and
    // 12, record count at 16 and the record reference at 20. The record takes bytes 24 to 39,
    // followed by "ui" at 40 and "hud" at 43, 47 bytes in all.
    TagsImage image;
    image.U32(version);
    image.U32(2);
    image.U32(0), image.U32(0);  // tag references, set below
    image.U32(1);
    image.U32(0);  // the record's reference
    const size_t bodyEnd = image.bytes.size();
    const uint32_t record = uint32_t(bodyEnd);
    // The kind goes in the top byte and the asset index, here 2, in the lower 24 bits.
    image.U32(uint32_t(int(ASSET_SPRITE)) << 24 | 2);
    image.U32(2);
    image.U32(0), image.U32(0);
    const uint32_t ui = image.Text("ui"), hud = image.Text("hud");
    // The references are filled in last because the offsets of the texts are known only once they
    // are appended. They count from the start of the image.
    image.Put(8, ui), image.Put(12, hud), image.Put(20, record), image.Put(record + 8, ui), image.Put(record + 12, hud);
    return image;
}

TEST_F(TagBuiltins, TheChunkReaderFillsTheStoreAndRefusesWhatItCannotTrust)
{
    TagsImage good = GoodChunk(1);
    // 24 is the size of the body alone. The whole image is passed with its own size as well,
    // because the record and the texts lie behind the body.
    EXPECT_TRUE(Tags_Load(good.bytes.data(), 24, good.bytes.data(), good.bytes.size()));
    EXPECT_EQ(TagsOf(2, int(ASSET_SPRITE)), (Texts{"ui", "hud"}));
    // Tags that come from a chunk must match those passed by scripts, or "ui" would be added a
    // second time.
    EXPECT_EQ(Number("asset_add_tags", {2, "ui", int(ASSET_SPRITE)}), 0.0) << "the loaded text is the interned one";

    CaptureConsole log;
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &log;
    TagsImage other = GoodChunk(2);
    EXPECT_FALSE(Tags_Load(other.bytes.data(), 24, other.bytes.data(), other.bytes.size()));
    TagsImage overCount = GoodChunk(1);
    // Word 4 is the tag count. A thousand references would take 4000 bytes, far more than the
    // 24-byte body holds.
    overCount.Put(4, 1000);
    EXPECT_FALSE(Tags_Load(overCount.bytes.data(), 24, overCount.bytes.data(), overCount.bytes.size()));
    TagsImage farRecord = GoodChunk(1);
    // Word 20 is the reference to the record, which now points far behind the 47-byte image.
    farRecord.Put(20, 100000);
    EXPECT_FALSE(Tags_Load(farRecord.bytes.data(), 24, farRecord.bytes.data(), farRecord.bytes.size()));
    g_ReleaseLog = saved;
    EXPECT_EQ(log.text, "unknown TAGS_VERSION:2 expected:1\n"
                        "TAGS chunk: damaged, no tags loaded\n"
                        "TAGS chunk: damaged, no tags loaded\n");
    // Sprite 2 had both tags after the first load, so this also shows that a failed load drops
    // what was there before.
    EXPECT_EQ(TagsOf(2, int(ASSET_SPRITE)), Texts{}) << "a refused chunk leaves the store empty";
}

}  // namespace
