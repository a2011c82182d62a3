#pragma once
// What the album and music select tests share: pack folders with their description and cover
// written into the music folder, the audio object's track lists set from names, and a log that
// the page's neighbours (menu sounds, menu music, scaffolding, game start) write to in order.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/game/music/MusicGame.h"
#include "tools/datawriter/Image.h"

namespace musictest {

// One line per call of a logging neighbour: "sfx move", "seen soundpack_x", "stop 12", "start".
extern std::vector<std::string> g_log;
// The scaffolding stub's lock states by key; a key not listed has no entry (-1).
extern std::map<std::string, int> g_lockStates;

// The log joined by "|"; emptied.
std::string TakeLog();
// Binds play_menu_sfx, stop_menu_music and start_gameplay to logging stubs, gives game_obj a
// scaffolding whose GetState answers from g_lockStates and whose SetSeen logs (both emptied),
// and the localised text "Locked track" as track_locked.
void BindNeighbours(ksl::Frame& c);

class AlbumGame : public MusicTest {
protected:
    using MusicTest::Value;

    // A pack folder: its "data.json" when description is given, and a "cover.png" of the size
    // when width is not 0.
    void Pack(const std::string& folder, const std::optional<std::string>& description, int width = 0, int height = 0)
    {
        std::filesystem::create_directories(Music(folder));
        if (description) WriteFile(Music(folder + "/data.json"), *description);
        if (!width) return;
        const std::vector<uint8_t> png = datawriter::EncodePng(datawriter::Image(width, height));
        WriteFile(Music(folder + "/cover.png"), std::string(png.begin(), png.end()));
    }
    // A description whose "info" holds the title only (no author).
    static std::string Titled(const std::string& title) { return R"({"info": {"title": ")" + title + R"("}})"; }
    // The audio object's track lists.
    void Tracks(ksl::Frame& c, const std::vector<std::string>& standard, const std::vector<std::string>& rush = {})
    {
        const Value map = ksl::ds_map_create(c);
        for (const auto& [mode, names] : {std::pair{"standard", &standard}, std::pair{"rush", &rush}}) {
            const Value list = ksl::ds_list_create(c);
            for (const std::string& name : *names) ksl::ds_list_add(c, list, name);
            ksl::ds_map_add_list(c, map, mode, list);
        }
        Set(Value(obj::audio_obj), "trackmap", map);
    }
    Value Album() const { return Value(obj::album_obj); }
    // The album cache's entry as "title/author/cover", "0" while unread.
    std::string Entry(ksl::Frame& c, int index) const
    {
        const Value cache = Get(Album(), "tracklist");
        if (!bool(ksl::ds_list_is_map(c, cache, index))) return ksl::ds_list_find_value(c, cache, index).str();
        const Value album = ksl::ds_list_find_value(c, cache, index);
        return ksl::ds_map_find_value(c, album, "title").str() + "/" + ksl::ds_map_find_value(c, album, "author").str() +
               "/" + Cover(c, ksl::ds_map_find_value(c, album, "cover"));
    }
    // "default", "locked", or the added sprite's size.
    static std::string Cover(ksl::Frame& c, const Value& sprite)
    {
        if (sprite == Value(spr::default_cover_spr)) return "default";
        if (sprite == Value(spr::locked_cover_spr)) return "locked";
        return ksl::sprite_get_width(c, sprite).str() + "x" + ksl::sprite_get_height(c, sprite).str();
    }
};

}  // namespace musictest
