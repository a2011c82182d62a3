// The asset members of a project: names first, then each kind read by its own file, and the
// asset chunks written in their order.
#include "tools/project/AssetProject.h"

#include <algorithm>

#include "tools/project/JsonFields.h"
#include "tools/project/SequenceProject.h"
#include "tools/project/VectorProject.h"

namespace project {

using namespace datawriter;

namespace {

// These are the keys that Read handles. A key that Read learns to handle needs an entry here too,
// or IsAssetKey will not recognise it.
constexpr const char* kAssetKeys[] = {"texture_pages", "sprites",  "fonts", "tilesets",  "texture_groups",
                                      "embedded_images", "effects", "tags", "languages", "curves",
                                      "sequences"};

// Names of one kind of asset, each unique; the list must be an array of objects.
void CollectNames(json_object* root, const char* key, AssetProject::Names* names)
{
    json_object* list = Member(root, key);
    // A missing list leaves the map empty, so a later reference by name or index is refused by
    // Named.
    if (!list) return;
    const size_t n = NeedArray(list, key);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        NeedObject(o, At(key, i));
        // The stored value is the position in the list, the same number a reference by index uses.
        // emplace does not replace an existing entry, and its false result is what reveals a
        // duplicate name.
        if (!names->emplace(Name(o, At(key, i)), int32_t(i)).second) Fail(At(key, i) + ".name", "is used twice");
    }
}

}  // namespace

// Resolves a reference to a list position, whether it is given as a name or as a number. With
// names a=0 and b=1, both "b" and 1 give 1, while 2 fails because the highest index is size - 1 =
// 1.
int32_t AssetProject::Named(json_object* v, const std::string& path, const Names& names, const char* what,
                           bool noneAllowed)
{
    if (json_object_is_type(v, json_type_string)) {
        const std::string name = String(v, path);
        auto found = names.find(name);
        // Fail must not return here, since the next line would otherwise dereference the end
        // iterator.
        if (found == names.end()) Fail(path, std::string("names no ") + what + " ('" + name + "')");
        return found->second;
    }
    if (!json_object_is_type(v, json_type_int)) Fail(path, std::string("must be a ") + what + " name or index, not " + TypeName(v));
    // Tested ahead of the empty check and the range check, so "none" is accepted even when no
    // asset of the kind exists. The range below starts at 0 and would refuse it.
    if (noneAllowed && json_object_get_int64(v) == -1) return -1;
    // With no names the range below would be 0 to -1, so this case gets its own message.
    if (names.empty()) Fail(path, std::string("names no ") + what + " (there are none)");
    return int32_t(Int(v, path, 0, int64_t(names.size()) - 1));
}

bool AssetProject::IsAssetKey(const std::string& key)
{
    return std::any_of(std::begin(kAssetKeys), std::end(kAssetKeys), [&](const char* k) { return key == k; });
}

// Must run before references are resolved, because Named looks only in these maps. That lets an
// asset refer to one listed later. The maps are not cleared first, so reading the same named
// assets twice would report duplicates.
void AssetProject::ReadNames(json_object* root)
{
    CollectNames(root, "sprites", &m_spriteNames);
    CollectNames(root, "fonts", &m_fontNames);
    CollectNames(root, "tilesets", &m_tilesetNames);
    CollectNames(root, "sequences", &m_sequenceNames);
}

// A key that is absent skips its reader. The object and room names are needed only by the tags.
void AssetProject::Read(json_object* root, const Names& objects, const Names& rooms)
{
    if (json_object* p = Member(root, "texture_pages")) {
        NeedObject(p, "texture_pages");
        OnlyKeys(p, "texture_pages", {"width", "height", "gap", "trim", "encoding"});
        Opt(p, "texture_pages", "width", &m_pack.pageWidth, 1, 16384);
        Opt(p, "texture_pages", "height", &m_pack.pageHeight, 1, 16384);
        Opt(p, "texture_pages", "gap", &m_pack.gap, 0, 64);
        OptBool(p, "texture_pages", "trim", &m_pack.trim);
        if (json_object* e = Member(p, "encoding")) Encodings(e, Join("texture_pages", "encoding"));
    }
    // Sprites' sequences may name curves.
    if (json_object* v = Member(root, "curves")) Curves(v, "curves");
    if (json_object* v = Member(root, "sprites")) Sprites(v, "sprites");
    if (json_object* v = Member(root, "fonts")) Fonts(v, "fonts");
    if (json_object* v = Member(root, "tilesets")) Tilesets(v, "tilesets");
    if (json_object* v = Member(root, "texture_groups")) Groups(v, "texture_groups");
    if (json_object* v = Member(root, "embedded_images")) Embedded(v, "embedded_images");
    if (json_object* v = Member(root, "effects")) Effects(v, "effects");
    if (json_object* v = Member(root, "tags")) Tags(v, "tags", objects, rooms);
    if (json_object* v = Member(root, "languages")) Languages(v, "languages");
    // Must stay after the curves, because Sequences hands m_curves to ReadSequence.
    if (json_object* v = Member(root, "sequences")) Sequences(v, "sequences");
}

void AssetProject::Sequences(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) m_sequences.push_back(ReadSequence(json_object_array_get_idx(list, i), At(path, i), m_curves));
}

// A null value gives an empty list. Passing false for noneAllowed keeps -1 out, which the cast
// would turn into 4294967295.
std::vector<uint32_t> AssetProject::Indices(json_object* v, const std::string& path, const Names& names,
                                            const char* what) const
{
    std::vector<uint32_t> out;
    if (!v) return out;
    const size_t n = NeedArray(v, path);
    for (size_t i = 0; i < n; ++i) out.push_back(uint32_t(Named(json_object_array_get_idx(v, i), At(path, i), names, what, false)));
    return out;
}

void AssetProject::WriteAssets(DataWriter& w)
{
    // Without frames nothing is packed and entries stays empty, so the indexing further down
    // relies on no asset holding a frame index in that case.
    const bool images = !m_frames.empty();
    if (images) m_packed = PackFrames(m_frames, m_pack);
    const std::vector<uint32_t> entries = images ? WriteTpag(w, m_packed.entries) : std::vector<uint32_t>{};
    // The runner numbers the tracks of sprites' sequences before those of SEQN.
    int32_t nextTrack = 0;
    for (ProjectSprite& sprite : m_sprites) {
        SpriteDesc& s = sprite.desc;
        if (!s.sequenceRecord) continue;
        // Each call starts where the last one ended: if the first returns 3, the next sprite's
        // sequence starts at 3. The final value carries on into m_sequences below. This happens
        // before the descriptions are copied into records, so the copies are made from numbered
        // sequences.
        nextTrack = NumberTracks(*s.sequenceRecord, nextTrack);
        RebaseLinks(*s.sequenceRecord);
    }
    if (!m_sprites.empty()) {
        std::vector<SpriteDesc> records;
        std::vector<uint32_t> vectorEntries;
        for (const ProjectSprite& sprite : m_sprites) {
            SpriteDesc& s = records.emplace_back(sprite.desc);
            // A vector sprite's entries go to the scratch list and end up in its body, and other
            // sprites' entries go straight into the copied record. Working on the copy keeps these
            // entries out of m_sprites.
            std::vector<uint32_t>& frames = sprite.vector ? vectorEntries : s.frames;
            // The scratch list is shared by all the sprites, so entries of an earlier vector
            // sprite must be dropped before this one adds its own.
            vectorEntries.clear();
            // Frame numbers index the written entries: frames 4 and 5 become entries[4] and
            // entries[5].
            for (size_t k : sprite.frames) frames.push_back(entries[k]);
            // Built after the loop above because the body takes the completed entry list.
            if (sprite.vector) s.kindBody = VectorSpriteBody(*sprite.vector, vectorEntries);
        }
        WriteSprt(w, records, m_newFormat);
    }
    if (!m_tilesets.empty()) {
        // m_tilesetFrames runs parallel to m_tilesets, one frame for each tileset, so both must
        // grow together. Fonts and embedded images follow the same scheme.
        for (size_t i = 0; i < m_tilesets.size(); ++i) m_tilesets[i].entry = entries[m_tilesetFrames[i]];
        WriteBgnd(w, m_tilesets, m_newFormat);
    }
    if (!m_fonts.empty()) {
        for (size_t i = 0; i < m_fonts.size(); ++i) m_fonts[i].entry = entries[m_fontFrames[i]];
        WriteFont(w, m_fonts, m_version);
    }
    if (!m_embedded.empty()) {
        for (size_t i = 0; i < m_embedded.size(); ++i) m_embedded[i].entry = entries[m_embeddedFrames[i]];
        WriteEmbi(w, m_embedded);
    }
    if (!m_groups.empty()) WriteTgin(w, m_groups);
    if (!m_effects.empty()) WriteFeds(w, m_effects);
    if (!m_curves.empty()) WriteAcrv(w, m_curves);
    if (!m_sequences.empty()) {
        // Continues from the number left by the sprites' sequences. The links are rebased only
        // after numbering, as for the sprites.
        NumberTracks(m_sequences, nextTrack);
        for (SequenceDesc& s : m_sequences) RebaseLinks(s);
        WriteSeqn(w, m_sequences);
    }
    // Tags and languages are governed by flags, not by whether their lists are empty as with the
    // kinds above.
    if (m_hasTags) WriteTags(w, m_tags);
    if (m_hasLanguages) WriteLang(w, m_entryNames, m_languages);
}

}  // namespace project
