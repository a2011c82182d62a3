#pragma once
// The menu object menu_obj and its records: a page is [page script, parent page, buttons,
// descriptions]; a button is [label, kind, ...] with the kind's fields after. Records stay
// positional script arrays; these constants name the places.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"

// menu_obj's variables.
KSL_VAR(t)
KSL_VAR(state)
KSL_VAR(input_step)
KSL_VAR(pages)
KSL_VAR(page)
KSL_VAR(selected)
KSL_VAR(remapping)
KSL_VAR(remap_backup)
KSL_VAR(remap_conflicts)
KSL_VAR(picked_player)

KSL_DECLARE_SCRIPT(create_menu_page)
KSL_DECLARE_SCRIPT(add_button_description)
KSL_DECLARE_SCRIPT(execute_button_script)

namespace menu {

// A page record.
inline constexpr int kPageScript = 0, kParentPage = 1, kButtons = 2, kDescriptions = 3;
// The parent of a page the back verbs do not leave.
inline constexpr int kNoParent = -4;

// A button record: every kind, then each kind's own fields.
inline constexpr int kLabel = 0, kKind = 1;
inline constexpr int kTargetPage = 2;
inline constexpr int kScript = 2, kArguments = 3;
inline constexpr int kSetting = 2, kSettingValue = 3, kChoices = 4, kMinValue = 4, kMaxValue = 5;
inline constexpr int kVerb = 2, kBindings = 3;

enum class ButtonKind : int64_t { page_turn = 0, script = 1, toggle = 2, select = 3, slider = 4, remap = 5 };

// A number truncated toward zero (colour numbers, view sizes), and its half so.
inline ksl::Value Whole(const ksl::Value& v) { return double(v.i64()); }
inline ksl::Value Half(const ksl::Value& v) { return double(v.i64() / 2); }

// Both halves of `selected`, row first, as every page change leaves them.
inline void ResetSelected(ksl::Frame& c)
{
    c.self()[v::selected][1] = 0;
    c.self()[v::selected][0] = 0;
}

}  // namespace menu
