// Chunks written out by hand, byte by byte, each with what the loader must read from it and the
// lines the data tool must list for it; the writer must write the very same bytes. Every file
// is a header without texts as the writer writes it (192 bytes), the chunk, and the string pool.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/Background/Background.h"
#include "runner/Extension/ExtensionRecords.h"
#include "runner/Extension/Extension_Main.h"
#include "runner/Font/Font.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TextureGroup.h"
#include "runner/Language/Language_Manager.h"
#include "runner/Path/Path.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Shader/EffectInfo.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Tags/TagManager.h"
#include "runner/TimeLine/TimeLine.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/TempDir.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/ExtensionWriter.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/PathWriter.h"
#include "tools/datawriter/SequenceWriter.h"
#include "tools/datawriter/ShaderWriter.h"
#include "tools/datawriter/SpriteWriter.h"

using namespace datawriter;

namespace {

constexpr size_t kHeaderBytes = 192;

GameHeaderDesc TextlessHeader()
{
    GameHeaderDesc h;
    h.fileName = h.configName = h.projectName = h.displayName = "";
    return h;
}

// The container and the header chunk, with the container's size still to be set.
std::vector<uint8_t> HeaderBytes()
{
    DataWriter w;
    WriteGen8(w, TextlessHeader());
    std::vector<uint8_t> bytes = w.Finish();
    bytes.resize(FindChunk(bytes, "STRG"));
    return bytes;
}

struct ChunkFixture {
    const char* name;
    // The chunk and the string pool after the header, as little-endian words.
    std::vector<uint32_t> words;
    std::function<void(DataWriter&)> write;
    std::function<void()> checkLoaded;
    // From the chunk's own line up to the string pool's.
    const char* listing;
};

// Four letters as the word they make in the file.
constexpr uint32_t Tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

std::vector<ChunkFixture> Fixtures()
{
    return {
        {"Path",
         {
             Tag("PATH"), 56,  // 192
             2, 212, 0,        // 200: two slots, the second empty
             276, 1, 0, 4, 2,  // 212: "p", smooth, open, precision 4, two points
             0x00000000, 0x00000000, 0x42C80000,  // 232: (0, 0) speed 100
             0x41000000, 0x40000000, 0x42480000,  // 244: (8, 2) speed 50
             Tag("STRG"), 16,  // 256
             1, 272,           // 264: one string
             1, Tag("p\0\0\0"),  // 272: length 1, "p" at 276
         },
         [](DataWriter& w) {
             PathDesc p;
             p.name = "p";
             p.kind = 1;
             p.closed = false;
             p.precision = 4;
             p.points = {{0, 0, 100}, {8, 2, 50}};
             PathDesc empty;
             empty.present = false;
             WritePath(w, {p, empty});
         },
         [] {
             EXPECT_STREQ("p", Path_GetName(0));
             EXPECT_FALSE(Path_Exists(1));
             const CPath* p = Path_Get(0);
             ASSERT_NE(nullptr, p);
             EXPECT_EQ(1, p->GetKind());
             EXPECT_FALSE(p->GetClosed());
             EXPECT_EQ(4, p->GetPrecision());
             ASSERT_EQ(2, p->GetCount());
             EXPECT_FLOAT_EQ(8, p->GetPoint(1).x);
             EXPECT_FLOAT_EQ(2, p->GetPoint(1).y);
             EXPECT_FLOAT_EQ(50, p->GetPoint(1).speed);
         },
         R"(PATH at 192, 56 bytes
  2 paths
  path 0 "p": smooth, open, precision 4, 2 points
    (0, 0) speed 100
    (8, 2) speed 50
  path 1: (none)
)"},
        {"Tags",
         {
             Tag("TAGS"), 40,   // 192
             1, 2, 264, 272,    // 200: version 1, tags "x" and "y"
             1, 224,            // 216: one asset
             0x01000003, 2, 272, 264,  // 224: sprite 3, tagged "y" and "x"
             Tag("STRG"), 28,   // 240
             2, 260, 268,       // 248: two strings
             1, Tag("x\0\0\0"),  // 260: length 1, "x" at 264
             1, Tag("y\0\0\0"),  // 268: length 1, "y" at 272
         },
         [](DataWriter& w) {
             AssetTagsDesc sprite;
             sprite.kind = ASSET_SPRITE;
             sprite.index = 3;
             sprite.tags = {"y", "x"};
             WriteTags(w, {sprite}, {"x"});
         },
         [] {
             const TagList* tags = Tags_FindAsset(3, 1);
             ASSERT_NE(nullptr, tags);
             ASSERT_EQ(2, tags->count);
             EXPECT_STREQ("y", tags->tags[0]);
             EXPECT_STREQ("x", tags->tags[1]);
         },
         R"(TAGS at 192, 40 bytes
  version 1, 2 tags: "x" "y"
  asset kind 1 index 3: "y" "x"
)"},
        {"Languages",
         {
             Tag("LANG"), 28,        // 192
             1, 1, 1, 260,           // 200: an unread word, one language, one entry named "hi"
             268, 276, 284,          // 216: "en" "GB": "hello"
             Tag("STRG"), 56,        // 228
             4, 256, 264, 272, 280,  // 236: four strings
             2, Tag("hi\0\0"),       // 256: "hi" at 260
             2, Tag("en\0\0"),       // 264: "en" at 268
             2, Tag("GB\0\0"),       // 272: "GB" at 276
             5, Tag("hell"), Tag("o\0\0\0"),  // 280: "hello" at 284
         },
         [](DataWriter& w) { WriteLang(w, {"hi"}, {{"en", "GB", {"hello"}}}); },
         [] {
             const LanguageTable& t = Language_Table();
             ASSERT_EQ(1, t.entryCount);
             ASSERT_EQ(1, t.languageCount);
             EXPECT_STREQ("hi", t.entryNames[0]);
             EXPECT_STREQ("en", t.languages[0].name);
             EXPECT_STREQ("GB", t.languages[0].region);
             EXPECT_STREQ("hello", t.languages[0].texts[0]);
         },
         R"(LANG at 192, 28 bytes
  1 languages, 1 entries: "hi"
  language 0 "en" "GB": "hello"
)"},
        {"Curves",
         {
             Tag("ACRV"), 64,              // 192
             1, 1, 212,                    // 200: an unread word, one curve
             288, 0, 1,                    // 212: "c", an unread word, one channel
             296, 0, 16, 1,                // 224: "v", linear, 16 iterations, one point
             0, 0x3F800000, 0, 0, 0, 0,    // 240: (0, 1), both handles (0, 0)
             Tag("STRG"), 28,              // 264
             2, 284, 292,                  // 272: two strings
             1, Tag("c\0\0\0"),           // 284: "c" at 288
             1, Tag("v\0\0\0"),           // 292: "v" at 296
         },
         [](DataWriter& w) { WriteAcrv(w, {{"c", {{"v", 0, 16, {{0, 1}}}}}}); },
         [] {
             const CAnimCurve* curve = AnimCurve_Get(0);
             ASSERT_NE(nullptr, curve);
             EXPECT_STREQ("c", curve->name);
             ASSERT_EQ(1, curve->channelCount);
             const CAnimCurveChannel* channel = curve->channels[0];
             EXPECT_STREQ("v", channel->name);
             EXPECT_EQ(0, channel->type);
             EXPECT_EQ(16, channel->iterations);
             ASSERT_EQ(1, channel->pointCount);
             EXPECT_FLOAT_EQ(1, channel->points[0]->value);
         },
         R"(ACRV at 192, 64 bytes
  1 curves
  curve 0 "c": 1 channels
    channel "v" linear, iterations 16, points: (0, 1; in 0, 0; out 0, 0)
)"},
        {"Fonts",
         {
             Tag("FONT"), 80,                   // 192
             1, 208,                            // 200: one font
             304, 312, 0x41400000, 1, 0,        // 208: "f" "F", size 12, bold, not italic
             0x02000020, 127, 0,                // 228: first 32, charset 0, antialias 1; last 127; no page entry
             0x3F800000, 0x3F800000, 3, 1, 260, // 240: scale 1, 1; ascender 3; one glyph
             0x00010041, 0x00080002,            // 260: 'A' at 1, 2, 8 wide
             0x0009000A, 0x00010001,            //      10 high, shift 9, offset 1, one kerning pair
             0xFFFE0056,                        //      after 'V': -2
             Tag("STRG"), 28,                   // 280
             2, 300, 308,                       // 288: two strings
             1, Tag("f\0\0\0"),                // 300: "f" at 304
             1, Tag("F\0\0\0"),                // 308: "F" at 312
         },
         [](DataWriter& w) {
             FontDesc f;
             f.name = "f";
             f.displayName = "F";
             f.bold = true;
             f.antialias = 1;
             f.ascenderOffset = 3;
             f.glyphs = {{65, 1, 2, 8, 10, 9, 1, {{86, -2}}}};
             WriteFont(w, {f}, 17);
         },
         [] {
             const CFontCL* f = Font_Get(0);
             ASSERT_NE(nullptr, f);
             EXPECT_STREQ("f", Font_GetName(0));
             EXPECT_EQ("F", f->fontName);
             EXPECT_FLOAT_EQ(12, f->size);
             EXPECT_TRUE(f->bold);
             EXPECT_FALSE(f->italic);
             EXPECT_EQ(32, f->first);
             EXPECT_EQ(127, f->last);
             EXPECT_EQ(1, f->antialias);
             EXPECT_EQ(3, f->ascenderOffset);
             ASSERT_EQ(1u, f->glyphs.size());
             const FontGlyph* g = f->glyphs[0];
             EXPECT_EQ(65, g->code);
             EXPECT_EQ(10, g->height);
             EXPECT_EQ(9, g->shift);
             ASSERT_EQ(1, g->kerningCount);
             EXPECT_EQ(86, g->Kerning()[0].character);
             EXPECT_EQ(-2, g->Kerning()[0].amount);
         },
         R"(FONT at 192, 80 bytes
  1 fonts
  font 0 "f": "F", size 12, bold 1, italic 0, first 32, last 127, charset 0, antialias 2, entry @0, scale 1,1, ascender 3
    glyph 65: at 1,2 8x10, shift 9, offset 1, kerning 86:-2
)"},
        {"Tilesets",
         {
             Tag("BGND"), 80,        // 192
             1, 208,                 // 200: one tileset
             300, 0, 1, 1, 0,        // 208: "t", not transparent, smooth, preloaded, no page entry
             2, 16, 16, 0, 0, 1,     // 228: tile version 2, 16x16 tiles, no border, one column
             1, 2, 0, 0, 0,          // 252: one frame a tile, two tiles, an unread word, frame length 0
             0, 1,                   // 272: the tile ids
             Tag("STRG"), 16,        // 280
             1, 296,                 // 288: one string
             1, Tag("t\0\0\0"),     // 296: "t" at 300
         },
         [](DataWriter& w) {
             BackgroundDesc b;
             b.name = "t";
             b.smooth = true;
             b.tileCount = 2;
             b.tileIds = {0, 1};
             WriteBgnd(w, {b}, true);
         },
         [] {
             const CBackground* b = Background_Get(0);
             ASSERT_NE(nullptr, b);
             EXPECT_STREQ("t", Background_GetName(0));
             EXPECT_FALSE(b->transparent);
             EXPECT_TRUE(b->smooth);
             EXPECT_TRUE(b->preload);
             EXPECT_EQ(16, b->tileWidth);
             EXPECT_EQ(1, b->framesPerTile);
             ASSERT_EQ(2, b->tileCount);
             EXPECT_EQ(1u, b->tileIds[1]);
         },
         R"(BGND at 192, 80 bytes
  1 tilesets
  tileset 0 "t": entry @0, transparent 0, smooth 1, preload 1
    tiles version 2, 16x16, border 0,0, 1 columns, 1 frames a tile, frame length 0, 2 tiles, ids 0 1
)"},
        {"Shaders",
         {
             Tag("SHDR"), 60,                 // 192
             2, 212, 0,                       // 200: two slots, the second empty
             288, 2, 0, 0, 0, 0, 0, 0,        // 212: "s", language 2, no source texts
             296, 0, 1, 304,                  // 244: the vertex stage's report "bad", no pixel stage; "p"
             Tag("STRG"), 40,                 // 260
             3, 284, 292, 300,                // 268: three strings
             1, Tag("s\0\0\0"),              // 284: "s" at 288
             3, Tag("bad\0"),                 // 292: "bad" at 296
             1, Tag("p\0\0\0"),              // 300: "p" at 304
         },
         [](DataWriter& w) {
             ShaderDesc s;
             s.name = "s";
             s.language = 2;
             s.errorText = "bad";
             s.errorStage = 0;
             s.attributes = {"p"};
             ShaderDesc empty;
             empty.present = false;
             WriteShaders(w, {s, empty});
         },
         [] {
             ASSERT_EQ(2, Shader_Count());
             const CShader* s = Shader_Get(0);
             ASSERT_NE(nullptr, s);
             EXPECT_EQ("s", s->name);
             EXPECT_EQ(2, s->language);
             EXPECT_TRUE(s->hasError);
             EXPECT_EQ(0, s->errorStage);
             EXPECT_EQ("bad", s->errorText);
             EXPECT_FALSE(Shader_Exists(1));
         },
         R"(SHDR at 192, 60 bytes
  2 shaders
  shader 0 "s": kind 2
    vertex: report "bad"
    pixel: (none)
  shader 1: (none)
)"},
        {"Extensions",
         {
             Tag("EXTN"), 84,                       // 192
             1, 208,                                // 200: one package
             316, 0, 0, 1, 228,                     // 208: "pk", no second or third text, one file
             324, 0, 0, 1, 1, 252,                  // 228: "lib.so", no finaliser or initialiser, kind 1, one function
             336, 3, 2, 2, 344, 2, 1, 2,            // 252: "fn" id 3, kind 2, real, export "ext", (string, real)
             Tag("STRG"), 56,                       // 284
             4, 312, 320, 332, 340,                 // 292: four strings
             2, Tag("pk\0\0"),                     // 312: "pk" at 316
             6, Tag("lib."), Tag("so\0\0"),         // 320: "lib.so" at 324
             2, Tag("fn\0\0"),                     // 332: "fn" at 336
             3, Tag("ext\0"),                       // 340: "ext" at 344
         },
         [](DataWriter& w) {
             ExtensionFunctionDesc f;
             f.name = "fn";
             f.id = 3;
             f.kind = 2;
             f.externalName = "ext";
             f.argumentTypes = {1, 2};
             ExtensionFileDesc file;
             file.fileName = "lib.so";
             file.kind = 1;
             file.functions = {f};
             ExtensionPackageDesc p;
             p.name = "pk";
             p.files = {file};
             WriteExtn(w, {p});
         },
         [] {
             ASSERT_EQ(1, Extension_PackageCount());
             const CExtensionPackage* p = Extension_GetPackage(0);
             ASSERT_NE(nullptr, p);
             EXPECT_STREQ("pk", p->GetName());
             ASSERT_EQ(1, p->GetFileCount());
             const CExtensionFile* file = p->GetFile(0);
             EXPECT_STREQ("lib.so", file->GetFileName());
             EXPECT_EQ(1, file->GetKind());
             ASSERT_EQ(1, file->GetFunctionCount());
             const CExtensionFunction* f = file->GetFunction(0);
             EXPECT_STREQ("fn", f->GetName());
             EXPECT_STREQ("ext", f->GetExternalName());
             EXPECT_EQ(3, f->GetId());
             EXPECT_EQ(2, f->GetKind());
             EXPECT_EQ(2, f->GetReturnType());
             ASSERT_EQ(2, f->GetArgumentCount());
             EXPECT_EQ(1, f->GetArgumentType(0));
             EXPECT_EQ(2, f->GetArgumentType(1));
         },
         R"(EXTN at 192, 84 bytes
  1 packages
  package 0 "pk": 1 files
    file "lib.so": initialise (none), finalise (none), kind 1, 1 functions
      function "fn" id 3 kind 2 -> real: export "ext" (string, real)
)"},
        {"TimeLines",
         {
             Tag("TMLN"), 36,        // 192
             2, 212, 0,              // 200: two slots, the second empty
             256, 2,                 // 212: "tl", two moments
             5, 0, 9, 0,             // 220: steps 5 and 9, neither with code
             Tag("STRG"), 16,        // 236
             1, 252,                 // 244: one string
             2, Tag("tl\0\0"),       // 252: "tl" at 256
         },
         [](DataWriter& w) {
             TimeLineDesc t;
             t.name = "tl";
             t.moments = {{5, -1}, {9, -1}};
             TimeLineDesc empty;
             empty.present = false;
             WriteTmln(w, {t, empty});
         },
         [] {
             const CTimeLine* t = TimeLine_Get(0);
             ASSERT_NE(nullptr, t);
             EXPECT_STREQ("tl", TimeLine_GetName(0));
             ASSERT_EQ(2, t->GetCount());
             EXPECT_EQ(9, t->GetTime(1));
             EXPECT_EQ(nullptr, t->GetEvent(0));
             EXPECT_EQ(nullptr, TimeLine_Get(1));
         },
         R"(TMLN at 192, 36 bytes
  2 time lines
  time line 0 "tl": 2 moments
    moment 5: no action
    moment 9: no action
  time line 1: (none)
)"},
        {"TextureGroups",
         {
             Tag("TGIN"), 68,                 // 192
             1, 2, 216, 0,                    // 200: version 1, two slots, the second empty
             288, 240, 248, 252, 256, 264,    // 216: "g" and its five lists
             1, 0,                            // 240: textures: page 0
             0, 0,                            // 248: no sprites, no skeletal sprites
             1, 1,                            // 256: fonts: font 1
             0,                               // 264: no tilesets
             Tag("STRG"), 16,                 // 268
             1, 284,                          // 276: one string
             1, Tag("g\0\0\0"),              // 284: "g" at 288
         },
         [](DataWriter& w) {
             TextureGroupDesc g;
             g.name = "g";
             g.textures = {0};
             g.fonts = {1};
             TextureGroupDesc empty;
             empty.present = false;
             WriteTgin(w, {g, empty});
         },
         [] {
             const std::vector<TextureGroup>& groups = TextureGroup_All();
             ASSERT_EQ(2u, groups.size());
             EXPECT_STREQ("g", groups[0].name);
             EXPECT_EQ(1u, groups[0].chunkTextures);
             EXPECT_TRUE(groups[0].sprites.empty());
             EXPECT_EQ(std::vector<int32_t>{1}, groups[0].fonts);
             EXPECT_EQ(nullptr, groups[1].name);
         },
         R"(TGIN at 192, 68 bytes
  version 1
  group 0 "g": textures (1) 0, sprites (0), skeletal sprites (0), fonts (1) 1, tilesets (0)
  group 1: (none)
)"},
        {"EmbeddedImages",
         {
             Tag("EMBI"), 16,       // 192
             1, 1, 236, 0,          // 200: version 1, one image: "e", no page entry
             Tag("STRG"), 16,       // 216
             1, 232,                // 224: one string
             1, Tag("e\0\0\0"),    // 232: "e" at 236
         },
         [](DataWriter& w) { WriteEmbi(w, {{"e", 0}}); },
         [] {
             const EmbeddedImage* image = EmbeddedImage_Find("e", false);
             ASSERT_NE(nullptr, image);
             EXPECT_EQ(nullptr, image->entry);
         },
         R"(EMBI at 192, 16 bytes
  version 1, 1 images
  image 0 "e": entry @0
)"},
        {"EffectDescriptions",
         {
             Tag("FEDS"), 20,        // 192
             1, 1, 212,              // 200: an unread word, one effect
             244, 252,               // 212: "fx" and its description
             Tag("STRG"), 44,        // 220
             2, 240, 248,            // 228: two strings
             2, Tag("fx\0\0"),       // 240: "fx" at 244
             17, Tag("{\"ty"), Tag("pe\":"), Tag("\"fil"), Tag("ter\""), Tag("}\0\0\0"),  // 248: at 252
         },
         [](DataWriter& w) { WriteFeds(w, {{"fx", R"({"type":"filter"})"}}); },
         [] { EXPECT_NE(nullptr, EffectInfo_Find("fx")); },
         R"(FEDS at 192, 20 bytes
  1 effects
  effect 0 "fx": "{\"type\":\"filter\"}"
)"},
        {"Sprite",
         {
             Tag("SPRT"), 148,      // 192
             2, 212, 0,             // 200: two slots, the second empty
             368, 4, 3,             // 212: "s", 4x3
             0, 3, 2, 1,            // 224: box left, right, bottom, top
             1, 0, 1, 0, 2,         // 240: transparent, not smooth, preloaded, box mode 0, rotated rectangle
             1, 0,                  // 260: origin 1,0
             0xFFFFFFFF, 3, 0,      // 268: extended, version 3, bitmap
             0x41700000, 1, 0, 308,  // 280: 15 frames per game frame, no sequence, nine-slice at 308
             1, 0, 0,               // 296: one frame without a page entry, no masks
             1, 2, 3, 4, 1,         // 308: nine-slice borders, enabled
             0, 1, 2, 3, 4,         // 328: tile modes
             Tag("STRG"), 16,       // 348
             1, 364,                // 356: one string
             1, Tag("s\0\0\0"),    // 364: "s" at 368
         },
         [](DataWriter& w) {
             SpriteDesc s;
             s.name = "s";
             s.width = 4;
             s.height = 3;
             s.bboxRight = 3;
             s.bboxBottom = 2;
             s.bboxTop = 1;
             s.collisionKind = 2;
             s.xOrigin = 1;
             s.extended = true;
             s.playbackSpeed = 15;
             s.playbackSpeedType = 1;
             s.frames = {0};
             s.nineSlice = NineSliceDesc{1, 2, 3, 4, true, {0, 1, 2, 3, 4}};
             SpriteDesc empty;
             empty.present = false;
             WriteSprt(w, {s, empty}, true);
         },
         [] {
             EXPECT_FALSE(Sprite_Exists(1));
             const CSprite* s = Sprite_Get(0);
             ASSERT_NE(nullptr, s);
             EXPECT_STREQ("s", s->name);
             EXPECT_EQ(4, s->width);
             EXPECT_EQ(3, s->height);
             EXPECT_EQ((std::vector<float>{0, 1, 3, 2}), std::vector<float>(s->bbox, s->bbox + 4));
             EXPECT_TRUE(s->transparent && !s->smooth && s->preload);
             EXPECT_TRUE(s->rotatedRect && !s->precise);
             EXPECT_EQ(1, s->xOrigin);
             EXPECT_EQ(0, s->yOrigin);
             EXPECT_FLOAT_EQ(15, s->playbackSpeed);
             EXPECT_EQ(1, s->playbackSpeedType);
             EXPECT_EQ(1, s->frameCount);
             EXPECT_EQ(0, s->fileMaskCount);
             ASSERT_NE(nullptr, s->nineSlice);
             EXPECT_EQ(1, s->nineSlice->left);
             EXPECT_EQ(4, s->nineSlice->bottom);
             EXPECT_TRUE(s->nineSlice->enabled);
             EXPECT_EQ(4, s->nineSlice->tileModes[4]);
         },
         R"(SPRT at 192, 148 bytes
  2 sprites
  sprite 0 "s": 4x3, origin 1,0, box 0,1,3,2 (mode 0), collision 2, transparent 1, smooth 0, preload 1
    extended version 3, kind 0, speed 15 (type 1)
    nine-slice 1,2,3,4, enabled 1, tile modes 0 1 2 3 4
    frames (1): @0, masks 0 of 3 bytes
  sprite 1: (none)
)"},
        {"Sequence",
         {
             Tag("SEQN"), 140,      // 192
             1, 2, 216, 0,          // 200: an unread word, two slots, the second empty
             368, 1, 0x41F00000, 0,  // 216: "q", looping, 30 frames per second
             0x42700000, 2, 3, 0x3F800000,  // 232: length 60, origin 2,3, volume 1
             0,                     // 248: no message keys
             1,                     // 252: one track
             376, 392, 0, 0, 0,     // 256: "GMRealTrack" "t", sub-type 0, traits 0, not applied once
             0, 0, 0,               // 276: no tags, owned resources or sub-tracks
             1, 1,                  // 288: interpolation 1, one key
             0, 0x3F800000, 0, 0, 1,  // 296: at 0, length 1, one channel
             0, 0x40200000, 0, 0xFFFFFFFF,  // 316: channel 0: 2.5, no curve of its own, no curve
             0, 0,                  // 332: no event functions, no moments
             Tag("STRG"), 48,       // 340
             3, 364, 372, 388,      // 348: three strings
             1, Tag("q\0\0\0"),    // 364: "q" at 368
             11, Tag("GMRe"), Tag("alTr"), Tag("ack\0"),  // 372: "GMRealTrack" at 376
             1, Tag("t\0\0\0"),    // 388: "t" at 392
         },
         [](DataWriter& w) {
             SequenceDesc q;
             q.name = "q";
             q.loopmode = 1;
             q.xorigin = 2;
             q.yorigin = 3;
             TrackDesc t;
             t.typeName = "GMRealTrack";
             t.name = "t";
             TrackKeyDesc key;
             key.length = 1;
             TrackKeyChannelDesc channel;
             channel.real = 2.5f;
             key.channels = {channel};
             t.keys = {key};
             q.tracks = {t};
             SequenceDesc empty;
             empty.present = false;
             WriteSeqn(w, {q, empty});
         },
         [] {
             const CSequence* q = Sequence_Get(0);
             ASSERT_NE(nullptr, q);
             EXPECT_STREQ("q", q->name);
             EXPECT_EQ(1, q->loopmode);
             EXPECT_FLOAT_EQ(30, q->playbackSpeed);
             EXPECT_EQ(0, q->playbackSpeedType);
             EXPECT_FLOAT_EQ(60, q->length);
             EXPECT_FLOAT_EQ(2, q->xorigin);
             EXPECT_FLOAT_EQ(3, q->yorigin);
             EXPECT_FLOAT_EQ(1, q->volume);
             CSequenceBaseTrack* t = q->firstTrack;
             ASSERT_NE(nullptr, t);
             EXPECT_EQ(SEQUENCE_TRACK_REAL, t->type);
             EXPECT_STREQ("t", t->name);
             EXPECT_EQ(1, static_cast<CSequenceParameterTrack*>(t)->interpolation);
             ASSERT_EQ(1, t->GetKeyframeCount());
             const auto* value = static_cast<CRealTrackKey*>(Keyframe_FirstPayload(t->GetKeyframeStore()->keyframes[0]));
             EXPECT_EQ(2.5f, value->value);
             EXPECT_EQ(-1, value->curveId);
         },
         R"(SEQN at 192, 140 bytes
  2 sequences
  sequence 0 "q": length 60, speed 30 per second, playback 1, origin (2, 3), volume 1
    track 0 "GMRealTrack" "t": sub-type 0, traits 0
      1 keys, interpolation 1
      key at 0 length 1: [channel 0 2.5]
  sequence 1: (none)
)"},
    };
}

std::vector<uint8_t> HandFile(const ChunkFixture& f)
{
    std::vector<uint8_t> bytes = HeaderBytes();
    EXPECT_EQ(kHeaderBytes, bytes.size());
    for (uint32_t word : f.words) {
        uint8_t b[4];
        std::memcpy(b, &word, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    const uint32_t size = uint32_t(bytes.size() - 8);
    std::memcpy(&bytes[4], &size, 4);
    return bytes;
}

class ChunkFixtureTest : public LoadLogFixture, public testing::WithParamInterface<ChunkFixture> {
protected:
    LoadSandbox sandbox;
    TempDir dir;
};

TEST_P(ChunkFixtureTest, WriterLoaderAndListingAgreeOnTheHandWrittenBytes)
{
    const ChunkFixture& f = GetParam();
    const std::vector<uint8_t> hand = HandFile(f);

    DataWriter w;
    WriteGen8(w, TextlessHeader());
    f.write(w);
    const std::vector<uint8_t> written = w.Finish();
    ASSERT_EQ(hand.size(), written.size());
    for (size_t i = 0; i < hand.size(); ++i)
        ASSERT_EQ(int(hand[i]), int(written[i])) << "first difference at byte " << i;

    ASSERT_TRUE(LoadGame_FromMemory(hand.data(), hand.size())) << log.text;
    f.checkLoaded();

    dir.Write("fixture.win", hand);
    const ChildResult listed = RunProgram(PRISMVALE_DATATOOL, {"list", dir.Path("fixture.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err << listed.out;
    const size_t from = listed.out.find('\n' + std::string(f.listing, 4) + " at ");
    const size_t to = listed.out.find("\nSTRG at ");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << listed.out;
    EXPECT_EQ(f.listing, listed.out.substr(from + 1, to - from));
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkFixtureTest, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<ChunkFixture>& info) { return std::string(info.param.name); });

}  // namespace
