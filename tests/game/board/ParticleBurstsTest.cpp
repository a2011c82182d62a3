// The particle bursts: the emitter calls each makes by song section and setting, and what the
// engine's systems then hold.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "runner/Particle/Particle.h"
#include "tests/game/board/ParticleGame.h"

using ksl::Value;

namespace gametest {
namespace {

using Strings = std::vector<std::string>;

// Index into user_settings. The bursts run with 1 there and are off with 0.5.
constexpr int kParticleSetting = 8;

// Places the light controller for the palette and audio_obj for the song section. A test calls
// Start inside the frame, then either Record, to compare the emitter calls as text, or nothing, to
// let the engine make real particles and count them.
class ParticleBurstsTest : public ParticleGame {
protected:
    void SetUp() override
    {
        ParticleGame::SetUp();
        Place(obj::audio_obj);
    }
    // Both emitter objects, the song section and the particle setting.
    void Start(ksl::Frame& c, double section, double effect = 1)
    {
        // Each object makes its own emitter in its Create, so sys and part_emit can be read as
        // soon as this returns.
        front = ksl::instance_create_layer(c, 0, 0, "ForegroundParticles", obj::block_clear_particle_obj).i32();
        back = ksl::instance_create_layer(c, 0, 0, "BackgroundParticles", obj::background_particle_obj).i32();
        Section(section);
        Effect(c, effect);
    }
    void Section(double section) { Set(Value(obj::audio_obj), "song_section", section); }
    void Effect(ksl::Frame& c, double effect)
    {
        // Replaces the whole settings array: 22 entries of 1, with the particle entry alone set to
        // the wanted value.
        Value settings = ksl::array_create(c, 22, 1);
        settings[kParticleSetting] = effect;
        Set(Value(game), "user_settings", settings);
    }
    // The emitter calls from now on, recorded instead of made.
    struct Emitting {
        // References to the recorders the builtins now write to, so calls made after Record show
        // up through them.
        Recorder& region;
        Recorder& burst;
        Recorder& colour;
    };
    // Call it after Start: the Create of the emitter objects colours their types, and those calls
    // would otherwise land in the colour recorder. Once replaced, the builtins no longer reach the
    // engine, so the systems stay empty.
    Emitting Record()
    {
        return {ReplaceBuiltin("part_emitter_region"), ReplaceBuiltin("part_emitter_burst"),
                ReplaceBuiltin("part_type_colour1")};
    }
    std::string Global(ksl::Frame& c, const char* name) { return ksl::variable_global_get(c, name).str(); }
    // Palette colour i as script prints it, to match recorded arguments: index 3 is 0x444444,
    // which reads 4473924.
    std::string Colour(int index) { return Value(0x111111 * (index + 1)).str(); }
    // The arguments of each call, and the instance each came from.
    static std::vector<Strings> Args(const Recorder& r)
    {
        std::vector<Strings> out;
        for (const RecordedCall& call : r.calls) out.push_back(call.args);
        return out;
    }
    // A set, so it tells which instances made calls but not how often or in what order.
    static std::set<int32_t> Selves(const Recorder& r)
    {
        std::set<int32_t> out;
        for (const RecordedCall& call : r.calls) out.insert(call.self);
        return out;
    }
    // Instance ids, valid once Start has run.
    int32_t front = -1, back = -1;
};

// A cell's burst goes to both systems, and the section decides how much: the two foreground types
// get 10, 15 or 20 each, background_part3 joins at section 1 and background_part4 at section 2.
TEST_F(ParticleBurstsTest, ClearBurstsBySongSection)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, 0);
        auto [region, burst, colour] = Record();
        // Read as text because the recorders keep their arguments as text.
        const std::string fs = Get(Value(front), "sys").str(), fe = Get(Value(front), "part_emit").str();
        const std::string bs = Get(Value(back), "sys").str(), be = Get(Value(back), "part_emit").str();
        const std::string p1 = Global(c, "block_clear_part1"), p2 = Global(c, "block_clear_part2");
        const std::string b2 = Global(c, "background_part2"), b3 = Global(c, "background_part3");
        const std::string b4 = Global(c, "background_part4"), b5 = Global(c, "background_part5");
        const struct {
            double section;
            std::vector<Strings> bursts;
        } cases[] = {
            {0, {{fs, fe, p1, "10"}, {fs, fe, p2, "10"}, {bs, be, b2, "30"}}},
            {1, {{fs, fe, p1, "15"}, {fs, fe, p2, "15"}, {bs, be, b2, "30"}, {bs, be, b3, "15"}}},
            {2, {{fs, fe, p1, "20"}, {fs, fe, p2, "20"}, {bs, be, b2, "30"}, {bs, be, b3, "30"}, {bs, be, b4, "30"}}},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.section);
            // The recorders keep adding up, so each case starts from empty lists.
            for (Recorder* r : {&region, &burst, &colour}) r->calls.clear();
            Section(k.section);
            // The colour index 3.4 has to pick palette entry 3, as the colour check below shows.
            Call(c, "clear_particle_burst", 100, 50, 3.4);
            // The foreground region reaches 4 pixels to each side of the point, 96 to 104 and 46
            // to 54; the background's is the point itself.
            EXPECT_EQ(Args(region), (std::vector<Strings>{{fs, fe, "96", "104", "46", "54", "1", "1"},
                                                          {bs, be, "100", "100", "50", "50", "1", "1"}}));
            // Compares the order of the calls as well as their counts.
            EXPECT_EQ(Args(burst), k.bursts);
            // The cell's colour for its own sparks and, whatever the section, for later embers.
            EXPECT_EQ(Args(colour), (std::vector<Strings>{{p2, Colour(3)}, {b4, Colour(3)}, {b5, Colour(3)}}));
            EXPECT_EQ(Selves(burst), (std::set<int32_t>{front, back})) << "each emits from its own object";
        }
    });
}

TEST_F(ParticleBurstsTest, MovementAndComboBurstsPickTheirColoursAndPlaces)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, 2);
        auto [region, burst, colour] = Record();
        const std::string bs = Get(Value(back), "sys").str(), be = Get(Value(back), "part_emit").str();
        const std::string b5 = Global(c, "background_part5");

        // Movement: drawn in the order x, y, colour index, count.
        ksl::random_set_seed(c, 77);
        // Takes the numbers the script is about to draw. The seed is set again before the call, so
        // the script must make the same draws in the same order to match.
        const Value px = ksl::random(c, 320), py = ksl::random(c, 180);
        const int index = ksl::irandom_range(c, 1, 5).i32();
        const double k = ksl::irandom_range(c, 0, 30).real();
        ksl::random_set_seed(c, 77);
        Call(c, "movement_particle_burst");
        EXPECT_EQ(Args(region), (std::vector<Strings>{{bs, be, px.str(), px.str(), py.str(), py.str(), "1", "1"}}));
        EXPECT_EQ(Args(colour), (std::vector<Strings>{{b5, Colour(index)}}));
        // The count is the draw from 0 to 30 times the section, here 2. At section 0 the product
        // is 0, which the test of the real systems relies on.
        EXPECT_EQ(Args(burst), (std::vector<Strings>{{bs, be, b5, Value(2 * k).str()}}));

        // Combo: a diamond around the screen's centre, inverse Gaussian; the count as given.
        for (Recorder* r : {&region, &burst, &colour}) r->calls.clear();
        Call(c, "combo_particle_burst", 400);
        // 128 pixels to each side of the centre (160, 90): 32 to 288 across and -38 to 218 down,
        // so the region reaches past the top and bottom of a 320 by 180 screen.
        EXPECT_EQ(Args(region), (std::vector<Strings>{{bs, be, "32", "288", "-38", "218", "2", "2"}}));
        // Stops here when the number of calls is wrong, before the first one is indexed.
        ASSERT_EQ(burst.calls.size(), 1u);
        EXPECT_EQ(burst.calls[0].args, (Strings{bs, be, b5, "400"}));

        // Over many bursts: movement never takes the background colour, combos only 2 to 5.
        const struct {
            const char* script;
            std::set<std::string> colours;
        } ranges[] = {
            {"movement_particle_burst", {Colour(1), Colour(2), Colour(3), Colour(4), Colour(5)}},
            {"combo_particle_burst", {Colour(2), Colour(3), Colour(4), Colour(5)}},
        };
        // Equal sets prove two things: no colour outside the range turned up, and none inside it
        // was missed. With 300 draws, missing one of five colours is practically impossible.
        for (const auto& r : ranges) {
            colour.calls.clear();
            // The 10 is the combo's count; movement is called without an argument elsewhere.
            for (int i = 0; i < 300; ++i) Call(c, r.script, 10);
            std::set<std::string> seen;
            // The first argument is the type, the second its colour.
            for (const RecordedCall& call : colour.calls) seen.insert(call.args[1]);
            EXPECT_EQ(seen, r.colours) << r.script;
        }
    });
}

// Two separate reasons for silence, tried one after the other with the same three calls.
TEST_F(ParticleBurstsTest, NothingWithTheSettingOffOrWithoutAnEmitterObject)
{
    Run(1, [&](ksl::Frame& c, int) {
        // Section 2 is the busiest case, so silence comes from the setting and not from a count of
        // 0. The 0.5 also shows that a value above zero is not enough to switch the bursts on.
        Start(c, 2, 0.5);
        auto [region, burst, colour] = Record();
        auto fireAll = [&] {
            Call(c, "clear_particle_burst", 100, 50, 3);
            Call(c, "movement_particle_burst");
            Call(c, "combo_particle_burst", 100);
        };
        fireAll();
        // The setting on, but neither object present.
        Effect(c, 1);
        // instance_destroy without a target removes the current self, so With makes each emitter
        // object the self in turn.
        for (const int32_t id : {front, back})
            for (auto _ : ksl::With(c, Value(id))) ksl::instance_destroy(c);
        fireAll();
        // The recorders were not cleared between the two rounds, so these checks cover both.
        EXPECT_TRUE(region.calls.empty());
        EXPECT_TRUE(burst.calls.empty());
        EXPECT_TRUE(colour.calls.empty());
    });
}

// The particles of a system by type, as the engine holds them.
std::vector<const Particle*> Particles(int32_t system, int32_t type)
{
    // The pointers still belong to the system: use the list before the system is cleared or
    // updated. An unknown system gives an empty list.
    std::vector<const Particle*> out;
    const ParticleSystem* s = ParticleSystem_Get(system);
    for (int32_t i = 0; s && i < s->particleCount; ++i)
        if (s->particles[size_t(i)]->alive && s->particles[size_t(i)]->type == type) out.push_back(s->particles[size_t(i)].get());
    return out;
}

// Nothing is recorded here, so the builtins do their real work and the engine's particles are
// inspected. The parts run in one frame on the same two systems, which are cleared wherever older
// particles would spoil a count.
TEST_F(ParticleBurstsTest, TheSystemsHoldWhatTheBurstsMade)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, 0);
        const int32_t fs = Get(Value(front), "sys").i32(), bs = Get(Value(back), "sys").i32();
        auto type = [&](const char* name) { return ksl::variable_global_get(c, name).i32(); };
        auto count = [&](int32_t system) { return ksl::part_particles_count(c, system).i32(); };
        auto colours = [&](const std::vector<const Particle*>& list) {
            // Distinct colours only, so a set of one means the whole list shares it.
            std::set<uint32_t> out;
            for (const Particle* p : list) out.insert(p->colour);
            return out;
        };

        // Section 0: sparks within 4 pixels of the cell's point; the background's at the point.
        Call(c, "clear_particle_burst", 100, 50, 3);
        // 10 of each foreground type.
        EXPECT_EQ(count(fs), 20);
        // This type keeps palette colour 2 from the object's Create; only block_clear_part2 takes
        // the cell's colour, here index 3.
        EXPECT_EQ(colours(Particles(fs, type("block_clear_part1"))), (std::set<uint32_t>{0x333333}));
        EXPECT_EQ(colours(Particles(fs, type("block_clear_part2"))), (std::set<uint32_t>{0x444444}));
        // The region's half width is 4; the extra 0.001 allows for float rounding.
        for (const Particle* p : Particles(fs, type("block_clear_part1")))
            EXPECT_LE(std::hypot(p->x - 100, p->y - 50), 4.001);
        ASSERT_EQ(Particles(bs, type("background_part2")).size(), 30u);
        for (const Particle* p : Particles(bs, type("background_part2"))) {
            EXPECT_EQ(p->x, 100);
            EXPECT_EQ(p->y, 50);
        }
        EXPECT_EQ(count(bs), 30);

        // Two cells of different colours in one step keep their own colours.
        ksl::part_particles_clear(c, fs);
        // Both calls re-colour the same type, so the first cell's sparks keep 0x333333 only
        // because a particle holds the colour it was born with. The points are 100 pixels apart,
        // and x below 150 tells the cells apart.
        Call(c, "clear_particle_burst", 100, 50, 2);
        Call(c, "clear_particle_burst", 200, 60, 4);
        for (const Particle* p : Particles(fs, type("block_clear_part2")))
            EXPECT_EQ(p->colour, p->x < 150 ? 0x333333u : 0x555555u);

        // Section 2 adds background_part3 and _part4; each _part4 dies into two _part5 of the cell colour.
        ksl::part_particles_clear(c, fs);
        ksl::part_particles_clear(c, bs);
        Section(2);
        Call(c, "clear_particle_burst", 100, 50, 5);
        EXPECT_EQ(count(fs), 40);
        EXPECT_EQ(Particles(bs, type("background_part3")).size(), 30u);
        EXPECT_EQ(Particles(bs, type("background_part4")).size(), 30u);
        // 30 each of background_part2, _part3 and _part4.
        EXPECT_EQ(count(bs), 90);
        // background_part4 lives 30 to 60 steps, so 61 updates outlast all 30 of them. Their
        // embers live at least 60 steps and the oldest is only about 31 steps old by then, so 30
        // times 2 gives 60 still alive.
        for (int step = 0; step < 61; ++step) ksl::part_system_update(c, bs);
        EXPECT_TRUE(Particles(bs, type("background_part4")).empty());
        const std::vector<const Particle*> embers = Particles(bs, type("background_part5"));
        EXPECT_EQ(embers.size(), 60u);
        EXPECT_EQ(colours(embers), (std::set<uint32_t>{0x666666}));

        // Movement at section 0 and a combo of 0 move the emitter and re-colour, but emit nothing.
        ksl::part_particles_clear(c, bs);
        Section(0);
        // A reference into the engine's emitter, so the checks below see each move without
        // fetching it again. The last clear left it at (100, 50).
        const ParticleEmitter& emitter = *ParticleSystem_Get(bs)->emitters[size_t(Get(Value(back), "part_emit").i32())];
        Call(c, "movement_particle_burst");
        EXPECT_EQ(count(bs), 0);
        EXPECT_FALSE(emitter.xmin == 100 && emitter.ymin == 50) << "the emitter moved";
        EXPECT_EQ(emitter.xmin, emitter.xmax);
        EXPECT_EQ(emitter.ymin, emitter.ymax);
        Call(c, "combo_particle_burst", 0);
        EXPECT_EQ(count(bs), 0);
        EXPECT_EQ((std::vector<float>{emitter.xmin, emitter.xmax, emitter.ymin, emitter.ymax}),
                  (std::vector<float>{32, 288, -38, 218}));
        EXPECT_EQ(emitter.shape, PS_SHAPE_DIAMOND);
        EXPECT_EQ(emitter.distribution, PS_DIST_INVGAUSSIAN);
        // A combo of 0 still re-colours the type before emitting nothing; the index is drawn from
        // 2 to 5, hence four possible colours.
        const int combo = ParticleType_Get(type("background_part5"))->colours[0];
        EXPECT_TRUE(combo == 0x333333 || combo == 0x444444 || combo == 0x555555 || combo == 0x666666) << combo;
    });
}

// The load of a large clear: the systems must hold every particle, with none dropped by a limit.
TEST_F(ParticleBurstsTest, TwentyCellsAtSectionTwoInOneStep)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, 2);
        for (int cell = 0; cell < 20; ++cell) Call(c, "clear_particle_burst", 100 + 8 * (cell % 8), 40 + 4 * cell, 2 + cell % 4);
        // 20 cells times 20 of each of the two foreground types; the background gets 20 times 90.
        // No update runs in between, so none has died yet.
        EXPECT_EQ(ksl::part_particles_count(c, Get(Value(front), "sys")).real(), 800);
        EXPECT_EQ(ksl::part_particles_count(c, Get(Value(back), "sys")).real(), 1800);
    });
}

}  // namespace
}  // namespace gametest
