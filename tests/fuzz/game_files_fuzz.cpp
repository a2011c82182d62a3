// Untrusted game files through the game's own readers: the first byte picks the reader by its
// row, the rest is the file. Each row checks what the game relies on after the read: nothing
// out of range reaches the game, a file the reader passes is one the engine decodes too, and a
// file it refuses leaves only defaults. A reader joins with one row.
// The readers of saves, settings, the profile list and pending scores are game code: they run
// here as in the game, inside a script of a small compiled game made of their files alone, over
// the engine's built-ins.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/scripts/input/binding_file.h"
#include "game/scripts/music/pack_files.h"
#include "game/scripts/save/file_checks.h"
#include "game/scripts/save/settings.h"
#include "game/scripts/save/signed_text.h"
#include "game/scripts/steam/steam.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Run/StartUp.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Json_Codec.h"
#include "tests/fuzz/FuzzSupport.h"

using ksl::Value;

namespace {

using fuzz::Check;

// The engine's json_decode of a text the reader passed: a map, never the depth error (the game
// decodes it again after the check).
void EngineDecodes(std::string_view text)
{
    bool tooDeep = false;
    const std::string body(text.substr(0, text.find('\0')));
    Check(JSON_DecodeText(body.c_str(), &tooDeep) >= 0 && !tooDeep);
    DS_FreeAll();
}

void Bindings(std::string_view text, bool gamepad)
{
    const input::BindingFile file = input::ReadBindingFile(text, gamepad);
    int kept = 0;
    for (const auto& codes : file.verbs) {
        if (!codes) continue;
        ++kept;
        Check(codes->size() <= input::kMostSlots);
        for (int code : *codes)
            Check(gamepad ? code >= input::kFirstButton && code <= input::kLastButton
                          : code >= input::kFirstKey && code <= input::kLastKey);
    }
    if (!file.unusable.empty()) {
        Check(kept == 0 && file.defaulted == 0 && file.damage.empty());
        return;
    }
    Check(kept + file.defaulted == input::kVerbCount && kept + (file.damage.empty() ? 0 : 1) > 0);
    EngineDecodes(text);
}

void KeyboardBindings(std::string_view text) { Bindings(text, false); }
void GamepadBindings(std::string_view text) { Bindings(text, true); }

void PackDescription(std::string_view text)
{
    const music::PackDescription pack = music::ReadPackDescription(text);
    if (!pack.unusable.empty()) {
        Check(pack.mode.empty() && pack.title == "Untitled" && pack.author == "Unknown");
        return;
    }
    Check(pack.title.find('\0') == std::string::npos && pack.author.find('\0') == std::string::npos);
    EngineDecodes(text);
}

void TrackList(std::string_view text)
{
    const music::TrackListFile list = music::ReadTrackList(text);
    for (const auto& names : list.modes)
        for (const std::string& name : names) Check(name.find('\0') == std::string::npos);
    if (!list.unusable.empty()) {
        Check(list.modes[0].empty() && list.modes[1].empty() && list.dropped == 0);
        return;
    }
    Check((list.dropped > 0) == !list.firstDropped.empty());
    EngineDecodes(text);
}

// What a save's check keeps: counts, and high scores as lists of counts under each mode.
bool IsCount(const Value& value) { return save::IsNumber(value) && value.real() >= 0; }

void SaveData(ksl::Frame& c, std::string_view text)
{
    const Value json{std::string(text)};
    const Value map = save::DecodeJson(c, json);
    // Signed as the game signs it, the text reads back as the same map or as no JSON object.
    const Value read = save::DecodeSigned(c, save::SignedText(c, json));
    Check(map.isUndefined() ? read == Value(-1) : save::IsMap(c, read));
    if (map.isUndefined()) return;
    Check(save::CheckSaveData(c, map).usable);
    for (const Value& key : save::SortedKeys(c, map)) {
        const Value value = ksl::ds_map_find_value(c, map, key);
        if (!(key == Value("high_scores"))) {
            Check(!bool(ksl::ds_map_is_map(c, map, key)) && !bool(ksl::ds_map_is_list(c, map, key)) && IsCount(value));
            continue;
        }
        Check(bool(ksl::ds_map_is_map(c, map, key)));
        for (const Value& mode : save::SortedKeys(c, value)) {
            Check(bool(ksl::ds_map_is_list(c, value, mode)));
            const Value list = ksl::ds_map_find_value(c, value, mode);
            for (int i = 0, n = ksl::ds_list_size(c, list).i32(); i < n; ++i)
                Check(IsCount(ksl::ds_list_find_value(c, list, i)));
        }
    }
}

// A signed file's text as it stands: its signature fails, it is no JSON object, or a map.
void SignedFile(ksl::Frame& c, std::string_view text)
{
    const Value read = save::DecodeSigned(c, Value(std::string(text)));
    Check(read.isUndefined() || read == Value(-1) || save::IsMap(c, read));
}

void ProfileList(ksl::Frame& c, std::string_view text)
{
    std::string problem;
    const Value map = save::ReadProfileList(c, Value(std::string(text)), &problem);
    if (map.isUndefined()) {
        Check(!problem.empty());
        return;
    }
    for (const Value& key : save::SortedKeys(c, map)) {
        if (key == Value("current_player")) {
            Check(ksl::ds_map_find_value(c, map, key).isString());
            continue;
        }
        Check(key == Value("player_list") && bool(ksl::ds_map_is_list(c, map, key)));
        const Value list = ksl::ds_map_find_value(c, map, key);
        for (int i = 0, n = ksl::ds_list_size(c, list).i32(); i < n; ++i) {
            const Value name = ksl::ds_list_find_value(c, list, i);
            Check(name.isString() && !(name == Value("")));
        }
    }
}

// Nothing a pending-score file holds is sent unless its board takes it.
void PendingScores(ksl::Frame& c, std::string_view text)
{
    const Value map = save::DecodeJson(c, Value(std::string(text)));
    if (map.isUndefined()) return;
    const save::Checked checked = steamgame::CheckPendingMap(c, map);
    if (!checked.usable) {
        Check(!checked.dropped.empty());
        return;
    }
    for (const Value& key : save::SortedKeys(c, map)) {
        const Value value = ksl::ds_map_find_value(c, map, key);
        if (key == Value("id")) {
            Check(value.isString());
            continue;
        }
        Check(steamgame::ScoreInRange(c, key, value) && save::IsNumber(value));
        const double v = value.real();
        Check(v >= 0 && v <= INT32_MAX && (v > 0 || !steamgame::IsSpeedrun(c, key)));
    }
}

// The first byte picks the setting, the rest is its INI text.
void SettingText(std::string_view text)
{
    if (text.empty()) return;
    const int slot = uint8_t(text[0]) % setting::count;
    const save::SettingSlot& s = save::kSettings[slot];
    if (s.kind == save::SettingSlot::Text) return;
    double value = NAN;
    std::string problem;
    if (!save::ReadSettingText(slot, std::string(text.substr(1)), &value, &problem)) {
        Check(problem.rfind(s.key, 0) == 0);
        return;
    }
    Check(std::isfinite(value) && value >= s.low && value <= s.high);
    if (s.kind == save::SettingSlot::Boolean || s.whole) Check(value == std::floor(value));
}

// A stem as format_player_name writes it: printable ASCII without capitals other than the
// letters it puts for punctuation, nor the punctuation it replaces.
bool WrittenStem(std::string_view stem)
{
    for (const char ch : stem)
        if (ch < ' ' || ch > '~' || ch == 'Y' || ch == 'Z' ||
            std::string_view("!@#$%^&*()_+:\"<>?-=;',./").find(ch) != std::string_view::npos)
            return false;
    return true;
}

// The name a profile's file stem stands for: one character a byte, and the stem again when
// format_player_name writes the name.
void FileStem(ksl::Frame& c, std::string_view text)
{
    const std::string stem(text.substr(0, text.find('\0')));
    const std::string name = save::NameOfFileStem(stem);
    Check(name.size() == stem.size());
    if (WrittenStem(stem)) Check(format_player_name(c, Value(name)) == Value(stem));
}

// The compiled game of the readers' files, loaded once: the engine's built-ins registered as
// the runner registers them.
struct ScriptGame {
    ScriptGame()
    {
        fuzz::QuietReleaseLog();
        Function_Clear();
        InitKSLFunctions();
        std::string error;
        if (!ksl::LoadGame(&error)) __builtin_trap();
    }
};

void (*s_scriptRead)(ksl::Frame& c, std::string_view file);
std::string_view s_scriptFile;

struct Reader {
    char key;
    void (*read)(std::string_view file);
};

// A script reader runs in the frame of a script of the loaded game; what it made goes after.
template <void (*Read)(ksl::Frame&, std::string_view)>
void InScript(std::string_view file);

// The first byte of an input names its reader; inputs of another first byte are skipped, so
// a new row leaves the corpus of the others as it was.
constexpr Reader kReaders[] = {
    {'k', KeyboardBindings},
    {'g', GamepadBindings},
    {'p', PackDescription},
    {'t', TrackList},
    {'s', InScript<SaveData>},
    {'v', InScript<SignedFile>},
    {'l', InScript<ProfileList>},
    {'e', InScript<PendingScores>},
    {'i', SettingText},
    {'n', InScript<FileStem>},
};

}  // namespace

KSL_SCRIPT(game_files_fuzz_read)
{
    s_scriptRead(c, s_scriptFile);
    return {};
}

namespace {
template <void (*Read)(ksl::Frame&, std::string_view)>
void InScript(std::string_view file)
{
    static ScriptGame game;
    s_scriptRead = Read;
    s_scriptFile = file;
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    Value ignored;
    ksl_Script_game_files_fuzz_read(global, global, &ignored.v, 0, nullptr);
    DS_FreeAll();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const Reader& reader : kReaders)
        if (reader.key == char(data[0])) reader.read(file);
    return 0;
}
