// The particle bursts the game core fires: one per cleared cell, one after each move of the
// falling tetrad, one per combo. Each moves the emitter of a particle object, re-colours a type
// where it needs to and bursts; more particles the further the song has gone.
#include "game/data/SettingSlots.h"
#include "game/scripts/board/particles.h"

using ksl::Value;

KSL_VAR(clear_particle_burst)
KSL_VAR(movement_particle_burst)
KSL_VAR(combo_particle_burst)
KSL_VAR(song_section)

namespace {
constexpr int kEllipse = 1, kDiamond = 2;
constexpr int kGaussian = 1, kInverseGaussian = 2;
constexpr int kCellSpread = 4, kComboSpread = 128;

double SongSection() { return ksl::at(Value(obj::audio_obj), v::song_section).real(); }

bool ParticlesOn() { return Value(game::Controller(v::user_settings))[setting::particle_effect] > 0.5; }

Value Palette(int index) { return Value(game::Controller(v::color))[index]; }

// Inside a with-block on an emitter object: its emitter over the region.
void Region(ksl::Frame& c, double x0, double x1, double y0, double y1, int shape, int distribution)
{
    ksl::part_emitter_region(c, c.self()[v::sys], c.self()[v::part_emit], x0, x1, y0, y1, shape, distribution);
}

void Burst(ksl::Frame& c, const ksl::Var& type, double count)
{
    ksl::part_emitter_burst(c, c.self()[v::sys], c.self()[v::part_emit], c.global()[type], count);
}

void Colour(ksl::Frame& c, const ksl::Var& type, const Value& colour)
{
    ksl::part_type_colour1(c, c.global()[type], colour);
}
}  // namespace

// (x, y, colour index): sparks in the cell's colour and the palette's around the cell's point,
// and, in the background, particles from the point itself.
KSL_SCRIPT(clear_particle_burst)
{
    const double s = SongSection();
    const Value colour = Palette(c.arg(2).i32());
    if (!ParticlesOn()) return {};
    const double x = c.arg(0).real(), y = c.arg(1).real();
    for (auto _ : ksl::With(c, Value(obj::block_clear_particle_obj))) {
        Colour(c, v::block_clear_part2, colour);
        Region(c, x - kCellSpread, x + kCellSpread, y - kCellSpread, y + kCellSpread, kEllipse, kGaussian);
        Burst(c, v::block_clear_part1, 10 + 5 * s);
        Burst(c, v::block_clear_part2, 10 + 5 * s);
    }
    for (auto _ : ksl::With(c, Value(obj::background_particle_obj))) {
        Region(c, x, x, y, y, kEllipse, kGaussian);
        Burst(c, v::background_part2, 30);
        if (s >= 1) Burst(c, v::background_part3, 15 * s);
        // Also below section 2: later movement, combo and death particles start from it.
        Colour(c, v::background_part4, colour);
        Colour(c, v::background_part5, colour);
        if (s >= 2) Burst(c, v::background_part4, 30);
    }
    return {};
}

// A random point of the screen in a random palette colour, never the background's.
KSL_SCRIPT(movement_particle_burst)
{
    const Value w = game::Controller(v::width), h = game::Controller(v::height);
    const double s = SongSection();
    if (!ParticlesOn()) return {};
    for (auto _ : ksl::With(c, Value(obj::background_particle_obj))) {
        const double px = ksl::random(c, w).real(), py = ksl::random(c, h).real();
        const Value colour = Palette(ksl::irandom_range(c, 1, 5).i32());
        Region(c, px, px, py, py, kEllipse, kGaussian);
        Colour(c, v::background_part5, colour);
        Burst(c, v::background_part5, s * ksl::irandom_range(c, 0, 30).real());
    }
    return {};
}

// (count): embers over a diamond around the screen's centre, gathered towards its edges.
KSL_SCRIPT(combo_particle_burst)
{
    const Value w = game::Controller(v::width), h = game::Controller(v::height);
    const Value count = c.arg(0);
    if (!ParticlesOn()) return {};
    for (auto _ : ksl::With(c, Value(obj::background_particle_obj))) {
        const double cx = w.i32() / 2, cy = h.i32() / 2;
        const Value colour = Palette(ksl::irandom_range(c, 2, 5).i32());
        Region(c, cx - kComboSpread, cx + kComboSpread, cy - kComboSpread, cy + kComboSpread, kDiamond, kInverseGaussian);
        Colour(c, v::background_part5, colour);
        ksl::part_emitter_burst(c, c.self()[v::sys], c.self()[v::part_emit], c.global()[v::background_part5], count);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(clear_particle_burst)
{
    c.global()[v::clear_particle_burst] = c.method(ksl_Script_clear_particle_burst);
    return {};
}

KSL_GLOBAL_SCRIPT(movement_particle_burst)
{
    c.global()[v::movement_particle_burst] = c.method(ksl_Script_movement_particle_burst);
    return {};
}

KSL_GLOBAL_SCRIPT(combo_particle_burst)
{
    c.global()[v::combo_particle_burst] = c.method(ksl_Script_combo_particle_burst);
    return {};
}
