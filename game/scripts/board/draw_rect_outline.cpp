// The one-pixel outline of a rectangle from four stretched copies of the one-pixel sprite that
// never cover a pixel twice, so a translucent outline is even, corners included.
#include <cmath>

#include "game/data/Resources.h"
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(draw_rect_outline)

// (x1, y1, x2, y2, colour, alpha): columns and rows inclusive; no drawing state is changed.
KSL_SCRIPT(draw_rect_outline)
{
    const Value x1 = c.arg(0), y1 = c.arg(1), x2 = c.arg(2), y2 = c.arg(3), alpha = c.arg(5);
    const Value colour = std::trunc(c.arg(4).real());
    const struct {
        Value x, y, width, height;
    } pieces[] = {
        {x1 + 1, y1, x2 - x1 - 1, 1},  // top, between the corners
        {x1, y1, 1, y2 - y1},          // left, top corner included
        {x2, y1, 1, y2 - y1},          // right, top corner included
        {x1, y2, x2 - x1 + 1, 1},      // bottom, both corners
    };
    for (const auto& p : pieces) ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, p.x, p.y, p.width, p.height, 0, colour, alpha);
    return {};
}

KSL_GLOBAL_SCRIPT(draw_rect_outline)
{
    c.global()[v::draw_rect_outline] = c.method(ksl_Script_draw_rect_outline, c.self().get());
    return {};
}
