#pragma once
// The sound members of a JSON project: "audio_groups" and "sounds". Sound files are found
// relative to the project's folder; the data of group 0 goes into the data file, every other
// group's into its own "audiogroup<n>.dat", and streamed sounds stay files of their own beside
// the data file.
#include <json-c/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/SoundWriter.h"

namespace project {

// A file written beside the data file.
struct SideFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

class SoundProject {
public:
    explicit SoundProject(std::string baseDir) : m_base(std::move(baseDir)) {}

    static bool IsSoundKey(const std::string& key);
    void Read(json_object* root);
    // SOND and AGRP before the other assets, AUDO last, when the project has sounds or groups.
    void WriteTables(datawriter::DataWriter& w) const;
    void WriteData(datawriter::DataWriter& w) const;
    // The group files and the streamed sounds' files.
    std::vector<SideFile> SideFiles() const;

private:
    void Groups(json_object* list, const std::string& path);
    void Sound(json_object* o, const std::string& path);

    std::string m_base;
    std::vector<std::string> m_groupNames{"audiogroup_default"};
    std::vector<datawriter::SoundDesc> m_sounds;
    // The audio data table of each group.
    std::vector<std::vector<datawriter::AudioDataDesc>> m_data{{}};
    std::vector<SideFile> m_streams;
    bool m_any = false;
};

}  // namespace project
