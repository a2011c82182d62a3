/*
 * Reads the audio groups and sounds of a JSON project and turns them into sound tables, audio data
 * and files beside the data file. Read takes the groups first, since a sound's group number is
 * checked against them and picks the table its bytes go into. Streamed sounds go to m_streams
 * instead, and the others are found again by group and audioIndex. WriteTables, WriteData and
 * SideFiles change nothing and depend on Read having filled that state.
 */
#include "tools/project/SoundProject.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "runner/Base/DataFormat.h"
#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

namespace {

struct KindName {
    const char* name;
    int32_t kind;
};
constexpr KindName kKinds[] = {
    {"streamed", DataFormat::SOUND_KIND_STREAMED},
    {"wav", DataFormat::SOUND_KIND_WAV},
    {"ogg", DataFormat::SOUND_KIND_OGG_IN_MEMORY},
    {"ogg_decoded_on_load", DataFormat::SOUND_KIND_OGG_DECODED_ON_LOAD},
};

// A name from the table, or any number (older layouts and unusual kinds).
int32_t Kind(json_object* v, const std::string& path)
{
    // A number is taken as it is, without a look at the table, while a string has to match a table
    // name exactly.
    if (json_object_is_type(v, json_type_int)) return int32_t(Int(v, path, INT32_MIN, INT32_MAX));
    const std::string name = String(v, path);
    for (const KindName& k : kKinds)
        if (name == k.name) return k.kind;
    Fail(path, "must be \"streamed\", \"wav\", \"ogg\", \"ogg_decoded_on_load\" or a number");
}

// The form name sits at offset 8, behind the 4-byte tag and a 4-byte size, hence the minimum of 12
// bytes.
bool IsWav(const std::vector<uint8_t>& b)
{
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0;
}
bool IsOgg(const std::vector<uint8_t>& b) { return b.size() >= 4 && std::memcmp(b.data(), "OggS", 4) == 0; }

}  // namespace

bool SoundProject::IsSoundKey(const std::string& key) { return key == "sounds" || key == "audio_groups"; }

void SoundProject::Read(json_object* root)
{
    // Handled first whatever the order in the JSON; otherwise Groups would reset m_data after
    // sounds had been stored in it.
    if (json_object* v = Member(root, "audio_groups")) Groups(v, "audio_groups");
    if (json_object* v = Member(root, "sounds")) {
        m_any = true;
        const size_t n = NeedArray(v, "sounds");
        for (size_t i = 0; i < n; ++i) Sound(json_object_array_get_idx(v, i), At("sounds", i));
    }
}

void SoundProject::Groups(json_object* list, const std::string& path)
{
    m_any = true;
    const size_t n = NeedArray(list, path);
    if (n == 0) Fail(path, "must name at least the default group");
    // Drops the built-in default name, so the list in the project replaces it and does not add to
    // it.
    m_groupNames.clear();
    for (size_t i = 0; i < n; ++i) {
        json_object* g = json_object_array_get_idx(list, i);
        NeedObject(g, At(path, i));
        OnlyKeys(g, At(path, i), {"name"});
        m_groupNames.push_back(Name(g, At(path, i)));
    }
    // Keeps one data table per group name, so a group number that passes the check in Sound is
    // also a valid index into m_data.
    m_data.assign(n, {});
}

// Checks one sound, loads its file and stores the bytes by kind. The stored file name is what
// follows the last slash: "snd/jump.ogg" gives "jump.ogg". Without a slash, rfind returns npos,
// and adding one wraps to 0, which keeps the whole name.
void SoundProject::Sound(json_object* o, const std::string& path)
{
    NeedObject(o, path);
    OnlyKeys(o, path, {"name", "kind", "group", "volume", "pitch", "file"});
    SoundDesc s;
    s.name = Name(o, path);
    for (const SoundDesc& other : m_sounds)
        if (other.name == s.name) Fail(Join(path, "name"), "is used twice");
    if (json_object* k = Member(o, "kind")) s.kind = Kind(k, Join(path, "kind"));
    // Three groups allow 0 to 2. The size is made signed before the subtraction so that the bound
    // is computed as a signed number.
    Opt(o, path, "group", &s.group, 0, int64_t(m_groupNames.size()) - 1);
    OptFloat(o, path, "volume", &s.volume);
    OptFloat(o, path, "pitch", &s.pitch);
    json_object* f = Member(o, "file");
    if (!f) Fail(Join(path, "file"), "is missing");
    const std::string file = String(f, Join(path, "file"));
    const std::string full = file.empty() || file[0] == '/' || m_base.empty() ? file : m_base + "/" + file;
    std::ifstream in(full, std::ios::binary);
    if (!in) Fail(Join(path, "file"), "cannot read " + full);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!IsWav(bytes) && !IsOgg(bytes)) Fail(Join(path, "file"), full + " is neither a WAV nor an Ogg file");
    // These kinds need Ogg data, so a WAV file that passed the check above is turned down here.
    if ((s.kind == DataFormat::SOUND_KIND_STREAMED || s.kind == DataFormat::SOUND_KIND_OGG_IN_MEMORY ||
         s.kind == DataFormat::SOUND_KIND_OGG_DECODED_ON_LOAD) &&
        !IsOgg(bytes))
        Fail(Join(path, "file"), full + " must be an Ogg file for this kind");
    // The runner finds a sound by the file's own name, in the game's folder when streamed.
    s.fileName = file.substr(file.rfind('/') + 1);
    if (s.kind == DataFormat::SOUND_KIND_STREAMED) {
        // Streamed files are written by bare name, so "a/x.ogg" and "b/x.ogg" would end up as the
        // same file.
        for (const SideFile& other : m_streams)
            if (other.name == s.fileName) Fail(Join(path, "file"), s.fileName + " is streamed twice");
        m_streams.push_back({s.fileName, std::move(bytes)});
    } else {
        std::vector<AudioDataDesc>& table = m_data[size_t(s.group)];
        // Taken before the append, so it is the position the bytes are about to get. Indices count
        // within a group: the first sound of group 0 and the first of group 1 both get 0.
        s.audioIndex = int32_t(table.size());
        table.push_back({std::move(bytes)});
    }
    m_sounds.push_back(std::move(s));
}

void SoundProject::WriteTables(DataWriter& w) const
{
    if (!m_any) return;
    WriteSond(w, m_sounds);
    WriteAgrp(w, m_groupNames);
}

void SoundProject::WriteData(DataWriter& w) const
{
    // Table 0 is there even without "audio_groups", because m_data starts with one table and
    // Groups refuses an empty list.
    if (m_any) WriteAudo(w, m_data[0]);
}

std::vector<SideFile> SoundProject::SideFiles() const
{
    // The streamed files come first, then one file for each group from 1 up; group 0 is left out
    // because WriteData puts it in the data file. A group without sounds still gets its file, so
    // three groups give two group files.
    std::vector<SideFile> files = m_streams;
    for (size_t g = 1; g < m_data.size(); ++g) {
        char name[64];
        std::snprintf(name, sizeof name, DataFormat::AUDIO_GROUP_FILE_NAME, int(g));
        files.push_back({name, AudioGroupFile(m_data[g])});
    }
    return files;
}

}  // namespace project
