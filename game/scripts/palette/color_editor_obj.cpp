// The colour editor object: its one instance holds the palette under edit, the editor's
// controls and menu, the panels' selections and the surface the editor's pages draw into.
#include "game/scripts/menu/menu.h"
#include "game/scripts/palette/color_editor.h"

using ksl::Value;
using palette::Editor;

// Create fills the instance in order: surface and state, the colours, the controls that work on
// them, then the menu entries. The selection page calls EnsureEditor before handling input or
// drawing, and ShowSurface with a callback that paints only while gui_dirty is set; otherwise the
// stored picture is shown again. Three menu entries lead through AskToConfirm to a confirmation
// page, while the copy entry runs its script directly. Destroy frees the surface and ends the
// preview state.
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(localized)
KSL_VAR(SetPosition)
KSL_VAR(SetColorNum)
KSL_VAR(color_editor_save)
KSL_VAR(color_editor_save_copy)
KSL_VAR(color_editor_close)
KSL_VAR(color_editor_delete)
KSL_VAR(create_color_editor_confirmation_menu)
KSL_VAR(save_copy_and_close_editor)
KSL_VAR(color_editor_update_selected_palette)

namespace {

constexpr int kControlX = 76, kControlTop = 36, kMenuTop = 52, kPitch = 16;
constexpr int kSwatchProperties = 6;
// These values index the action table in create_color_editor_confirmation_menu, so both must keep
// the same order.
constexpr int kSave = 0, kDiscard = 1, kDelete = 2;

Value NewSurface(ksl::Frame& c)
{
    return ksl::surface_create(c, game::Controller(v::width), game::Controller(v::height));
}

void Place(ksl::Frame& c, const Value& element, int x, int y) { ksl::callMember(c, element, v::SetPosition, x, y); }

// The confirmation page for the state, shown with its cancel entry selected.
void AskToConfirm(ksl::Frame& c, int state)
{
    // Set before the page is built, because the builder reads confirm_state to choose the action
    // placed below cancel.
    Editor(v::confirm_state) = state;
    ksl::call(c, c.global()[v::create_color_editor_confirmation_menu]);
    const Value menu(obj::menu_obj);
    ksl::at(menu, v::page) = page::color_editor_confirm;
    ksl::at(menu, v::selected)[1] = 0;
}

}  // namespace

KSL_BOUND_FUNCTION(color_editor_obj, confirm_save, "ksl_Script_anon_color_editor_obj_confirm_save")
{
    AskToConfirm(c, kSave);
    return {};
}
KSL_BOUND_FUNCTION(color_editor_obj, confirm_discard, "ksl_Script_anon_color_editor_obj_confirm_discard")
{
    AskToConfirm(c, kDiscard);
    return {};
}
KSL_BOUND_FUNCTION(color_editor_obj, confirm_delete, "ksl_Script_anon_color_editor_obj_confirm_delete")
{
    AskToConfirm(c, kDelete);
    return {};
}

// Create runs inside instance_create_layer, so gui_surf can be read straight afterwards. Surfaces
// are volatile and can vanish while the instance lives; a replacement has no picture yet, hence
// the dirty flag.
void palette::EnsureEditor(ksl::Frame& c)
{
    if (!bool(ksl::instance_exists(c, obj::color_editor_obj)))
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::color_editor_obj);
    if (bool(ksl::surface_exists(c, Value(Editor(v::gui_surf))))) return;
    Editor(v::gui_surf) = NewSurface(c);
    Editor(v::gui_dirty) = true;
}

void palette::ShowSurface(ksl::Frame& c, const std::function<void()>& render)
{
    ksl::draw_clear(c, kEditorDark);
    if (bool(Value(Editor(v::gui_dirty)))) {
        ksl::surface_set_target(c, Value(Editor(v::gui_surf)));
        ksl::draw_clear(c, kEditorDark);
        // With alpha writes off, translucent sprites blend their colour but leave the opaque alpha
        // from the clear, so the surface gets no see-through holes.
        ksl::gpu_set_colorwriteenable(c, true, true, true, false);
        render();
        ksl::surface_reset_target(c);
        Editor(v::gui_dirty) = false;
    }
    // Restores alpha writes for everything drawn later.
    ksl::gpu_set_colorwriteenable(c, true, true, true, true);
    ksl::draw_surface(c, Value(Editor(v::gui_surf)), 0, 0);
}

KSL_OBJECT_EVENT(color_editor_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(color_editor_obj, Create, 0)
{
    // The bloom pass leaves the screen alone while a palette is previewed.
    game::Controller(v::palette_previewing) = true;
    c.self()[v::gui_surf] = NewSurface(c);
    c.self()[v::gui_dirty] = true;
    // No palette is chosen until color_editor_edit_palette stores an index and replaces the
    // placeholder colours below.
    c.self()[v::selected_palette] = -1;
    c.self()[v::palette_author] = "";
    c.self()[v::palette_name] = "";
    constexpr int kPlaceholders[] = {0, 8421504, 16777215, 255, 16711680, 65535};
    Value colours = palette::NewArray(c);
    for (int k = 0; k < int(std::size(kPlaceholders)); ++k) colours[k] = ColorEditorColor(c, kPlaceholders[k]);
    c.self()[v::palette_colors] = colours;
    for (const ksl::Var* selection : {&v::current_panel, &v::panel_selected_left, &v::panel_selected_right,
                                      &v::palette_menu_selected, &v::confirm_state})
        c.self()[*selection] = 0;

    // The colours must exist by now, since each slider's constructor runs UpdateValue, which asks
    // for a component of colour 0. Sliders sit at y 36, 52 and so on to 116, and the swatch
    // selector follows at 36 + 16 * 6 = 132.
    Value controls = palette::NewArray(c);
    for (int property = 0; property < kSwatchProperties; ++property) {
        controls[property] = ColorSlider(c, property, 0);
        Place(c, controls[property], kControlX, kControlTop + kPitch * property);
    }
    controls[kSwatchProperties] = SwatchSelector(c, 0);
    Place(c, controls[kSwatchProperties], kControlX, kControlTop + kPitch * kSwatchProperties);
    c.self()[v::controls] = controls;

    const Value confirmSave = c.method(ksl_Script_anon_color_editor_obj_confirm_save, c.self().get());
    const Value confirmDiscard = c.method(ksl_Script_anon_color_editor_obj_confirm_discard, c.self().get());
    const Value confirmDelete = c.method(ksl_Script_anon_color_editor_obj_confirm_delete, c.self().get());
    const Value texts = game::Controller(v::localized);
    const struct {
        const char* icon;
        const ksl::Var* text;
        Value function;
    } items[] = {
        {"[palette_save_icon_spr] ", &v::color_editor_save, confirmSave},
        {"[palette_copy_icon_spr] ", &v::color_editor_save_copy, Value(c.global()[v::save_copy_and_close_editor])},
        {"[palette_discard_icon_spr] ", &v::color_editor_close, confirmDiscard},
        {"[trash_spr] ", &v::color_editor_delete, confirmDelete},
    };
    Value menu = palette::NewArray(c);
    for (int i = 0; i < int(std::size(items)); ++i) {
        const Value text = ksl::at(texts, *items[i].text);
        // The icon markup goes only into the displayed text; the description is the plain
        // localized text.
        menu[i] = ColorEditorMenuItem(c, Value(items[i].icon) + text, text, items[i].function);
        Place(c, menu[i], kControlX, kMenuTop + kPitch * i);
    }
    c.self()[v::palette_menu] = menu;
}

KSL_OBJECT_EVENT(color_editor_obj, Destroy, 0)
{
    // The surface may already be lost, and a live one isn't released with the instance.
    if (bool(ksl::surface_exists(c, c.self()[v::gui_surf]))) ksl::surface_free(c, c.self()[v::gui_surf]);
    game::Controller(v::palette_previewing) = false;
}

// (colour index): every control works on that colour of the palette.
KSL_SCRIPT(color_editor_update_selected_palette)
{
    const Value controls = Editor(v::controls);
    // SetColorNum makes a slider reread its component and marks it dirty, even while it is
    // selected.
    for (int i = 0; i < ksl::array_length(c, controls).i32(); ++i) ksl::callMember(c, controls[i], v::SetColorNum, c.arg(0));
    return {};
}

KSL_GLOBAL_SCRIPT(color_editor_obj)
{
    c.global()[v::color_editor_update_selected_palette] =
        c.method(ksl_Script_color_editor_update_selected_palette, c.self().get());
    return {};
}
