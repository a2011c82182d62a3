// The demo overlay: a picture near the room's top-left corner that fades in over three seconds,
// stays until the player reaches level 2, fades out over eight and then goes. A pause stops its
// clock and hides it.
#include "game/data/GameStates.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(state)
KSL_VAR(time_in)
KSL_VAR(ease_in)
KSL_VAR(time_out)
KSL_VAR(ease_out)
KSL_VAR(alpha)
KSL_VAR(t)
KSL_VAR(level)
KSL_VAR(delta_t)
KSL_VAR(color)

KSL_DECLARE_SCRIPT(ease)

namespace {
constexpr int kFadingIn = 0, kShown = 1, kFadingOut = 2;
constexpr int kPictureX = 23, kPictureY = 22;

bool Paused() { return Value(game::Controller(v::state)) == game_state::pause; }

// The phase's clock moved on by the frame, in sixtieths of a second.
void Tick(ksl::Frame& c) { c.self()[v::t] = Value(c.self()[v::t]) + Value(game::Controller(v::delta_t)) * 60; }
}  // namespace

KSL_OBJECT_EVENT(demo_tutorial_obj, Create, 0)
{
    c.self()[v::state] = kFadingIn;
    c.self()[v::time_in] = 180;
    c.self()[v::ease_in] = 2;
    c.self()[v::time_out] = 480;
    c.self()[v::ease_out] = 1;
    c.self()[v::alpha] = 0;
    c.self()[v::t] = 0;
}

KSL_OBJECT_EVENT(demo_tutorial_obj, Step, 0)
{
    if (Paused()) return;
    const Value state = c.self()[v::state], t = c.self()[v::t];
    if (state == kFadingIn) {
        c.self()[v::alpha] = ease(c, t / Value(c.self()[v::time_in]), c.self()[v::ease_in]);
        if (t > Value(c.self()[v::time_in])) {
            c.self()[v::state] = kShown;
            c.self()[v::t] = 0;
        }
        Tick(c);
    } else if (state == kShown) {
        c.self()[v::alpha] = 1;
        if (Value(game::Controller(v::level)) >= 2) {
            c.self()[v::state] = kFadingOut;
            c.self()[v::t] = 0;
        }
    } else if (state == kFadingOut) {
        c.self()[v::alpha] = 1 - ease(c, t / Value(c.self()[v::time_out]), c.self()[v::ease_out]);
        if (t > Value(c.self()[v::time_out])) {
            c.self()[v::state] = kFadingOut + 1;
            c.self()[v::t] = 0;
        }
        Tick(c);
    } else {
        c.self()[v::alpha] = 0;
        ksl::instance_destroy(c);
    }
}

KSL_OBJECT_EVENT(demo_tutorial_obj, Draw, 0)
{
    if (Paused()) return;
    const Value tint = Value(game::Controller(v::color))[3];
    ksl::draw_sprite_ext(c, spr::demo_overlay_spr, 0, kPictureX, kPictureY, 1, 1, 0, Value(double(tint.i64())), c.self()[v::alpha]);
}
