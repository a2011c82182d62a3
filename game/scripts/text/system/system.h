#pragma once
// The text library's start-up, with the font directory and platform handed in, so that the
// directory checks and the mobile-platform refusal can be reached where the game fixes both.
#include "game/ksl/ksl.h"

namespace lettering {

// Does nothing once the library has started.
void StartUp(ksl::Frame& c, const ksl::Value& directory, const ksl::Value& platform);

// The glyph and pass-through vertex formats and the two text shaders' uniform handles.
void BuildShaderHandles(ksl::Frame& c);

}  // namespace lettering
