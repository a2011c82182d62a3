// How an edit in the colour editor ends: saved over its palette, saved as a new palette,
// discarded or deleted; each returns to the palette selection page with the editor reset.
#include "game/data/SettingSlots.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/palette/color_editor.h"

using ksl::Value;
using palette::Controller;
using palette::Editor;

KSL_VAR(localized)
KSL_VAR(GetColor)
KSL_VAR(SetSelected)
KSL_VAR(create_settings_menu)
KSL_VAR(create_color_editor_select_menu)
KSL_VAR(create_color_editor_template_menu)
KSL_VAR(create_notification)
KSL_VAR(swap_palette)
KSL_VAR(apply_palette)
KSL_VAR(save_palettes)
KSL_VAR(save_settings)
KSL_VAR(save_edited_palette)
KSL_VAR(save_edited_palette_copy)
KSL_VAR(save_and_close_editor)
KSL_VAR(save_copy_and_close_editor)
KSL_VAR(discard_and_close_editor)
KSL_VAR(delete_and_close_editor)
KSL_VAR(close_editor)
KSL_VAR(color_editor_save_notification)
KSL_VAR(color_editor_copy_notification)
KSL_VAR(color_editor_delete_notification)

namespace {

void Run(ksl::Frame& c, const ksl::Var& global) { ksl::call(c, c.global()[global]); }

void Notify(ksl::Frame& c, const ksl::Var& text)
{
    ksl::call(c, c.global()[v::create_notification], ksl::at(Value(Controller(v::localized)), text));
}

// After the palette lists changed: every page that lists palettes built again, the palette in
// use shown and applied again (the editor stays open), the player's palettes written.
void ListsChanged(ksl::Frame& c)
{
    Run(c, v::create_settings_menu);
    Run(c, v::create_color_editor_select_menu);
    Run(c, v::create_color_editor_template_menu);
    Run(c, v::swap_palette);
    Run(c, v::apply_palette);
    Controller(v::palette_previewing) = true;
    Run(c, v::save_palettes);
}

void Deselect(ksl::Frame& c, const ksl::Var& list)
{
    const Value elements = Editor(list);
    for (int i = 0; i < ksl::array_length(c, elements).i32(); ++i) ksl::callMember(c, Value(elements[i]), v::SetSelected, false);
}

}  // namespace

// The editor reset, and page 23 shown on the entry of the edited palette (on the new-palette
// entry when there is none).
KSL_SCRIPT(close_editor)
{
    Editor(v::gui_dirty) = true;
    for (const ksl::Var* selection : {&v::current_panel, &v::panel_selected_left, &v::panel_selected_right, &v::palette_menu_selected})
        Editor(*selection) = 0;
    Deselect(c, v::controls);
    Deselect(c, v::palette_menu);
    const Value menu(obj::menu_obj);
    const Value pages = ksl::at(menu, v::pages);
    if (Value(Value(pages[ksl::at(menu, v::page).i32()])[menu::kParentPage]) == Value(menu::kNoParent)) return {};
    ksl::at(menu, v::page) = page::color_editor_select;
    ksl::at(menu, v::selected)[1] = 0;
    ksl::at(menu, v::selected)[0] = 0;
    const Value buttons = Value(pages[page::color_editor_select])[menu::kButtons];
    const Value edited = Editor(v::selected_palette);
    for (int i = 0; i < ksl::array_length(c, buttons).i32(); ++i) {
        if (!(Value(Value(buttons[i])[menu::kLabel]) == edited)) continue;
        ksl::at(menu, v::selected)[1] = i;
        break;
    }
    return {};
}

KSL_SCRIPT(save_edited_palette_copy)
{
    const Value index = ksl::array_length(c, Value(Controller(v::palettes)));
    Editor(v::selected_palette) = index;
    ksl::array_push(c, Value(Controller(v::palette_authors)), "");
    ksl::array_push(c, Value(Controller(v::palette_names)), "");
    ksl::array_push(c, Value(Controller(v::palettes)), palette::NewArray(c));
    Controller(v::palette_names)[index.i32()] = Editor(v::palette_name);
    Controller(v::palette_authors)[index.i32()] = Editor(v::palette_author);
    const Value copy = Value(Controller(v::palettes))[index.i32()];
    const Value colours = Editor(v::palette_colors);
    for (int i = 0; i < palette::kColours; ++i) ksl::array_set(c, copy, i, ksl::callMember(c, Value(colours[i]), v::GetColor));
    ListsChanged(c);
    return {};
}

KSL_SCRIPT(save_and_close_editor)
{
    Run(c, v::save_edited_palette);
    Run(c, v::close_editor);
    Notify(c, v::color_editor_save_notification);
    return {};
}

KSL_SCRIPT(save_copy_and_close_editor)
{
    Run(c, v::save_edited_palette_copy);
    Run(c, v::close_editor);
    Notify(c, v::color_editor_copy_notification);
    return {};
}

// The edits lived only in the editor.
KSL_SCRIPT(discard_and_close_editor)
{
    Run(c, v::close_editor);
    return {};
}

// The palette in use stays the same one: an index past the deleted palette moves down with it.
KSL_SCRIPT(delete_and_close_editor)
{
    const Value deleted = Editor(v::selected_palette);
    if (deleted < ksl::array_length(c, Value(Controller(v::palettes)))) {
        for (const ksl::Var* list : {&v::palettes, &v::palette_names, &v::palette_authors})
            ksl::array_delete(c, Value(Controller(*list)), deleted, 1);
        const Value inUse = get_set_setting(c, setting::color_palette);
        if (inUse > deleted) {
            get_set_setting(c, setting::color_palette, inUse - 1);
            // Written at once: the palette file has already lost the entry, and a settings file
            // with the old index would show another palette at the next start.
            Run(c, v::save_settings);
        }
        Run(c, v::swap_palette);
        Run(c, v::apply_palette);
        Controller(v::palette_previewing) = true;
        Run(c, v::create_settings_menu);
        Run(c, v::create_color_editor_select_menu);
        Run(c, v::create_color_editor_template_menu);
        Run(c, v::save_palettes);
    }
    Editor(v::selected_palette) = -1;
    Run(c, v::close_editor);
    Notify(c, v::color_editor_delete_notification);
    return {};
}

KSL_GLOBAL_SCRIPT(color_editor_actions)
{
    // Unbound: they write the menu object's page and the editor's variables by object.
    const struct {
        const ksl::Var* global;
        ScriptRoutine routine;
    } scripts[] = {{&v::close_editor, ksl_Script_close_editor},
                   {&v::save_edited_palette_copy, ksl_Script_save_edited_palette_copy},
                   {&v::save_and_close_editor, ksl_Script_save_and_close_editor},
                   {&v::save_copy_and_close_editor, ksl_Script_save_copy_and_close_editor},
                   {&v::discard_and_close_editor, ksl_Script_discard_and_close_editor},
                   {&v::delete_and_close_editor, ksl_Script_delete_and_close_editor}};
    for (const auto& [global, routine] : scripts) c.global()[*global] = c.method(routine);
    return {};
}
