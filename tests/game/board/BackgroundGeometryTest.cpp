// The polygons behind the board: what a spawn activates in the board's ring, a polygon's life
// frame by frame, and its outline on the null device.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Graphics/VertexBuilder.h"
#include "tests/Graphics/VertexCapture.h"
#include "tests/game/board/BoardGame.h"

using ksl::Value;

KSL_VAR(bg_geometry)
KSL_VAR(bg_geo_pool_num)
KSL_VAR(user_settings)
KSL_VAR(color)
KSL_VAR(points)
KSL_VAR(radius)
KSL_VAR(rotation)
KSL_VAR(spin)
KSL_VAR(growth)
KSL_VAR(life)
KSL_VAR(tick)
KSL_VAR(color_num)
KSL_VAR(alpha_start)
KSL_VAR(alpha)
KSL_VAR(verts)
KSL_VAR(alpha_curve_channel)
KSL_VAR(Reset)
KSL_VAR(Update)
KSL_VAR(Draw)
KSL_VAR(CalculateVerts)
KSL_VAR(IsDead)
KSL_DECLARE_CONSTRUCTOR(BGGeometry)

KSL_VAR(bgtest_shapes)

namespace {
// What the draw probe drew in its last Draw event, and the draw state after it.
std::vector<gfxtest::CapturedDraw> g_drawn;
// -1 is neither of the values the last test expects, so a probe that never drew cannot pass for
// one that restored the draw state.
double g_colourAfter = -1, g_alphaAfter = -1;
// A request for one capture: a test sets it from its frame callback, and the probe clears it in
// the next Draw event it answers.
bool g_draw = false;
}  // namespace

// Draws the polygons the test left in the global bgtest_shapes, inside a real Draw event.
KSL_OBJECT_EVENT(bgtest_draw_probe, Draw, 0)
{
    if (!g_draw) return;
    g_draw = false;
    const Value shapes = c.global()[v::bgtest_shapes];
    // Whatever was batched before goes out now, ahead of the capture, so that it is not counted as
    // part of the polygons.
    VertexBuilder_Flush();
    gfxtest::VertexCapture capture;
    capture.Start();
    for (int i = 0; i < ksl::array_length(c, shapes).i32(); ++i) ksl::callMember(c, shapes[i], v::Draw);
    // The polygons' own vertices may still sit in the batch; without this second flush they would
    // be missing from Draws().
    VertexBuilder_Flush();
    g_drawn = capture.Draws();
    g_colourAfter = ksl::draw_get_colour(c).real();
    g_alphaAfter = ksl::draw_get_alpha(c).real();
}

namespace gametest {
namespace {

constexpr int kPoolSize = 20;

// Stands in for the board's own setup of the ring, so that a test can start from known entries and
// a known index. The helpers write to the board and game instances and therefore need MakeBoard to
// have run where they touch the board.
class BackgroundGeometryTest : public BoardGame {
protected:
    // A fresh pool as the board makes it: every entry dead, the ring at 0.
    void GivePool(ksl::Frame& c)
    {
        Value pool = ksl::CallNamed<"@@NewKSLArray@@">(c);
        // Arguments run radius, rotation, spin, growth, life, colour, opacity, corners, the order
        // Reset takes too. Filling from the highest index down gives the array its full length
        // with the first write.
        for (int i = kPoolSize - 1; i >= 0; --i) pool[i] = BGGeometry(c, 0, 0, 0, 0, 0, 0, 0, 3);
        Set(board, "bg_geometry", pool);
        Set(board, "bg_geo_pool_num", 0);
    }
    void Settings(ksl::Frame& c, bool shapes)
    {
        Value settings = ksl::array_create(c, 23, 1);
        // Entry 21 is the switch the spawn obeys; the other 22 entries stay 1.
        settings[21] = shapes;
        Set(Value(game), "user_settings", settings);
    }
    Value Pool() { return Get(board, "bg_geometry"); }
};

// The defaulted comparison is exact on all eight doubles, which suits twins made from the same
// random draws.
struct Polygon {
    double points, radius, rotation, spin, growth, life, colour, alpha;
    bool operator==(const Polygon&) const = default;
};

// Takes the colour's index and the starting opacity, not the current alpha, which Update changes
// from frame to frame.
Polygon Read(const Value& entry)
{
    auto n = [&](const ksl::Var& member) { return ksl::at(entry, member).real(); };
    return {n(v::points), n(v::radius), n(v::rotation), n(v::spin),
            n(v::growth), n(v::life),   n(v::color_num), n(v::alpha_start)};
}

// %g keeps six significant digits, so comparing texts forgives a difference in the last bits, such
// as between 0.9 * 0.9 and a computed 0.81, and a failure prints every value at once.
std::string Text(const Polygon& p)
{
    char text[160];
    std::snprintf(text, sizeof text, "v=%g r=%g rot=%g spin=%g g=%g life=%g col=%g a=%g", p.points, p.radius, p.rotation,
                  p.spin, p.growth, p.life, p.colour, p.alpha);
    return text;
}

TEST_F(BackgroundGeometryTest, SpawningActivatesPairsInTheRing)
{
    struct Case {
        const char* what;
        bool shapes;
        double progress;  // get_game_progress; p is 15 times it
        int intensity, sizeClass;
        int activations;  // 2 per repetition, the ring index after them modulo 20
        bool spinning;
    };
    const Case cases[] = {
        {"bg_shapes off", false, 2, 2, 2, 0, false},
        {"start of a game", true, 0, 0, 0, 2, false},
        {"p = 9 keeps the spin off", true, 0.6, 1, 0, 2, false},
        {"p = 24 with size class 2", true, 1.6, 2, 2, 10, true},
        {"11 repetitions wrap the ring", true, 8, 2, 0, 22, true},
    };
    Run(1, [&](ksl::Frame& c, int) {
        MakeBoard(c);
        // The recorders are held by reference, so each case below only changes the answer that the
        // spawn will get.
        Recorder& progress = Rebind(c, "get_game_progress");
        Recorder& intensity = Rebind(c, "get_game_intensity");
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            // A new pool for each case, or polygons left alive by the case before would count as
            // activations of this one.
            GivePool(c);
            Settings(c, k.shapes);
            progress.answer = k.progress;
            intensity.answer = k.intensity;
            const double p = k.progress * 15;
            Call(c, "spawn_background_geometry", k.sizeClass);
            EXPECT_EQ(Get(board, "bg_geo_pool_num").real(), k.activations % kPoolSize);
            const Value pool = Pool();
            // Entry i holds the latest activation a with a = i modulo 20 (a wrapped ring keeps the
            // last 20); the pairs are (2k, 2k + 1).
            for (int i = 0; i < kPoolSize; ++i) {
                const Value entry = pool[i];
                // With 22 activations, entry 1 moves from activation 1 to 21, since 21 is below
                // 22, while entry 2 stays at 2 because 22 would be past the last one.
                int a = i;
                while (a + kPoolSize < k.activations) a += kPoolSize;
                const bool active = a < k.activations;
                EXPECT_EQ(bool(ksl::callMember(c, entry, v::IsDead)), !active) << "entry " << i;
                if (!active) continue;
                const Polygon got = Read(entry);
                const int rep = a / 2;
                SCOPED_TRACE("entry " + std::to_string(i) + ": " + Text(got));
                EXPECT_GE(got.points, 3);
                EXPECT_LE(got.points, 3 + k.intensity);
                // Each repetition starts 24 further out and each corner above three takes off 16:
                // activation 21 is repetition 10, so a triangle has radius 336 and a pentagon 304.
                EXPECT_EQ(got.radius, 96 + 24 * rep - 16 * (got.points - 3));
                EXPECT_EQ(got.growth, k.intensity * (10 + 20 * k.sizeClass + p));
                // The ratio is capped before squaring: p = 24 gives 0.9 and so 0.81, while p = 9
                // gives 9 / 13 and so about 0.479.
                EXPECT_NEAR(got.alpha, std::pow(std::min(p / 13, 0.9), 2), 1e-12);
                EXPECT_EQ(std::fmod(got.rotation, 45), 0);
                EXPECT_GE(got.life, 2 + k.sizeClass);
                EXPECT_LE(got.life, 4 + k.sizeClass);
                EXPECT_GE(got.colour, 2);
                EXPECT_LE(got.colour, 5);
                EXPECT_EQ(ksl::at(entry, v::tick).real(), 0);
                if (k.spinning) {
                    // The drawn part of the spin is at least 1 and p is added to it; the absolute
                    // value covers the half of the pair that turns the other way.
                    EXPECT_GE(std::abs(got.spin), p + 1);
                } else {
                    EXPECT_EQ(got.spin, 0);
                }
                // The pair's other half: the same polygon spinning the other way.
                const int partner = (a % 2 == 0 ? a + 1 : a - 1) % kPoolSize;
                // The bound is checked on the activation number and not on the ring index, which
                // has already wrapped: activation 21 pairs with 20, found in entry 0.
                if ((a % 2 == 0 ? a + 1 : a - 1) < k.activations) {
                    Polygon twin = Read(pool[partner]);
                    EXPECT_EQ(twin.spin, -got.spin);
                    // With the one intended difference evened out, the whole comparison covers the
                    // other seven values.
                    twin.spin = got.spin;
                    EXPECT_EQ(twin, got);
                }
            }
        }
    });
}

// Replays the random calls by hand from a fixed seed and then lets the spawn make them from the
// same seed. An added, dropped or reordered call in the spawn shifts the later values, so a change
// there shows up here even if every value stays in its range.
TEST_F(BackgroundGeometryTest, RandomValuesAreDrawnInTheListedOrder)
{
    Run(1, [&](ksl::Frame& c, int) {
        Rebind(c, "get_game_progress").answer = 1.6;
        Rebind(c, "get_game_intensity").answer = 2;
        MakeBoard(c);
        GivePool(c);
        Settings(c, true);
        // p = 24, size class 2: per repetition corners, spin, rotation, life, colour.
        ksl::random_set_seed(c, 4321);
        std::vector<Polygon> expected;
        // Size class 2 at this progress gives five repetitions, which is the 10 activations of the
        // ring test.
        for (int k = 0; k < 5; ++k) {
            // The upper bound is 3 plus the intensity of 2.
            const double corners = ksl::irandom_range(c, 3, 5).real();
            const double spin = ksl::irandom_range(c, 1, 50).real() + 24;
            const double rotation = 45 * ksl::irandom(c, 8).real();
            const double life = ksl::irandom_range(c, 2, 4).real() + 2;
            const double colour = ksl::irandom_range(c, 2, 5).real();
            // The growth comes to 2 * (10 + 40 + 24) = 148, and the opacity is the capped 0.9
            // squared.
            expected.push_back({corners, 96 + 24.0 * k - 16 * (corners - 3), rotation, spin, 2 * (10 + 40 + 24.0), life,
                                colour, 0.9 * 0.9});
        }
        // Back to the same start, since the loop above has used up numbers from the generator.
        ksl::random_set_seed(c, 4321);
        Call(c, "spawn_background_geometry", 2);
        const Value pool = Pool();
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(Text(Read(pool[2 * k])), Text(expected[k])) << "repetition " << k;
            Polygon twin = expected[k];
            twin.spin = -twin.spin;
            // Both halves share one set of draws; a second set for the twin would already break
            // the next repetition.
            EXPECT_EQ(Text(Read(pool[2 * k + 1])), Text(twin)) << "repetition " << k;
        }
    });
}

TEST_F(BackgroundGeometryTest, ConstructionAndCorners)
{
    Run(1, [&](ksl::Frame& c, int) {
        // No arguments: a dead square of radius 45; undefined counts as not given.
        for (const Value& made : {BGGeometry(c), BGGeometry(c, Value(), Value(), Value())}) {
            EXPECT_EQ(Text(Read(made)), "v=4 r=45 rot=0 spin=1 g=1 life=1 col=3 a=1");
            // Far past the life of 1, which is what makes a polygon dead before its first Reset.
            EXPECT_EQ(ksl::at(made, v::tick).real(), 100);
            EXPECT_EQ(ksl::at(made, v::alpha).real(), 1);
            EXPECT_TRUE(bool(ksl::callMember(c, made, v::IsDead)));
            EXPECT_EQ(ksl::array_length(c, ksl::at(made, v::verts)).real(), 4);
        }
        // Corners turn counter-clockwise on screen; the near-whole rule makes them exact.
        const Value square = BGGeometry(c, 96, 0, 0, 0, 1, 2, 1, 4);
        const Value verts = ksl::at(square, v::verts);
        // The centre is (160, 90). Corner 0 lies at angle 0, so at 160 + 96 = 256, and corner 1 a
        // quarter turn on, at 90 - 96 = -6, as y grows downwards.
        const double corners[4][2] = {{256, 90}, {160, -6}, {64, 90}, {160, 186}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(verts[i][0].real(), corners[i][0]) << "corner " << i;
            EXPECT_EQ(verts[i][1].real(), corners[i][1]) << "corner " << i;
        }
        // A pentagon reset to a triangle keeps its five pairs and computes the first three.
        const Value shape = BGGeometry(c, 50, 0, 0, 0, 1, 2, 1, 5);
        const Value before = ksl::at(shape, v::verts);
        // Copied out as numbers before Reset, so the check holds even if both values refer to one
        // array.
        const double spare[2][2] = {{before[3][0].real(), before[3][1].real()}, {before[4][0].real(), before[4][1].real()}};
        // The rotation of 90 puts the first corner straight above the centre, at (160, -6).
        ksl::callMember(c, shape, v::Reset, 96, 90, 0, 0, 2, 2, 1, 3);
        const Value after = ksl::at(shape, v::verts);
        ASSERT_EQ(ksl::array_length(c, after).real(), 5);
        EXPECT_EQ(after[0][0].real(), 160);
        EXPECT_EQ(after[0][1].real(), -6);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(after[3 + i][0].real(), spare[i][0]);
            EXPECT_EQ(after[3 + i][1].real(), spare[i][1]);
        }
        EXPECT_FALSE(bool(ksl::callMember(c, shape, v::IsDead))) << "a reset polygon lives";
    });
}

TEST_F(BackgroundGeometryTest, LifeGrowthAndOpacityFollowTheFrameTime)
{
    Run(1, [&](ksl::Frame& c, int) {
        // Life 2 in steps of 0.5: alive at tick = life, dead once past it, frozen after.
        const Value g = BGGeometry(c);
        // Spin 90, life 2 and starting opacity 0.5. The step of 0.5 is exact in binary, which lets
        // the checks below compare for equality.
        ksl::callMember(c, g, v::Reset, 96, 0, 90, 0, 2, 2, 0.5, 3);
        const Value channel = ksl::at(g, v::alpha_curve_channel);
        for (int step = 1; step <= 6; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            ksl::callMember(c, g, v::Update, 0.5);
            // Step 4 reaches tick 2, still alive; step 5 reaches 2.5 and dies; step 6 must leave
            // the tick and the rotation where they were.
            const double tick = std::min(step, 5) * 0.5;
            EXPECT_EQ(ksl::at(g, v::tick).real(), tick);
            EXPECT_EQ(ksl::at(g, v::rotation).real(), 90 * tick);
            EXPECT_EQ(bool(ksl::callMember(c, g, v::IsDead)), step >= 5);
            // The curve is read at the share of life gone by, held at 1: tick 2.5 of life 2 would
            // otherwise ask for 1.25.
            const double envelope = ksl::animcurve_channel_evaluate(c, channel, std::min(tick / 2, 1.0)).real();
            EXPECT_EQ(ksl::at(g, v::alpha).real(), envelope * 0.5);
        }
        for (const double tick : {2.0, 2.001}) {
            ksl::at(g, v::tick) = tick;
            EXPECT_EQ(bool(ksl::callMember(c, g, v::IsDead)), tick > 2) << "tick " << tick << ", life 2";
        }
        // The envelope: 0 at both ends, its peak 1, never outside 0..1.
        double peak = 0;
        for (int i = 0; i <= 100; ++i) {
            const double a = ksl::animcurve_channel_evaluate(c, channel, i / 100.0).real();
            EXPECT_GE(a, 0);
            EXPECT_LE(a, 1);
            peak = std::max(peak, a);
        }
        EXPECT_EQ(ksl::animcurve_channel_evaluate(c, channel, 0).real(), 0);
        EXPECT_EQ(ksl::animcurve_channel_evaluate(c, channel, 1).real(), 0);
        // Exact equality needs the top of the curve to fall on one of the sampled hundredths.
        EXPECT_EQ(peak, 1);

        // Growth is rounded up to whole pixels every frame.
        const struct {
            // Growth 90 at 1/60 second is 1.5 and becomes 2 a frame, so 102 after three; even 0.1
            // grows by 1. Rounding is upwards, not away from zero, and -30 over 0.1 second stays
            // -3.
            double growth, dt, perFrame;
        } growths[] = {{0.1, 1 / 60.0, 1}, {0, 1 / 60.0, 0}, {90, 1 / 60.0, 2}, {-30, 0.1, -3}};
        for (const auto& k : growths) {
            ksl::callMember(c, g, v::Reset, 96, 0, 0, k.growth, 2, 2, 1, 4);
            // Three frames take at most 0.3 of the life of 2, so the polygon is still alive and
            // growing in each of them.
            for (int frame = 1; frame <= 3; ++frame) ksl::callMember(c, g, v::Update, k.dt);
            EXPECT_EQ(ksl::at(g, v::radius).real(), 96 + 3 * k.perFrame) << "growth " << k.growth;
        }
    });
}

// The frame callback only asks for a drawing; the probe makes it in a Draw event, and the result
// is collected afterwards. Frame 1 asks for the dead polygon, frame 2 saves that result and asks
// for the live one, whose capture is left in g_drawn when Run returns.
TEST_F(BackgroundGeometryTest, DrawsALiveOutlineAndNothingForADeadOne)
{
    Place(AddObject("bgtest_draw_probe"));
    std::vector<gfxtest::CapturedDraw> deadDrawn;
    g_drawn.clear();
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Value palette = ksl::CallNamed<"@@NewKSLArray@@">(c);
            // Each index gets a different colour, so a wrong index is visible: entry 4 is 0x102030
            // * 5 = 0x50A0F0.
            for (int i = 0; i < 6; ++i) palette[i] = 0x102030 * (i + 1);
            Set(Value(game), "color", palette);
            Value shapes = ksl::CallNamed<"@@NewKSLArray@@">(c);
            shapes[0] = BGGeometry(c, 96, 0, 0, 0, 0, 4, 1, 3);
            c.global()[v::bgtest_shapes] = shapes;
            g_draw = true;
        } else if (frame == 2) {
            // Saved before the next request, because the probe overwrites g_drawn.
            deadDrawn = g_drawn;
            // The same object comes back to life here, with colour 4 and opacity 0.5.
            ksl::callMember(c, Value(c.global()[v::bgtest_shapes])[0], v::Reset, 96, 0, 0, 0, 2, 4, 0.5, 3);
            g_draw = true;
        }
    });
    EXPECT_TRUE(deadDrawn.empty()) << "a dead polygon draws nothing";
    ASSERT_EQ(g_drawn.size(), 1u);
    const gfxtest::CapturedDraw& strip = g_drawn[0];
    EXPECT_EQ(strip.topology, 3u) << "a line strip";
    // Fatal on failure, because the loop below reads whole vertices at fixed offsets.
    ASSERT_EQ(strip.bytes.size(), 4 * size_t(strip.stride)) << "three corners and back to the first";
    std::vector<std::string> seen;
    for (size_t at = 0; at < strip.bytes.size(); at += strip.stride) {
        // Either vertex size of the builder: x, y, z, colour or u, v, colour, x, y, z.
        const bool wide = strip.stride == 24;
        float x, y;
        uint32_t colour;
        std::memcpy(&x, strip.bytes.data() + at + (wide ? 12 : 0), 4);
        std::memcpy(&y, strip.bytes.data() + at + (wide ? 16 : 4), 4);
        std::memcpy(&colour, strip.bytes.data() + at + (wide ? 8 : 12), 4);
        char text[64];
        // Two decimals hide float rounding: the second corner, at 120 degrees, is 160 - 48 = 112
        // across and 90 - 83.138 = 6.86 down.
        std::snprintf(text, sizeof text, "%.2f,%.2f #%08x", x, y, colour);
        seen.push_back(text);
    }
    // Palette colour 4 at alpha 0.5.
    EXPECT_EQ(seen, (std::vector<std::string>{"256.00,90.00 #7f50a0f0", "112.00,6.86 #7f50a0f0",
                                              "112.00,173.14 #7f50a0f0", "256.00,90.00 #7f50a0f0"}));
    // Draw has to leave white and full opacity behind, or whatever is drawn next would take on the
    // polygon's colour.
    EXPECT_EQ(g_colourAfter, 0xFFFFFF);
    EXPECT_EQ(g_alphaAfter, 1);
}

}  // namespace
}  // namespace gametest
