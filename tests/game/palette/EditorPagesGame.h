#pragma once
// What the colour editor's page tests share: the menu tests' game with the editor's texts, a
// palette store of nine palettes (two built in; palette p has colours 65536 p + k, name "N<p>"
// and author "A<p>"), the pages built from it, the menu sounds, notifications and sprite draws
// recorded and the drawers that are not under test silenced.
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"
#include "tests/game/screens/ScreensGame.h"

namespace palettetest {

using ksl::Value;

inline constexpr char kUserFile[] = "user_palettes.ini";
inline constexpr int kSelectPage = 23, kTemplatePage = 24, kEditorPage = 25, kConfirmPage = 26;

class EditorPages : public screenstest::ScreensGame {
protected:
    void SetUp() override
    {
        ScreensGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        notes = &Rebind("create_notification");
        settingsPages = &Rebind("create_settings_menu");
        settingsSaved = &Rebind("save_settings");
        for (const char* name : {"draw_menu_list", "draw_menu_btn_prompt"}) Rebind(name);
        // The small game has none of the game's sprites.
        sprites = &ReplaceBuiltin("draw_sprite_ext");
    }
    // The texts, the store of `count` palettes with `builtin` built in, and the editor's pages
    // built from it.
    void Store(ksl::Frame& c, int count = 9, int builtin = 2)
    {
        Set(Value(obj::game_obj), "localized",
            ksl::json_parse(c, R"({"color_editor_new": "New", "color_editor_select": "Edit", "color_editor_template": "From",
                "menu_cancel": "Cancel", "color_editor_save": "Save", "color_editor_save_copy": "Copy",
                "color_editor_close": "Close", "color_editor_delete": "Delete", "color_editor_save_confirmation": "Save?",
                "color_editor_close_confirmation": "Close?", "color_editor_delete_confirmation": "Delete?",
                "color_editor_save_notification": "Saved", "color_editor_copy_notification": "Copied",
                "color_editor_delete_notification": "Deleted", "color_editor_hue": "H", "color_editor_saturation": "S",
                "color_editor_value": "V", "color_editor_red": "R", "color_editor_green": "G", "color_editor_blue": "B",
                "color_editor_swap": "Swap", "color_editor_copy": "Take"})"));
        Value palettes = ksl::array_create(c, 0), names = ksl::array_create(c, 0), authors = ksl::array_create(c, 0);
        for (int p = 0; p < count; ++p) {
            Value colours = ksl::array_create(c, 0);
            for (int k = 0; k < 6; ++k) colours[k] = 65536 * p + k;
            palettes[p] = colours;
            names[p] = "N" + std::to_string(p);
            authors[p] = "A" + std::to_string(p);
        }
        const Value game(obj::game_obj);
        Set(game, "palettes", palettes);
        Set(game, "palette_names", names);
        Set(game, "palette_authors", authors);
        Set(game, "builtin_palette_count", builtin);
        Set(game, "palette_preview", ksl::array_create(c, 6, 0));
        for (const char* builder : {"create_color_editor_select_menu", "create_color_editor_template_menu",
                                    "create_color_editor_menu", "create_color_editor_confirmation_menu"})
            OnMenu(c, builder);
        // What the menu object's creation called is not the test's.
        for (gametest::Recorder* r : {sounds, notes, settingsPages, settingsSaved}) r->calls.clear();
    }
    // The editor made as the way in makes it, on the page given with the row given.
    void Open(ksl::Frame& c, int page = kSelectPage, int row = 0)
    {
        Call(c, "start_color_editor");
        Show(c, page, 0, row);
    }
    // Palette p's colours as "c0,...,c5", or a list of palettes' so.
    std::string Colours(ksl::Frame& c, int p) const
    {
        const Value colours = Value(Get(Value(obj::game_obj), "palettes"))[p];
        std::string out;
        for (int k = 0; k < ksl::array_length(c, colours).i32(); ++k) out += (k ? "," : "") + colours[k].str();
        return out;
    }
    Value Editor(const char* name) const { return Get(Value(obj::color_editor_obj), name); }
    void SetEditor(const char* name, const Value& value) { Set(Value(obj::color_editor_obj), name, value); }
    int Setting0() const { return Value(Value(Get(Value(obj::game_obj), "user_settings"))[0]).i32(); }
    void SetSetting0(int value) const
    {
        Value settings = Get(Value(obj::game_obj), "user_settings");
        settings[0] = value;
        Set(Value(obj::game_obj), "user_settings", settings);
    }
    // The labels of a page's buttons joined by ",".
    std::string Labels(int page) const
    {
        const Value buttons = List(page, 2);
        std::string out;
        for (int i = 0; i < buttons.length(); ++i) out += (i ? "," : "") + Value(Value(buttons[i])[0]).str();
        return out;
    }
    std::string Selected() const { return Value(Menu("selected"))[0].str() + "," + Value(Menu("selected"))[1].str(); }
    std::string File() const { return savetest::ReadFile(saveDir + kUserFile).value_or("(none)"); }
    gametest::Recorder* sounds = nullptr;
    gametest::Recorder* notes = nullptr;
    gametest::Recorder* settingsPages = nullptr;
    gametest::Recorder* settingsSaved = nullptr;
    gametest::Recorder* sprites = nullptr;
};

}  // namespace palettetest
