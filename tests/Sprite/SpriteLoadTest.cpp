// The SPRT reader through the chunk walk: the record forms of both file formats, and damaged
// records that fail the load instead of reading outside the image.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

#include "runner/Platform/StringHash.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SkeletalBodyWriter.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

using namespace datawriter;

// An 8 x 6 frame: row 0 has only its two leftmost pixels, rows 1..5 a block at 2..5.
Image Frame()
{
    // Row 0 is lopsided on purpose for the mask test. Its two left pixels pack to 0xC0, or 0x03
    // with the bits reversed, while the block at 2..5 is 0x3C either way and could not show the
    // bit order.
    Image f(8, 6);
    f.Set(0, 0, 0xFFFFFFFFu);
    f.Set(1, 0, 0xFFFFFFFFu);
    for (int32_t y = 1; y < 6; ++y)
        for (int32_t x = 2; x < 6; ++x) f.Set(x, y, 0xFFFFFFFFu);
    return f;
}

// Sprite 0 plain (count word 0 in newer files), slot 1 empty, sprite 2 extended with nine-slice
// data in newer files, sprite 3 a rotated rectangle.
std::vector<uint8_t> Build(uint32_t major)
{
    const bool newer = major >= 2;
    DataWriter w;
    GameHeaderDesc header;
    header.major = major;
    header.bytecodeVersion = newer ? 17 : 14;
    WriteGen8(w, header);
    // The entries differ only in x, 10, 20 and 30, which is how the tests recognise them after the
    // load. Page -1 leaves them without a texture page.
    std::vector<TexturePageEntryDesc> pageEntries(3);
    for (int16_t i = 0; i < 3; ++i) {
        pageEntries[size_t(i)].x = int16_t(10 * (i + 1));
        pageEntries[size_t(i)].page = -1;
    }
    // The results are the places of the entries in the file; a sprite's frame list holds these and
    // not indices, so the entries are written before the sprites.
    const std::vector<uint32_t> e = WriteTpag(w, pageEntries);

    SpriteDesc plain;
    plain.name = "spr_plain";
    plain.width = 8;
    plain.height = 6;
    // The four edges are all different, so a reader that takes them in the wrong order is noticed.
    plain.bboxLeft = 1;
    plain.bboxRight = 6;
    plain.bboxBottom = 5;
    plain.bboxTop = 2;
    plain.collisionKind = 1;
    plain.zeroCountWord = newer;
    plain.frames = {e[0], e[1]};
    plain.masks = {PackMask(Frame()), PackMask(Frame())};
    SpriteDesc empty;
    // An absent sprite takes up a slot whose record offset is 0, so the sprites after it keep
    // their indices.
    empty.present = false;
    SpriteDesc panel;
    panel.name = "spr_panel";
    panel.width = panel.height = 8;
    panel.extended = true;
    // The speed is set for both formats, but only the newer reader gives it back; the older test
    // expects the defaults.
    panel.playbackSpeed = 15;
    panel.playbackSpeedType = 1;
    if (newer) {
        panel.version = 3;
        panel.frames = {e[2]};
        panel.nineSlice = NineSliceDesc{1, 2, 3, 4, true, {0, 1, 2, 3, 4}};
    } else {
        panel.version = 1;
    }
    SpriteDesc turned;
    turned.name = "spr_turned";
    turned.collisionKind = 2;
    // A frame offset of 0 is a frame without an entry: it still counts as a frame, but GetEntry
    // gives null.
    turned.frames = {0};
    WriteSprt(w, {plain, empty, panel, turned}, newer);
    return w.Finish();
}

// The tests build a data file in memory, load it through LoadGame_FromMemory and look at the
// sprites that result. The log text and the failure reason show what the loader reported.
class SpriteLoadTest : public LoadLogFixture {
protected:
    LoadSandbox sandbox;
};

TEST_F(SpriteLoadTest, NewerFormatRecords)
{
    const std::vector<uint8_t> bytes = Build(2);
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal;
    // The empty slot counts towards the total of 4 but not towards the 3 live sprites.
    EXPECT_EQ(4, Sprite_Count());
    EXPECT_EQ(3, Sprite_CountLive());

    const CSprite* plain = Sprite_Get(0);
    ASSERT_NE(nullptr, plain);
    EXPECT_STREQ("spr_plain", plain->name);
    EXPECT_EQ(0, Sprite_Find("spr_plain"));
    // The count word 0 is followed by the real count.
    EXPECT_EQ(2, plain->frameCount);
    EXPECT_EQ(10, plain->GetEntry(0)->x);
    EXPECT_EQ(20, plain->GetEntry(1)->x);
    // Record order left, right, bottom, top; the record keeps left, top, right, bottom.
    EXPECT_EQ(1.0f, plain->bbox[0]);
    EXPECT_EQ(2.0f, plain->bbox[1]);
    EXPECT_EQ(6.0f, plain->bbox[2]);
    EXPECT_EQ(5.0f, plain->bbox[3]);
    EXPECT_TRUE(plain->precise);
    EXPECT_FALSE(plain->rotatedRect);
    // The load only notes the two masks of the file; they stay packed until LoadFileMasks is
    // called.
    EXPECT_EQ(2, plain->fileMaskCount);
    EXPECT_FALSE(plain->masksBuilt);

    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ("<undefined>", Sprite_GetName(1));

    const CSprite* panel = Sprite_Get(2);
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(1, panel->frameCount);
    EXPECT_EQ(30, panel->GetEntry(0)->x);  // the body starts at 84
    EXPECT_EQ(15.0f, panel->playbackSpeed);
    EXPECT_EQ(1, panel->playbackSpeedType);
    ASSERT_NE(nullptr, panel->nineSlice);
    const CNineSliceData& n = *panel->nineSlice;
    EXPECT_EQ(std::vector<int32_t>({1, 2, 3, 4}), std::vector<int32_t>({n.left, n.top, n.right, n.bottom}));
    EXPECT_TRUE(n.enabled);
    // Loaded nine-slice data starts out dirty.
    EXPECT_TRUE(n.dirty);
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 3, 4}), std::vector<int32_t>(n.tileModes, n.tileModes + 5));
    EXPECT_STREQ("NineSlice", n.className);

    const CSprite* turned = Sprite_Get(3);
    ASSERT_NE(nullptr, turned);
    EXPECT_FALSE(turned->precise);
    EXPECT_TRUE(turned->rotatedRect);
    EXPECT_EQ(1, turned->frameCount);
    EXPECT_EQ(nullptr, turned->GetEntry(0));
}

TEST_F(SpriteLoadTest, OlderFormatExtendedRecordHasNoSpeedAndNoFrames)
{
    const std::vector<uint8_t> bytes = Build(1);
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal;
    const CSprite* plain = Sprite_Get(0);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(2, plain->frameCount);
    const CSprite* panel = Sprite_Get(2);
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(0, panel->frameCount);
    // The record was given 15 and type 1, but the older form yields the default of 30 with type 0.
    EXPECT_EQ(30.0f, panel->playbackSpeed);
    EXPECT_EQ(0, panel->playbackSpeedType);
    EXPECT_EQ(nullptr, panel->nineSlice);
}

TEST_F(SpriteLoadTest, PackedMasksUnpackLeftmostPixelFromTheTopBit)
{
    const std::vector<uint8_t> bytes = Build(2);
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal;
    CSprite* plain = Sprite_Get(0);
    plain->LoadFileMasks();
    ASSERT_TRUE(plain->masksBuilt);
    ASSERT_EQ(2u, plain->masks.size());
    const Image frame = Frame();
    for (const CollisionMask& mask : plain->masks) {
        // Unpacked, a mask has one byte for each pixel, 8 * 6 = 48, where the packed form has one
        // bit.
        ASSERT_EQ(48u, mask.bytes.size());
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(frame.rgba[(size_t(y) * 8 + size_t(x)) * 4 + 3] != 0, mask.bytes[size_t(y) * 8 + size_t(x)] != 0)
                    << x << "," << y;
    }
}

TEST_F(SpriteLoadTest, NamesOfOneHashFindTheirOwnSprites)
{
    // Two names whose hashes agree in the 31 bits the map keeps.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    // The search ends at the first repeated hash. Among 2^31 values a hash that spreads well
    // should repeat after some tens of thousands of names, so the map stays small.
    for (int i = 0; second.empty(); ++i) {
        const std::string name = "spr_" + std::to_string(i);
        const uint32_t hash = Hash_String(name.c_str()) & 0x7FFFFFFFu;
        // emplace keeps the earlier name when the hash is already there, so at->second is the
        // other half of the pair.
        auto [at, added] = seen.emplace(hash, name);
        if (!added) {
            first = at->second;
            second = name;
        }
    }
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    SpriteDesc a, b;
    a.name = first;
    b.name = second;
    a.frames = b.frames = {0};
    WriteSprt(w, {a, b}, true);
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal;
    // Finding both shows that a hit on the hash is confirmed by comparing the name itself; the
    // hash alone would give one index for both.
    EXPECT_EQ(0, Sprite_Find(first.c_str()));
    EXPECT_EQ(1, Sprite_Find(second.c_str()));
    EXPECT_EQ(-1, Sprite_Find("spr_missing"));
}

TEST_F(SpriteLoadTest, SkeletalBodiesOfKnownVersionsLoadAndNewerOnesAreReported)
{
    // A body with the version in its first four bytes and zeros behind it is enough, since an
    // unknown version is reported before more is needed.
    const auto body = [](int32_t version) {
        std::vector<uint8_t> bytes(8, 0);
        std::memcpy(bytes.data(), &version, 4);
        return bytes;
    };
    DataWriter w;
    WriteGen8(w, GameHeaderDesc{});
    SpriteDesc known, newer;
    known.name = "spr_known";
    known.extended = newer.extended = true;
    known.kind = newer.kind = SPRITE_SKELETAL;
    known.kindBody = SkeletalBody(3, R"({"bones": [{"name": "root"}]})", "", {});
    newer.name = "spr_newer";
    newer.kindBody = body(4);
    WriteSprt(w, {known, newer}, true);
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal;
    // The newer sprite is reported but not dropped: it keeps its slot, its kind and the same frame
    // count as the known one.
    for (int32_t i : {0, 1}) {
        ASSERT_NE(nullptr, Sprite_Get(i));
        EXPECT_EQ(SPRITE_SKELETON_FRAMES, Sprite_Get(i)->frameCount);
        EXPECT_EQ(SPRITE_KIND_SKELETON, Sprite_Get(i)->kind);
    }
    const std::string bang(77, '!');
    EXPECT_NE(std::string::npos, log.text.find(bang + "\n" + bang + "\nSpine Error Detected: spr_newer - "));
    // The log is searched for the known sprite too, so a reader that reports each skeletal body
    // fails.
    EXPECT_EQ(std::string::npos, log.text.find("spr_known -"));
}

// Where the pieces of the built newer-format file lie.
struct Layout {
    size_t body;                  // SPRT body
    size_t record[4];             // record offsets (0 for the empty slot)
};

Layout LayoutOf(const std::vector<uint8_t>& bytes)
{
    Layout l{};
    // The 8 bytes skipped are the chunk's name and its size.
    l.body = FindChunk(bytes, "SPRT") + 8;
    // The body opens with the sprite count, followed by one offset word for each sprite; that of
    // sprite 2 is at body + 12.
    for (size_t i = 0; i < 4; ++i) l.record[i] = WordAt(bytes, l.body + 4 + i * 4);
    return l;
}

TEST_F(SpriteLoadTest, DamagedRecordsFailTheLoad)
{
    using Patch = std::function<void(std::vector<uint8_t>&, const Layout&)>;
    // Far past the end of the file but still positive as an int32_t, so a check for negative
    // offsets alone does not catch it.
    const uint32_t kFar = 0x7FFFFFF0u;
    // Record 0 has its zero count word at 56, the real count at 60, two frame offsets at 64 and 68
    // and the mask count at 72. The extended record 2 has its kind at 64, the sequence offset at
    // 76 and the nine-slice offset at 80. Offsets near b.size() start inside the file but leave
    // too little room for what they point to. A width of 32767 needs 4096 bytes a row, so one
    // six-row mask takes 24576 bytes.
    const struct {
        const char* name;
        Patch patch;
    } cases[] = {
        {"sprite count", [](auto& b, const Layout& l) { SetWordAt(b, l.body, 0x00FFFFFFu); }},
        {"record offset", [&](auto& b, const Layout& l) { SetWordAt(b, l.body + 4, uint32_t(b.size() - 8)); }},
        {"record far away", [&](auto& b, const Layout& l) { SetWordAt(b, l.body + 4, kFar); }},
        {"name offset", [&](auto& b, const Layout& l) { SetWordAt(b, l.record[0], kFar); }},
        {"negative width", [](auto& b, const Layout& l) { SetWordAt(b, l.record[0] + 4, uint32_t(-5)); }},
        {"frame count", [](auto& b, const Layout& l) { SetWordAt(b, l.record[0] + 60, 0x10000000u); }},
        {"negative frame count", [](auto& b, const Layout& l) { SetWordAt(b, l.record[0] + 60, uint32_t(-2)); }},
        {"frame entry", [&](auto& b, const Layout& l) { SetWordAt(b, l.record[0] + 64, kFar); }},
        {"odd frame entry", [](auto& b, const Layout& l) { SetWordAt(b, l.record[0] + 64, WordAt(b, l.record[0] + 64) + 1); }},
        {"mask count", [](auto& b, const Layout& l) { SetWordAt(b, l.record[0] + 72, 0x00100000u); }},
        {"huge mask", [](auto& b, const Layout& l) { SetWordAt(b, l.record[0] + 4, 32767u); }},
        {"sprite kind", [](auto& b, const Layout& l) { SetWordAt(b, l.record[2] + 64, 9u); }},
        {"nine-slice offset", [&](auto& b, const Layout& l) { SetWordAt(b, l.record[2] + 80, uint32_t(b.size() - 12)); }},
        {"sequence offset", [&](auto& b, const Layout& l) { SetWordAt(b, l.record[2] + 76, kFar); }},
    };
    const std::vector<uint8_t> good = Build(2);
    const Layout layout = LayoutOf(good);
    // Slot 1 is known to be empty, so a 0 here confirms that the offsets were read from the right
    // place.
    ASSERT_EQ(0u, layout.record[1]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so one failure cannot come from the patch of another.
        std::vector<uint8_t> bytes = good;
        c.patch(bytes, layout);
        EXPECT_FALSE(LoadGame_FromMemory(bytes.data(), bytes.size()));
        // rfind with position 0 matches only at the start, so the reason must begin with the
        // chunk's name; a failure in another chunk does not count.
        EXPECT_EQ(0u, LoadGame_FailureReason().rfind("SPRT chunk: ", 0)) << LoadGame_FailureReason();
        // A failed load must not leave behind the sprites read before the damaged one.
        EXPECT_EQ(0, Sprite_Count());
        RunnerFreeGame();
    }
}

}  // namespace
