#pragma once
// What the controller's tests share: the built-ins its Create calls whose routines the engine
// does not have yet and the text library's font calls, replaced by recording stubs, and the
// machine's settings file.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/game/GameHarness.h"

namespace gametest {

class ControllerGame : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PrepareController();
        // The small file has no fonts or sprites to make the game's fonts from: its font calls are
        // recorded instead.
        for (const char* name : {"__lettering_font_add_sprite", "__lettering_font_add_sprite_ext",
                                 "lettering_super_create", "lettering_super_glyph_copy_all", "lettering_font_set_default"})
            Rebind(name);
        // Nor the sprites the menu object's first page draws its prompt's box with.
        Rebind("draw_menu_btn_prompt");
    }
    // The built-ins and the bloom, for a test that makes the game's fonts from its assets.
    void PrepareController()
    {
        // The bloom the controller makes, without the shaders the small file lacks.
        Substitute(obj::bloom_obj, "light_bloom_obj");
        Rebind("draw_bloom");
        for (const char* name : {"application_surface_draw_enable", "draw_set_font", "part_system_create_layer"})
            ReplaceBuiltin(name);
        // The window the frame is put into every frame: the game's own size (the screen
        // adaptation divides by it).
        for (const auto& [name, size] : {std::pair{"window_get_width", 320}, {"window_get_height", 180}})
            ReplaceBuiltin(name).answer = size;
        fullscreen = &ReplaceBuiltin("window_set_fullscreen");
        gain = &ReplaceBuiltin("audio_set_master_gain");
    }
    int32_t PlaceController() { return Place(obj::game_obj); }
    // game_settings.ini in the save area: the lines after its section header.
    void WriteSettings(const std::string& lines)
    {
        mkdir(saveDir.c_str(), 0700);
        std::ofstream(saveDir + "game_settings.ini", std::ios::binary) << "[user_settings]\r\n" << lines;
    }

    Recorder* fullscreen = nullptr;
    Recorder* gain = nullptr;
};

}  // namespace gametest
