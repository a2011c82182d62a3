/*
 * Writes backgrounds, texture groups, embedded images, effect descriptions, asset tags, languages
 * and animation curves through a DataWriter, one function per chunk. The order of the write calls
 * is the layout, so moving a call changes the format. Static asserts and comparisons of Here()
 * with the DataFormat constants tie that order to the offsets declared there, and a mismatch
 * throws logic_error. Descriptions that contradict themselves throw invalid_argument, in some
 * cases after the chunk has been opened. WriteCurveBody opens no chunk and relies on its caller
 * for what surrounds it.
 */
#include "tools/datawriter/AssetChunkWriters.h"

#include <algorithm>
#include <stdexcept>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/OffsetTable.h"

using namespace DataFormat;

namespace datawriter {

namespace {

// Puts the count in front of the values, so an empty list still takes one word, a zero.
void Words(DataWriter& w, const std::vector<uint32_t>& list)
{
    w.Word(uint32_t(list.size()));
    for (uint32_t v : list) w.Word(v);
}

}  // namespace

void WriteBgnd(DataWriter& w, const std::vector<BackgroundDesc>& backgrounds, bool newFormat)
{
    w.BeginChunk(CHUNK_BGND.text);
    SlotTable(w, backgrounds, [&](const BackgroundDesc& b) {
        const uint32_t record = w.Here();
        w.StringRef(b.name);
        w.Word(b.transparent);
        w.Word(b.smooth);
        w.Word(b.preload);
        w.Word(b.entry);
        if (w.Here() - record != BACKGROUND_RECORD_BYTES) throw std::logic_error("WriteBgnd: record head misplaced");
        // Leaves only the lambda: the old format ends each record here, and the next background
        // still gets written.
        if (!newFormat) return;
        // Widened before multiplying, so the product is not formed in 32 bits. With 4 tiles of 2
        // frames, 8 ids are required; a tileVersion of 1 or less skips the check and writes
        // whatever ids are given.
        if (b.tileVersion > 1 && b.tileIds.size() != size_t(b.tileCount) * size_t(b.framesPerTile))
            throw std::invalid_argument("WriteBgnd: tile ids must be tile count x frames per tile: " + b.name);
        // The order of this list is the order in the record, and its last value is a constant
        // zero.
        for (int32_t v : {b.tileVersion, b.tileWidth, b.tileHeight, b.borderX, b.borderY, b.columns, b.framesPerTile,
                          b.tileCount, 0})
            w.Int(v);
        if (w.Here() - record != BACKGROUND_FRAME_LENGTH) throw std::logic_error("WriteBgnd: frame length misplaced");
        // The 64-bit value goes out low half first: 0x0000000100000002 becomes the words 2 and 1.
        w.Word(uint32_t(b.frameValue));
        w.Word(uint32_t(b.frameValue >> 32));
        for (uint32_t id : b.tileIds) w.Word(id);
    });
    w.EndChunk();
}

void WriteTgin(DataWriter& w, const std::vector<TextureGroupDesc>& groups, uint32_t version)
{
    w.BeginChunk(CHUNK_TGIN.text);
    w.Word(version);
    static_assert(TEXTURE_GROUP_TABLE == 4 && TEXTURE_GROUP_NAME == 0);
    SlotTable(w, groups, [&](const TextureGroupDesc& g) {
        const uint32_t record = w.Here();
        w.StringRef(g.name);
        // Reserves the list pointers with zeros, because the positions of the lists are known only
        // once the lists are being written.
        for (size_t k = 0; k < TEXTURE_GROUP_LIST_COUNT; ++k) w.Word(0);
        uint32_t list = uint32_t(TEXTURE_GROUP_LISTS);
        // The order here decides which pointer slot each list gets. Every pass patches the slot
        // with the current position and then writes the list there, so the loop must match the
        // slots reserved above.
        for (const auto* ids : {&g.textures, &g.sprites, &g.skeletalSprites, &g.fonts, &g.tilesets}) {
            w.PatchWord(record + list, w.Here());
            list += 4;
            Words(w, *ids);
        }
    });
    w.EndChunk();
}

void WriteEmbi(DataWriter& w, const std::vector<EmbeddedImageDesc>& images, uint32_t version)
{
    w.BeginChunk(CHUNK_EMBI.text);
    w.Word(version);
    w.Word(uint32_t(images.size()));
    // The records have a fixed size and follow the two header words directly, without an offset
    // table: image i starts at 8 + 8 * i in the chunk body, the third one at 24.
    static_assert(EMBEDDED_IMAGE_LIST == 8 && EMBEDDED_IMAGE_NAME == 0 && EMBEDDED_IMAGE_BYTES == 8);
    for (const EmbeddedImageDesc& image : images) {
        w.StringRef(image.name);
        w.Word(image.entry);
    }
    w.EndChunk();
}

void WriteFeds(DataWriter& w, const std::vector<EffectDescriptionDesc>& effects)
{
    w.BeginChunk(CHUNK_FEDS.text);
    w.Word(1);
    // The version word takes the first four bytes, which puts the table at offset 4.
    static_assert(EFFECT_TABLE == 4 && EFFECT_NAME == 0 && EFFECT_TEXT == 4);
    SlotTable(w, effects, [&](const EffectDescriptionDesc& e) {
        w.StringRef(e.name);
        w.StringRef(e.text);
    });
    w.EndChunk();
}

void WriteTags(DataWriter& w, const std::vector<AssetTagsDesc>& assets, const std::vector<std::string>& extraTags,
               uint32_t version)
{
    std::vector<std::string> tags;
    // Keeps the first occurrence of each tag, in order of arrival. Extra tags a, b and an asset
    // tagged b, c give a, b, c.
    auto note = [&](const std::string& tag) {
        if (tag.empty()) throw std::invalid_argument("WriteTags: an empty tag");
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    };
    for (const std::string& tag : extraTags) note(tag);
    for (const AssetTagsDesc& a : assets)
        for (const std::string& tag : a.tags) note(tag);
    // Opened only after all tags are gathered, because their count without duplicates precedes the
    // list; an empty tag therefore throws before anything is written.
    w.BeginChunk(CHUNK_TAGS.text);
    const uint32_t body = w.Here();
    w.Word(version);
    w.Word(uint32_t(tags.size()));
    if (w.Here() - body != TAGS_TAG_LIST) throw std::logic_error("WriteTags: tag list misplaced");
    // The pool keeps one copy of each text, so the assets' references below equal these.
    for (const std::string& tag : tags) w.StringRef(tag);
    SlotTable(w, assets, [&](const AssetTagsDesc& a) {
        const uint32_t record = w.Here();
        w.Word(TagAssetKey(a.kind, a.index));
        // Counts the asset's tags as given; duplicates are removed only from the chunk-wide list.
        w.Word(uint32_t(a.tags.size()));
        if (w.Here() - record != TAG_ASSET_TAG_LIST) throw std::logic_error("WriteTags: asset tags misplaced");
        for (const std::string& tag : a.tags) w.StringRef(tag);
    });
    w.EndChunk();
}

void WriteLang(DataWriter& w, const std::vector<std::string>& entryNames, const std::vector<LanguageDesc>& languages)
{
    w.BeginChunk(CHUNK_LANG.text);
    const uint32_t body = w.Here();
    w.Word(1);
    w.Word(uint32_t(languages.size()));
    w.Word(uint32_t(entryNames.size()));
    if (w.Here() - body != LANG_ENTRY_NAMES) throw std::logic_error("WriteLang: entry names misplaced");
    for (const std::string& name : entryNames) w.StringRef(name, true);
    for (size_t i = 0; i < languages.size(); ++i) {
        const LanguageDesc& l = languages[i];
        // Languages lie back to back and their positions are computed from the entry count, so one
        // missing text would shift every language after it.
        if (l.texts.size() != entryNames.size())
            throw std::invalid_argument("WriteLang: a language needs one text per entry: " + l.name);
        if (w.Here() - body != LanguageAt(entryNames.size(), i))
            throw std::logic_error("WriteLang: a language misplaced");
        w.StringRef(l.name, true);
        w.StringRef(l.region, true);
        for (const std::string& text : l.texts) w.StringRef(text, true);
    }
    w.EndChunk();
}

// Writes the channel count, then each channel head followed at once by its points, six floats
// apiece. Channels vary in length and no offsets are stored, so a channel is found only by walking
// over those before it.
void WriteCurveBody(DataWriter& w, const AnimCurveDesc& curve)
{
    w.Word(uint32_t(curve.channels.size()));
    for (const CurveChannelDesc& channel : curve.channels) {
        const uint32_t at = w.Here();
        w.StringRef(channel.name, true);
        w.Int(channel.type);
        w.Int(channel.iterations);
        w.Word(uint32_t(channel.points.size()));
        // Checked before the points, while the distance from the channel's start is still the
        // fixed head size.
        if (w.Here() - at != CURVE_CHANNEL_BYTES) throw std::logic_error("WriteCurveBody: a channel head misplaced");
        for (const CurvePointDesc& p : channel.points)
            for (float f : {p.posx, p.value, p.inDx, p.inDy, p.outDx, p.outDy}) w.Float(f);
    }
}

void WriteAcrv(DataWriter& w, const std::vector<AnimCurveDesc>& curves)
{
    w.BeginChunk(CHUNK_ACRV.text);
    w.Word(1);
    static_assert(CURVE_TABLE == 4);
    OffsetTable(w, curves, [&](const AnimCurveDesc& curve) {
        const uint32_t record = w.Here();
        w.StringRef(curve.name, true);
        w.Word(0);
        // The channel count is the first word WriteCurveBody writes, so its offset is checked just
        // before the call.
        if (w.Here() - record != CURVE_CHANNEL_COUNT) throw std::logic_error("WriteAcrv: channel count misplaced");
        WriteCurveBody(w, curve);
    });
    w.EndChunk();
}

}  // namespace datawriter
