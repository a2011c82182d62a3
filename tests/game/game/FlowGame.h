#pragma once
// What the game-flow tests share: the controller with the built-ins a game's flow calls replaced
// by recording stubs (the window has the focus, the system is not paused, a new sound is 77),
// the song functions recorded, and readers of what the flow leaves.
#include <string>
#include <vector>

#include "game/ksl/ksl.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "tests/game/game/ControllerGame.h"

namespace gametest {

using Strings = std::vector<std::string>;
// The arguments of a stub's calls, in order.
using Calls = std::vector<Strings>;

class FlowGame : public ControllerGame {
protected:
    static constexpr double kFrontParticles = 31, kBackParticles = 32, kNewSound = 77;

    void SetUp() override
    {
        ControllerGame::SetUp();
        // The board, once a game starts, draws the game's sprites.
        gameAssets = true;
        update = &ReplaceBuiltin("part_system_automatic_update");
        draw = &ReplaceBuiltin("part_system_automatic_draw");
        clear = &ReplaceBuiltin("part_particles_clear");
        focus = &ReplaceBuiltin("window_has_focus");
        focus->answer = true;
        osPaused = &ReplaceBuiltin("os_is_paused");
        osPaused->answer = false;
        play = &ReplaceBuiltin("audio_play_sound");
        play->answer = kNewSound;
        soundGain = &ReplaceBuiltin("audio_sound_gain");
        trackPosition = &ReplaceBuiltin("audio_sound_get_track_position");
        setTrackPosition = &ReplaceBuiltin("audio_sound_set_track_position");
        // The tests set the verb states themselves.
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
        PlaceController();
    }

    // In the first frame: the particle systems numbered and the song functions recorded.
    void Prepare(ksl::Frame& c)
    {
        Set(game, "foreground_partsys", kFrontParticles);
        Set(game, "background_partsys", kBackParticles);
        loadSong = &Rebind(c, "load_song");
        gameplayMusic = &Rebind(c, "audio_gameplay_start");
        cleanupAudio = &Rebind(c, "cleanup_audio");
        menuMusic = &Rebind(c, "start_menu_music");
        // Boxes behind texts draw the game's pixel sprite, which the small data file lacks.
        Rebind(c, "draw_text_bg");
    }

    // The current loop "calm" of the song, played from the stream 900.
    void Song(ksl::Frame& c)
    {
        const ksl::Value loops = ksl::ds_map_create(c), calm = ksl::ds_map_create(c), streams = ksl::ds_map_create(c);
        ksl::ds_map_set(c, calm, "audio", "calm.ogg");
        ksl::ds_map_add_map(c, loops, "calm", calm);
        ksl::ds_map_set(c, streams, "calm.ogg", 900);
        Set(audio, "loop", loops);
        Set(audio, "current_loop_name", "calm");
        Set(audio, "audio_stream", streams);
        Set(audio, "loop_len", 30);
        Set(audio, "loop_gain", 0.75);
    }
    static Calls Args(const Recorder& r)
    {
        Calls out;
        for (const RecordedCall& call : r.calls) out.push_back(call.args);
        return out;
    }
    static std::vector<int32_t> Selves(const Recorder& r)
    {
        std::vector<int32_t> out;
        for (const RecordedCall& call : r.calls) out.push_back(call.self);
        return out;
    }
    void ClearCalls()
    {
        for (Recorder* r : {update, draw, clear, soundGain, trackPosition, setTrackPosition, play}) r->calls.clear();
    }

    static int Count(ksl::Frame& c, int32_t object) { return ksl::instance_number(c, object).i32(); }
    // The room layer of the object's first instance.
    static std::string LayerOf(ksl::Frame& c, int32_t object)
    {
        for (auto _ : ksl::With(c, ksl::instance_find(c, object, 0))) {
            const int32_t id = game::BuiltinVariable(c, "layer").i32();
            const CLayer* layer = Layer_FindById(g_CurrentRoom, id);
            return layer ? layer->name : "";
        }
        return "no instance";
    }
    static ksl::Value CurrentTime(ksl::Frame& c) { return game::BuiltinVariable(c, "current_time"); }
    static ksl::Value ScreenState(const ksl::Value& screen) { return ksl::at(screen, v::state); }
    // A verb of the input object: pressed or held.
    void SetVerb(const char* array, int verb, bool on)
    {
        ksl::Value verbs = Get(input, array);
        verbs[verb] = on;
        Set(input, array, verbs);
    }
    bool Verb(const char* array, int verb) { return bool(ksl::Value(Get(input, array))[verb]); }
    // The game's own listener records of the event, [instance, script] each: the Steam object's
    // achievement checks listen for the whole run and are left out.
    std::vector<Strings> Listeners(ksl::Frame& c, const char* event)
    {
        const ksl::Value map = Get(ksl::Value(obj::event_manager_obj), "event_map");
        std::vector<Strings> out;
        if (!bool(ksl::ds_map_exists(c, map, event))) return out;
        const ksl::Value list = ksl::ds_map_find_value(c, map, event);
        const std::string steam = ksl::instance_find(c, obj::steam_obj, 0).str();
        for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i) {
            const ksl::Value record = ksl::ds_list_find_value(c, list, i);
            if (ksl::Value(record[0]).str() != steam)
                out.push_back({ksl::Value(record[0]).str(), ksl::Value(record[1]).str()});
        }
        return out;
    }

    const ksl::Value game = obj::game_obj;
    const ksl::Value input = obj::input_obj;
    const ksl::Value audio = obj::audio_obj;
    const ksl::Value menu = obj::menu_obj;
    const ksl::Value board = obj::board_obj;
    Recorder *update = nullptr, *draw = nullptr, *clear = nullptr, *focus = nullptr, *osPaused = nullptr;
    Recorder *play = nullptr, *soundGain = nullptr, *trackPosition = nullptr, *setTrackPosition = nullptr;
    Recorder *loadSong = nullptr, *gameplayMusic = nullptr, *cleanupAudio = nullptr, *menuMusic = nullptr;
};

}  // namespace gametest
