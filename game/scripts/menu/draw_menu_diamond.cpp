// The large diamond behind the menu pages: one quarter sprite mirrored into the four quarters about
// the view's middle.
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(draw_menu_diamond)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(color)

namespace {
// The quarter's origin is the diamond's left point, this far left of the middle.
constexpr int kReach = 156;
}  // namespace

// (alpha): the left quarters then their mirror images, the palette's colour read before each
// draw.
KSL_SCRIPT(draw_menu_diamond)
{
    const Value alpha = c.arg(0);
    const Value cx = menu::Half(game::Controller(v::width)), cy = menu::Half(game::Controller(v::height));
    const struct {
        int side, xscale, yscale;
    } quarters[] = {{-1, 1, 1}, {-1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
    for (const auto& q : quarters) {
        const Value colour = menu::Whole(Value(game::Controller(v::color))[1]);
        ksl::draw_sprite_ext(c, spr::menu_diamond_spr, 0, cx + q.side * kReach, cy, q.xscale, q.yscale, 0, colour,
                             alpha);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(draw_menu_diamond)
{
    c.global()[v::draw_menu_diamond] = c.method(ksl_Script_draw_menu_diamond);
    return {};
}
