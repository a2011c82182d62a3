#pragma once
// What the persistence tests share: the save area's files as bytes, and files put there
// directly to stand for what an earlier run (or a damaged disk) left.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "game/scripts/save/save.h"
#include "tests/game/GameHarness.h"

namespace savetest {

// The tests' own signing key, set before anything is signed.
inline constexpr char kTestKey[] = "TestKey0123456789abcdefghijKLMNO";
// The save file of the profile "Ann-Marie", the tests' current profile.
inline constexpr char kSave[] = "profiles/annRmarie.sav";

inline std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A test of the persistence scripts: the game controller is placed, and the hook's frame runs
// with the tests' key.
class SaveTest : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
    }
    // Runs body in the first frame, after setting the test key.
    void RunOnce(const std::function<void(ksl::Frame&)>& body)
    {
        Run(1, [&](ksl::Frame& c, int) {
            c.global()[v::SaveSigningKey] = kTestKey;
            body(c);
        });
    }
    // The profile "Ann-Marie" made current, its player_data made afresh from a JSON object.
    void Profile(ksl::Frame& c, const char* json)
    {
        Set(ksl::Value(obj::game_obj), "current_player", "Ann-Marie");
        Set(ksl::Value(obj::game_obj), "player_data", ksl::json_decode(c, json));
    }
    // A file of the save area by its name there ("profiles/bob.sav").
    std::string File(const std::string& name) const { return saveDir + name; }
    // The name a script passes for a file of the save area.
    static ksl::Value Path(ksl::Frame& c, const std::string& name) { return save::WorkingDirectory(c) + name; }
};

}  // namespace savetest
