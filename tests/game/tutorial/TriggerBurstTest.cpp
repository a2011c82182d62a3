// The tutorial's trigger burst: the emitter and type calls for a box at rest (recorded), nothing
// with the particle effects off or without the foreground particle object, the palette read at
// each burst, and the particles the real system then holds.
#include <string>
#include <vector>

#include "tests/game/board/ParticleGame.h"

using ksl::Value;

namespace gametest {
namespace {

using Strings = std::vector<std::string>;

// Index in user_settings of the entry that lets the burst through; Start() writes it and fills the
// other entries with 1, so this one alone makes the difference.
constexpr int kParticleEffect = 8;

// Start() builds the state the burst script looks at, Burst() calls the script, and Record() swaps
// four particle built-ins for recorders. A test that counts real particles leaves Record() out.
class TriggerBurstTest : public ParticleGame {
protected:
    // The foreground particle object (unless not wanted) and the particle setting.
    void Start(ksl::Frame& c, bool effects, bool emitter = true)
    {
        // Skipping this leaves an object made by an earlier Start() in place, so a test that wants
        // none must also destroy it.
        if (emitter) ksl::instance_create_layer(c, 0, 0, "ForegroundParticles", obj::block_clear_particle_obj);
        Value settings = ksl::array_create(c, 23, 1);
        settings[kParticleEffect] = effects;
        Set(Value(game), "user_settings", settings);
    }
    // The box is 74 by 74 with its top at 53; only x varies between the tests.
    void Burst(ksl::Frame& c, double x) { Call(c, "tutorial_trigger_burst", x, 53, 74, 74); }
    // Every call of the recorders in order, as "name(arguments)".
    struct Recording {
        std::vector<std::pair<const char*, Recorder*>> recorders;
        // Calls come out grouped by built-in, in the order Record() lists the names, not in the
        // order of time across them. Taking also empties the recorders, so the next Take() holds
        // later calls only.
        Strings Take()
        {
            Strings out;
            for (auto& [name, r] : recorders) {
                for (const RecordedCall& call : r->calls) {
                    std::string line = std::string(name) + "(";
                    for (size_t i = 0; i < call.args.size(); ++i) line += (i ? " " : "") + call.args[i];
                    out.push_back(line + ")");
                }
                r->calls.clear();
            }
            return out;
        }
    };
    // The replacement lasts beyond this call, so one Recording made before Run() serves all the
    // bursts of a test.
    Recording Record()
    {
        Recording r;
        for (const char* name : {"part_type_colour1", "part_emitter_region", "part_type_direction", "part_emitter_burst"})
            r.recorders.push_back({name, &ReplaceBuiltin(name)});
        return r;
    }
};

TEST_F(TriggerBurstTest, FourEdgesOfTwentyFiveInTheColourThree)
{
    Recording rec = Record();
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, true);
        const Value front = ksl::instance_find(c, obj::block_clear_particle_obj, 0);
        const std::string sys = Get(front, "sys").str(), emit = Get(front, "part_emit").str();
        const std::string type = ksl::variable_global_get(c, "tutorial_part").str();
        // Drops whatever the creation of the particle object recorded, so that the list compared
        // below comes from the burst alone.
        rec.Take();
        Burst(c, 61);
        // The regions are inset from the box: x runs from 61 + 1 = 62 to 61 + 74 - 1 = 134, y from
        // 53 + 9 = 62 to 53 + 74 - 9 = 118. The four lines are top, right, bottom and left, and
        // each direction range spans 180 degrees pointing away from the box at that edge.
        const std::string region = "part_emitter_region(" + sys + " " + emit + " ";
        const std::string burst = "part_emitter_burst(" + sys + " " + emit + " " + type + " 25)";
        // Recorded per built-in, in call order within each.
        EXPECT_EQ(rec.Take(), (Strings{"part_type_colour1(" + type + " " + Value(0x111111 * 4).str() + ")",
                                       region + "62 134 62 62 3 0)", region + "134 134 62 118 3 0)",
                                       region + "62 134 118 118 3 0)", region + "62 62 62 118 3 0)",
                                       "part_type_direction(" + type + " 0 180 0 0.10)",
                                       "part_type_direction(" + type + " -90 90 0 0.10)",
                                       "part_type_direction(" + type + " 180 360 0 0.10)",
                                       "part_type_direction(" + type + " 90 270 0 0.10)", burst, burst, burst, burst}));
        // Colour 3 is four times the base value, so it goes from 0x444444 to 0x040404; a colour
        // kept from the first burst would show up here.
        Palette(c, 0x010101);
        Burst(c, 186);
        // Because of the grouping, entry 0 is the colour and entry 1 the first region: 186 + 1 =
        // 187 to 186 + 73 = 259.
        const Strings second = rec.Take();
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(second[0], "part_type_colour1(" + type + " " + Value(0x010101 * 4).str() + ")") << "the palette now";
        EXPECT_EQ(second[1], region + "187 259 62 62 3 0)");
    });
}

TEST_F(TriggerBurstTest, NothingWithoutEffectsOrAnEmitter)
{
    Recording rec = Record();
    Run(1, [&](ksl::Frame& c, int) {
        // The particle object exists here, so the setting alone has to stop the burst.
        Start(c, false);
        rec.Take();
        Burst(c, 61);
        EXPECT_EQ(rec.Take(), Strings{}) << "particle effects off";
        Start(c, true, false);
        // The first Start() made the object, so it is removed by hand; with the effects now on,
        // its absence alone has to stop the burst.
        ksl::instance_destroy(c, obj::block_clear_particle_obj);
        rec.Take();
        Burst(c, 61);
        EXPECT_EQ(rec.Take(), Strings{}) << "no foreground particle object";
    });
}

TEST_F(TriggerBurstTest, OneBurstAddsAHundredParticles)
{
    // Works on the real particle system: four edges of 25 particles give 100. The count is a
    // difference, so particles already in the system do not matter.
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, true);
        const Value system = Get(ksl::instance_find(c, obj::block_clear_particle_obj, 0), "sys");
        const int before = ksl::part_particles_count(c, system).i32();
        Burst(c, 61);
        EXPECT_EQ(ksl::part_particles_count(c, system).i32() - before, 100);
    });
}

}  // namespace
}  // namespace gametest
