#pragma once
// The profile and statistics screens: page scripts and actions run on the menu object, which
// shows their pages; what they share of the verbs, the sounds and the profile list.
#include "game/data/InputVerbs.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

KSL_VAR(pressed)
KSL_VAR(check)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(color)
KSL_VAR(localized)
KSL_VAR(profile_map)
KSL_VAR(play_menu_sfx)
KSL_VAR(draw_menu_diamond)
KSL_VAR(draw_menu_list)
KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(lettering)
KSL_VAR(align)
KSL_VAR(blend)
KSL_VAR(draw)
KSL_VAR(refresh_profile_menus)

namespace screens {

// Button prompts by kind.
inline constexpr int kBackPrompt = 0, kConfirmPrompt = 1;

inline bool Pressed(int verb) { return bool(ksl::Value(ksl::Value(ksl::at(ksl::Value(obj::input_obj), v::pressed))[verb])); }
inline bool Held(int verb) { return bool(ksl::Value(ksl::Value(ksl::at(ksl::Value(obj::input_obj), v::check))[verb])); }

inline void Sound(ksl::Frame& c, const char* name) { ksl::call(c, c.global()[v::play_menu_sfx], name); }

// On the menu object: the page shown, both selection entries at 0.
inline void Show(ksl::Frame& c, const ksl::Value& page)
{
    c.self()[v::page] = page;
    menu::ResetSelected(c);
}

inline ksl::Value Palette(int k) { return ksl::Value(game::Controller(v::color))[k]; }

// The screen's centre, each half a whole number.
inline int HalfWidth() { return ksl::Value(game::Controller(v::width)).i32() / 2; }
inline int HalfHeight() { return ksl::Value(game::Controller(v::height)).i32() / 2; }

// A text element of the text library, aligned (vertically only when valign is given) and
// blended at full opacity; the caller draws it.
inline ksl::Value Element(ksl::Frame& c, const ksl::Value& text, const ksl::Value& colour, int halign,
                          const ksl::Value& valign = {})
{
    const ksl::Value element = ksl::call(c, c.global()[v::lettering], text);
    if (valign.isUndefined()) ksl::callMember(c, element, v::align, halign);
    else ksl::callMember(c, element, v::align, halign, valign);
    ksl::callMember(c, element, v::blend, colour, 1);
    return element;
}

// The profile names in list order, or undefined while the controller holds no profile map.
inline ksl::Value ProfileList(ksl::Frame& c)
{
    constexpr int kDsMap = 1;
    if (!bool(ksl::variable_instance_exists(c, obj::game_obj, "profile_map"))) return {};
    const ksl::Value map = game::Controller(v::profile_map);
    if (map.isUndefined() || !bool(ksl::ds_exists(c, map, kDsMap))) return {};
    return ksl::ds_map_find_value(c, map, "player_list");
}

}  // namespace screens
