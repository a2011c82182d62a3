// The colour editor page: the left panel chooses the palette entry or one of the six colour
// slots, the right panel works the palette menu or the seven controls bound to the chosen
// colour; a preview in the palette's colours fills the right half. The page is drawn into the
// editor's surface only in frames in which something changed.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/data/InputVerbs.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/palette/color_editor.h"

using ksl::Value;
using palette::Editor;

KSL_VAR(pressed)
KSL_VAR(play_menu_sfx)
KSL_VAR(zero_input)
KSL_VAR(draw_palette_preview)
KSL_VAR(color_editor_update_selected_palette)
KSL_VAR(color_editor_layout)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(draw)
KSL_VAR(GetColor)
KSL_VAR(GetHexString)
KSL_VAR(GetText)
KSL_VAR(SetSelected)
KSL_VAR(Update)
KSL_VAR(GetDirty)
KSL_VAR(Draw)

KSL_DECLARE_SCRIPT(concat)

namespace {

// The palette entry and the six colour slots.
constexpr int kLeftEntries = 7;
constexpr int kLeftPanel = 0, kRightPanel = 1;

bool Pressed(const Value& verbs, int verb) { return bool(Value(verbs[verb])); }

void Sound(ksl::Frame& c, const char* name) { ksl::call(c, c.global()[v::play_menu_sfx], name); }

void Dirty() { Editor(v::gui_dirty) = true; }

int Get(const ksl::Var& name) { return Value(Editor(name)).i32(); }

// The list the right panel shows, and the variable of its selected index.
const ksl::Var& ShownIndex() { return Get(v::panel_selected_left) != 0 ? v::panel_selected_right : v::palette_menu_selected; }
const ksl::Var& ShownList() { return Get(v::panel_selected_left) != 0 ? v::controls : v::palette_menu; }

void MoveLeft(ksl::Frame& c, int by)
{
    const int entry = (Get(v::panel_selected_left) + by + kLeftEntries) % kLeftEntries;
    Editor(v::panel_selected_left) = entry;
    ksl::call(c, c.global()[v::color_editor_update_selected_palette], std::clamp(entry - 1, 0, palette::kColours - 1));
}

void Navigate(ksl::Frame& c, const Value& verbs)
{
    const int move = Pressed(verbs, verb::up) ? -1 : Pressed(verbs, verb::down) ? 1 : 0;
    const bool confirm = Pressed(verbs, verb::confirm);
    const bool back = !confirm && (Pressed(verbs, verb::cancel) || Pressed(verbs, verb::esc));
    if (Get(v::current_panel) == kLeftPanel) {
        if (move != 0) {
            Sound(c, "move");
            MoveLeft(c, move);
            Dirty();
        }
        if (confirm) {
            Sound(c, "select");
            // The press that moved the focus reaches no element.
            ksl::call(c, c.global()[v::zero_input]);
            Dirty();
            Editor(v::current_panel) = kRightPanel;
        } else if (back) {
            Sound(c, "back");
            Editor(v::panel_selected_left) = 0;
            Dirty();
        }
        return;
    }
    if (move != 0) {
        Sound(c, "move");
        const int length = ksl::array_length(c, Value(Editor(ShownList()))).i32();
        Editor(ShownIndex()) = (Get(ShownIndex()) + move + length) % length;
        Dirty();
    }
    if (confirm) {
        Sound(c, "select");
        Dirty();
    } else if (back) {
        Sound(c, "back");
        Editor(v::current_panel) = kLeftPanel;
        Dirty();
    }
}

// Each element of the shown list told whether it is selected, then given its step.
void UpdateElements(ksl::Frame& c)
{
    const Value list = Editor(ShownList());
    const int index = Get(ShownIndex());
    for (int i = 0; i < ksl::array_length(c, list).i32(); ++i) {
        const Value element = list[i];
        ksl::callMember(c, element, v::SetSelected, i == index && Get(v::current_panel) == kRightPanel ? 1 : 0);
        ksl::callMember(c, element, v::Update);
        if (bool(ksl::callMember(c, element, v::GetDirty))) Dirty();
    }
}

// The six working colours, whole numbers.
struct Colours {
    double k[palette::kColours] = {};
};
Colours WorkingColours(ksl::Frame& c)
{
    Colours out;
    const Value colours = Editor(v::palette_colors);
    for (int i = 0; i < palette::kColours; ++i) out.k[i] = std::trunc(ksl::callMember(c, Value(colours[i]), v::GetColor).real());
    return out;
}

void Sprite(ksl::Frame& c, int sprite, int frame, double x, double y, double xscale, double yscale, double colour)
{
    ksl::draw_sprite_ext(c, sprite, frame, x, y, xscale, yscale, 0, colour, 1);
}

// A text at its top-left corner; without alpha, blend leaves the element's own.
void Text(ksl::Frame& c, const Value& text, double x, double y, int colour, bool withAlpha = true)
{
    const Value element = ksl::call(c, c.global()[v::lettering], text, Value());
    const Value blended = withAlpha ? ksl::callMember(c, element, v::blend, colour, 1) : ksl::callMember(c, element, v::blend, colour);
    ksl::callMember(c, blended, v::draw, x, y);
}

Value Hex(ksl::Frame& c, int k)
{
    return ksl::callMember(c, Value(Value(Editor(v::palette_colors))[k]), v::GetHexString);
}

void DrawAll(ksl::Frame& c, const ksl::Var& list)
{
    const Value elements = Editor(list);
    for (int i = 0; i < ksl::array_length(c, elements).i32(); ++i) ksl::callMember(c, Value(elements[i]), v::Draw);
}

void LeftColumn(ksl::Frame& c, const Colours& colours, int accent)
{
    const int left = Get(v::panel_selected_left);
    Sprite(c, spr::white_pixel_spr, 0, 48, 4, 1, 172, palette::kEditorDim);
    const Value frame = left == 0 ? Value(accent) : Value();
    ksl::call(c, c.global()[v::draw_palette_preview], 4, 4, colours.k[0], colours.k[1], colours.k[2], colours.k[3],
              colours.k[4], colours.k[5], frame, true);
    for (int i = 0; i < palette::kColours; ++i) {
        const double y = 46 + 16 * i;
        Sprite(c, spr::color_swatch_spr, 0, 16, y, 1, 1, colours.k[i]);
        if (left != i + 1) continue;
        Sprite(c, spr::color_swatch_outline_spr, 0, 16, y, 1, 1, accent);
        Sprite(c, spr::panel_pointer_fill_spr, 0, 42, y + 1, 1, 1, palette::kEditorDark);
        Sprite(c, spr::panel_pointer_spr, 0, 42, y + 1, 1, 1, palette::kEditorDim);
    }
}

void MiddleColumn(ksl::Frame& c)
{
    const int left = Get(v::panel_selected_left);
    if (left != 0) {
        Text(c, Value("[superfont_small]#") + Hex(c, left - 1), 114, 0, palette::kEditorDim);
        const Value control = Value(Editor(v::controls))[Get(v::panel_selected_right)];
        Text(c, ksl::callMember(c, control, v::GetText), 64, 10, palette::kEditorLight, false);
        Sprite(c, spr::white_pixel_spr, 0, 64, 24, 80, 1, palette::kEditorDim);
        DrawAll(c, v::controls);
        return;
    }
    DrawAll(c, v::palette_menu);
    // Colours 0 to 2 in a column at x 64, 3 to 5 in one at x 112, 10 pixels apart.
    double x = 64, y = 0;
    for (int i = 0; i < palette::kColours; ++i) {
        Text(c, concat(c, "[superfont_small]", ksl::string(c, i), "="), x, y, palette::kEditorDim);
        Text(c, Value("[superfont_small]") + Hex(c, i), x + 8, y, palette::kEditorLight);
        y += 10;
        if (i == 2) x = 112, y = 0;
    }
    Sprite(c, spr::white_pixel_spr, 0, 64, y + 5, 80, 1, palette::kEditorDim);
}

void Preview(ksl::Frame& c, const Colours& colours)
{
    Sprite(c, spr::white_pixel_spr, 0, 160, 0, 160, 180, colours.k[0]);
    for (int f = 0; f < palette::kColours - 1; ++f) Sprite(c, spr::editor_preview_spr, f, 206, 28, 1, 1, colours.k[f + 1]);
}

void Render(ksl::Frame& c)
{
    const int accent = Get(v::current_panel) == kLeftPanel ? palette::kEditorLight : palette::kEditorDim;
    const Colours colours = WorkingColours(c);
    LeftColumn(c, colours, accent);
    MiddleColumn(c);
    Preview(c, colours);
}

}  // namespace

// Run by the menu object: input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(color_editor_layout)
{
    palette::EnsureEditor(c);
    if (!bool(Value(c.self()[v::input_step]))) {
        palette::ShowSurface(c, [&] { Render(c); });
        return {};
    }
    Navigate(c, ksl::at(Value(obj::input_obj), v::pressed));
    UpdateElements(c);
    return {};
}

KSL_GLOBAL_SCRIPT(color_editor_layout)
{
    // Unbound: it runs on the menu object.
    c.global()[v::color_editor_layout] = c.method(ksl_Script_color_editor_layout);
    return {};
}
