// The page script of both remapping pages: a row per button scrolling under a fixed line, a
// cursor over each remap row's slots (its bindings, then the add and remove markers), slots
// replaced, added and removed in the page's copy, and a capture that takes the next key (or pad
// button on page 21) or gives up after 5 seconds with the list as it was.
#include <algorithm>
#include <cmath>

#include "game/data/InputVerbs.h"
#include "game/data/MenuPages.h"
#include "game/scripts/input/remapping.h"

using ksl::Value;

// Edits the bindings held in the menu page's button records and draws them, leaving the live
// tables alone. Each run rebuilds a Page from the menu object and goes to Browse, Capture or Draw.
// What must outlast a run lives on the menu object: selected[0] is the slot and selected[1] the
// row, remapping and t say whether and how long a capture has run, and remap_backup holds the list
// to restore. Browse starts a capture through SlotAction and Capture ends it. Each finished edit
// rechecks the conflicts, since Draw and apply_remapping rely on that list.
KSL_VAR(remap_page_layout)
KSL_VAR(check_remapping_conflicts)
KSL_VAR(apply_remapping)
KSL_VAR(play_menu_sfx)
KSL_VAR(draw_menu_diamond)
KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(lettering)
KSL_VAR(align)
KSL_VAR(blend)
KSL_VAR(draw)
KSL_VAR(get_width)
KSL_VAR(line_spacing)
KSL_VAR(wrap)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(font)
KSL_VAR(color)
KSL_VAR(screen_area)
KSL_VAR(top)

KSL_VAR(get_key_conflict_status)

KSL_DECLARE_SCRIPT(get_key_string)
KSL_DECLARE_SCRIPT(array_clone)

namespace {

using menu::ButtonKind;

using remapping::kAdd;
using remapping::kRemove;
using remapping::IsMarker;
// kCapturing sits in the list as a placeholder while a slot waits for input; being a number, it is
// not drawn as a marker text.
constexpr int kMostBindings = 3, kCapturing = -1;
constexpr double kCaptureSeconds = 5;
// Code 1 is the engine's any-key code, which matches whichever key went down; the others are the
// codes of single keys.
constexpr int kAnyKey = 1, kLeftControl = 162, kRightControl = 163, kLeftAlt = 164, kRightAlt = 165, kControl = 17,
              kAlt = 18;
// Layout: rows 20 apart, the selected one 28 above the centre, five rows away a row is gone.
constexpr int kPitch = 20, kRowAbove = 28, kFadeRows = 5, kColumn = 32, kCaption = 72, kValues = 56;
// A slot takes its text width but at least 32, plus a gap of 16: a text 10 wide moves the next
// slot on by 48, one 50 wide by 66.
constexpr int kMarkerGap = 10, kMarkerFrame = 3, kSlotGap = 16, kSlotLeast = 32, kBoxHeight = 17;
constexpr int kLineSpacing = 12, kWrapMargin = 16, kBandEdge = 10, kBandFill = 8, kTextDrop = 3;
constexpr int kConfirmPrompt = 1, kWhite = 16777215;

// Reads the merged state, so keys and pad both move the cursor on either page.
bool Pressed(int verb) { return bool(Value(Value(ksl::at(Value(obj::input_obj), v::pressed))[verb])); }

void Sound(ksl::Frame& c, const char* name) { ksl::call(c, c.global()[v::play_menu_sfx], name); }

using remapping::Is;

// Index into the controller's palette: 2 for idle rows, 3 for the selected row, 4 for its marker
// and a capturing slot, 5 for a clash, 0 for text on a filled slot.
Value Colour(int k) { return Value(game::Controller(v::color))[k]; }

// Lives for one run only. record and buttons come from the menu object's pages, and gamepad picks
// both the kind of input captured and the page checked for conflicts.
struct Page {
    Value record, buttons;
    int n = 0;
    bool gamepad = false;
};

void CheckConflicts(ksl::Frame& c, const Page& p) { ksl::call(c, c.global()[v::check_remapping_conflicts], p.gamepad); }

int Cursor(ksl::Frame& c, int k) { return Value(c.self()[v::selected][k]).i32(); }

// A move round [0, count) on one of two verbs, with "move".
void Wrap(ksl::Frame& c, int k, int count, int back, int on)
{
    // Back wins when both verbs are pressed. With a count of 1 the cursor stays at 0 but the sound
    // still plays, as on rows without slots.
    if (Pressed(back)) {
        Sound(c, "move");
        const int at = Cursor(c, k) - 1;
        c.self()[v::selected][k] = at < 0 ? count - 1 : at;
    } else if (Pressed(on)) {
        Sound(c, "move");
        const int at = Cursor(c, k) + 1;
        c.self()[v::selected][k] = at > count - 1 ? 0 : at;
    }
}

// The backup has to be a clone, because array_set changes the button's own list in place; that is
// also why nothing is stored back here.
void StartCapture(ksl::Frame& c, const Value& list, int slot)
{
    c.self()[v::remap_backup] = array_clone(c, list);
    ksl::array_set(c, list, slot, kCapturing);
}

// Handles confirm on a remap row. The remove marker drops the last binding at once; a binding or
// the add marker turns into a capturing slot, which Capture fills in a later run.
void SlotAction(ksl::Frame& c, const Page& p, const Value& button, int slot)
{
    const Value list = button[menu::kBindings];
    const Value value = list[slot];
    const int length = ksl::array_length(c, list).i32();
    if (value == Value(kRemove)) {
        Sound(c, "back");
        // The markers follow the bindings, so the index of the first one is the number of
        // bindings.
        int first = 0;
        while (first < length && !IsMarker(list[first])) ++first;
        // One binding fewer, with the markers set anew: [38, 87, add, remove] becomes [38, add],
        // and three bindings with remove become two with add and remove. The remove marker appears
        // only while more than one binding is left.
        const int kept = first - 1;
        Value fresh = ksl::array_create(c, 0);
        for (int i = 0; i < kept; ++i) fresh[i] = list[i];
        if (kept < kMostBindings) fresh[kept] = kAdd;
        if (kept > 1) fresh[kept + 1] = kRemove;
        ksl::array_set(c, button, menu::kBindings, fresh);
        // The new list may be shorter, so the cursor goes to its last entry: remove if there is
        // one, otherwise add.
        c.self()[v::selected][0] = ksl::array_length(c, fresh).i32() - 1;
        CheckConflicts(c, p);
        return;
    }
    Sound(c, "select");
    StartCapture(c, list, slot);
    // Moves the markers behind the new slot: [38, add] becomes [38, capturing, add, remove]. With
    // two bindings the length is already 4, so the third takes the add marker's place and only
    // remove stays behind it.
    if (value == Value(kAdd) && length < kMostBindings) {
        ksl::array_set(c, list, slot + 1, kAdd);
        ksl::array_set(c, list, slot + 2, kRemove);
    }
    c.self()[v::remapping] = true;
    c.self()[v::t] = 0;
}

void Browse(ksl::Frame& c, const Page& p)
{
    Wrap(c, 1, p.n, verb::up, verb::down);
    // Fetched after the row move, so a confirm in the same run acts on the row just reached.
    const Value button = p.buttons[Cursor(c, 1)];
    const bool remap = Is(button, ButtonKind::remap);
    const int slots = remap ? ksl::array_length(c, button[menu::kBindings]).i32() : 1;
    Wrap(c, 0, slots, verb::left, verb::right);
    // A new row can have fewer slots than the old one: slot 3 becomes 1 on a row with two. Without
    // this SlotAction could index past the list.
    c.self()[v::selected][0] = std::min(Cursor(c, 0), slots - 1);
    if (!Pressed(verb::confirm)) return;
    if (remap) {
        SlotAction(c, p, button, Cursor(c, 0));
    } else if (Is(button, ButtonKind::script)) {
        // apply_remapping does nothing while a conflict is listed, so the list is brought up to
        // date before the script runs.
        CheckConflicts(c, p);
        Sound(c, "select");
        execute_button_script(c, button);
    } else if (Is(button, ButtonKind::page_turn)) {
        Sound(c, "select");
        c.self()[v::page] = button[menu::kTargetPage];
        menu::ResetSelected(c);
        // The entries are button and slot indices of the page being left and would mark the wrong
        // slots elsewhere.
        ksl::ds_list_clear(c, c.self()[v::remap_conflicts]);
    }
}

// The next key or pad button fills the capturing slot; Control and Alt of either side bind as one.
void Capture(ksl::Frame& c, const Page& p)
{
    const Value button = p.buttons[Cursor(c, 1)];
    c.self()[v::t] += Value(game::Controller(v::delta_t));
    // Tested before any input is read, so a key arriving in the run that passes the limit is
    // ignored. The list returns to its earlier content, so the marked conflicts still fit it.
    if (Value(c.self()[v::t]) > kCaptureSeconds) {
        c.self()[v::remapping] = false;
        c.self()[v::t] = 0;
        ksl::array_set(c, button, menu::kBindings, array_clone(c, c.self()[v::remap_backup]));
        return;
    }
    Value code;
    if (p.gamepad) {
        // With true the script's result is used as a button code, while the input object's Step
        // uses it as a pad number; below 0 nothing was pressed and the capture goes on.
        code = gamepad_anykey(c, true);
        if (code < 0) return;
    } else {
        if (!bool(ksl::keyboard_check_pressed(c, kAnyKey))) return;
        const int key = game::BuiltinVariable(c, "keyboard_key").i32();
        code = key == kLeftControl || key == kRightControl ? kControl : key == kLeftAlt || key == kRightAlt ? kAlt : key;
    }
    Sound(c, "select");
    c.self()[v::remapping] = false;
    // Overwrites the placeholder in place; the cursor cannot have moved, because Browse does not
    // run during a capture.
    ksl::array_set(c, button[menu::kBindings], Cursor(c, 0), code);
    c.self()[v::t] = 0;
    CheckConflicts(c, p);
}

// Builds a text element without drawing it, so that DrawRow can also ask its width. halign is 0
// for left, 1 for centre and 2 for right; alpha goes in through blend.
Value Element(ksl::Frame& c, const Value& text, int halign, const Value& colour, const Value& alpha)
{
    const Value element = ksl::call(c, c.global()[v::lettering], text);
    ksl::callMember(c, element, v::align, halign);
    ksl::callMember(c, element, v::blend, colour, alpha);
    return element;
}

// w and h are passed as scale factors, so they are sizes in pixels as long as the sprite is a
// single pixel.
void Fill(ksl::Frame& c, const Value& x, const Value& y, const Value& w, const Value& h, const Value& colour, double alpha)
{
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, x, y, w, h, 0, colour, alpha);
}

void DrawSlots(ksl::Frame& c, const Value& list, int i, bool selected, double y, double alpha)
{
    const bool capturing = bool(Value(c.self()[v::remapping]));
    // The same column as x in DrawRow: half the width plus 32 minus 56, thus 24 left of the
    // centre.
    double x = Value(game::Controller(v::width)).i32() / 2 + kColumn - kValues;
    for (int j = 0; j < ksl::array_length(c, list).i32(); ++j) {
        const Value slot = list[j];
        const Value text = slot.isString() ? slot : get_key_string(c, slot);
        // Measured without the clash star, so slots do not shift when a conflict comes or goes.
        const double ws = ksl::callMember(c, ksl::call(c, c.global()[v::lettering], text), v::get_width).real();
        // Looks the slot up by button index and slot index, the pair check_remapping_conflicts
        // stores, so i must be the index in the full button list.
        const bool clash = bool(ksl::call(c, c.global()[v::get_key_conflict_status], i, j));
        const Value slotColour = Colour(clash ? 5 : 2);
        Value textColour = slotColour;
        if (selected && j == Cursor(c, 0)) {
            // Filled before the text is drawn, which then lies on top in colour 0; the box reaches
            // 4 beyond the text on both sides.
            Fill(c, x - 4, y - 1, ws + 8, kBoxHeight, capturing ? Colour(4) : slotColour, 1);
            textColour = Colour(0);
        }
        const Value shown = Value("[fa_left]") + text + Value(clash ? "*" : "") + Value(" ");
        ksl::callMember(c, Element(c, shown, 0, textColour, alpha), v::draw, x, y);
        x += kSlotGap + std::max<double>(kSlotLeast, ws);
    }
}

void DrawRow(ksl::Frame& c, const Value& button, int i, int row, int x0, int y0)
{
    // Fades with the distance from the selected row: two rows away gives 0.6, five rows 0 and no
    // drawing. The return comes before the global alpha is touched, so it needs no reset.
    const double alpha = 1 - std::abs(i - row) / double(kFadeRows);
    if (alpha <= 0) return;
    const double y = y0 + kPitch * i;
    const Value colour = Colour(i == row ? 3 : 2);
    ksl::draw_set_colour(c, colour);
    ksl::draw_set_alpha(c, alpha);
    // Right-aligned to end 72 left of x0, while values start 56 left of it, which leaves 16
    // between them whatever the caption's length.
    const Value caption = Element(c, button[menu::kLabel], 2, colour, alpha);
    ksl::callMember(c, caption, v::draw, x0 - kCaption, y);
    if (i == row) {
        const Value width = ksl::callMember(c, caption, v::get_width);
        ksl::draw_sprite_ext(c, spr::menu_shapes_spr, kMarkerFrame, Value(x0 - kCaption - kMarkerGap) - width, y + 8, 1, 1,
                             0, Colour(4), alpha);
    }
    const int x = x0 - kValues;
    if (Is(button, ButtonKind::toggle) || Is(button, ButtonKind::select)) {
        const Value option = Value(button[menu::kChoices])[Value(button[menu::kSettingValue]).i32()];
        ksl::callMember(c, Element(c, option, 0, colour, alpha), v::draw, x, y);
    } else if (Is(button, ButtonKind::page_turn)) {
        ksl::draw_sprite_ext(c, spr::page_turn_icon_spr, 0, x, y + 3, 1, 1, 0, colour, alpha);
    } else if (Is(button, ButtonKind::script)) {
        // Only the apply row carries a message, and only while conflicts are listed, which is when
        // its script refuses to act.
        const bool apply = Value(button[menu::kScript]) == Value(c.global()[v::apply_remapping]);
        if (apply && ksl::ds_list_size(c, c.self()[v::remap_conflicts]) > 0)
            ksl::callMember(c, Element(c, remapping::Text(c, "settings_resolve_conflicts"), 0, colour, alpha), v::draw, x, y);
    } else if (Is(button, ButtonKind::remap)) {
        DrawSlots(c, button[menu::kBindings], i, i == row, y, alpha);
    }
    ksl::draw_set_alpha(c, 1);
}

void Draw(ksl::Frame& c, const Page& p)
{
    const int w = Value(game::Controller(v::width)).i32(), h = Value(game::Controller(v::height)).i32();
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::draw_set_font(c, Value(game::Controller(v::font))[1]);
    const int row = Cursor(c, 1);
    // Subtracting the selected row's offset makes the list scroll under a fixed cursor: that row
    // comes out at h / 2 - 28 whatever its index.
    const int x0 = w / 2 + kColumn, y0 = h / 2 - kPitch * row - kRowAbove;
    for (int i = 0; i < p.n; ++i) DrawRow(c, p.buttons[i], i, row, x0, y0);

    Value text = Value(p.record[menu::kDescriptions])[row];
    // Added before the height is measured, so the band grows to hold the prompt as well.
    if (bool(Value(c.self()[v::remapping]))) text = text + Value("\n") + remapping::Text(c, "mapping_press_button_to_remap");
    const Value height = ksl::string_height_ext(c, text, kLineSpacing, w - kWrapMargin);
    const Value top = ksl::at(game::Controller(v::screen_area), v::top);
    // Drawn after the rows, so the band covers those that scroll up beneath it. The opaque fill is
    // 2 shorter than the half-transparent one, which leaves a soft strip at the lower edge.
    Fill(c, 0, top, w, height + kBandEdge, Colour(0), 0.5);
    Fill(c, 0, top, w, height + kBandFill, Colour(1), 1);
    const Value description = ksl::call(c, c.global()[v::lettering], text);
    ksl::callMember(c, description, v::align, 1);
    // Spacing and wrap width must match those given to string_height_ext, or the text would not
    // fit the band.
    ksl::callMember(c, description, v::line_spacing, kLineSpacing);
    ksl::callMember(c, description, v::wrap, w - kWrapMargin);
    ksl::callMember(c, description, v::blend, Colour(2), 1);
    ksl::callMember(c, description, v::draw, w / 2, top + kTextDrop);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kConfirmPrompt, 1);
    // DrawRow leaves its own colour set, so later drawing gets white back.
    ksl::draw_set_colour(c, kWhite);
}

}  // namespace

// Run by the menu object: browsing or capturing while `input_step` is true, drawing otherwise.
KSL_SCRIPT(remap_page_layout)
{
    Page p;
    const Value page = c.self()[v::page];
    p.record = Value(c.self()[v::pages])[page.i32()];
    p.buttons = p.record[menu::kButtons];
    p.n = ksl::array_length(c, p.buttons).i32();
    p.gamepad = page == Value(page::remap_gamepad);
    // A capture begun by Browse is first served in a later run, so the confirm handling and the
    // capture never share one.
    if (!bool(Value(c.self()[v::input_step]))) Draw(c, p);
    else if (bool(Value(c.self()[v::remapping]))) Capture(c, p);
    else Browse(c, p);
    return {};
}

KSL_GLOBAL_SCRIPT(remap_page_layout)
{
    // Unbound: it runs on the menu object, whose cursors and capture state it keeps.
    c.global()[v::remap_page_layout] = c.method(ksl_Script_remap_page_layout);
    return {};
}
