#pragma once
// The colour editor's colour model and controls, the editor object's variables, and what the
// editor's pages share.
#include <functional>

#include "game/data/MenuPages.h"
#include "game/scripts/palette/palette.h"

KSL_VAR(palette_colors)
// color_editor_obj's variables.
KSL_VAR(gui_surf)
KSL_VAR(gui_dirty)
KSL_VAR(selected_palette)
KSL_VAR(palette_author)
KSL_VAR(palette_name)
KSL_VAR(current_panel)
KSL_VAR(panel_selected_left)
KSL_VAR(panel_selected_right)
KSL_VAR(palette_menu_selected)
KSL_VAR(confirm_state)
KSL_VAR(controls)
KSL_VAR(palette_menu)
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
// Backgrounds while the editor is open.
inline constexpr int kEditorDark = 985610;

// A variable of the editor instance.
inline ksl::MemberRef Editor(const ksl::Var& name) { return ksl::at(ksl::Value(obj::color_editor_obj), name); }

// What the editor's pages do first in both passes: an editor made where there is none, and its
// surface made again (and marked for drawing) when it was lost.
void EnsureEditor(ksl::Frame& c);
// The screen cleared and the editor's surface shown, drawn again by `render` first when it was
// marked; the surface stays opaque whatever `render` draws.
void ShowSurface(ksl::Frame& c, const std::function<void()>& render);

// A control's selected and deselected colours set, its colour following them: what every
// control's SetColors does.
void TakeColors(ksl::Frame& c, const ksl::Value& selected, const ksl::Value& deselected);

}  // namespace palette
