// The colour editor's way in and its pages: the palette selection page (a new palette, then one
// entry per player palette), the template page (one entry per palette), the editor page, the
// confirmation page for the state the editor asks about; making a palette from a template and
// loading a palette into the editor.
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/palette/color_editor.h"

using ksl::Value;
using palette::Editor;

KSL_VAR(localized)
KSL_VAR(zero_input)
KSL_VAR(save_palettes)
KSL_VAR(add_button_page_turn)
KSL_VAR(add_button_page_turn_ext)
KSL_VAR(add_button_script)
KSL_VAR(add_button_script_ext)
KSL_VAR(start_color_editor)
KSL_VAR(create_color_editor_select_menu)
KSL_VAR(create_color_editor_template_menu)
KSL_VAR(create_color_editor_menu)
KSL_VAR(create_color_editor_confirmation_menu)
KSL_VAR(color_editor_create_new_palette)
KSL_VAR(color_editor_edit_palette)
KSL_VAR(color_editor_select_layout)
KSL_VAR(color_editor_template_layout)
KSL_VAR(color_editor_layout)
KSL_VAR(color_editor_confirm_layout)
KSL_VAR(save_and_close_editor)
KSL_VAR(discard_and_close_editor)
KSL_VAR(delete_and_close_editor)

namespace {


Value Text(ksl::Frame& c, const char* key) { return ksl::variable_struct_get(c, game::Controller(v::localized), key); }
Value Global(ksl::Frame& c, const ksl::Var& name) { return c.global()[name]; }

template <class... A>
void Add(ksl::Frame& c, const ksl::Var& builder, const A&... args)
{
    ksl::call(c, c.global()[builder], args...);
}


}  // namespace

KSL_SCRIPT(start_color_editor)
{
    if (!bool(ksl::instance_exists(c, obj::color_editor_obj)))
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::color_editor_obj);
    ksl::call(c, c.global()[v::zero_input]);
    const Value menu(obj::menu_obj);
    ksl::at(menu, v::page) = page::color_editor_select;
    ksl::at(menu, v::selected)[0] = 0;
    ksl::at(menu, v::selected)[1] = 0;
    return {};
}

KSL_SCRIPT(create_color_editor_select_menu)
{
    create_menu_page(c, page::color_editor_select, Global(c, v::color_editor_select_layout), page::main_menu);
    const Value fresh = Text(c, "color_editor_new");
    Add(c, v::add_button_page_turn_ext, page::color_editor_select, fresh, fresh, page::color_editor_template);
    const Value description = Text(c, "color_editor_select");
    const Value edit = Global(c, v::color_editor_edit_palette);
    const int n = palette::PaletteCount(c);
    for (int i = Value(game::Controller(v::builtin_palette_count)).i32(); i < n; ++i)
        Add(c, v::add_button_script_ext, page::color_editor_select, i, description, edit, i);
    return {};
}

KSL_SCRIPT(create_color_editor_template_menu)
{
    create_menu_page(c, page::color_editor_template, Global(c, v::color_editor_template_layout),
                     page::color_editor_select);
    const Value description = Text(c, "color_editor_template");
    const Value make = Global(c, v::color_editor_create_new_palette);
    const int n = palette::PaletteCount(c);
    for (int i = 0; i < n; ++i) Add(c, v::add_button_script_ext, page::color_editor_template, i, description, make, i);
    return {};
}

KSL_SCRIPT(create_color_editor_menu)
{
    create_menu_page(c, page::color_editor, Global(c, v::color_editor_layout), page::color_editor_select);
    return {};
}

// Run with the menu object as self (a button of page 23, or the making of a new palette).
KSL_SCRIPT(color_editor_edit_palette)
{
    const Value p = c.arg(0);
    Editor(v::selected_palette) = p;
    Editor(v::palette_author) = Value(game::Controller(v::palette_authors))[p.i32()];
    Editor(v::palette_name) = Value(game::Controller(v::palette_names))[p.i32()];
    const Value colours = Value(game::Controller(v::palettes))[p.i32()];
    Value working = palette::NewArray(c);
    for (int k = 0; k < ksl::array_length(c, colours).i32(); ++k) working[k] = ColorEditorColor(c, colours[k]);
    Editor(v::palette_colors) = working;
    ksl::call(c, c.global()[v::create_color_editor_menu]);
    c.self()[v::page] = page::color_editor;
    menu::ResetSelected(c);
    return {};
}

// (template index): the new palette is written with an empty name and author at once, so it
// stays even when the editor is closed without saving.
KSL_SCRIPT(color_editor_create_new_palette)
{
    using palette::Controller;
    Editor(v::selected_palette) = palette::PaletteCount(c);
    ksl::array_push(c, Value(Controller(v::palette_authors)), "");
    ksl::array_push(c, Value(Controller(v::palette_names)), "");
    ksl::array_push(c, Value(Controller(v::palettes)), array_clone(c, Value(Controller(v::palettes))[c.arg(0).i32()]));
    ksl::call(c, c.global()[v::create_color_editor_select_menu]);
    ksl::call(c, c.global()[v::create_color_editor_template_menu]);
    ksl::call(c, c.global()[v::color_editor_edit_palette], Value(Editor(v::selected_palette)));
    ksl::call(c, c.global()[v::save_palettes]);
    return {};
}

// The cancel entry, then the action of the editor's confirm_state; without an editor, or for
// another state, the cancel entry alone.
KSL_SCRIPT(create_color_editor_confirmation_menu)
{
    create_menu_page(c, page::color_editor_confirm, Global(c, v::color_editor_confirm_layout), page::color_editor);
    Add(c, v::add_button_page_turn, page::color_editor_confirm, Text(c, "menu_cancel"), page::color_editor);
    if (!bool(ksl::instance_exists(c, obj::color_editor_obj))) return {};
    const struct {
        const char* label;
        const ksl::Var* action;
    } actions[] = {{"color_editor_save_confirmation", &v::save_and_close_editor},
                   {"color_editor_close_confirmation", &v::discard_and_close_editor},
                   {"color_editor_delete_confirmation", &v::delete_and_close_editor}};
    const Value state = Editor(v::confirm_state);
    for (int k = 0; k < int(std::size(actions)); ++k)
        if (state == Value(k))
            Add(c, v::add_button_script, page::color_editor_confirm, Text(c, actions[k].label),
                Global(c, *actions[k].action));
    return {};
}

KSL_GLOBAL_SCRIPT(color_editor_menus)
{
    // Unbound: the builders address the menu object themselves, and the loading of a palette
    // writes the page of the menu object that runs it.
    const struct {
        const ksl::Var* global;
        ScriptRoutine routine;
    } scripts[] = {{&v::start_color_editor, ksl_Script_start_color_editor},
                   {&v::create_color_editor_select_menu, ksl_Script_create_color_editor_select_menu},
                   {&v::create_color_editor_template_menu, ksl_Script_create_color_editor_template_menu},
                   {&v::create_color_editor_menu, ksl_Script_create_color_editor_menu},
                   {&v::create_color_editor_confirmation_menu, ksl_Script_create_color_editor_confirmation_menu},
                   {&v::color_editor_create_new_palette, ksl_Script_color_editor_create_new_palette},
                   {&v::color_editor_edit_palette, ksl_Script_color_editor_edit_palette}};
    for (const auto& [global, routine] : scripts) c.global()[*global] = c.method(routine);
    return {};
}
