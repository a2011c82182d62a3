// The statistics page (13): the rows of the statistics object, made when the page first shows
// and dropped when it is left, scrolled with up and down and drawn by kind about the centre line.
#include <algorithm>

#include "game/data/MenuPages.h"
#include "game/scripts/screens/screens.h"

using ksl::Value;

KSL_VAR(create_stats_menu)
KSL_VAR(stats_page_layout)
KSL_VAR(save_settings)
KSL_VAR(page_scroll)
KSL_VAR(stat)
KSL_VAR(delta_t)

KSL_DECLARE_SCRIPT(escape_markup)

namespace {

constexpr int kRowHeight = 16, kFirstRow = 28, kColumnGap = 2;
// Row kinds as the statistics object writes them.
constexpr int kSection = 0, kHeading = 1, kScore = 4;
constexpr int kWhite = 16777215;

void Input(ksl::Frame& c, const Value& record, int rows, double speed)
{
    const double scroll = Value(c.self()[v::page_scroll]).real();
    if (screens::Held(verb::up)) {
        c.self()[v::page_scroll] = std::max(0.0, scroll - speed);
    } else if (screens::Held(verb::down)) {
        const int bottom = kRowHeight * rows - Value(game::Controller(v::height)).i32() / 2;
        c.self()[v::page_scroll] = std::min(scroll + speed, double(bottom));
    }
    if (!screens::Pressed(verb::cancel) && !screens::Pressed(verb::esc)) return;
    ksl::instance_destroy(c, obj::stats_obj);
    ksl::call(c, c.global()[v::save_settings]);
    const Value parent = record[menu::kParentPage];
    if (parent == Value(menu::kNoParent)) return;
    screens::Sound(c, "back");
    screens::Show(c, parent);
    c.self()[v::page_scroll] = 0;
}

void Text(ksl::Frame& c, const Value& text, const Value& colour, int halign, int x, const Value& y)
{
    ksl::callMember(c, screens::Element(c, text, colour, halign), v::draw, x, y);
}

void Draw(ksl::Frame& c, const Value& stat, int rows)
{
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::draw_set_halign(c, 1);
    const Value heading = screens::Palette(3), normal = screens::Palette(2);
    const int cx = screens::HalfWidth(), height = Value(game::Controller(v::height)).i32();
    const Value scroll = c.self()[v::page_scroll];
    for (int i = 0; i < rows; ++i) {
        const Value y = kRowHeight * i + kFirstRow - scroll;
        if (!(y > -kRowHeight && y < height)) continue;
        const Value row = stat[i];
        const Value kind = row[0];
        if (kind == kHeading) {
            Text(c, Value("[superfont_small]") + row[1], heading, 1, cx, y);
        } else if (kind == kSection) {
            Text(c, row[1], normal, 1, cx, y);
        } else if (kind == kScore) {
            Text(c, escape_markup(c, row[2]), heading, 0, cx + kColumnGap, y);
            Text(c, Value("[thin_numbers_spr]") + row[1], bool(Value(row[3])) ? screens::Palette(4) : normal, 2,
                 cx - kColumnGap, y);
        } else {
            Text(c, Value("[thin_numbers_spr]") + row[1], normal, 1, cx, y);
        }
    }
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], screens::kBackPrompt, 1);
    ksl::draw_set_colour(c, kWhite);
}

}  // namespace

KSL_SCRIPT(create_stats_menu)
{
    create_menu_page(c, page::stats, Value(c.global()[v::stats_page_layout]), page::main_menu);
    return {};
}

// Run by the menu object: input while `input_step` is true, drawing otherwise; nothing at all
// when the statistics object cannot be made.
KSL_SCRIPT(stats_page_layout)
{
    if (!bool(ksl::instance_exists(c, obj::stats_obj))) {
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::stats_obj);
        if (!bool(ksl::instance_exists(c, obj::stats_obj))) return {};
    }
    const Value stat = ksl::at(Value(obj::stats_obj), v::stat);
    const Value record = Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()];
    const int rows = ksl::array_length(c, stat).i32();
    const double speed = Value(game::Controller(v::delta_t)).real() * 60 * 2;
    if (bool(Value(c.self()[v::input_step]))) Input(c, record, rows, speed);
    else Draw(c, stat, rows);
    return {};
}

KSL_GLOBAL_SCRIPT(stats_page)
{
    // Unbound: the builder addresses the menu object itself; the page script runs on it.
    c.global()[v::create_stats_menu] = c.method(ksl_Script_create_stats_menu);
    c.global()[v::stats_page_layout] = c.method(ksl_Script_stats_page_layout);
    return {};
}
