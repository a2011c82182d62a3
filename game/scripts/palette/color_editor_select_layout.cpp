// The palette selection and template pages: their entries as a grid of palette miniatures, five
// by three a screen, with the highlighted entry's description above and page dots beside the
// grid when there is more than one screen. The grid is drawn into the editor's surface only
// when something changed; every frame shows the surface and the prompts.
#include "game/data/InputVerbs.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/palette/color_editor.h"

using ksl::Value;
using palette::Editor;

KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(pressed)
KSL_VAR(screen_area)
KSL_VAR(center_h)
KSL_VAR(center_v)
KSL_VAR(play_menu_sfx)
KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(draw_palette_preview)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_VAR(color_editor_select_layout)
KSL_VAR(color_editor_template_layout)

namespace {

constexpr int kColumns = 5, kRows = 3, kPerScreen = kColumns * kRows, kPitch = 48;
constexpr int kCell = 2300699, kDotGap = 6;
constexpr int kBackPrompt = 0, kConfirmPrompt = 1;

bool Pressed(const Value& verbs, int verb) { return bool(Value(verbs[verb])); }

void Sound(ksl::Frame& c, const char* name) { ksl::call(c, c.global()[v::play_menu_sfx], name); }

void Sprite(ksl::Frame& c, int sprite, double x, double y, int colour, double alpha)
{
    ksl::draw_sprite_ext(c, sprite, 0, x, y, 1, 1, 0, colour, alpha);
}

// The highlight moved by the first direction pressed; -1 when none was.
int Moved(const Value& verbs, int s, int n)
{
    if (Pressed(verbs, verb::up)) return s - kColumns < 0 ? n - 1 : s - kColumns;
    if (Pressed(verbs, verb::down)) {
        const int down = s + kColumns;
        if (down <= n - 1) return down;
        // Past the end of a partly filled last row, the last entry; past the last row, the first.
        return down / kColumns == (n - 1) / kColumns ? n - 1 : 0;
    }
    if (Pressed(verbs, verb::left)) {
        const int left = s % kColumns == 0 ? s + kColumns - 1 : s - 1;
        return left >= n ? n - 1 : left;
    }
    if (Pressed(verbs, verb::right)) {
        if (s % kColumns == kColumns - 1) return s - (kColumns - 1);
        return s == n - 1 ? s / kColumns * kColumns : s + 1;
    }
    return -1;
}

void Show(ksl::Frame& c, const Value& page)
{
    c.self()[v::page] = page;
    menu::ResetSelected(c);
}

void Input(ksl::Frame& c, const Value& record, int n)
{
    const Value verbs = ksl::at(Value(obj::input_obj), v::pressed);
    const int s = Value(c.self()[v::selected][1]).i32();
    if (const int moved = Moved(verbs, s, n); moved >= 0) {
        Sound(c, "move");
        Editor(v::gui_dirty) = true;
        c.self()[v::selected][1] = moved;
    }
    if (Pressed(verbs, verb::confirm)) {
        Sound(c, "select");
        Editor(v::gui_dirty) = true;
        if (n == 0) return;
        const Value entry = Value(record[menu::kButtons])[Value(c.self()[v::selected][1]).i32()];
        const Value kind = entry[menu::kKind];
        if (kind == Value(int(menu::ButtonKind::script))) execute_button_script(c, entry);
        else if (kind == Value(int(menu::ButtonKind::page_turn))) Show(c, entry[menu::kTargetPage]);
    } else if (Pressed(verbs, verb::cancel) || Pressed(verbs, verb::esc)) {
        Sound(c, "back");
        Editor(v::gui_dirty) = true;
        const Value parent = record[menu::kParentPage];
        if (parent == Value(menu::kNoParent)) return;
        Show(c, parent);
        ksl::instance_destroy(c, obj::color_editor_obj);
    }
}

// The entry's cell at (x, y): a palette's miniature, or the new-palette cell; veiled unless it
// is the highlighted one, which is framed.
void Cell(ksl::Frame& c, const Value& entry, double x, double y, bool highlighted)
{
    const Value label = entry[menu::kLabel];
    if (bool(ksl::is_numeric(c, label))) {
        const Value colours = Value(palette::Controller(v::palettes))[label.i32()];
        ksl::call(c, c.global()[v::draw_palette_preview], x, y, colours[0], colours[1], colours[2], colours[3],
                  colours[4], colours[5], Value(), true);
    } else {
        Sprite(c, spr::palette_editor_backdrop_spr, x - 4, y - 4, kCell, 1);
        Sprite(c, spr::new_palette_icon_spr, x + 16, y + 16, palette::kEditorLight, 1);
    }
    if (highlighted) Sprite(c, spr::palette_editor_backing_spr, x - 4, y - 4, palette::kEditorLight, 1);
    else Sprite(c, spr::palette_editor_backdrop_spr, x - 4, y - 4, palette::kEditorDark, 0.5);
}

void Render(ksl::Frame& c, const Value& record, int n, double w, double h)
{
    const int s = Value(c.self()[v::selected][1]).i32();
    const int screen = s / kPerScreen, first = screen * kPerScreen;
    const double x0 = (w - kColumns * kPitch) / 2 + 4, y0 = (h - kRows * kPitch) / 2 + 6;
    const Value entries = record[menu::kButtons];
    for (int i = 0; i < kPerScreen && first + i < n; ++i)
        Cell(c, entries[first + i], x0 + kPitch * (i % kColumns), y0 + kPitch * (i / kColumns), first + i == s);

    const Value area = game::Controller(v::screen_area);
    if (n > 0) {
        const Value text = ksl::call(c, c.global()[v::lettering], Value(record[menu::kDescriptions])[s], Value());
        const Value blended = ksl::callMember(c, text, v::blend, palette::kEditorLight, 1);
        const Value aligned = ksl::callMember(c, blended, v::align, 1);
        ksl::callMember(c, aligned, v::draw, ksl::at(area, v::center_h), 4);
    }

    const int screens = (n + kPerScreen - 1) / kPerScreen;
    if (screens <= 1) return;
    const int middle = ksl::at(area, v::center_v).i32();
    for (int k = 0; k < screens; ++k) {
        const double y = middle - (screens - 1) * kDotGap / 2 + kDotGap * k + 2;
        const int colour = k == screen ? palette::kEditorLight : palette::kEditorDim;
        Sprite(c, spr::page_dot_spr, x0 - 20, y, colour, 1);
        Sprite(c, spr::page_dot_spr, x0 + kColumns * kPitch + 12, y, colour, 1);
    }
}

void Draw(ksl::Frame& c, const Value& record, int n)
{
    palette::ShowSurface(c, [&] {
        Render(c, record, n, Value(game::Controller(v::width)).real(), Value(game::Controller(v::height)).real());
    });
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kConfirmPrompt, 1, 0, true);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kBackPrompt, 1, 0, true);
}

}  // namespace

// Run by the menu object: input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(color_editor_select_layout)
{
    const Value record = Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()];
    const int n = ksl::array_length(c, Value(record[menu::kButtons])).i32();
    palette::EnsureEditor(c);
    if (bool(Value(c.self()[v::input_step]))) Input(c, record, n);
    else Draw(c, record, n);
    return {};
}

KSL_SCRIPT(color_editor_template_layout)
{
    color_editor_select_layout(c);
    return {};
}

KSL_GLOBAL_SCRIPT(color_editor_select_layout)
{
    // Unbound: they run on the menu object, whose page and selection they write.
    c.global()[v::color_editor_select_layout] = c.method(ksl_Script_color_editor_select_layout);
    c.global()[v::color_editor_template_layout] = c.method(ksl_Script_color_editor_template_layout);
    return {};
}
