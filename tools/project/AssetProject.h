#pragma once
// The asset members of a JSON project: texture packing, sprites, fonts, tilesets, texture
// groups, embedded images, effect descriptions, tags and languages, and the views, backgrounds
// and layers of rooms. Image files are found relative to the project's folder.
#include <json-c/json.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/Image.h"
#include "tools/datawriter/RoomWriter.h"
#include "tools/datawriter/SequenceWriter.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"
#include "tools/datawriter/VectorWriter.h"

namespace project {

class AssetProject {
public:
    using Names = std::map<std::string, int32_t>;

    AssetProject(std::string baseDir, bool newFormat, int32_t version)
        : m_base(std::move(baseDir)), m_newFormat(newFormat), m_version(version)
    {
    }
    // The root members this class reads.
    static bool IsAssetKey(const std::string& key);
    // Sprite, font and tileset names, before anything may refer to them.
    void ReadNames(json_object* root);
    // Everything else; tags may name objects and rooms too.
    void Read(json_object* root, const Names& objects, const Names& rooms);
    // A sprite given by name or index; -1 stays -1.
    int32_t Sprite(json_object* v, const std::string& path) const;
    // A room's views, backgrounds and layers, and its record format.
    void RoomWorld(json_object* r, const std::string& path, const Names& objects, datawriter::RoomDesc* room) const;

    // TPAG and the asset chunks, before the rooms; TXTR after them.
    void WriteAssets(datawriter::DataWriter& w);
    void WriteTextures(datawriter::DataWriter& w) const;

private:
    // Frame indices of the images an asset member gives ("image" with "frames", "images", or
    // "generate").
    std::vector<size_t> Images(json_object* o, const std::string& path, bool keepWhole);
    datawriter::Image Load(json_object* v, const std::string& path) const;
    void Sprites(json_object* list, const std::string& path);
    // A sprite's "collision" member as the record's collision kind (default rectangle, 0).
    static int32_t CollisionKind(json_object* o, const std::string& path);
    // A sprite whose frames are a "vector" member, its "images" the vector's page entries.
    void VectorSprite(json_object* o, const std::string& path);
    // A sprite whose "skeleton" member k gives its skeletal body (SkeletalProject.cpp).
    datawriter::SpriteDesc SkeletalSprite(json_object* o, json_object* k, const std::string& path) const;
    void Fonts(json_object* list, const std::string& path);
    void Tilesets(json_object* list, const std::string& path);
    void Groups(json_object* list, const std::string& path);
    void Embedded(json_object* list, const std::string& path);
    void Effects(json_object* list, const std::string& path);
    void Tags(json_object* list, const std::string& path, const Names& objects, const Names& rooms);
    void Languages(json_object* v, const std::string& path);
    void Curves(json_object* list, const std::string& path);
    void Sequences(json_object* list, const std::string& path);
    void Encodings(json_object* v, const std::string& path);
    // An asset given by name or index among names; -1 is none where that is allowed.
    static int32_t Named(json_object* v, const std::string& path, const Names& names, const char* what,
                         bool noneAllowed);
    std::vector<uint32_t> Indices(json_object* v, const std::string& path, const Names& names, const char* what) const;

    std::string m_base;
    bool m_newFormat;
    int32_t m_version;
    datawriter::PackOptions m_pack;
    // The pages' encodings: one for every page, or a list by page number.
    datawriter::PageEncoder m_everyPage = datawriter::EncodePng;
    std::vector<datawriter::PageEncoder> m_pageEncoders;
    std::string m_encodingPath;
    std::vector<datawriter::Image> m_frames;
    datawriter::PackedPages m_packed;
    Names m_spriteNames, m_fontNames, m_tilesetNames, m_sequenceNames;
    // Frame indices per asset, turned into TPAG offsets when written.
    struct ProjectSprite {
        datawriter::SpriteDesc desc;
        std::vector<size_t> frames;
        // A vector sprite's images are its fills' bitmaps, not frames.
        std::optional<datawriter::VectorDesc> vector;
    };
    std::vector<ProjectSprite> m_sprites;
    std::vector<datawriter::FontDesc> m_fonts;
    std::vector<size_t> m_fontFrames;
    std::vector<datawriter::BackgroundDesc> m_tilesets;
    std::vector<size_t> m_tilesetFrames;
    std::vector<datawriter::EmbeddedImageDesc> m_embedded;
    std::vector<size_t> m_embeddedFrames;
    std::vector<datawriter::TextureGroupDesc> m_groups;
    std::vector<datawriter::EffectDescriptionDesc> m_effects;
    std::vector<datawriter::AnimCurveDesc> m_curves;
    std::vector<datawriter::SequenceDesc> m_sequences;
    std::vector<datawriter::AssetTagsDesc> m_tags;
    bool m_hasTags = false, m_hasLanguages = false;
    std::vector<std::string> m_entryNames;
    std::vector<datawriter::LanguageDesc> m_languages;
};

}  // namespace project
