// The combo and perfect-clear pop-ups, registered as listeners while a game plays. Empty until
// clearing and scoring are built.
#include "game/scripts/game/game.h"

KSL_VAR(display_combo)
KSL_VAR(display_perfect_clear)

KSL_SCRIPT(display_combo) { return {}; }
KSL_SCRIPT(display_perfect_clear) { return {}; }

KSL_GLOBAL_SCRIPT(popups)
{
    c.global()[v::display_combo] = c.method(ksl_Script_display_combo, c.self().get());
    c.global()[v::display_perfect_clear] = c.method(ksl_Script_display_perfect_clear, c.self().get());
    return {};
}
