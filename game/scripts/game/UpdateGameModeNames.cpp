#include "game/scripts/game/game.h"

using ksl::Value;

KSL_VAR(mode_marathon)
KSL_VAR(mode_endless)
KSL_VAR(mode_intense)
KSL_VAR(mode_relaxed)
KSL_VAR(mode_rush)
KSL_VAR(mode_impossible)

// A method of the controller: game_mode_names becomes a new array of the six display names of
// the current language, in mode order.
KSL_SCRIPT(UpdateGameModeNames)
{
    const Value localized = c.self()[v::localized];
    Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
    int i = 0;
    for (const ksl::Var* mode : {&v::mode_marathon, &v::mode_endless, &v::mode_intense, &v::mode_relaxed,
                                 &v::mode_rush, &v::mode_impossible})
        names[i++] = ksl::at(localized, *mode);
    c.self()[v::game_mode_names] = names;
    return {};
}
