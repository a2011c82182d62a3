// The component and mode names and the menu's texts of the colour editor's control tests
// (EditorGame.h).
#include "game/ksl/ksl.h"

KSL_VAR(color_editor_hue)
KSL_VAR(color_editor_saturation)
KSL_VAR(color_editor_value)
KSL_VAR(color_editor_red)
KSL_VAR(color_editor_green)
KSL_VAR(color_editor_blue)
KSL_VAR(color_editor_swap)
KSL_VAR(color_editor_copy)
KSL_VAR(color_editor_save)
KSL_VAR(color_editor_save_copy)
KSL_VAR(color_editor_close)
KSL_VAR(color_editor_delete)
KSL_STRUCT(palettetest_editor_names, v::color_editor_hue, v::color_editor_saturation, v::color_editor_value,
           v::color_editor_red, v::color_editor_green, v::color_editor_blue, v::color_editor_swap, v::color_editor_copy,
           v::color_editor_save, v::color_editor_save_copy, v::color_editor_close, v::color_editor_delete)
