#pragma once
// Writers of the asset chunks read without records of their own in memory: tilesets (BGND),
// texture groups (TGIN), embedded images (EMBI), effect descriptions (FEDS), asset tags (TAGS),
// language texts (LANG) and animation curves (ACRV).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datawriter/DataWriter.h"

namespace datawriter {

struct BackgroundDesc {
    std::string name;
    bool transparent = false, smooth = false, preload = true;
    // TPAG entry offset of the image, 0 for none.
    uint32_t entry = 0;
    // Newer-format files: the tile words are read when the version is above 1.
    int32_t tileVersion = 2;
    int32_t tileWidth = 16, tileHeight = 16;
    int32_t borderX = 0, borderY = 0;
    int32_t columns = 1;
    int32_t framesPerTile = 1;
    int32_t tileCount = 0;
    uint64_t frameValue = 0;
    // tileCount x framesPerTile ids: tile t, frame f at t x framesPerTile + f.
    std::vector<uint32_t> tileIds;
    bool present = true;
};

// Older-format records end after the entry word.
void WriteBgnd(DataWriter& w, const std::vector<BackgroundDesc>& backgrounds, bool newFormat);

struct TextureGroupDesc {
    std::string name;
    std::vector<uint32_t> textures, sprites, skeletalSprites, fonts, tilesets;
    // False writes a 0 offset.
    bool present = true;
};

// Readers refuse versions above 1.
void WriteTgin(DataWriter& w, const std::vector<TextureGroupDesc>& groups, uint32_t version = 1);

struct EmbeddedImageDesc {
    std::string name;
    // TPAG entry offset, 0 for none.
    uint32_t entry = 0;
};

// Readers refuse versions other than 1.
void WriteEmbi(DataWriter& w, const std::vector<EmbeddedImageDesc>& images, uint32_t version = 1);

struct EffectDescriptionDesc {
    std::string name;
    // The description as JSON text.
    std::string text;
    bool present = true;
};

void WriteFeds(DataWriter& w, const std::vector<EffectDescriptionDesc>& effects);

// Asset kinds as the tag keys hold them in their top byte.
constexpr int32_t ASSET_OBJECT = 0;
constexpr int32_t ASSET_SPRITE = 1;
constexpr int32_t ASSET_ROOM = 3;
constexpr int32_t ASSET_FONT = 7;
constexpr int32_t ASSET_TILESET = 9;

struct AssetTagsDesc {
    int32_t kind = ASSET_SPRITE;
    int32_t index = 0;
    std::vector<std::string> tags;
    // False writes a 0 offset in the asset table (its tags still join the tag list).
    bool present = true;
};

// The tag list holds every distinct text of extraTags and the assets' tags, in first-seen order;
// an asset's tag references are the very offsets the list holds (one pooled copy per text).
void WriteTags(DataWriter& w, const std::vector<AssetTagsDesc>& assets, const std::vector<std::string>& extraTags = {},
               uint32_t version = 1);

struct LanguageDesc {
    std::string name, region;
    // One per entry name; an empty text is written as a 0 reference.
    std::vector<std::string> texts;
};

void WriteLang(DataWriter& w, const std::vector<std::string>& entryNames, const std::vector<LanguageDesc>& languages);

struct CurvePointDesc {
    float posx = 0, value = 0;
    float inDx = 0, inDy = 0, outDx = 0, outDy = 0;
};

struct CurveChannelDesc {
    std::string name;
    // 0 linear, 1 Catmull-Rom, 2 Bezier.
    int32_t type = 0;
    int32_t iterations = 16;
    std::vector<CurvePointDesc> points;
};

struct AnimCurveDesc {
    // Empty names are written as 0 references.
    std::string name;
    std::vector<CurveChannelDesc> channels;
};

void WriteAcrv(DataWriter& w, const std::vector<AnimCurveDesc>& curves);
// A curve's channel count and channels, as ACRV records and embedded curves hold them.
void WriteCurveBody(DataWriter& w, const AnimCurveDesc& curve);

}  // namespace datawriter
