// The asset chunks read back from their bytes: where SPRT bodies start by form and version,
// where FONT keeps its glyph count by bytecode version, the shapes of BGND, TGIN, EMBI, FEDS
// and LANG, and TAGS asset records whose tag references are offsets of the tag list.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/WrittenFile.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/SpriteWriter.h"

using namespace datawriter;

namespace {

// Runs the callback on a fresh writer and wraps the finished bytes, so a test's file holds just
// the chunks its callback asked for.
template <class Write>
WrittenFile Written(Write write)
{
    DataWriter w;
    write(w);
    return {w.Finish()};
}

// A width of 9 needs two bytes per mask row, so with a height of 2 a full mask is 4 bytes. Tests
// that pass masks depend on this size.
SpriteDesc Sprite(const std::string& name, bool extended, int32_t version, std::vector<uint32_t> frames)
{
    SpriteDesc s;
    s.name = name;
    s.width = 9;
    s.height = 2;
    s.extended = extended;
    s.version = version;
    s.frames = std::move(frames);
    return s;
}

TEST(AssetWriterTest, SpriteBodiesStartWhereFormAndVersionPutThem)
{
    const std::vector<uint8_t> mask(4, 0xA5);
    // Word 56 is the frame count in a plain record and 0xFFFFFFFF in an extended one. A plain
    // count of 0 in a newer file moves the real count to the start of the body. Newer extended
    // bodies start at 76, and versions 2 and 3 add one word each, giving 80 and 84.
    const struct {
        const char* what;
        bool newFormat, extended;
        int32_t version;
        bool zeroCount;
        uint32_t word56, body;
        // Whether a frame count word opens the body.
        bool countFirst;
    } cases[] = {
        {"plain, older", false, false, 1, false, 2, 60, false},
        {"plain, newer", true, false, 1, false, 2, 60, false},
        {"plain count 0, newer", true, false, 1, true, 0, 60, true},
        {"extended, older", false, true, 1, false, 0xFFFFFFFFu, 68, false},
        {"extended 1, newer", true, true, 1, false, 0xFFFFFFFFu, 76, true},
        {"extended 2, newer", true, true, 2, false, 0xFFFFFFFFu, 80, true},
        {"extended 3, newer", true, true, 3, false, 0xFFFFFFFFu, 84, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An older extended record cannot hold frames, so its body goes straight to the mask count
        // at 68.
        const bool frameless = c.extended && !c.newFormat;
        SpriteDesc s = Sprite("spr", c.extended, c.version, frameless ? std::vector<uint32_t>{}
                                                                      : std::vector<uint32_t>{0x100, 0});
        s.zeroCountWord = c.zeroCount;
        s.masks = {mask};
        const WrittenFile f = Written([&](DataWriter& w) { WriteSprt(w, {SpriteDesc{}, s}, c.newFormat); });
        const size_t chunk = f.Chunk("SPRT");
        ASSERT_EQ(2u, f.Word(chunk));
        // The default sprite is present; a record follows for each.
        const uint32_t rec = f.Entry(chunk, 1);
        EXPECT_EQ("spr", f.TextAt(rec));
        EXPECT_EQ(c.word56, f.Word(rec + 56));
        // The cursor walks the body in file order: the count if there is one, the frame words, the
        // mask count, then the mask bytes. The frame word 0 must be kept as it is and not dropped.
        uint32_t at = rec + c.body;
        if (c.countFirst) {
            EXPECT_EQ(frameless ? 0u : 2u, f.Word(at));
            at += 4;
        }
        if (!frameless) {
            EXPECT_EQ(0x100u, f.Word(at));
            EXPECT_EQ(0u, f.Word(at + 4));
            at += 8;
        }
        EXPECT_EQ(1u, f.Word(at));
        EXPECT_EQ(0xA5A5A5A5u, f.Word(at + 4));
    }
}

TEST(AssetWriterTest, ExtendedRecordsPointAtSequenceAndNineSlice)
{
    // Version 3 is needed here because it has room for both pointers, the sequence at 76 and the
    // nine-slice at 80.
    SpriteDesc s = Sprite("spr_nine", true, 3, {0x40});
    s.playbackSpeed = 15.0f;
    s.playbackSpeedType = 1;
    s.sequence = {9, 9, 9, 9, 9};
    s.nineSlice = NineSliceDesc{1, 2, 3, 4, true, {0, 1, 2, 3, 4}};
    SpriteDesc vector = Sprite("spr_vector", true, 1, {});
    vector.kind = SPRITE_VECTOR;
    // Read as little-endian, the first four bytes give 7 and the next two give 0x0201.
    vector.kindBody = {7, 0, 0, 0, 1, 2};
    SpriteDesc empty;
    empty.present = false;
    const WrittenFile f = Written([&](DataWriter& w) { WriteSprt(w, {s, empty, vector}, true); });
    const size_t chunk = f.Chunk("SPRT");
    // An absent sprite is a zero in the table, so the vector sprite after it keeps index 2.
    EXPECT_EQ(0u, f.Entry(chunk, 1));
    const uint32_t rec = f.Entry(chunk, 0);
    EXPECT_EQ(3, f.Int(rec + 60));
    EXPECT_EQ(0, f.Int(rec + 64));
    EXPECT_EQ(15.0f, f.Float(rec + 68));
    EXPECT_EQ(1, f.Int(rec + 72));
    const uint32_t sequence = f.Word(rec + 76);
    // The five sequence bytes begin one word past the pointer, so offsets 4 and 8 are the first
    // and the last of them.
    EXPECT_EQ(9u, f.bytes.at(sequence + 4));
    EXPECT_EQ(9u, f.bytes.at(sequence + 8));
    const uint32_t nine = f.Word(rec + 80);
    // Ten words in a row: the four sizes, the flag as 1, then the five modes.
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 1, 0, 1, 2, 3, 4}[k]), f.Int(nine + 4 * k));
    const uint32_t vec = f.Entry(chunk, 2);
    EXPECT_EQ(1, f.Int(vec + 64));
    EXPECT_EQ(7u, f.Word(vec + 76));
    // The body has just two bytes left at this point, so the upper half of the word is masked off.
    EXPECT_EQ(0x0201u, f.Word(vec + 80) & 0xFFFF);
}

TEST(AssetWriterTest, SpriteDescriptionsNoFormHolds)
{
    // Starts from a sprite of version 3 with one frame, which suits the newer form, and lets each
    // case change what it needs.
    auto with = [](auto change) {
        SpriteDesc s = Sprite("bad", true, 3, {1});
        change(s);
        return s;
    };
    // A case should break the one rule it names. The nine-slice case clears the frames first,
    // because frames in an older extended record are refused as well. The short mask has 2 bytes
    // where a 9 by 2 sprite needs 4.
    const struct {
        const char* what;
        SpriteDesc sprite;
        bool newFormat;
    } cases[] = {
        {"version 4", with([](SpriteDesc& s) { s.version = 4; }), true},
        {"a sequence in version 1", with([](SpriteDesc& s) { s.version = 1, s.sequence = {1}; }), true},
        {"nine-slice in an older file", with([](SpriteDesc& s) { s.frames.clear(), s.nineSlice = NineSliceDesc{}; }),
         false},
        {"frames in an older extended record", with([](SpriteDesc&) {}), false},
        {"a short mask", with([](SpriteDesc& s) { s.masks = {{1, 2}}; }), true},
        {"frames on a vector sprite", with([](SpriteDesc& s) { s.kind = SPRITE_VECTOR; }), true},
        {"a body on the plain form", with([](SpriteDesc& s) { s.extended = false, s.kindBody = {1}; }), true},
        {"older plain count 0 with frames", with([](SpriteDesc& s) { s.extended = false, s.zeroCountWord = true; }),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new writer per case keeps whatever a throwing call has already written out of the next
        // one.
        DataWriter w;
        EXPECT_THROW(WriteSprt(w, {c.sprite}, c.newFormat), std::invalid_argument);
    }
}

TEST(AssetWriterTest, FontGlyphCountMovesWithTheAscenderWord)
{
    FontDesc font;
    font.name = "fnt_main";
    font.displayName = "Main";
    font.size = 14.0f;
    font.first = 32;
    font.charset = 1;
    font.antialias = 2;
    font.entry = 0x1234;
    font.ascenderOffset = 3;
    // The pairs are given out of order, 86 before 65, so that the sorting shows in the bytes.
    font.glyphs = {{65, 1, 2, 8, 10, 9, 1, {{86, -2}, {65, -1}}}, {66, 10, 2, 8, 10, 9, 0, {}}};
    // 16 and 17 sit on either side of the change, so a boundary that is off by one fails here.
    for (int32_t version : {14, 16, 17}) {
        SCOPED_TRACE(version);
        const WrittenFile f = Written([&](DataWriter& w) { WriteFont(w, {font}, version); });
        const uint32_t rec = f.Entry(f.Chunk("FONT"), 0);
        // From 17 on, the ascender offset takes the word at 40 and pushes the glyph count to 44.
        // The size at offset 8 also turns from an integer into a float.
        const uint32_t count = version >= 17 ? 44 : 40;
        EXPECT_EQ(count, FontGlyphCountOffset(version));
        EXPECT_EQ("fnt_main", f.TextAt(rec));
        EXPECT_EQ("Main", f.TextAt(rec + 4));
        if (version >= 17) {
            EXPECT_EQ(14.0f, f.Float(rec + 8));
            EXPECT_EQ(3, f.Int(rec + 40));
        } else {
            EXPECT_EQ(14, f.Int(rec + 8));
        }
        // The first character fills the low 16 bits, the charset the next 8 and the antialias
        // value the top 8. Antialias is stored one higher than described, so 2 becomes 3 and the
        // word is 0x03010020.
        EXPECT_EQ(32u | 1u << 16 | 3u << 24, f.Word(rec + 20));
        EXPECT_EQ(0x1234u, f.Word(rec + 28));
        ASSERT_EQ(2u, f.Word(rec + count));
        const uint32_t a = f.Word(rec + count + 4);
        EXPECT_EQ(65, f.Short(a));
        EXPECT_EQ(9, f.Short(a + 10));
        // The pair count follows seven 16-bit values, at 14. Pairs start at 16 and take 4 bytes
        // each, so two of them end the glyph at 24, where the next one begins.
        EXPECT_EQ(2, f.Short(a + 14));
        // Pairs sorted by character.
        EXPECT_EQ(65, f.Short(a + 16));
        EXPECT_EQ(-1, f.Short(a + 18));
        EXPECT_EQ(86, f.Short(a + 20));
        EXPECT_EQ(a + 24, f.Word(rec + count + 8));
    }
}

TEST(AssetWriterTest, TagReferencesAreOffsetsOfTheTagList)
{
    const std::vector<AssetTagsDesc> assets = {
        {ASSET_SPRITE, 3, {"ui", "Ui"}}, {ASSET_FONT, 0, {"ui"}}, {-1, 0x1000005, {"odd"}}};
    const WrittenFile f = Written([&](DataWriter& w) {
        // Another chunk naming the same text shares the pooled copy.
        WriteEmbi(w, {{"ui", 0}});
        WriteTags(w, assets, {"spare"});
    });
    const size_t body = f.Chunk("TAGS");
    EXPECT_EQ(1u, f.Word(body));
    // Four distinct texts: "spare", "ui", "Ui" and "odd". Case counts, and "ui" is listed once
    // although two assets carry it.
    ASSERT_EQ(4u, f.Word(body + 4));
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < 4; ++i) list.push_back(f.Word(body + 8 + 4 * i));
    EXPECT_EQ("spare", f.TextAt(body + 8));
    // The asset table follows the version word, the tag count and the four list words: 8 + 16 = 24
    // bytes in.
    const size_t assetTable = body + 8 + 16;
    ASSERT_EQ(3u, f.Word(assetTable));
    // A key has the asset type in the top byte and the index in the low 24 bits. Both are cut to
    // fit, so type -1 with index 0x1000005 gives 0xFF000005.
    const uint32_t keys[] = {1u << 24 | 3, 7u << 24, 0xFF000005u};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint32_t rec = f.Entry(assetTable, i);
        EXPECT_EQ(keys[i], f.Word(rec));
        ASSERT_EQ(assets[i].tags.size(), f.Word(rec + 4));
        for (uint32_t k = 0; k < assets[i].tags.size(); ++k) {
            const uint32_t ref = f.Word(rec + 8 + 4 * k);
            // The text alone would also match a second copy of the string, so the reference itself
            // must equal a word of the tag list.
            EXPECT_NE(list.end(), std::find(list.begin(), list.end(), ref));
            EXPECT_EQ(assets[i].tags[k], f.TextAt(rec + 8 + 4 * k));
        }
    }
}

TEST(AssetWriterTest, TilesetsGroupsImagesEffectsAndLanguagesHaveTheirShapes)
{
    BackgroundDesc tiles;
    tiles.name = "ts_floor";
    tiles.entry = 0x200;
    tiles.tileCount = 2;
    tiles.framesPerTile = 2;
    // All eight bytes differ, which shows that the low word is stored first, at 56, and the high
    // word at 60.
    tiles.frameValue = 0x1122334455667788ull;
    // Two tiles with two frames each need 2 * 2 = 4 ids.
    tiles.tileIds = {0, 1, 2, 3};
    TextureGroupDesc group{"Default", {0, 1}, {2}, {}, {0}, {1, 2, 3}};
    const WrittenFile f = Written([&](DataWriter& w) {
        WriteBgnd(w, {tiles}, true);
        WriteTgin(w, {group});
        WriteEmbi(w, {{"pt_shape_disk", 0x300}, {"other", 0}});
        WriteFeds(w, {{"_filter_tint", "{\"type\":\"filter\"}"}});
        WriteLang(w, {"hello", "bye"}, {{"English", "GB", {"Hello", ""}}});
    });
    const uint32_t bg = f.Entry(f.Chunk("BGND"), 0);
    EXPECT_EQ("ts_floor", f.TextAt(bg));
    EXPECT_EQ(0x200u, f.Word(bg + 16));
    EXPECT_EQ(2u, f.Word(bg + 20));
    EXPECT_EQ(2u, f.Word(bg + 48));
    EXPECT_EQ(0x55667788u, f.Word(bg + 56));
    EXPECT_EQ(0x11223344u, f.Word(bg + 60));
    EXPECT_EQ(3u, f.Word(bg + 64 + 12));

    const size_t tgin = f.Chunk("TGIN");
    EXPECT_EQ(1u, f.Word(tgin));
    const uint32_t g = f.Entry(tgin + 4, 0);
    EXPECT_EQ("Default", f.TextAt(g));
    const std::vector<uint32_t> counts = {2, 1, 0, 1, 3};
    // The group holds five pointers after its name, and each leads to a list that opens with its
    // own count. The empty list still has a pointer, to a count of 0.
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(counts[k], f.Word(f.Word(g + 4 + 4 * k)));
    EXPECT_EQ(3u, f.Word(f.Word(g + 20) + 12));

    const size_t embi = f.Chunk("EMBI");
    // EMBI has no pointer table. Name and entry pairs of 8 bytes follow the count directly, so the
    // second entry is at 8 + 8 + 4 = 20.
    EXPECT_EQ(1u, f.Word(embi));
    EXPECT_EQ(2u, f.Word(embi + 4));
    EXPECT_EQ("pt_shape_disk", f.TextAt(embi + 8));
    EXPECT_EQ(0x300u, f.Word(embi + 12));
    EXPECT_EQ(0u, f.Word(embi + 20));

    const size_t feds = f.Chunk("FEDS");
    const uint32_t e = f.Entry(feds + 4, 0);
    EXPECT_EQ("_filter_tint", f.TextAt(e));
    EXPECT_EQ("{\"type\":\"filter\"}", f.TextAt(e + 4));

    const size_t lang = f.Chunk("LANG");
    // The language count and the key count come first, then the two keys from 12. The language
    // record follows at 20 with its name, its region and one text per key, and an empty text is
    // written as 0.
    EXPECT_EQ(1u, f.Word(lang + 4));
    EXPECT_EQ(2u, f.Word(lang + 8));
    EXPECT_EQ("bye", f.TextAt(lang + 16));
    EXPECT_EQ("English", f.TextAt(lang + 20));
    EXPECT_EQ("GB", f.TextAt(lang + 24));
    EXPECT_EQ("Hello", f.TextAt(lang + 28));
    EXPECT_EQ(0u, f.Word(lang + 32));
}

TEST(AssetWriterTest, OlderTilesetRecordsEndAfterTheEntry)
{
    BackgroundDesc a, b;
    a.name = "a";
    b.name = "b";
    const WrittenFile f = Written([&](DataWriter& w) { WriteBgnd(w, {a, b}, false); });
    const size_t chunk = f.Chunk("BGND");
    // The entry is the last word, at 16, so an older record is 20 bytes and the next one follows
    // directly.
    EXPECT_EQ(20u, f.Entry(chunk, 1) - f.Entry(chunk, 0));
    BackgroundDesc wrong = a;
    // Three tiles without any tile ids do not add up, and the newer form refuses them.
    wrong.tileCount = 3;
    DataWriter w;
    EXPECT_THROW(WriteBgnd(w, {wrong}, true), std::invalid_argument);
}

}  // namespace
