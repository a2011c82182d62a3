// The built-in effects: twelve kinds in three sizes on two engine-owned systems and 35 types,
// tuned for 30 steps per second and scaled by the game's step rate.
#include <array>
#include <cmath>

#include "runner/Base/Common.h"
#include "runner/Particle/Particle_Internal.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Base/FrameLoopState.h"

namespace {
// Turns a request for an effect into settings on shared particle types and a burst of particles.
// Effect_Create makes the systems and types if needed, picks the size and the rate factor, and
// hands over to the function for the kind, which sets its types again before spawning. Speeds,
// growth and gravity are multiplied by the factor and lives divided by it, so effects last about
// as long at higher step rates. The order of the kinds matters, as type slots are computed from
// it. Moving and ageing are left to the ordinary particle update.
enum EffectKind : int32_t {
    EF_EXPLOSION,
    EF_RING,
    EF_ELLIPSE,
    EF_FIREWORK,
    EF_SMOKE,
    EF_SMOKEUP,
    EF_STAR,
    EF_SPARK,
    EF_FLARE,
    EF_CLOUD,
    EF_RAIN,
    EF_SNOW,
};

// Type slots in creation order: explosion (coloured, dark) per size, then three per kind from
// ring to cloud, then rain and snow.
constexpr int kRingTypes = 6;
// One type per size for each of the nine kinds from ring to cloud: 6 + 9 * 3 = 33, which is where
// rain begins.
constexpr int kGroupTypes = 3;
constexpr int kRainType = 33, kSnowType = 34;
constexpr int kTypeCount = 35;

// -1 means not created yet.
int32_t s_below = -1, s_above = -1;
bool s_typesMade = false;
// Holds the numbers ParticleType_Create gave, which need not be consecutive as freed slots are
// reused. They mean something just while s_typesMade is true.
std::array<int32_t, kTypeCount> s_types{};

// Takes kinds from ring to cloud and sizes 0..2. A large spark is 6 + 6 * 3 + 2 = slot 26.
int32_t GroupType(int32_t kind, int size) { return s_types[size_t(kRingTypes + (kind - EF_RING) * kGroupTypes + size)]; }

// A smaller factor means more steps: 15 steps at factor 0.5 become 30.
int32_t Life(float steps, float f) { return int32_t(std::lround(steps / f)); }

void SetLife(int32_t type, float min, float max, float f) { ParticleType_SetLife(type, Life(min, f), Life(max, f)); }
void AnyAngle(int32_t type) { ParticleType_SetOrientation(type, 0, 360, 0, 0, false); }
void AllDirections(int32_t type) { ParticleType_SetDirection(type, 0, 360, 0, 0); }

// Twenty coloured particles fly outwards and slow down over one dark particle that grows twice as
// fast. The dark one lives as long as the longest-lived coloured ones.
void Explosion(int32_t system, float x, float y, int size, int32_t colour, float f)
{
    static constexpr float kSize[] = {0.1f, 0.3f, 0.4f}, kGrow[] = {0.05f, 0.1f, 0.2f}, kGrowDark[] = {0.1f, 0.2f, 0.4f};
    static constexpr float kSpeed[] = {2, 4, 7}, kSlow[] = {-0.1f, -0.18f, -0.2f};
    static constexpr float kLifeMin[] = {10, 12, 15}, kLifeMax[] = {15, 17, 20}, kDarkLife[] = {15, 17, 20};
    // Pairs of slots per size: size 2 uses slots 4 and 5.
    const int32_t lit = s_types[size_t(size * 2)], dark = s_types[size_t(size * 2 + 1)];
    ParticleType_SetShape(lit, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(lit, kSize[size], kSize[size], kGrow[size] * f, 0);
    AnyAngle(lit);
    AllDirections(lit);
    ParticleType_SetSpeed(lit, kSpeed[size] * f, kSpeed[size] * f, kSlow[size] * f, 0);
    ParticleType_SetAlpha2(lit, 0.6f, 0);
    SetLife(lit, kLifeMin[size], kLifeMax[size], f);
    ParticleType_SetShape(dark, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(dark, kSize[size], kSize[size], kGrowDark[size] * f, 0);
    AnyAngle(dark);
    ParticleType_SetAlpha2(dark, 0.8f, 0);
    SetLife(dark, kDarkLife[size], kDarkLife[size], f);
    ParticleSystem_CreateParticlesColour(system, x, y, lit, uint32_t(colour), 20);
    ParticleSystem_CreateParticlesColour(system, x, y, dark, 0, 1);
}

// One particle that starts at size 0 and grows while it fades out. A large ring gains 0.4 per step
// for about 20 steps and so ends near size 8.
void Ring(int32_t kind, int32_t system, float x, float y, int size, int32_t colour, float f)
{
    static constexpr float kRingGrow[] = {0.15f, 0.25f, 0.4f}, kEllipseGrow[] = {0.2f, 0.35f, 0.6f};
    static constexpr float kLifeMin[] = {10, 13, 18}, kLifeMax[] = {12, 15, 20};
    const int32_t type = GroupType(kind, size);
    ParticleType_SetShape(type, PT_SHAPE_RING);
    ParticleType_SetAlpha2(type, 1, 0);
    // Indexed through a named pointer: GCC 12's undefined-behaviour checks read element 0 of a
    // conditional between two arrays, whatever the index.
    const float* grow = kind == EF_RING ? kRingGrow : kEllipseGrow;
    ParticleType_SetSize(type, 0, 0, grow[size] * f, 0);
    // Half the height makes the ring an ellipse. The two kinds have separate types, so the scale
    // never reaches the plain ring.
    if (kind == EF_ELLIPSE) ParticleType_SetScale(type, 1, 0.5f);
    SetLife(type, kLifeMin[size], kLifeMax[size], f);
    ParticleSystem_CreateParticlesColour(system, x, y, type, uint32_t(colour), 1);
}

void Firework(int32_t system, float x, float y, int size, int32_t colour, float f)
{
    static constexpr float kSpeedMax[] = {3, 6, 8}, kLifeMin[] = {15, 20, 30}, kLifeMax[] = {25, 30, 40};
    static constexpr float kGravity[] = {0.1f, 0.15f, 0.17f};
    static constexpr int32_t kCount[] = {75, 150, 250};
    // One type serves every size.
    const int32_t type = GroupType(EF_FIREWORK, 1);
    ParticleType_SetShape(type, PT_SHAPE_FLARE);
    ParticleType_SetSize(type, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(type, 0.5f * f, kSpeedMax[size] * f, 0, 0);
    AllDirections(type);
    // Ends at 0.4, not 0, so the sparks go out while still visible.
    ParticleType_SetAlpha2(type, 1, 0.4f);
    SetLife(type, kLifeMin[size], kLifeMax[size], f);
    // Gravity is read from the type in each step, so a firework of another size also changes the
    // pull on sparks still in flight. Their speed and life are their own and stay.
    ParticleType_SetGravity(type, kGravity[size] * f, 270);
    ParticleSystem_CreateParticlesColour(system, x, y, type, uint32_t(colour), kCount[size]);
}

void Smoke(int32_t kind, int32_t system, float x, float y, int size, int32_t colour, float f)
{
    static constexpr float kSizeMin[] = {0.2f, 0.4f, 0.4f}, kSizeMax[] = {0.4f, 0.7f, 1.0f}, kLife[] = {25, 30, 50};
    static constexpr float kUpMin[] = {3, 5, 6}, kUpMax[] = {4, 6, 7};
    static constexpr int32_t kCount[] = {6, 11, 16}, kSpread[] = {5, 15, 30};
    const int32_t type = GroupType(kind, size);
    ParticleType_SetShape(type, PT_SHAPE_EXPLOSION);
    // The puffs shrink, and the update holds them at zero: a small one that starts at 0.2 is gone
    // after 20 of its 25 steps at factor 1.
    ParticleType_SetSize(type, kSizeMin[size], kSizeMax[size], -0.01f * f, 0);
    ParticleType_SetAlpha2(type, 0.4f, 0);
    SetLife(type, kLife[size], kLife[size], f);
    // Plain smoke sets no speed or direction and relies on the type's defaults.
    if (kind == EF_SMOKEUP) {
        ParticleType_SetSpeed(type, kUpMin[size] * f, kUpMax[size] * f, 0, 0);
        ParticleType_SetDirection(type, 90, 90, 0, 0);
    }
    const int32_t d = kSpread[size];
    for (int32_t k = 0; k < kCount[size]; ++k) {
        // Taking d off first centres the spread on the point: for d = 5 the puffs lie from 5
        // before it to about 5 after. The y draw comes before the x draw, and swapping them would
        // change the picture for a given random sequence.
        const float py = y - float(d) + float(Random_Int(2 * d));
        const float px = x - float(d) + float(Random_Int(2 * d));
        // Created one at a time, as each puff has its own position.
        ParticleSystem_CreateParticlesColour(system, px, py, type, uint32_t(colour), 1);
    }
}

void Small(int32_t kind, int32_t system, float x, float y, int size, int32_t colour, float f)
{
    static constexpr float kStarMin[] = {0.4f, 0.75f, 1.2f}, kStarMax[] = {0.3f, 0.75f, 1.2f};
    // Shrink and life belong together: 0.02 * 20 = 0.4, 0.03 * 25 = 0.75 and 0.04 * 30 = 1.2, so a
    // particle of the first size table reaches zero as its life ends. Change one and the other
    // must follow.
    static constexpr float kShrink[] = {-0.02f, -0.03f, -0.04f}, kLife[] = {20, 25, 30};
    const int32_t type = GroupType(kind, size);
    const int32_t shape = kind == EF_STAR ? PT_SHAPE_STAR : kind == EF_SPARK ? PT_SHAPE_SPARK : PT_SHAPE_FLARE;
    ParticleType_SetShape(type, shape);
    // Sparks and flares use the same value for both ends, so their starting size does not vary.
    const float max = kind == EF_STAR ? kStarMax[size] : kStarMin[size];
    ParticleType_SetSize(type, kStarMin[size], max, kShrink[size] * f, 0);
    AnyAngle(type);
    SetLife(type, kLife[size], kLife[size], f);
    ParticleSystem_CreateParticlesColour(system, x, y, type, uint32_t(colour), 1);
}

void Cloud(int32_t system, float x, float y, int size, int32_t colour, float f)
{
    static constexpr float kSize[] = {2, 4, 8};
    const int32_t type = GroupType(EF_CLOUD, size);
    ParticleType_SetShape(type, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(type, kSize[size], kSize[size], 0, 0);
    ParticleType_SetScale(type, 1, 0.5f);
    // Fades in to 0.3 at half life and out again, so a cloud neither appears nor vanishes
    // suddenly.
    ParticleType_SetAlpha3(type, 0, 0.3f, 0);
    SetLife(type, 100, 100, f);
    ParticleSystem_CreateParticlesColour(system, x, y, type, uint32_t(colour), 1);
}

// Rain and snow fall over the whole room; the given point is not used.
void Weather(int32_t kind, int32_t system, int size, int32_t colour, float f)
{
    // The room gives the width to spread over and the height to fall through; without one nothing
    // is made. A call adds just a few particles, so lasting weather takes repeated calls.
    const CRoom* room = g_CurrentRoom;
    if (!room) return;
    static constexpr int32_t kRain[] = {2, 5, 9}, kSnow[] = {1, 3, 7};
    const bool rain = kind == EF_RAIN;
    const int32_t type = s_types[size_t(rain ? kRainType : kSnowType)];
    if (rain) {
        ParticleType_SetShape(type, PT_SHAPE_LINE);
        ParticleType_SetSize(type, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(type, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(type, 7 * f, 7 * f, 0, 0);
        ParticleType_SetDirection(type, 260, 260, 0, 0);
        ParticleType_SetAlpha1(type, 0.4f);
        // The life follows from the distance: 7 per step for 0.2 steps per unit of height is 1.4
        // room heights, enough to cross the room. The rate factor cancels out.
        SetLife(type, float(room->height) * 0.2f, float(room->height) * 0.2f, f);
    } else {
        ParticleType_SetShape(type, PT_SHAPE_SNOW);
        ParticleType_SetSize(type, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(type, 0.6f);
        AnyAngle(type);
        ParticleType_SetSpeed(type, 2.5f * f, 3 * f, 0, 0);
        // Flakes fall within 30 degrees of straight down and sway up to 20 degrees to either side.
        ParticleType_SetDirection(type, 240, 300, 0, 20);
        // The slowest flake covers 2.5 * 0.5 = 1.25 room heights along its path.
        SetLife(type, float(room->height) * 0.5f, float(room->height) * 0.5f, f);
    }
    const int32_t* counts = rain ? kRain : kSnow;  // not a conditional indexed: see Ring
    const int32_t count = counts[size];
    for (int32_t k = 0; k < count; ++k) {
        // The strip is wider than the room because particles drift. In a room 1000 wide, rain
        // starts at 0..1200, as direction 260 carries it left, and snow at -60..1140, as it may
        // drift either way.
        const float px = float(room->width) * float(Random_Real(1.0) * 1.2) - (rain ? 0.0f : 60.0f);
        // Between 30 and 10 above the top edge, so particles enter from outside the room.
        const float py = float(Random_Real(20.0)) - 30;
        ParticleSystem_CreateParticlesColour(system, px, py, type, uint32_t(colour), 1);
    }
}
}  // namespace

// The factor that scales effects to the step rate: 1 at 30 steps or fewer, smaller above that. The
// older format takes its rate from the current room and gives 1 when there is none.
float Effect_SpeedFactor()
{
    double rate;
    if (Game_IsNewFormat()) {
        rate = g_GameTimer.FramesPerSecond();
    } else {
        if (!g_CurrentRoom) return 1;
        rate = g_CurrentRoom->speed;
    }
    const double fps = g_Fps;
    // Also keeps a zero frame rate, as before the first measurement, from reaching the divisions
    // below.
    if (rate <= 30 || fps <= 30) return 1;
    // Trusts the set rate while the game nearly keeps up, else the measured one. Rate 60 at 58 fps
    // gives 30 / 60 = 0.5; rate 60 at 40 fps gives 30 / 40 = 0.75.
    return float(rate / fps < 1.2 ? 30 / rate : 30 / fps);
}

// Runs before each effect and makes just what is lacking. Systems and types are checked apart,
// since either can be lost without the other.
void Effect_Init()
{
    const bool layered = Game_IsNewFormat();
    if (!ParticleSystem_Exists(s_below)) {
        s_below = ParticleSystem_Create(-1, true);
        // The system below gets the greater depth and the one above the smaller, with values that
        // depend on the game format.
        ParticleSystem_SetDepth(s_below, layered ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(s_above)) {
        s_above = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(s_above, layered ? -15000.0f : -100000.0f);
    }
    if (s_typesMade) return;
    s_typesMade = true;
    for (int32_t& type : s_types) type = ParticleType_Create();
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour)
{
    Effect_Init();
    const int32_t system = below ? s_below : s_above;
    // Sizes other than 0 and 2 count as medium, which keeps the index within the tables of three.
    const int s = size == 0 ? 0 : size == 2 ? 2 : 1;
    const float f = Effect_SpeedFactor();
    switch (kind) {
    case EF_EXPLOSION: Explosion(system, x, y, s, colour, f); break;
    case EF_RING:
    case EF_ELLIPSE: Ring(kind, system, x, y, s, colour, f); break;
    case EF_FIREWORK: Firework(system, x, y, s, colour, f); break;
    case EF_SMOKE:
    case EF_SMOKEUP: Smoke(kind, system, x, y, s, colour, f); break;
    case EF_STAR:
    case EF_SPARK:
    case EF_FLARE: Small(kind, system, x, y, s, colour, f); break;
    case EF_CLOUD: Cloud(system, x, y, s, colour, f); break;
    case EF_RAIN:
    case EF_SNOW: Weather(kind, system, s, colour, f); break;
    // An unknown kind makes no particles, though the systems and types exist afterwards.
    default: break;
    }
}

// Empties both systems but keeps them and the types for the next effect.
void Effect_ClearAll()
{
    ParticleSystem_ClearParticles(s_below);
    ParticleSystem_ClearParticles(s_above);
}

int32_t Effect_BelowSystem() { return s_below; }
int32_t Effect_AboveSystem() { return s_above; }
// The old numbers stay in the array, but the flag makes the next Effect_Init replace them all.
void Effect_ForgetTypes() { s_typesMade = false; }

// Drops the system numbers without destroying the systems; the next Effect_Init makes new ones.
// The types are kept.
void Effect_Reset()
{
    s_below = s_above = -1;
}
