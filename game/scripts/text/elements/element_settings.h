#pragma once
// What the element's setter files share.
#include "game/ksl/ksl.h"

namespace lettering {

// The runtime's inequality: numbers within its epsilon, undefined unlike every number.
bool Differs(const ksl::Value& a, const ksl::Value& b);
// A colour kept to its 24 colour bits, as a 64-bit integer; an undefined one stops the game.
ksl::Value Colour24(const ksl::Value& colour);

}  // namespace lettering

namespace lettering {

// Whether the older typewriter methods stop the caller; starts as the build's switch, and only
// tests turn it off to reach the typist behind them.
extern bool g_legacyTypewriterWarning;

}  // namespace lettering
