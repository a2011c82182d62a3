#pragma once
// The colour editor's colour model and controls, and the editor object's variables they read.
#include "game/scripts/palette/palette.h"

KSL_VAR(palette_colors)
KSL_DECLARE_CONSTRUCTOR(ColorEditorColor)
KSL_DECLARE_CONSTRUCTOR(ColorEditorGUIElement)
KSL_DECLARE_CONSTRUCTOR(ColorSlider)
KSL_DECLARE_CONSTRUCTOR(SwatchSelector)
KSL_DECLARE_CONSTRUCTOR(ColorEditorMenuItem)

namespace palette {

// The editor's fixed interface colours: selected entries and values, and lines, labels and
// unselected entries.
inline constexpr int kEditorLight = 14339275;
inline constexpr int kEditorDim = 5193277;

// A control's selected and deselected colours set, its colour following them: what every
// control's SetColors does.
void TakeColors(ksl::Frame& c, const ksl::Value& selected, const ksl::Value& deselected);

}  // namespace palette
