// Discovery of the sound packs: the built-in track list, the player's list, and the packs the
// player dropped into the music folder (folders, or zip archives unpacked there), into
// audio_obj's trackmap; the player's list is written back when the pass changed it.
#include <optional>
#include <set>
#include <string>

#include "game/scripts/music/music.h"
#include "game/scripts/util/damaged_file.h"
#include "game/scripts/util/web_address.h"

using ksl::Value;

KSL_VAR(load_music_packs)

namespace {

constexpr int kDsTypeMap = music::kDsTypeMap;
// The directory search's attribute that yields folders as well as files.
constexpr int kFolders = 16;
constexpr int kScanLimit = 99;

// Each mode of the map holds a list of its own (a value of another kind would be taken as some
// other list's id).
void EnsureLists(ksl::Frame& c, const Value& map)
{
    for (const char* mode : music::kModes)
        if (!ksl::ds_map_is_list(c, map, mode)) ksl::ds_map_replace_list(c, map, mode, ksl::ds_list_create(c));
}

// Drops the entries that are no safe name or whose folder is gone; true when it dropped any.
bool Prune(ksl::Frame& c, const Value& map, const Value& directory)
{
    bool dropped = false;
    for (const char* mode : music::kModes) {
        const Value list = ksl::ds_map_find_value(c, map, mode);
        for (int i = 0; i < ksl::ds_list_size(c, list).i32();) {
            const Value entry = ksl::ds_list_find_value(c, list, i);
            if (music::SafeTrackName(c, entry) && ksl::directory_exists(c, directory + entry)) {
                ++i;
                continue;
            }
            ksl::ds_list_delete(c, list, i);
            dropped = true;
        }
    }
    return dropped;
}

// A track list file as a map of the two modes' lists (empty ones when there is no file). A
// damaged list is logged; the player's own, which discovery writes back, is set aside first.
Value ReadTrackMap(ksl::Frame& c, const Value& path, bool players)
{
    const Value map = ksl::ds_map_create(c);
    const std::optional<std::string> text = game::ReadFileText(c, path);
    const music::TrackListFile read = text ? music::ReadTrackList(*text) : music::TrackListFile{};
    if (text && !read.unusable.empty()) {
        if (players) game::SetAsideFile(c, path, read.unusable, "an empty list in its place");
        else game::ReportFile(c, path, read.unusable, "its packs are not offered");
    } else if (read.dropped > 0) {
        game::ReportFile(c, path, std::to_string(read.dropped) + " entries are no pack name (first " + read.firstDropped + ")",
                         "they are left out");
    }
    for (size_t m = 0; m < std::size(music::kModes); ++m) {
        const Value list = ksl::ds_list_create(c);
        for (const std::string& name : read.modes[m]) ksl::ds_list_add(c, list, Value(name));
        ksl::ds_map_add_list(c, map, music::kModes[m], list);
    }
    return map;
}

// Whether a list of either mode, built-in or the player's, names the pack.
bool Listed(ksl::Frame& c, const Value& name, const Value& trackmap, const Value& user)
{
    for (const char* mode : music::kModes)
        for (const Value& map : {trackmap, user})
            if (ksl::ds_list_find_index(c, ksl::ds_map_find_value(c, map, mode), name).i32() >= 0) return true;
    return false;
}

// What a listed pack without a usable description does: it stays offered with the defaults.
constexpr const char* kListedDamaged = "the pack shows as Untitled by Unknown and its song plays nothing";

// Looks at one entry of the music folder: unpacks an archive whose folder is not there yet,
// and puts a valid pack of either mode that neither list has on the user list. True when the
// user list grew. The names whose description it read go into read.
bool ScanEntry(ksl::Frame& c, Value name, const Value& directory, const Value& trackmap, const Value& user,
               std::set<std::string>& read)
{
    name = ksl::string_replace(c, name, directory, "");
    name = ksl::string_replace(c, name, "/", "");
    if (!music::SafeTrackName(c, name)) return false;
    bool invalid = false;
    if (ksl::string_pos(c, ".zip", name).i32() != 0) {
        if (!music::SafeTrackName(c, ksl::string_replace(c, name, ".zip", ""))) return false;
        const Value folder = directory + ksl::string_replace(c, name, ".zip", "/");
        if (!ksl::directory_exists(c, folder)) {
            ksl::directory_create(c, folder);
            if (ksl::zip_unzip(c, directory + name, folder).i32() == 0) invalid = true;
            if (invalid) ksl::directory_destroy(c, folder);
        }
        name = ksl::string_replace(c, name, ".zip", "");
    }
    // A description inside the folder means the folder is there too: one look at the disk.
    const Value description = directory + name + "/data.json";
    if (invalid || !ksl::file_exists(c, description)) return false;
    const music::PackDescription pack = music::ReadPackDescription(game::ReadFileText(c, description).value_or(""));
    read.insert(name.str());
    if (!pack.unusable.empty()) {
        const bool listed = Listed(c, name, trackmap, user);
        game::ReportFile(c, description, pack.unusable, listed ? kListedDamaged : "the pack is not offered");
        return false;
    }
    bool added = false;
    for (const char* listMode : music::kModes) {
        if (pack.mode != listMode) continue;
        const Value userList = ksl::ds_map_find_value(c, user, listMode);
        const Value builtinList = ksl::ds_map_find_value(c, trackmap, listMode);
        if (ksl::ds_list_find_index(c, userList, name).i32() < 0 && ksl::ds_list_find_index(c, builtinList, name).i32() < 0) {
            ksl::ds_list_add(c, userList, name);
            added = true;
        }
    }
    return added;
}

}  // namespace

// Run on audio_obj once music_directory is set.
KSL_SCRIPT(load_music_packs)
{
    bool changed = false;
    const Value working = game::WorkingDirectory(c);
    const Value directory = c.self()[v::music_directory];

    const Value readme = working + "data/music/SOUNDPACKS_GO_HERE.txt";
    if (!ksl::file_exists(c, readme))
        save_file_buffer(c, readme,
                         Value("This is the folder where you should put soundpacks you've downloaded! For more info, visit ") +
                             game::kWebAddress);

    const Value builtinPath = working + "data/tracklist.json";
    if (ksl::file_exists(c, builtinPath)) {
        c.self()[v::trackmap] = ReadTrackMap(c, builtinPath, false);
    } else {
        const Value held = c.self()[v::trackmap];
        if (held.isUndefined() || !ksl::ds_exists(c, held, kDsTypeMap)) c.self()[v::trackmap] = ksl::ds_map_create(c);
    }
    const Value trackmap = c.self()[v::trackmap];
    EnsureLists(c, trackmap);

    const Value userPath = working + "user_tracklist.json";
    const Value user = ReadTrackMap(c, userPath, true);

    if (Prune(c, user, directory)) changed = true;
    if (Prune(c, trackmap, directory)) changed = true;

    std::set<std::string> read;
    Value name = ksl::file_find_first(c, directory + "*", kFolders);
    for (int looked = 0; looked < kScanLimit; ++looked) {
        if (ScanEntry(c, name, directory, trackmap, user, read)) changed = true;
        name = ksl::file_find_next(c);
        if (name == Value("")) break;
    }
    ksl::file_find_close(c);

    for (const char* mode : music::kModes) {
        const Value userList = ksl::ds_map_find_value(c, user, mode);
        const Value builtinList = ksl::ds_map_find_value(c, trackmap, mode);
        for (int i = 0; i < ksl::ds_list_size(c, userList).i32();) {
            const Value entry = ksl::ds_list_find_value(c, userList, i);
            changed = true;
            if (ksl::ds_list_find_index(c, builtinList, entry).i32() >= 0) {
                ksl::ds_list_delete(c, userList, i);
                continue;
            }
            ksl::ds_list_add(c, builtinList, entry);
            ++i;
        }
    }
    // The listed packs the scan did not read (past its limit, or without a description): this
    // pass says once what becomes of each, so the music page and the song stay quiet about it.
    for (const char* mode : music::kModes) {
        const Value list = ksl::ds_map_find_value(c, trackmap, mode);
        for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i) {
            const Value entry = ksl::ds_list_find_value(c, list, i);
            if (!read.insert(entry.str()).second) continue;
            const Value description = directory + entry + "/data.json";
            const std::optional<std::string> text = game::ReadFileText(c, description);
            const std::string unusable = text ? music::ReadPackDescription(*text).unusable : "it is missing";
            if (!unusable.empty()) game::ReportFile(c, description, unusable, kListedDamaged);
        }
    }
    if (changed) file_save_and_backup(c, userPath, ksl::json_encode(c, user));
    ksl::ds_map_destroy(c, user);
    return {};
}

KSL_GLOBAL_SCRIPT(load_music_packs)
{
    c.global()[v::load_music_packs] = c.method(ksl_Script_load_music_packs, c.self().get());
    return {};
}
