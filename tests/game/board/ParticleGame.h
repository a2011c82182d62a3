#pragma once
// What the particle tests share: the light controller, whose palette (colour i is 0x111111 times
// i + 1) a test may replace, and the systems it made.
#include "tests/game/GameHarness.h"

namespace gametest {

class ParticleGame : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        game = PlaceLightController();
    }
    void Palette(ksl::Frame& c, int step)
    {
        ksl::Value palette = ksl::CallNamed<"@@NewKSLArray@@">(c);
        for (int i = 0; i < 6; ++i) palette[i] = step * (i + 1);
        Set(ksl::Value(game), "color", palette);
    }
    int32_t game = -1;
};

}  // namespace gametest
