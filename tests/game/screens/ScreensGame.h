#pragma once
// The profile and statistics screens' tests: the menu tests' game (light controller, input
// object, menu object) with the verbs of one pass set, the pages run on the menu object, and the
// text library's elements as a recorder whose boxes are 6 pixels a character wide.
#include <string>
#include <vector>

#include "runner/Variable/Variable_Names.h"
#include "tests/game/menu/MenuGame.h"

namespace screenstest {

// One line per element call: "<text>.align(1)", "<text>.blend(c, 1)", "<text>.draw(x, y)",
// "<text>.get_bbox(x, y)", "<text>.get_width()", "<text>.line_spacing(12)", "<text>.wrap(304)";
// get_bbox answers left x and right x + 6 × the text's length, get_width that width.
extern std::vector<std::string> g_text;
// The global `lettering` bound to the recorder; the log emptied.
void BindText(ksl::Frame& c);
// The log lines of the elements whose text is the one given, joined by " ".
std::string TextCalls(const std::string& text);

constexpr int kVerbs = 14;
constexpr int kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kConfirm = 10, kCancel = 11, kEsc = 13;

class ScreensGame : public menutest::MenuGame {
protected:
    // The verbs pressed (and held) in this pass.
    void Verbs(ksl::Frame& c, const std::vector<int>& pressed, const std::vector<int>& held = {})
    {
        ksl::Value p = ksl::array_create(c, kVerbs, 0), h = ksl::array_create(c, kVerbs, 0);
        for (int verb : pressed) p[verb] = 1;
        for (int verb : held) h[verb] = 1;
        Set(ksl::Value(obj::input_obj), "pressed", p);
        Set(ksl::Value(obj::input_obj), "check", h);
    }
    // The page on show run once for input (pressing these verbs) or for drawing.
    void Pass(ksl::Frame& c, bool input)
    {
        Set(ksl::Value(obj::menu_obj), "input_step", input);
        const ksl::Value script = ksl::Value(Page(Menu("page").i32()))[0];
        for (auto _ : ksl::With(c, obj::menu_obj)) ksl::call(c, script);
    }
    void Input(ksl::Frame& c, const std::vector<int>& pressed, const std::vector<int>& held = {})
    {
        Verbs(c, pressed, held);
        Pass(c, true);
    }
    void Show(ksl::Frame& c, int page, int column, int row)
    {
        Set(ksl::Value(obj::menu_obj), "page", page);
        ksl::Value selected = ksl::array_create(c, 0);
        selected[0] = column;
        selected[1] = row;
        Set(ksl::Value(obj::menu_obj), "selected", selected);
    }
    static ksl::Value Global(ksl::Frame& c, const char* name)
    {
        return ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name));
    }
    // A page's buttons: label, kind and the rest of each, fields by ",", buttons by "|".
    std::string Buttons(int page) const
    {
        const ksl::Value buttons = List(page, 2);
        std::string out;
        for (int i = 0; i < buttons.length(); ++i) {
            const ksl::Value button = buttons[i];
            out += i ? "|" : "";
            for (int k = 0; k < button.length(); ++k) out += (k ? "," : "") + ksl::Value(button[k]).str();
        }
        return out;
    }
};

// The profile scripts at work in the save area with the tests' signing key: their neighbours
// that are not under test (palettes, the impossible mode's checks, notifications) and the menu
// sounds and drawers silenced.
class ProfileFlowGame : public ScreensGame {
protected:
    void SetUp() override
    {
        ScreensGame::SetUp();
        Silence();
    }
    // For the next run.
    void Silence()
    {
        for (const char* name : {"swap_palette", "apply_palette", "check_impossible", "enable_impossible",
                                 "create_notification", "draw_menu_diamond", "draw_menu_list", "draw_main_menu_list",
                                 "draw_menu_btn_prompt"})
            Rebind(name);
        sounds = &Rebind("play_menu_sfx");
    }
    // As the controller's creation does: the signing key, the profile list, the settings and the
    // unlockable entries.
    void StartUp(ksl::Frame& c, const char* key)
    {
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName("SaveSigningKey")) = key;
        Set(ksl::Value(obj::game_obj), "profile_map", Call(c, "load_players"));
        Call(c, "load_settings");
        for (auto _ : ksl::With(c, obj::game_obj)) Call(c, "add_unlock_entries");
    }
    // As the controller's creation goes on: the languages of the data folder, `localized` and
    // the mode names.
    void Localize(ksl::Frame& c)
    {
        const ksl::Value game(obj::game_obj);
        Call(c, "init_localization", ksl::Value(Get(game, "user_settings"))[19]);
        Set(game, "localized", Call(c, "get_localized_struct"));
        ksl::call(c, Get(game, "UpdateGameModeNames"));
    }
    // The names of the profile list in memory, as "a,b".
    std::string Players(ksl::Frame& c) const
    {
        const ksl::Value list = ksl::ds_map_find_value(c, Get(ksl::Value(obj::game_obj), "profile_map"), "player_list");
        std::string out;
        for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i)
            out += (i ? "," : "") + ksl::ds_list_find_value(c, list, i).str();
        return out;
    }
    std::string Current() const { return Get(ksl::Value(obj::game_obj), "current_player").str(); }
    gametest::Recorder* sounds = nullptr;
};

}  // namespace screenstest
