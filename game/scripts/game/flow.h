#pragma once
// What the game-flow scripts share: the menu object around a game, the particle systems that a
// game runs and a pause holds, and calls of other files' functions with the caller's self.
#include "game/data/MenuPages.h"
#include "game/scripts/game/game.h"

KSL_VAR(page)
KSL_VAR(selected)
KSL_VAR(foreground_partsys)
KSL_VAR(background_partsys)
KSL_VAR(screen_area)
KSL_VAR(last_time)
KSL_VAR(SetSizeStandard)
KSL_VAR(SetSizeBoard)
KSL_VAR(zero_input)

namespace flow {

// The function a global holds, run with the frame's self (a global function is bound to the
// global object; the functions of the audio object's songs work on their self).
template <class... A>
ksl::Value CallWithSelf(ksl::Frame& c, const ksl::Var& global, const A&... a)
{
    return ksl::call(c, ksl::method_get_index(c, c.global()[global]), a...);
}

inline void DestroyMenus(ksl::Frame& c)
{
    if (ksl::instance_exists(c, obj::menu_obj)) ksl::instance_destroy(c, obj::menu_obj);
}

// A menu object on "UI" showing the page, unless one exists already: that one keeps its page.
inline void OpenMenu(ksl::Frame& c, int page)
{
    if (ksl::instance_exists(c, obj::menu_obj)) return;
    ksl::at(ksl::instance_create_layer(c, 0, 0, "UI", obj::menu_obj), v::page) = page;
}

// Automatic update, then automatic drawing, of the front and the back particle system.
inline void RunParticles(ksl::Frame& c, bool on)
{
    const ksl::Value front = game::Controller(v::foreground_partsys), back = game::Controller(v::background_partsys);
    ksl::part_system_automatic_update(c, front, on);
    ksl::part_system_automatic_update(c, back, on);
    ksl::part_system_automatic_draw(c, front, on);
    ksl::part_system_automatic_draw(c, back, on);
}

inline void SetScreenSize(ksl::Frame& c, const ksl::Var& method)
{
    ksl::callMember(c, game::Controller(v::screen_area), method);
}

inline ksl::Value CurrentTime(ksl::Frame& c) { return game::BuiltinVariable(c, "current_time"); }

// The script index of the function a global holds, as the event bus registers listeners.
inline ksl::Value ScriptOf(ksl::Frame& c, const ksl::Var& global)
{
    return ksl::method_get_index(c, c.global()[global]);
}

}  // namespace flow
