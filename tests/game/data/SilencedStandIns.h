#pragma once
// The neighbours not built yet whose stand-ins raise "not implemented": runs of the whole game
// (the game-core run, the frame benchmark) silence them until their owners land.
namespace gametest {

inline constexpr const char* kSilencedStandIns[] = {
    "create_notification", "handle_new_notification", "handle_complete_notification", "clear_particle_burst",
    "combo_particle_burst", "spawn_background_geometry", "movement_particle_burst", "play_move_audio",
    "play_drop_audio", "play_clear_audio", "play_combo_audio", "advance_song_section", "perform_soundtest",
    "set_rumble", "load_song", "start_menu_music", "audio_gameplay_start"};

}  // namespace gametest
