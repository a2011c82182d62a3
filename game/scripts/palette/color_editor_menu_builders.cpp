// The colour editor's colour model and controls, bound to their global names.
#include "game/scripts/palette/color_editor.h"

// Publishes the five constructors' routines as global methods with no bound self, for lookup by
// name. The editor object's Create event calls the constructors directly, so it doesn't depend on
// these entries.
KSL_VAR(ColorEditorColor)
KSL_VAR(ColorEditorGUIElement)
KSL_VAR(ColorSlider)
KSL_VAR(SwatchSelector)
KSL_VAR(ColorEditorMenuItem)

KSL_GLOBAL_SCRIPT(color_editor_menu_builders)
{
    c.global()[v::ColorEditorColor] = c.method(ColorEditorColor.routine());
    c.global()[v::ColorEditorGUIElement] = c.method(ColorEditorGUIElement.routine());
    c.global()[v::ColorSlider] = c.method(ColorSlider.routine());
    c.global()[v::SwatchSelector] = c.method(SwatchSelector.routine());
    c.global()[v::ColorEditorMenuItem] = c.method(ColorEditorMenuItem.routine());
    return {};
}
