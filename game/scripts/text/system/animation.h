#pragma once
// The text shaders' animation settings as the drawing code uses them: when a shader family is
// sent the parameters again, and whether blinking text shows.
#include "game/ksl/ksl.h"

namespace lettering {

enum class ShaderFamily { Standard, Msdf };

// The drawing code's half of the settings' protocol, for one family it sets uniforms of: true
// when the family has not yet received the current parameters, which the caller then sends
// whole (every slot of __lettering_anim_properties); the family then counts as synchronised.
bool SynchroniseAnimation(ksl::Frame& c, ShaderFamily family);

// 1 while blinking text at the animation time shows, else 0.
int BlinkState(ksl::Frame& c, const ksl::Value& animationTime);

}  // namespace lettering
