// A board miniature in a palette's colours: backdrop, grid, one falling tetrad, three empty
// cell groups and the tetrad's landing preview at the player's preview opacity.
#include <cmath>
#include <utility>

#include "game/data/SettingSlots.h"
#include "game/scripts/palette/palette.h"

using ksl::Value;

KSL_VAR(draw_palette_preview)

namespace {

constexpr int kCellSprite = 8;
constexpr double kGridAlpha = 0.75, kEmptyAlpha = 0.25;

// A group's four cells in drawing order: top, left, right, bottom.
constexpr struct {
    int dx, dy;
} kGroupCells[] = {{0, 0}, {-4, 4}, {4, 4}, {0, 8}};

void Sprite(ksl::Frame& c, int sprite, int frame, double x, double y, double colour, const Value& alpha)
{
    ksl::draw_sprite_ext(c, sprite, frame, x, y, 1, 1, 0, colour, alpha);
}

// Cell k of the tetrad is frame k + 1 in colour k + 2; an empty group is frame 0 in colour 1.
void Group(ksl::Frame& c, double gx, double gy, const double* colours, bool tetrad, const Value& alpha)
{
    for (int k = 0; k < 4; ++k)
        Sprite(c, kCellSprite, tetrad ? k + 1 : 0, gx + kGroupCells[k].dx, gy + kGroupCells[k].dy,
               tetrad ? colours[k + 2] : colours[1], alpha);
}

}  // namespace

// (x, y, colour 0 .. colour 5, backing, editor style): every argument optional; colours default
// to palette_preview's, no backing is drawn while it is undefined.
KSL_SCRIPT(draw_palette_preview)
{
    const Value undefined;
    auto given = [&](int i) { return !(c.arg(i) == undefined); };
    const double x = given(0) ? c.arg(0).real() : 0, y = given(1) ? c.arg(1).real() : 0;
    double colours[palette::kColours];
    const Value preview = palette::Controller(v::palette_preview);
    for (int k = 0; k < palette::kColours; ++k)
        colours[k] = std::trunc((given(2 + k) ? c.arg(2 + k) : preview[k]).real());
    const bool editor = given(9) && bool(c.arg(9));
    double ax = x + 24, ay = y + 12;
    int backing = spr::palette_backing_spr, backdrop = spr::palette_backdrop_spr;
    if (editor) {
        backing = spr::palette_editor_backing_spr, backdrop = spr::palette_editor_backdrop_spr;
        ax -= 4, ay -= 4;
    }
    if (given(8)) Sprite(c, backing, 0, ax - 24, ay - 12, std::trunc(c.arg(8).real()), 1);
    Sprite(c, backdrop, 0, ax - 24, ay - 12, colours[0], 1);
    Sprite(c, spr::palette_grid_spr, 0, ax - 24, ay - 12, colours[1], kGridAlpha);
    const Value opacity = palette::Setting(setting::preview_opacity);
    Group(c, ax, ay, colours, true, 1);
    for (const auto& [gx, gy] : {std::pair{ax - 8, ay + 8}, std::pair{ax + 8, ay + 8}, std::pair{ax, ay + 16}})
        Group(c, gx, gy, colours, false, kEmptyAlpha);
    Group(c, ax, ay + 16, colours, true, opacity);
    return {};
}

KSL_GLOBAL_SCRIPT(draw_palette_preview)
{
    c.global()[v::draw_palette_preview] = c.method(ksl_Script_draw_palette_preview, c.self().get());
    return {};
}
