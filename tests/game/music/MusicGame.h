#pragma once
// What the sound-pack tests share: the controller and a stand-in audio object placed, the
// sound test on, and pack folders, archives and track lists put on disk.
#include <zip.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/data/SettingSlots.h"
#include "game/scripts/music/music.h"
#include "tests/game/GameHarness.h"
#include "tests/game/save/SaveGame.h"

namespace musictest {

using savetest::Exists;
using savetest::ReadFile;
using savetest::WriteFile;

// A description with the six keys discovery needs; mode empty: no "info".
inline std::string Description(const std::string& mode = "standard")
{
    std::string text = R"({"loops": {}, "progressions": {}, "drop_groups": {}, "move_groups": {}, "clear_groups": {},)"
                       R"( "combo_groups": {})";
    if (!mode.empty()) text += R"(, "info": {"title": "T", "mode": ")" + mode + "\"}";
    return text + "}";
}

// A zip archive of (name, bytes) entries; a name ending in "/" is a folder. No entries: the
// bare end record, which libzip would not write.
inline void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    if (entries.empty()) {
        std::string end("PK\x05\x06", 4);
        end.append(18, '\0');
        WriteFile(path, end);
        return;
    }
    WriteFile(path, "");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_TRUNCATE, &error);
    ASSERT_TRUE(archive) << path;
    for (const auto& [name, bytes] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// The lists of a trackmap-shaped map as "standard: a b | rush: c".
inline std::string Lists(ksl::Frame& c, const ksl::Value& map)
{
    std::string out;
    for (const char* mode : music::kModes) {
        out += std::string(out.empty() ? "" : " | ") + mode + ":";
        const ksl::Value list = ksl::ds_map_find_value(c, map, mode);
        for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i) out += " " + ksl::ds_list_find_value(c, list, i).str();
    }
    return out;
}

// The audio object's error log as one line, its entries' line feeds dropped.
inline std::string LogLine(ksl::Frame& c, const ksl::Value& log)
{
    std::string out;
    for (int i = 0; i < ksl::ds_list_size(c, log).i32(); ++i) {
        std::string entry = ksl::ds_list_find_value(c, log, i).str();
        while (!entry.empty() && (entry.back() == '\n' || entry.back() == ' ')) entry.pop_back();
        out += (out.empty() ? "" : " | ") + entry;
    }
    return out;
}

class MusicTest : public gametest::GameHarness {
protected:
    using Value = ksl::Value;

    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
        audio = Place(obj::audio_obj);
        Substitute(obj::audio_obj, "musictest_audio_obj");
    }
    // Runs body in the first frame, the sound test set as soundtest says.
    void RunOnce(const std::function<void(ksl::Frame&)>& body)
    {
        Run(1, [&](ksl::Frame& c, int) {
            Value settings = ksl::array_create(c, 23, 0);
            settings[setting::soundtest] = soundtest;
            Set(Value(obj::game_obj), "user_settings", settings);
            body(c);
        });
    }
    bool soundtest = true;
    // The music folder of the save area, where discovery unpacks and the player drops packs.
    std::string Music(const std::string& name = "") const { return saveDir + "data/music/" + name; }
    int32_t audio = -1;
};

}  // namespace musictest
