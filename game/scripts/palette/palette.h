#pragma once
// The palette store, kept on the game controller: the palette lists (built-in palettes first,
// the player's after them), the palette on show and the applied colour table; read from and
// written to the palette INI files (palette_ini.h).
#include "game/scripts/palette/palette_ini.h"
#include "game/scripts/save/save.h"

KSL_VAR(palettes)
KSL_VAR(palette_names)
KSL_VAR(palette_authors)
KSL_VAR(builtin_palette_count)
KSL_VAR(palette_preview)
KSL_VAR(palette_previewing)
KSL_VAR(color)

KSL_DECLARE_SCRIPT(ini_palette_load)
KSL_DECLARE_SCRIPT(array_clone)

namespace palette {

using game::Controller;

// The engine's colour table of a palette: colours 0 to 5.
inline constexpr int kColours = 6;

inline ksl::Value NewArray(ksl::Frame& c) { return ksl::CallNamed<"@@NewKSLArray@@">(c); }

// How many palettes the controller holds.
inline int PaletteCount(ksl::Frame& c) { return ksl::array_length(c, ksl::Value(Controller(v::palettes))).i32(); }

// A slot of the controller's user_settings.
inline ksl::Value Setting(int slot)
{
    const ksl::Value settings = Controller(v::user_settings);
    return settings[slot];
}

}  // namespace palette
