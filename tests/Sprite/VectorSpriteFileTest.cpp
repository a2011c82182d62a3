// Vector sprites from the data file's sprite records and from ".qbs" files given to sprite_add.
#include <gtest/gtest.h>

#include "runner/Runner/Runner_Load.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/VectorSprite.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/Sprite/SpriteRuntimeFixture.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/VectorWriter.h"

namespace spritetest {
namespace {

using namespace datawriter;

// Builds vector sprites with the data writer and loads them by two routes: a whole data file
// through LoadGame_FromMemory, and a ".qbs" file through Add. RedSquare feeds both routes with one
// item shown by two frames, so a test changes a single field when it wants a fault. The square is
// 640 units wide at 20 units to the pixel, hence the width of 32 in the checks. A damaged record
// must fail the whole game load, while a broken file must only return -1 and leave the sprite
// count alone.
VectorDesc RedSquare(int32_t version)
{
    VectorDesc v;
    v.version = version;
    VectorItemDesc item;
    item.groups.resize(1);
    item.groups[0].fills.push_back(VectorFillDesc{});
    item.groups[0].fills[0].colour = 0xFF0000FF;
    item.groups[0].subshapes.push_back(VectorSquare(0, 0, 640, 0));
    v.items.push_back(item);
    v.bounds[1] = v.bounds[3] = 640;
    v.frames.resize(2);
    for (VectorFrameDesc& f : v.frames) f.objects.resize(1);
    return v;
}

class VectorRecordTest : public LoadLogFixture {
protected:
    LoadSandbox sandbox;
};

TEST_F(VectorRecordTest, RecordsOfEveryVersionLoadWithTheirImageEntries)
{
    for (const int32_t version : {4, 5, 6, 8}) {
        SCOPED_TRACE(version);
        DataWriter w;
        GameHeaderDesc header;
        header.major = 2;
        header.bytecodeVersion = 17;
        WriteGen8(w, header);
        // Two entries that differ in x let the check at the end tell whether the second one landed
        // in slot 1.
        std::vector<TexturePageEntryDesc> pageEntries(2);
        pageEntries[1].x = 30;
        const std::vector<uint32_t> e = WriteTpag(w, pageEntries);
        SpriteDesc s;
        s.name = "spr_vector";
        s.extended = true;
        s.kind = SPRITE_VECTOR;
        // The record says 7 while the block's bounds give 640 / 20 = 32. The check for 32 below
        // proves that the block's size replaces the record's.
        s.width = 7;
        s.bboxRight = 6;
        s.xOrigin = 2;
        // Page entries are passed from version 8 on; the older versions get an empty list and must
        // end up with no entries.
        s.kindBody = VectorSpriteBody(RedSquare(version), version >= 8 ? e : std::vector<uint32_t>{});
        WriteSprt(w, {s}, true);
        const std::vector<uint8_t> bytes = w.Finish();
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal;
        const CSprite* sprite = Sprite_Get(0);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->kind, SPRITE_KIND_VECTOR);
        EXPECT_TRUE(sprite->vectorFromData);
        EXPECT_EQ(sprite->frameCount, 2);
        EXPECT_EQ(sprite->vectorShapes.size(), 1u);
        // Not precise: the record's box and origin stay.
        EXPECT_EQ(sprite->bbox[2], 6.0f);
        EXPECT_EQ(sprite->xOrigin, 2);
        EXPECT_EQ(sprite->width, 32);
        ASSERT_EQ(sprite->entries.size(), version >= 8 ? 2u : 0u);
        if (version >= 8) { EXPECT_EQ(sprite->entries[1]->x, 30); }
    }
}

TEST_F(VectorRecordTest, ADamagedVectorBodyFailsTheLoad)
{
    DataWriter w;
    GameHeaderDesc header;
    header.major = 2;
    header.bytecodeVersion = 17;
    WriteGen8(w, header);
    VectorDesc v = RedSquare(8);
    // RedSquare has only item 0, so 3 points nowhere. The fault sits in the second frame, so
    // checking just the first frame would miss it.
    v.frames[1].objects[0].item = 3;
    SpriteDesc s;
    s.name = "spr_vector";
    s.extended = true;
    s.kind = SPRITE_VECTOR;
    s.kindBody = VectorSpriteBody(v, {});
    WriteSprt(w, {s}, true);
    const std::vector<uint8_t> bytes = w.Finish();
    EXPECT_FALSE(LoadGame_FromMemory(bytes.data(), bytes.size()));
}

using VectorFileTest = SpriteRuntimeTest;

TEST_F(VectorFileTest, SpriteAddReadsQbsFilesAndRefusesBrokenOnes)
{
    const std::vector<uint8_t> good = VectorBlock(RedSquare(6));
    // The upper-case extension checks that the file type is recognised whatever its case.
    Write(program + "/shape.QBS", good);
    const int32_t index = Add("shape.QBS", 1, false, 3, 4);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->kind, SPRITE_KIND_VECTOR);
    // This flag separates the routes: the data file test above expects it true.
    EXPECT_FALSE(s->vectorFromData);
    // Both frames come from the block itself.
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->xOrigin, 3);
    EXPECT_EQ(s->width, 32);

    std::vector<uint8_t> corrupt = good;
    // The object's index was 0; with this byte it is at least 127, far past the single item.
    corrupt[corrupt.size() - 4 * 24] = 0x7F;  // an object's item index
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> broken = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 8)},
        {"empty", {}},
        {"corrupt", corrupt},
    };
    // Taken after the good sprite was added, so a failed add that leaves a slot behind shows up as
    // a higher count.
    const int32_t count = Sprite_Count();
    for (const auto& [name, bytes] : broken) {
        SCOPED_TRACE(name);
        Write(save + "/bad.qbs", bytes);
        EXPECT_EQ(Add("bad.qbs"), -1);
        EXPECT_EQ(Sprite_Count(), count);
    }
}

}  // namespace
}  // namespace spritetest
