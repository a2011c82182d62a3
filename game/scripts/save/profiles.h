#pragma once
// The neighbours the profile scripts call through their globals: menus, palettes and the
// impossible mode's unlock.
#include "game/data/MenuPages.h"
#include "game/scripts/save/save.h"

KSL_VAR(refresh_profile_menus)
KSL_VAR(create_main_menu)
KSL_VAR(create_game_mode_menu)
KSL_VAR(create_settings_menu)
KSL_VAR(swap_palette)
KSL_VAR(apply_palette)
KSL_VAR(check_impossible)
KSL_VAR(enable_impossible)
KSL_VAR(page)
KSL_VAR(selected)

namespace save {

// On the menu object running the script: the page, both selection entries at 0.
inline void ShowPage(ksl::Frame& c, int page)
{
    c.self()[v::page] = page;
    c.self()[v::selected][1] = 0;
    c.self()[v::selected][0] = 0;
}

inline void SwapAndApplyPalette(ksl::Frame& c)
{
    CallGlobal(c, v::swap_palette);
    CallGlobal(c, v::apply_palette);
}

}  // namespace save
