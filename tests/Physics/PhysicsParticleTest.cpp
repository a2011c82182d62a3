// The world's liquid particles through their built-ins: what the store and the data buffers
// hold, the errors without a world, deletion, groups and their slots, and how particles move.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Physics/PhysicsParticles.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Physics/PhysicsTestGame.h"

using namespace phystest;
using roomtest::At;

namespace {

constexpr float kPi = 3.1415927f;

// Wraps the particle built-ins in calls that take pixels and fill in defaults, while World() and
// System() give direct access to the stores behind them, so a test can act through the script side
// and check the raw data. A test must call Start before using a wrapper. Created particles and
// groups exist at once, but motion and the removal of deleted particles need Frames.
class PhysicsParticles : public PhysicsGame {
protected:
    void TearDown() override
    {
        // The ids are freed here and not at the end of a test, because a failed ASSERT leaves the
        // test body early but TearDown still runs.
        for (int32_t b : buffers) Buffer_Free(b);
        PhysicsGame::TearDown();
    }

    // The pointer is followed without a check, so the room must have a physics world. The test
    // without a world never calls this.
    static PhysicsParticleSystem& System() { return *World()->particles; }
    // The room's scale is 0.1 m per pixel and the radius 1 m: spacing 15 pixels.
    static constexpr float kSpacingPixels = 15.0f;

    // Returns the new particle's index, or -1 when the store is at its maximum. The wrapper's
    // order of arguments is not the built-in's: flags come first there, and the category last.
    static double Create(double x, double y, double xv = 0, double yv = 0, uint32_t flags = 0, int32_t category = 0,
                         int32_t colour = 0xFFFFFF, double alpha = 1.0)
    {
        return Number("physics_particle_create",
                      {N(flags), N(x), N(y), N(xv), N(yv), N(colour), N(alpha), N(category)});
    }
    // Only opens a group's description. A shape call must follow, then physics_particle_group_end,
    // which creates the group and answers its id. The description stays in the world's
    // particleGroupDef, so a later shape call without a new Begin reuses the place and velocities
    // given here.
    static void Begin(double x, double y, double angle = 0, double xv = 0, double yv = 0, double spin = 0,
                      uint32_t groupFlags = 0, int32_t category = 0, uint32_t flags = 0)
    {
        Call("physics_particle_group_begin", {N(flags), N(groupFlags), N(x), N(y), N(angle), N(xv), N(yv), N(spin),
                                               N(0xFFFFFF), N(1), N(1), N(category)});
    }
    // The half sizes are in pixels. The result is the group's slot in the world's particleGroups,
    // or -1 when the shape or place is refused.
    static int32_t Box(double x, double y, double hw, double hh, double xv = 0, double yv = 0,
                       uint32_t groupFlags = 0)
    {
        Begin(x, y, 0, xv, yv, 0, groupFlags);
        Call("physics_particle_group_box", {N(hw), N(hh)});
        return int32_t(Number("physics_particle_group_end", {}));
    }
    static int32_t Circle(double x, double y, double r)
    {
        Begin(x, y);
        Call("physics_particle_group_circle", {N(r)});
        return int32_t(Number("physics_particle_group_end", {}));
    }
    static double Count() { return Number("physics_particle_count", {}); }
    static double GroupValue(const char* name, int32_t group) { return Number(name, {N(group)}); }
    // Positions are stored in metres, so dividing by the scale of 0.1 turns 10 m into 100 pixels.
    // An index is good only until a step removes a lower particle and the later ones move down.
    static b2Vec2 Pixels(int32_t i) { return (1.0f / World()->scale) * System().positions[size_t(i)]; }
    static void NoGravity() { World()->SetGravity(0.0f, 0.0f); }

    int32_t NewBuffer()
    {
        // 64 bytes are enough for the largest case read back here: two particles of 28 bytes
        // written from offset 4 end at byte 60, so the marker byte after them still lies inside
        // the buffer.
        buffers.push_back(Buffer_Create(64, BUFFER_GROW, 1));
        return buffers.back();
    }
    std::vector<int32_t> buffers;
};

// Bytes of a buffer from an offset.
std::vector<uint8_t> Bytes(int32_t buffer, int32_t from, int32_t count)
{
    // There is no range check: from + count must stay within the buffer. The bytes are copied out,
    // so later writes to the buffer don't change a result already taken.
    const uint8_t* p = Buffer_Get(buffer)->Data() + from;
    return std::vector<uint8_t>(p, p + count);
}

// Appends the value's bytes as they lie in memory, with no padding between fields, which builds
// the packed layout the data buffers are compared with. T must be trivially copyable for memcpy to
// be valid.
template <class T>
void Put(std::vector<uint8_t>* out, T value)
{
    uint8_t b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    out->insert(out->end(), b, b + sizeof(T));
}

// One particle shows both orders. The script colour 0x0000FF has red in its low byte, so the store
// holds r = 255. The data word has alpha on top and red next, giving 0x7FFF0000. Alpha 0.5 is
// 127.5 of 255 and is cut to 127, not rounded up.
TEST_F(PhysicsParticles, ColourBytesAndDataColourFollowTheirOwnOrders)
{
    Start({});
    ASSERT_EQ(Create(10, 20, 0, 0, 0, 7, 0x0000FF, 0.5), 0.0);
    const PhysicsParticleColour c = System().colours[0];
    EXPECT_EQ(std::vector<int>({c.r, c.g, c.b, c.a}), std::vector<int>({255, 0, 0, 127}));
    const int32_t b = NewBuffer();
    Call("physics_particle_get_data", {N(b), N(PHYSICS_DATA_COLOUR)});
    uint32_t word = 0;
    std::memcpy(&word, Buffer_Get(b)->Data(), 4);
    EXPECT_EQ(word, 0x7FFF0000u);
}

TEST_F(PhysicsParticles, DataLiesAtThePositionInFieldOrderForEveryMaskAndThePositionStays)
{
    Start({});
    struct P {
        uint32_t flags;
        float x, y, xv, yv;
        int32_t colour;
        double alpha;
        int32_t category;
    };
    // The second particle has negative coordinates, a negative category and alpha 0, so a lost
    // sign or a skipped zero shows up in the byte comparison.
    const P ps[] = {{1, 10, 20, 30, -40, 0x112233, 1.0, 5}, {0x80, -5, 2.5, 0, 60, 0x0000FF, 0.0, -3}};
    for (const P& p : ps) Create(p.x, p.y, p.xv, p.yv, p.flags, p.category, p.colour, p.alpha);
    // The script colours with red and blue exchanged and alpha on top: 0x112233 at alpha 1 becomes
    // 0xFF332211, and 0x0000FF at alpha 0 becomes 0x00FF0000.
    const uint32_t colours[] = {0xFF332211u, 0x00FF0000u};
    const int32_t b = NewBuffer();
    // Each of the five low bits adds one field: 1 flags, 2 position, 4 velocity, 8 colour, 16
    // category. The 32 masks cover every combination, including 0, which must write nothing.
    for (uint32_t mask = 0; mask < 32; ++mask) {
        SCOPED_TRACE(mask);
        std::vector<uint8_t> expected;
        for (int k = 0; k < 2; ++k) {
            const P& p = ps[k];
            if (mask & 1) Put(&expected, p.flags);
            // The expected position is read back from the store and not taken from p, because
            // going to metres and back can change a float's last bits and the comparison is byte
            // for byte. Velocities are compared with the input itself, so these must return
            // exactly.
            if (mask & 2) Put(&expected, float(Pixels(k).x)), Put(&expected, float(Pixels(k).y));
            if (mask & 4) Put(&expected, p.xv), Put(&expected, p.yv);
            if (mask & 8) Put(&expected, colours[k]);
            if (mask & 16) Put(&expected, p.category);
        }
        // A position other than 0 shows that writing begins at the buffer's own position, and that
        // the call leaves this position where it was.
        Buffer_Get(b)->Seek(0, 4);
        // The fill is renewed for each mask; otherwise bytes left by an earlier mask could pass
        // for output of this one.
        std::memset(Buffer_Get(b)->Data(), 0xEE, size_t(Buffer_Get(b)->Size()));
        Call("physics_particle_get_data", {N(b), N(mask)});
        EXPECT_EQ(Buffer_Get(b)->Position(), 4);
        EXPECT_EQ(Bytes(b, 4, int32_t(expected.size())), expected);
        EXPECT_EQ(Bytes(b, 4 + int32_t(expected.size()), 1), std::vector<uint8_t>{0xEE}) << "nothing more";
    }
    // Flags and position: 12 bytes per particle, in pixels.
    Buffer_Get(b)->Seek(0, 0);
    std::memset(Buffer_Get(b)->Data(), 0xEE, size_t(Buffer_Get(b)->Size()));
    // Particle 1's flags take bytes 0 to 3 and its position bytes 4 to 11, so byte 12 must still
    // hold the fill.
    Call("physics_particle_get_data_particle", {N(1), N(b), N(0x03)});
    float xy[2];
    std::memcpy(xy, Buffer_Get(b)->Data() + 4, 8);
    EXPECT_NEAR(xy[0], -5.0f, 1e-5f);
    EXPECT_NEAR(xy[1], 2.5f, 1e-5f);
    EXPECT_EQ(Bytes(b, 12, 1), std::vector<uint8_t>{0xEE}) << "one particle";
}

TEST_F(PhysicsParticles, DataRangesOutsideTheParticlesWriteNothingAndAMissingBufferRaises)
{
    Start({});
    Create(1, 1);
    const int32_t b = NewBuffer();
    std::memset(Buffer_Get(b)->Data(), 0xEE, 8);
    // With a single particle the only valid index is 0, so -1 and 1 are the nearest values on
    // either side. The group call below names slot 0 while no group has been made.
    for (int index : {-1, 1}) Call("physics_particle_get_data_particle", {N(index), N(b), N(0x1F)});
    Call("physics_particle_group_get_data", {N(0), N(b), N(0x1F)});
    EXPECT_EQ(Bytes(b, 0, 1), std::vector<uint8_t>{0xEE});
    for (const char* name : {"physics_particle_get_data", "physics_particle_group_get_data",
                             "physics_particle_get_data_particle"}) {
        std::vector<RValue> args(3, N(0));
        // The buffer is the first argument of physics_particle_get_data but the second of the
        // other two, which take a particle or group first.
        args[std::string(name) == "physics_particle_get_data" ? 0 : 1] = N(9999);
        RValue result = RValue_Undefined();
        EXPECT_EQ(ErrorOf([&] { CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.data()); }),
                  "Illegal Buffer Index")
            << name;
        // The answer is -1 even though the call raises, so a script that goes on after the error
        // still gets a number.
        EXPECT_EQ(result.val, -1.0) << name;
    }
}

// Every particle row in a room without a world: its own text, and -1 kept where it answers.
TEST_F(PhysicsParticles, WithoutAWorldEachRowRaisesItsOwnText)
{
    // The false asks for a room without a physics world, which is the state each row below needs.
    Start({}, false);
    struct Row {
        const char* builtin;
        int args;
        const char* named;  // the name the text gives
        bool answers;
    };
    // The name in the text can't be worked out from the built-in's name, so each row spells it
    // out: both draw calls say physics_particles_draw, and the five parameter getters drop their
    // "get_".
    const Row rows[] = {
        {"physics_particle_create", 8, "physics_particle_create", true},
        {"physics_particle_delete", 1, "physics_particle_delete", false},
        {"physics_particle_delete_region_circle", 3, "physics_particle_delete_region_circle", false},
        {"physics_particle_delete_region_box", 4, "physics_particle_delete_region_box", false},
        {"physics_particle_delete_region_poly", 1, "physics_particle_delete_region_poly", false},
        {"physics_particle_set_flags", 2, "physics_particle_set_flags", false},
        {"physics_particle_set_category_flags", 2, "physics_particle_set_category_flags", false},
        {"physics_particle_draw", 4, "physics_particles_draw", false},
        {"physics_particle_draw_ext", 9, "physics_particles_draw", false},
        {"physics_particle_count", 0, "physics_particle_count", true},
        {"physics_particle_get_data", 2, "physics_particle_data", true},
        {"physics_particle_get_data_particle", 3, "physics_particle_get_data_particle", true},
        {"physics_particle_group_begin", 12, "physics_particle_group_begin", false},
        {"physics_particle_group_circle", 1, "physics_particle_group_circle", false},
        {"physics_particle_group_box", 2, "physics_particle_group_box", false},
        {"physics_particle_group_polygon", 0, "physics_particle_group_polygon", false},
        {"physics_particle_group_add_point", 2, "physics_particle_group_add_point", false},
        {"physics_particle_group_end", 0, "physics_particle_group_end", true},
        {"physics_particle_group_join", 2, "physics_particle_group_join", false},
        {"physics_particle_group_delete", 1, "physics_particle_group_delete", false},
        {"physics_particle_group_count", 1, "physics_particle_group_count", true},
        {"physics_particle_group_get_data", 3, "physics_particle_group_get_data", true},
        {"physics_particle_group_get_mass", 1, "physics_particle_group_get_mass", true},
        {"physics_particle_group_get_inertia", 1, "physics_particle_group_get_inertia", true},
        {"physics_particle_group_get_centre_x", 1, "physics_particle_group_get_centre_x", true},
        {"physics_particle_group_get_centre_y", 1, "physics_particle_group_get_centre_y", true},
        {"physics_particle_group_get_vel_x", 1, "physics_particle_group_get_vel_x", true},
        {"physics_particle_group_get_vel_y", 1, "physics_particle_group_get_vel_y", true},
        {"physics_particle_group_get_ang_vel", 1, "physics_particle_group_get_ang_vel", true},
        {"physics_particle_group_get_x", 1, "physics_particle_group_get_x", true},
        {"physics_particle_group_get_y", 1, "physics_particle_group_get_y", true},
        {"physics_particle_group_get_angle", 1, "physics_particle_group_get_angle", true},
        {"physics_particle_set_group_flags", 2, "physics_particle_set_group_flags", false},
        {"physics_particle_get_group_flags", 1, "physics_particle_get_group_flags", true},
        {"physics_particle_get_max_count", 0, "physics_particle_max_count", true},
        {"physics_particle_get_radius", 0, "physics_particle_radius", true},
        {"physics_particle_get_density", 0, "physics_particle_density", true},
        {"physics_particle_get_damping", 0, "physics_particle_damping", true},
        {"physics_particle_get_gravity_scale", 0, "physics_particle_gravity_scale", true},
        {"physics_particle_set_max_count", 1, "physics_particle_set_max_count", false},
        {"physics_particle_set_radius", 1, "physics_particle_set_radius", false},
        {"physics_particle_set_density", 1, "physics_particle_set_density", false},
        {"physics_particle_set_damping", 1, "physics_particle_set_damping", false},
        {"physics_particle_set_gravity_scale", 1, "physics_particle_set_gravity_scale", false},
    };
    // Catches a row lost or added by accident when the table is edited, which the loop alone would
    // not notice.
    EXPECT_EQ(std::size(rows), 44u);
    for (const Row& row : rows) {
        std::vector<RValue> args(size_t(row.args), N(0));
        RValue result = RValue_Undefined();
        EXPECT_EQ(ErrorOf([&] { CallBuiltinByName(row.builtin, &result, nullptr, nullptr, row.args, args.data()); }),
                  std::string(row.named) + "() The current room does not have a physics world representation")
            << row.builtin;
        // A result that is not a number is replaced by -999, so it fails the comparison instead of
        // passing on whatever its val holds. Rows that don't answer must leave the result
        // undefined, as it was set before the call.
        if (row.answers) EXPECT_EQ(result.kind == KIND_NUMBER ? result.val : -999.0, -1.0) << row.builtin;
        else EXPECT_EQ(result.kind, KIND_UNDEFINED) << row.builtin;
    }
}

TEST_F(PhysicsParticles, GlobalParametersHaveOurDefaultsAndTheRadiusIsInPixels)
{
    Start({});
    // A maximum of 0 sets no limit: the other tests create their particles under this default.
    EXPECT_EQ(Number("physics_particle_get_max_count", {}), 0.0);
    // The default radius of 1 m at 0.1 m per pixel reads as 10 pixels. Setting works the other
    // way, so 5 pixels are stored as 0.5 m.
    EXPECT_NEAR(Number("physics_particle_get_radius", {}), 10.0, 1e-4);
    EXPECT_EQ(Number("physics_particle_get_density", {}), 1.0);
    EXPECT_EQ(Number("physics_particle_get_damping", {}), 1.0);
    EXPECT_EQ(Number("physics_particle_get_gravity_scale", {}), 1.0);
    Call("physics_particle_set_radius", {N(5)});
    EXPECT_NEAR(System().GetParticleRadius(), 0.5f, 1e-6f);
    Call("physics_particle_set_max_count", {N(2)});
    EXPECT_EQ(Create(0, 0), 0.0);
    EXPECT_EQ(Create(0, 0), 1.0);
    EXPECT_EQ(Create(0, 0), -1.0) << "beyond the maximum";
    EXPECT_EQ(Count(), 2.0);
    // The grid is sized by the radius: one that is not above 0 is refused.
    ExpectRefusals({{"radius 0", [] { Call("physics_particle_set_radius", {N(0)}); }},
                    {"radius -3", [] { Call("physics_particle_set_radius", {N(-3)}); }},
                    {"position NaN", [] { Create(std::nan(""), 0); }}});
    // The radius and the count are checked again because a refusal must leave the state untouched
    // as well as report the bad value.
    EXPECT_NEAR(System().GetParticleRadius(), 0.5f, 1e-6f);
    EXPECT_EQ(Count(), 2.0);
}

// Setting flags replaces the old value and does not add bits to it: the particles at 0x100 end at
// 1. Index 3 is one past the last of the three particles and changes nothing.
TEST_F(PhysicsParticles, FlagsAreSetByIndexAndByCategory)
{
    Start({});
    for (int32_t category : {3, 4, 3}) Create(0, 0, 0, 0, 0, category);
    Call("physics_particle_set_flags", {N(1), N(0x20)});
    Call("physics_particle_set_flags", {N(3), N(0x40)});
    EXPECT_EQ(System().flags, (std::vector<uint32_t>{0, 0x20, 0}));
    Call("physics_particle_set_category_flags", {N(3), N(0x100)});
    EXPECT_EQ(System().flags, (std::vector<uint32_t>{0x100, 0x20, 0x100}));
    Call("physics_particle_set_category_flags", {N(0), N(1)});
    EXPECT_EQ(System().flags, (std::vector<uint32_t>{1, 1, 1})) << "category 0 is every particle";
}

// The box is created first, so its particles take the lowest indices and particle 0 is in the
// group. The three singles follow with categories 10, 11 and 12, and before - 2 is the middle one.
// Index before is one past the end and is ignored. After the step two particles are gone, so
// category 10 moves from before - 3 to before - 4, and 12 from before - 1 to before - 3.
TEST_F(PhysicsParticles, DeletionWaitsForTheStepThenIndicesCloseUp)
{
    Start({});
    NoGravity();
    const int32_t g = Box(100, 50, 20, 20);
    const int32_t inGroup = int32_t(GroupValue("physics_particle_group_count", g));
    ASSERT_GT(inGroup, 1);
    for (int32_t k = 0; k < 3; ++k) Create(200 + 30 * k, 50, 0, 0, 0, 10 + k);
    const int32_t before = int32_t(Count());
    Call("physics_particle_delete", {N(0)});
    Call("physics_particle_delete", {N(before - 2)});
    Call("physics_particle_delete", {N(before)});
    EXPECT_EQ(Count(), before) << "until the next step";
    Frames(1);
    EXPECT_EQ(Count(), before - 2);
    EXPECT_EQ(GroupValue("physics_particle_group_count", g), inGroup - 1);
    EXPECT_EQ(System().categories[size_t(before - 4)], 10);
    EXPECT_EQ(System().categories[size_t(before - 3)], 12) << "the one after the gap moved down";
}

TEST_F(PhysicsParticles, RegionDeletionsCountWhatTheyDestroyAndAnEmptiedGroupKeepsItsSlot)
{
    Start({});
    NoGravity();
    // A row of single particles at x = 0, 20, ..., 180 and y = 100.
    for (int32_t k = 0; k < 10; ++k) Create(20 * k, 100);
    const int32_t g = Box(400, 100, 20, 20);
    const int32_t inGroup = int32_t(GroupValue("physics_particle_group_count", g));
    CPhysicsWorld* w = World();
    // The circle reaches x = 25 and takes the particles at 0 and 20. They stay in the store until
    // the step, so the same call again must skip those already marked, or it would count them
    // twice.
    EXPECT_EQ(PhysicsWorld_DeleteParticlesInCircle(w, 0, 100, 25), 2);
    EXPECT_EQ(PhysicsWorld_DeleteParticlesInCircle(w, 0, 100, 25), 0) << "already going";
    // The box spans x = 75 to 105 and takes 80 and 100.
    EXPECT_EQ(PhysicsWorld_DeleteParticlesInBox(w, 90, 100, 15, 5), 2);
    // At y = 100 the triangle's edges cross at x = 133.75 and 171.25, which puts 140 and 160
    // inside and leaves 120 and 180 outside.
    const float triangle[] = {125, 90, 175, 90, 160, 130};
    EXPECT_EQ(PhysicsWorld_DeleteParticlesInPolygon(w, triangle, 3), 2) << "140 and 160; 180 is outside";
    EXPECT_EQ(PhysicsWorld_DeleteParticlesInBox(w, 400, 100, 40, 40), inGroup);
    Frames(1);
    // The singles at 40, 60, 120 and 180 remain.
    EXPECT_EQ(Count(), 4.0);
    EXPECT_EQ(GroupValue("physics_particle_group_count", g), 0.0);
    EXPECT_NEAR(GroupValue("physics_particle_group_get_x", g), 400.0, 1e-3) << "the slot still holds the group";
    EXPECT_EQ(Box(0, 0, 5, 5), g + 1) << "the emptied group's slot is not free";

    // The script form takes a list of x, y values; a polygon whose hull has fewer than 3 points
    // destroys nothing (raising only in debug mode).
    RValue list = RValue_Undefined();
    CallBuiltinByName("ds_list_create", &list, nullptr, nullptr, 0, nullptr);
    const int32_t id = int32_t(list.val);
    // Four corners of a box from (-10, 90) to (50, 110), then a ninth value with no partner. The
    // count expected below is that of the four corners alone: only the particle at x = 40 lies
    // inside, since the new group's one is at y = 0.
    for (double v : {-10.0, 90.0, 50.0, 90.0, 50.0, 110.0, -10.0, 110.0, 7.0}) {
        RValue args[2] = {N(id), N(v)};
        RValue r = RValue_Undefined();
        CallBuiltinByName("ds_list_add", &r, nullptr, nullptr, 2, args);
    }
    Call("physics_particle_delete_region_poly", {N(id)});
    Frames(1);
    EXPECT_EQ(Count(), 4.0) << "the new group's one particle came, the one at x = 40 went";
    EXPECT_EQ(ErrorOf([] { Call("physics_particle_delete_region_poly", {N(9999)}); }),
              "Data structure with index does not exist.");
    // The three points lie on one line, so their hull has no area.
    ExpectRefusals({{"a line", [w] {
                         const float line[] = {0, 0, 10, 10, 20, 20};
                         EXPECT_EQ(PhysicsWorld_DeleteParticlesInPolygon(w, line, 3), 0);
                     }}});
    // The list has to be destroyed here, as the fixture's TearDown frees only buffers.
    RValue args[1] = {N(id)};
    RValue r = RValue_Undefined();
    CallBuiltinByName("ds_list_destroy", &r, nullptr, nullptr, 1, args);
}

TEST_F(PhysicsParticles, GroupIdsTakeTheFirstFreeSlotAndTheSlotsGrowByHalf)
{
    Start({});
    NoGravity();
    // The lengths agree with (old + 1) * 3 / 2 in whole numbers: 0 gives 1, 1 gives 3, and 3 gives
    // 6. The third group fits in a slot that is already there.
    const size_t lengths[] = {1, 3, 3, 6};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(Box(50 * k, 0, 5, 5), k);
        EXPECT_EQ(World()->particleGroups.size(), lengths[k]) << k;
    }
    // Deleting a group frees its slot at once, with no step in between, unlike a group that has
    // merely lost its particles. The next group takes slot 1, and the one after it finds 0 to 3
    // taken and gets 4.
    Call("physics_particle_group_delete", {N(1)});
    EXPECT_EQ(Box(0, 100, 5, 5), 1);
    EXPECT_EQ(Box(0, 200, 5, 5), 4);
}

TEST_F(PhysicsParticles, JoiningKeepsTheGroupUnderTheFirstIdWithOneRangeAndFreesTheOther)
{
    Start({});
    NoGravity();
    // The order of creation matters: b's particles lie between those of a and c, so joining a with
    // c can't give one unbroken range unless b's particles are moved.
    const int32_t a = Box(0, 0, 10, 10), b = Box(100, 0, 5, 5), c = Box(200, 0, 20, 5);
    const double na = GroupValue("physics_particle_group_count", a);
    const double nc = GroupValue("physics_particle_group_count", c);
    Call("physics_particle_group_join", {N(a), N(c)});
    EXPECT_EQ(GroupValue("physics_particle_group_count", a), na + nc);
    EXPECT_EQ(World()->particleGroups[size_t(c)], nullptr);
    const PhysicsParticleGroup* joined = PhysicsWorld_GetParticleGroup(World(), a);
    // Each particle points back to its group, so c's particles must now name the joined group; a
    // pointer left behind would refer to a group that is gone.
    for (int32_t i = joined->GetBufferIndex(); i < joined->GetBufferIndex() + joined->GetParticleCount(); ++i)
        EXPECT_EQ(System().groupOf[size_t(i)], joined) << i;
    const PhysicsParticleGroup* other = PhysicsWorld_GetParticleGroup(World(), b);
    EXPECT_EQ(other->GetBufferIndex(), int32_t(na + nc)) << "b's range follows the joined one";
    Call("physics_particle_group_join", {N(a), N(a)});
    EXPECT_NE(World()->particleGroups[size_t(a)], nullptr) << "a group is not joined to itself";
    EXPECT_EQ(Box(0, 300, 5, 5), c) << "the freed slot is taken again";
}

TEST_F(PhysicsParticles, GroupGettersOfAFreeOrMissingSlotAnswerZero)
{
    Start({});
    Box(0, 0, 5, 5);
    Call("physics_particle_group_delete", {N(0)});
    // Of the ids tried, 0 is a slot that was used and then freed, -1 lies below the slots and 7
    // beyond them.
    for (const char* name :
         {"physics_particle_group_count", "physics_particle_group_get_mass", "physics_particle_group_get_inertia",
          "physics_particle_group_get_centre_x", "physics_particle_group_get_centre_y",
          "physics_particle_group_get_vel_x", "physics_particle_group_get_vel_y",
          "physics_particle_group_get_ang_vel", "physics_particle_group_get_x", "physics_particle_group_get_y",
          "physics_particle_group_get_angle", "physics_particle_get_group_flags"})
        for (int32_t id : {0, -1, 7}) EXPECT_EQ(GroupValue(name, id), 0.0) << name << " " << id;
}

TEST_F(PhysicsParticles, GroupShapesFillTheirLatticeWithMassCentreAndTransform)
{
    Start({});
    NoGravity();
    const double r = 100;
    const int32_t g = Circle(160, 120, r);
    const double n = GroupValue("physics_particle_group_count", g);
    // One particle per spacing square: 31416 square pixels over 225 is about 140. The tenth of
    // slack covers lattice points falling just inside or outside the rim.
    const double expected = kPi * r * r / (kSpacingPixels * kSpacingPixels);
    EXPECT_NEAR(n, expected, expected * 0.1);
    const double s = 1.5;  // metres
    // Each particle weighs the density times one spacing square, 1.0 * 1.5 * 1.5 = 2.25, whatever
    // its radius.
    EXPECT_NEAR(GroupValue("physics_particle_group_get_mass", g), n * 1.0 * s * s, 1e-3);
    // The centre is worked out from the particles, and a lattice need not lie evenly about the
    // middle, hence half a pixel of slack. The x and y getters below read the group's transform,
    // which is the place given to Begin, so they are held to a closer limit.
    EXPECT_NEAR(GroupValue("physics_particle_group_get_centre_x", g), 160.0, 0.5);
    EXPECT_NEAR(GroupValue("physics_particle_group_get_centre_y", g), 120.0, 0.5);
    EXPECT_NEAR(GroupValue("physics_particle_group_get_x", g), 160.0, 1e-3);
    EXPECT_NEAR(GroupValue("physics_particle_group_get_y", g), 120.0, 1e-3);
    for (int32_t i = 0; i < int32_t(n); ++i) EXPECT_LE((Pixels(i) - b2Vec2(160, 120)).Length(), r + 1e-3) << i;

    // A box of zero half width is one pixel wide: one column of particles.
    Call("physics_particle_group_box", {N(0), N(10)});
    // The cast holds because the call just before stored a polygon shape in the description.
    // Vertex 2 of a Box2D box is its corner at plus half width, plus half height, so the 10 pixels
    // given read as 1.0 m.
    const auto* box = static_cast<const b2PolygonShape*>(World()->particleGroupDef.shape.get());
    EXPECT_NEAR(box->m_vertices[2].x, 0.1f, 1e-6f);
    EXPECT_NEAR(box->m_vertices[2].y, 1.0f, 1e-6f);

    // A polygon is its points' hull; fewer than 3 makes no group (raising only in debug mode).
    Begin(0, 300);
    Call("physics_particle_group_polygon", {});
    for (auto [x, y] : {std::pair{0, 0}, {60, 0}, {30, 60}}) Call("physics_particle_group_add_point", {N(x), N(y)});
    EXPECT_EQ(Number("physics_particle_group_end", {}), g + 1.0);
    EXPECT_GT(GroupValue("physics_particle_group_count", g + 1), 3.0);
    ExpectRefusals({{"two points", [] {
                         Call("physics_particle_group_polygon", {});
                         Call("physics_particle_group_add_point", {N(0), N(0)});
                         Call("physics_particle_group_add_point", {N(10), N(0)});
                         EXPECT_EQ(Number("physics_particle_group_end", {}), -1.0);
                     }},
                    {"a box of NaN", [] {
                         Call("physics_particle_group_box", {N(std::nan("")), N(1)});
                         EXPECT_EQ(Number("physics_particle_group_end", {}), -1.0);
                     }},
                    {"a box too large to fill", [] {
                         // At 15 pixels of spacing this box would need about 1.3 million particles
                         // along each side, so it has to be refused before anything is allocated
                         // for it.
                         Call("physics_particle_group_box", {N(1e7), N(1e7)});
                         EXPECT_EQ(Number("physics_particle_group_end", {}), -1.0);
                     }},
                    {"a place of NaN", [] {
                         Begin(std::nan(""), 0);
                         Call("physics_particle_group_circle", {N(30)});
                         EXPECT_EQ(Number("physics_particle_group_end", {}), -1.0);
                     }}});
    // Circle calls Begin first, which replaces the NaN place left by the last refusal.
    EXPECT_EQ(Circle(0, 0, 10), g + 2) << "no refused group took a slot";
}

TEST_F(PhysicsParticles, GroupVelocitiesFollowSpinAndTheAngleReadsBackUnnegated)
{
    Start({});
    NoGravity();
    Begin(100, 100, 30, 20, -10, 90);
    Call("physics_particle_group_circle", {N(40)});
    const int32_t g = int32_t(Number("physics_particle_group_end", {}));
    // The angle was given as 30 and reads back as -30: the sign is turned on the way in and not
    // turned back by the getter.
    EXPECT_NEAR(GroupValue("physics_particle_group_get_angle", g), -30.0, 1e-3);
    const float w = 90.0f * kPi / 180.0f;
    const PhysicsParticleSystem& sys = System();
    for (int32_t i = 0; i < sys.GetParticleCount(); ++i) {
        const b2Vec2 r = Pixels(i) - b2Vec2(100, 100);
        const b2Vec2 v = (1.0f / World()->scale) * sys.velocities[size_t(i)];
        // Each particle starts with the group's velocity plus the spin about its place: (20 - w *
        // r.y, -10 + w * r.x), with w about 1.571 radians per second. A particle 30 pixels to the
        // right of the centre therefore starts at about (20, 37.1).
        EXPECT_NEAR(v.x, 20.0f - w * r.y, 1e-2f) << i;
        EXPECT_NEAR(v.y, -10.0f + w * r.x, 1e-2f) << i;
    }
    // The spin's shares cancel in the mean over the group, which leaves the velocity given to
    // Begin. The slack allows for a lattice not quite even about the centre.
    EXPECT_NEAR(GroupValue("physics_particle_group_get_vel_x", g), 20.0, 0.1);
    EXPECT_NEAR(GroupValue("physics_particle_group_get_vel_y", g), -10.0, 0.1);
    EXPECT_NEAR(GroupValue("physics_particle_group_get_ang_vel", g), 90.0, 0.5);
    EXPECT_GT(GroupValue("physics_particle_group_get_inertia", g), 0.0);
    Call("physics_particle_set_group_flags", {N(g), N(5)});
    EXPECT_EQ(GroupValue("physics_particle_get_group_flags", g), 5.0);
}

TEST_F(PhysicsParticles, FreeParticlesFallByGravityTimesTheirScale)
{
    Start({});
    for (double scale : {1.0, 0.5, 0.0}) {
        SCOPED_TRACE(scale);
        Call("physics_particle_set_gravity_scale", {N(scale)});
        const int32_t i = int32_t(Create(100, 0));
        Frames(60);
        // 10 m/s² for 1 s: 5 m, 50 pixels.
        const float fell = Pixels(i).y;
        // Moving in steps overshoots the exact 50 pixels a little: 60 steps that update the
        // velocity first give 10 / 3600 * 1830 = 5.083 m, or 50.8 pixels. The slack shrinks with
        // the scale, so at scale 0 the particle must not move.
        EXPECT_NEAR(fell, 50.0 * scale, 1.0 * scale + 1e-4);
        // Removed before the next round, which creates its particle at the same place; one left
        // there would push it.
        Call("physics_particle_delete", {N(i)});
        Frames(1);
    }
}

TEST_F(PhysicsParticles, OverlappingParticlesSeparateAndWallParticlesStayPut)
{
    Start({});
    NoGravity();
    // The two start 1 pixel apart. With gravity off, only their push on each other can bring them
    // to at least 13.5 pixels.
    Create(100, 100);
    Create(101, 100);
    Frames(30);
    EXPECT_GE((Pixels(1) - Pixels(0)).Length(), 0.9f * kSpacingPixels);

    World()->SetGravity(0.0f, 10.0f);
    // A floor of wall particles, one particle dropped onto it.
    for (int32_t k = -3; k <= 3; ++k) Create(200 + 10 * k, 200, 5, 0, PHYSICS_PARTICLE_WALL);
    const int32_t dropped = int32_t(Create(200, 150));
    Frames(120);
    for (int32_t k = 0; k < 7; ++k) {
        // The wall particles follow the first two, hence 2 + k. They were created 10 pixels apart,
        // closer than the spacing, and with a velocity of 5, so exact equality shows that neither
        // pressure, gravity nor their own velocity moves them.
        EXPECT_EQ(Pixels(2 + k), b2Vec2(200.0f + 10.0f * float(k - 3), 200.0f)) << k;
        EXPECT_EQ(System().velocities[size_t(2 + k)], b2Vec2(0.0f, 0.0f)) << k;
    }
    // y grows downwards, so resting on the wall means a smaller y: above 192.5 pixels for a wall
    // at 200.
    EXPECT_LT(Pixels(dropped).y, 200.0f - 0.5f * kSpacingPixels) << "it rests on the wall";
}

TEST_F(PhysicsParticles, ParticlesComeToRestOnAStaticFloor)
{
    // Three ground boxes side by side: 192 pixels of floor.
    Start({At(kGround, 100002, 80, 150), At(kGround, 100003, 144, 150), At(kGround, 100004, 208, 150)});
    // The floor's edges are read from the middle box's fixture, so the test doesn't depend on the
    // ground object's size. The top is the lower bound, as y grows downwards.
    const b2AABB ground = Body(Find(100003))->GetFixtureList()->GetAABB(0);
    const float top = ground.lowerBound.y / World()->scale;
    const float middle = (ground.lowerBound.x + ground.upperBound.x) / 2 / World()->scale;
    const int32_t g = Box(middle, top - 40, 20, 20);
    const int32_t n = int32_t(GroupValue("physics_particle_group_count", g));
    // Half sizes of 20 pixels hold three rows of three at 15 pixels of spacing. The group's lower
    // edge starts 20 pixels above the floor, so it has to fall before it can rest.
    ASSERT_EQ(n, 9);
    Frames(240);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_LT(Pixels(i).y, top) << i;
        EXPECT_LT(System().velocities[size_t(i)].Length() / World()->scale, 2.0f) << i;
    }
}

TEST_F(PhysicsParticles, AGroupPushesALightDynamicBox)
{
    Start({At(kPlain, 100003, 200, 100)});
    NoGravity();
    const double fixture = Number("physics_fixture_create", {});
    Call("physics_fixture_set_box_shape", {N(fixture), N(8), N(8)});
    // The density is set before the fixture is bound, so that the body gets its small mass from
    // it.
    Call("physics_fixture_set_density", {N(fixture), N(0.1)});
    ASSERT_GE(Number("physics_fixture_bind", {N(fixture), N(100003)}), 0.0);
    b2Body* box = Body(Find(100003));
    ASSERT_NE(box, nullptr);
    // The group's right edge starts at 170 and the box's left edge is at 192. At 100 pixels per
    // second the particles cross that gap in under a quarter of a second, well within the 30
    // frames.
    Box(150, 100, 20, 20, 100, 0);
    Frames(30);
    EXPECT_GT(box->GetLinearVelocity().x, 0.1f);
    // Gravity that overflows to infinity leaves the particles, never the body they touch.
    World()->SetGravity(0.0f, 10.0f);
    // 10 * 1e38 is beyond the largest float, about 3.4e38, so the particles' gravity becomes
    // infinite while they are still near the box.
    Call("physics_particle_set_gravity_scale", {N(1e38)});
    Frames(5);
    EXPECT_TRUE(box->GetPosition().IsValid() && box->GetLinearVelocity().IsValid());
    Call("physics_fixture_delete", {N(fixture)});
}

TEST_F(PhysicsParticles, ARigidGroupMovesItsTransformAndOthersKeepIt)
{
    Start({});
    NoGravity();
    // 60 pixels per second for 30 frames is 30 pixels, from 100 to 130. The loose group is pushed
    // the same way from 100 pixels further down, too far for the two to touch.
    const int32_t rigid = Box(100, 100, 20, 20, 60, 0, PHYSICS_GROUP_RIGID);
    const int32_t loose = Box(100, 200, 20, 20, 60, 0);
    Frames(30);
    EXPECT_NEAR(GroupValue("physics_particle_group_get_x", rigid), 130.0, 1.0);
    // Without the rigid flag the transform stays where the group was made, while its centre,
    // worked out from the particles, moves on with them.
    EXPECT_NEAR(GroupValue("physics_particle_group_get_x", loose), 100.0, 1e-3);
    EXPECT_NEAR(GroupValue("physics_particle_group_get_centre_x", loose), 130.0, 1.0);
}

TEST_F(PhysicsParticles, TheWorldTakesItsGroupsAndParticlesWithIt)
{
    Start({});
    for (int32_t k = 0; k < 3; ++k) Box(40 * k, 0, 10, 10);
    // A particle outside any group, together with the emptied slot 1 and its particles still
    // waiting for a step, gives the world's removal each kind of content to deal with: held slots,
    // a null slot, grouped and single particles.
    Create(0, 0);
    Call("physics_particle_group_delete", {N(1)});
    Run_GotoRoom(1);
    EXPECT_EQ(World(), nullptr);
}

}  // namespace
