// The board's HUD: four titles and four values as text elements, rendered into two screen-sized
// surfaces that are redrawn only when something shown changes; the play time, which changes every
// frame, is drawn directly by the board's Draw. Beside the score a thin line measures it against
// the mode's best. Each surface keeps the parts its draws covered, so that the Draw copies those
// parts alone: the rest is clear, and a software rasteriser pays for every pixel copied. The values
// surface is stale once a value drawn into it was made again; a refresh where only the clock
// moved leaves it as it is.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/data/GameStats.h"
#include "game/scripts/board/board_obj.h"

using ksl::Value;

KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_VAR(get_width)
KSL_VAR(get_bbox)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
KSL_VAR(localized)
KSL_VAR(board_cleared)
KSL_VAR(board_score)
KSL_VAR(board_time)
KSL_VAR(board_level)
KSL_VAR(game_stats)
KSL_VAR(turn_scored)
KSL_VAR(previous_highscore)
KSL_VAR(txt_title_cleared)
KSL_VAR(txt_title_score)
KSL_VAR(txt_title_time)
KSL_VAR(txt_title_level)
KSL_VAR(txt_value_cleared)
KSL_VAR(txt_value_score)
KSL_VAR(txt_value_level)
KSL_VAR(score_color)
KSL_VAR(new_record)
KSL_VAR(current_cleared)
KSL_VAR(current_score)
KSL_VAR(current_level)
KSL_VAR(current_game_time)
KSL_DECLARE_SCRIPT(format_number_string)
KSL_DECLARE_SCRIPT(format_time_string)

namespace {
constexpr int kRelaxedMode = 3, kRushMode = 4;
// The rush mode's clock stops at two minutes.
constexpr int kRushMillis = 120000;
constexpr int kLeft = 0, kRight = 2;
// The text library's element cache slots of the HUD's elements.
constexpr int kClearedTitle = 0, kClearedValue = 1, kLevelTitle = 2, kLevelValue = 3, kTimeTitle = 4, kTimeValue = 5,
              kScoreTitle = 6, kScoreValue = 7;

Value Palette(int index) { return Value(game::Controller(v::color))[index]; }
Value Stat(int index) { return Value(game::Controller(v::game_stats))[index]; }

Value Lettering(ksl::Frame& c, const Value& text, int slot) { return ksl::call(c, c.global()[v::lettering], text, slot); }
Value Blend(ksl::Frame& c, const Value& element, const Value& colour)
{
    return ksl::callMember(c, element, v::blend, colour, 1);
}
Value Align(ksl::Frame& c, const Value& element, int halign) { return ksl::callMember(c, element, v::align, halign); }

// A left-aligned element blended first, a right-aligned one aligned first.
Value LeftText(ksl::Frame& c, const Value& text, int slot, const Value& colour)
{
    return Align(c, Blend(c, Lettering(c, text, slot), colour), kLeft);
}
Value RightText(ksl::Frame& c, const Value& text, int slot)
{
    return Blend(c, Align(c, Lettering(c, text, slot), kRight), Palette(2));
}

Value Title(const ksl::Var& key)
{
    return Value("[superfont_small]") + ksl::at(Value(game::Controller(v::localized)), key);
}

// The boxes drawn into a surface, in its pixels, as rectangles that do not overlap: overlapping
// boxes are joined into the box around them, so that no pixel is copied twice (a second copy
// would blend a glyph's edge again). Glyphs may reach a little past their element's box, so each
// text's box is widened by a margin.
class Covered {
public:
    void Add(double left, double top, double right, double bottom)
    {
        if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
            m_unknown = true;
            return;
        }
        m_boxes.push_back({left, top, right, bottom});
    }
    // An element's box holds its last pixel's column and row.
    void AddText(const Value& box)
    {
        Add(ksl::at(box, v::left).real() - kMargin, ksl::at(box, v::top).real() - kMargin,
            ksl::at(box, v::right).real() + 1 + kMargin, ksl::at(box, v::bottom).real() + 1 + kMargin);
    }
    // [x, y, width, height, ...], four numbers a rectangle, in whole pixels inside the surface;
    // undefined (the whole surface) when a box was not a number.
    void Store(ksl::Frame& c, const ksl::Var& surface, const ksl::Var& field) const
    {
        if (m_unknown) {
            c.self()[field] = Value();
            return;
        }
        const double width = ksl::surface_get_width(c, c.self()[surface]).real();
        const double height = ksl::surface_get_height(c, c.self()[surface]).real();
        std::vector<Box> rects;
        for (const Box& b : m_boxes) {
            const double left = std::clamp(std::floor(b.left), 0.0, width), top = std::clamp(std::floor(b.top), 0.0, height);
            const Box r{left, top, std::clamp(std::ceil(b.right), left, width), std::clamp(std::ceil(b.bottom), top, height)};
            if (r.right > r.left && r.bottom > r.top) rects.push_back(r);
        }
        JoinOverlaps(rects);
        Value part = ksl::array_create(c, double(4 * rects.size()), 0);
        for (size_t i = 0; i < rects.size(); ++i) {
            part[4 * i] = rects[i].left;
            part[4 * i + 1] = rects[i].top;
            part[4 * i + 2] = rects[i].right - rects[i].left;
            part[4 * i + 3] = rects[i].bottom - rects[i].top;
        }
        c.self()[field] = part;
    }

private:
    struct Box {
        double left, top, right, bottom;
    };
    // A joined box may reach another one, so joining goes on until no two overlap.
    static void JoinOverlaps(std::vector<Box>& rects)
    {
        for (bool joined = true; joined;) {
            joined = false;
            for (size_t i = 0; i < rects.size() && !joined; ++i)
                for (size_t j = i + 1; j < rects.size() && !joined; ++j) {
                    Box& a = rects[i];
                    const Box& b = rects[j];
                    if (a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom) continue;
                    a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
                    rects.erase(rects.begin() + std::ptrdiff_t(j));
                    joined = true;
                }
        }
    }
    static constexpr double kMargin = 8;
    std::vector<Box> m_boxes;
    bool m_unknown = false;
};

void DrawAt(ksl::Frame& c, const ksl::Var& element, const ksl::Var& position, Covered& covered)
{
    const Value at = c.self()[position], x = ksl::at(at, v::x), y = ksl::at(at, v::y);
    ksl::callMember(c, c.self()[element], v::draw, x, y);
    covered.AddText(ksl::callMember(c, c.self()[element], v::get_bbox, x, y));
}

// The surface made again when it was lost, as the target, cleared to transparent.
void BeginSurface(ksl::Frame& c, const ksl::Var& surface)
{
    if (!bool(ksl::surface_exists(c, c.self()[surface])))
        c.self()[surface] = ksl::surface_create(c, game::Controller(v::width), game::Controller(v::height));
    ksl::surface_set_target(c, c.self()[surface]);
    ksl::draw_clear_alpha(c, 0, 0);
}

void Bar(ksl::Frame& c, const Value& top, const Value& height, const Value& colour, Covered& covered)
{
    const Value x = c.self()[v::line_x];
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, x, top, 1, height, 0, colour, 1);
    covered.Add(x.real(), top.real(), x.real() + 1, (top + height).real());
}
}  // namespace

KSL_SCRIPT_DECLARED(board_obj_UpdateTitleText)
{
    c.self()[v::txt_title_cleared] = LeftText(c, Title(v::board_cleared), kClearedTitle, Palette(2));
    c.self()[v::txt_title_score] = LeftText(c, Title(v::board_score), kScoreTitle, Palette(2));
    c.self()[v::txt_title_score_width] = ksl::callMember(c, c.self()[v::txt_title_score], v::get_width);
    c.self()[v::txt_title_time] = RightText(c, Title(v::board_time), kTimeTitle);
    c.self()[v::txt_title_level] = RightText(c, Title(v::board_level), kLevelTitle);
    return {};
}

KSL_SCRIPT_DECLARED(board_obj_UpdateTitlesSurf)
{
    BeginSurface(c, v::titles_surf);
    Covered covered;
    DrawAt(c, v::txt_title_cleared, v::pos_title_cleared, covered);
    DrawAt(c, v::txt_title_score, v::pos_title_score, covered);
    DrawAt(c, v::txt_title_time, v::pos_title_time, covered);
    DrawAt(c, v::txt_title_level, v::pos_title_level, covered);
    ksl::surface_reset_target(c);
    covered.Store(c, v::titles_surf, v::titles_surf_part);
    return {};
}

KSL_SCRIPT_DECLARED(board_obj_UpdateValuesSurf)
{
    BeginSurface(c, v::values_surf);
    Covered covered;
    DrawAt(c, v::txt_value_cleared, v::pos_value_cleared, covered);
    DrawAt(c, v::txt_value_score, v::pos_value_score, covered);
    DrawAt(c, v::txt_value_level, v::pos_value_level, covered);
    const Value best = game::Controller(v::previous_highscore);
    if (!(best == Value(-1))) {
        const Value top = c.self()[v::line_y], height = c.self()[v::line_h];
        if (bool(c.self()[v::new_record])) {
            Bar(c, top, height, Palette(3), covered);
        } else {
            Bar(c, top, height, Palette(1), covered);
            // No best yet to measure against (0 of 0): the fill stays empty.
            const Value fill = best == Value(0) ? Value(0) : height * c.self()[v::current_score] / best;
            Bar(c, top + height - fill, fill, Palette(4), covered);
        }
    }
    ksl::surface_reset_target(c);
    covered.Store(c, v::values_surf, v::values_surf_part);
    c.self()[v::values_surf_stale] = false;
    c.self()[v::values_surf_dirty] = false;
    return {};
}

KSL_SCRIPT_DECLARED(board_obj_UpdateClearedText)
{
    c.self()[v::values_surf_stale] = true;
    const Value text = Value("[thin_numbers_spr]") + format_number_string(c, Stat(stats::cleared));
    c.self()[v::txt_value_cleared] = LeftText(c, text, kClearedValue, Palette(2));
    return {};
}

KSL_SCRIPT_DECLARED(board_obj_UpdateScoredText)
{
    c.self()[v::values_surf_stale] = true;
    const Value score = Stat(stats::score) + game::Controller(v::turn_scored);
    c.self()[v::current_score] = score;
    const Value best = game::Controller(v::previous_highscore);
    const bool record = score > best && !(best == Value(-1));
    c.self()[v::new_record] = record;
    c.self()[v::score_color] = Palette(record ? 3 : 2);
    const Value text = Value("[thin_numbers_spr]") + format_number_string(c, score);
    c.self()[v::txt_value_score] = LeftText(c, text, kScoreValue, c.self()[v::score_color]);
    c.self()[v::score_width] = ksl::callMember(c, c.self()[v::txt_value_score], v::get_width);
    return {};
}

KSL_SCRIPT_DECLARED(board_obj_UpdateTimeText)
{
    const Value text = Value("[thin_numbers_spr]") + format_time_string(c, c.self()[v::current_game_time]);
    c.self()[v::txt_value_time] = RightText(c, text, kTimeValue);
    return {};
}

KSL_SCRIPT_DECLARED(board_obj_UpdateLevelText)
{
    c.self()[v::values_surf_stale] = true;
    const Value text = Value("[thin_numbers_spr]") + ksl::string(c, game::Controller(v::level));
    c.self()[v::txt_value_level] = RightText(c, text, kLevelValue);
    return {};
}

// (force): the values whose number changed are made again, all of them when forced; the values
// surface is dirty exactly when one was.
KSL_SCRIPT_DECLARED(board_obj_UpdateTextValues)
{
    const Value mode = game::Controller(v::game_mode);
    if (mode == Value(kRelaxedMode)) return {};
    const bool force = c.argc() > 0 && !c.arg(0).isUndefined() && bool(c.arg(0));
    c.self()[v::current_cleared] = Stat(stats::cleared);
    c.self()[v::current_score] = Stat(stats::score) + game::Controller(v::turn_scored);
    c.self()[v::current_level] = game::Controller(v::level);
    Value time = Stat(stats::play_time);
    if (mode == Value(kRushMode) && time > kRushMillis) time = kRushMillis;
    c.self()[v::current_game_time] = time;
    const struct {
        const ksl::Var& current;
        const ksl::Var& shown;
        const ksl::Var& update;
    } values[] = {{v::current_cleared, v::prev_cleared, v::UpdateClearedText},
                  {v::current_score, v::prev_score, v::UpdateScoredText},
                  {v::current_level, v::prev_level, v::UpdateLevelText},
                  {v::current_game_time, v::prev_time, v::UpdateTimeText}};
    bool changed = false;
    for (const auto& value : values) {
        const Value current = c.self()[value.current];
        if (!force && current == Value(c.self()[value.shown])) continue;
        c.self()[value.shown] = current;
        ksl::call(c, c.self()[value.update]);
        changed = true;
    }
    c.self()[v::values_surf_dirty] = changed;
    return {};
}
