// The menus' own sound set: one music loop under every menu page and the interface sounds,
// all streamed from the game's audio folder; run on audio_obj except play_menu_sfx.
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_VAR(menu_gain)
KSL_VAR(menu_stream)
KSL_VAR(menu_audio_data)
KSL_VAR(menu_loop)
KSL_VAR(load_menu_audio)
KSL_VAR(start_menu_music)
KSL_VAR(stop_menu_music)
KSL_VAR(play_menu_sfx)

namespace {
constexpr const char* kMenuFiles[] = {"menu_loop.ogg",     "menu_move.ogg",     "menu_back.ogg",
                                      "menu_select_0.ogg", "menu_select_1.ogg", "menu_select_2.ogg",
                                      "menu_select_3.ogg", "menu_select_4.ogg"};
constexpr int kFirstSelect = 3;
constexpr double kFadeInMs = 2500, kFadeOutMs = 3000;

Value MenuStream(ksl::Frame& c, const Value& file) { return ksl::ds_map_find_value(c, c.self()[v::menu_stream], file); }
// The loop instance started last; undefined while none has started (the variable is unset).
Value MenuLoop(ksl::Frame& c)
{
    if (!bool(ksl::variable_instance_exists(c, game::BuiltinVariable(c, "id"), "menu_loop"))) return {};
    return c.self()[v::menu_loop];
}
}  // namespace

KSL_SCRIPT(load_menu_audio)
{
    const Value directory = game::WorkingDirectory(c) + "data/audio/";
    const Value data = ksl::ds_map_create(c), streams = ksl::ds_map_create(c);
    c.self()[v::menu_audio_data] = data;
    c.self()[v::menu_stream] = streams;
    for (const char* file : kMenuFiles) ksl::ds_map_set(c, streams, file, ksl::audio_create_stream(c, directory + file));
    ksl::ds_map_set(c, data, "loop", kMenuFiles[0]);
    ksl::ds_map_set(c, data, "move", kMenuFiles[1]);
    ksl::ds_map_set(c, data, "back", kMenuFiles[2]);
    const Value select = ksl::ds_list_create(c);
    for (int i = kFirstSelect; i < int(std::size(kMenuFiles)); ++i) ksl::ds_list_add(c, select, kMenuFiles[i]);
    ksl::ds_map_add_list(c, data, "select", select);
    return {};
}

// Without a loop stream nothing starts. A start cancels a pending stop, so that the old alarm
// never stops the new loop, and stops the faded instance at once.
KSL_SCRIPT(start_menu_music)
{
    const Value stream = MenuStream(c, ksl::ds_map_find_value(c, c.self()[v::menu_audio_data], "loop"));
    if (!music::Opened(stream)) return {};
    if (ksl::alarm_get(c, 0).real() > 0) {
        ksl::alarm_set(c, 0, -1);
        const Value faded = MenuLoop(c);
        if (!faded.isUndefined()) ksl::audio_stop_sound(c, faded);
    }
    const Value loop = ksl::audio_play_sound(c, stream, music::kPriority, true);
    c.self()[v::menu_loop] = loop;
    ksl::audio_sound_set_track_position(c, loop, ksl::random(c, ksl::audio_sound_length(c, loop)));
    ksl::audio_sound_gain(c, loop, 0, 0);
    ksl::audio_sound_gain(c, loop, c.self()[v::menu_gain], kFadeInMs);
    return {};
}

// Without a loop started there is nothing to fade or stop.
KSL_SCRIPT(stop_menu_music)
{
    const Value loop = MenuLoop(c);
    if (loop.isUndefined()) return {};
    ksl::audio_sound_gain(c, loop, 0, kFadeOutMs);
    ksl::alarm_set(c, 0, kFadeOutMs / 1000 * 60);
    return {};
}

// (kind) "move", "back" or "select"; another kind plays nothing.
KSL_SCRIPT(play_menu_sfx)
{
    const Value kind = c.arg(0);
    const Value audio = obj::audio_obj;
    const Value gain = ksl::at(audio, v::menu_gain) * ksl::random_range(c, 0.8, 1.0);
    const Value data = ksl::at(audio, v::menu_audio_data);
    Value file;
    if (kind == Value("select")) {
        const Value list = ksl::ds_map_find_value(c, data, "select");
        file = ksl::ds_list_find_value(c, list, ksl::irandom(c, ksl::ds_list_size(c, list) - 1));
    } else {
        file = ksl::ds_map_find_value(c, data, kind);
    }
    if (file.isUndefined()) return {};
    for (auto _ : ksl::With(c, obj::audio_obj)) {
        const Value stream = MenuStream(c, file);
        if (!music::Opened(stream)) continue;
        ksl::audio_sound_gain(c, stream, gain, 0);
        ksl::audio_play_sound(c, stream, music::kPriority, false);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(menu_audio)
{
    c.global()[v::load_menu_audio] = c.method(ksl_Script_load_menu_audio, c.self().get());
    c.global()[v::start_menu_music] = c.method(ksl_Script_start_menu_music, c.self().get());
    c.global()[v::stop_menu_music] = c.method(ksl_Script_stop_menu_music, c.self().get());
    c.global()[v::play_menu_sfx] = c.method(ksl_Script_play_menu_sfx, c.self().get());
    return {};
}
