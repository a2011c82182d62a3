// Untrusted game files through the game's own readers: the first byte picks the reader by its
// row, the rest is the file. Each row checks what the game relies on after the read: nothing
// out of range reaches the game, a file the reader passes is one the engine decodes too, and a
// file it refuses leaves only defaults. A reader joins with one row.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/scripts/input/binding_file.h"
#include "game/scripts/music/pack_files.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Json_Codec.h"
#include "tests/fuzz/FuzzSupport.h"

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

struct Reader {
    char key;
    void (*read)(std::string_view file);
};

// The first byte of an input names its reader; inputs of another first byte are skipped, so
// a new row leaves the corpus of the others as it was.
constexpr Reader kReaders[] = {
    {'k', KeyboardBindings},
    {'g', GamepadBindings},
    {'p', PackDescription},
    {'t', TrackList},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const Reader& reader : kReaders)
        if (reader.key == char(data[0])) reader.read(file);
    return 0;
}
