/*
 * Gives scripts their physics functions: worlds, fixtures, forces, joints and particles. A
 * built-in reads its arguments by index, uses the small helpers at the top to find the world,
 * fixture, body or joint it needs, and then passes the work to the physics classes. Those helpers
 * raise the script error themselves and return null, so their callers just stop. Families of
 * similar built-ins are generated by macros that share the checks and the default result. The
 * table at the end ties script names to handlers and is registered in one call.
 */
#include "runner/Physics/Physics.h"

#include <algorithm>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsFixture_Class.h"
#include "runner/Physics/PhysicsJoint.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Platform/Console.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Tables.h"

namespace {
constexpr float kPi = 3.1415927f;
// Also used as the tail of longer messages that start with a function name, so the text has to
// read well after one.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoJoint = "A joint does not exist";

// Box2D works in single precision, so script numbers are narrowed here, once for all built-ins.
float F(RValue* args, int i) { return float(Arg_GetFloat(args, i)); }
int32_t I(RValue* args, int i) { return Arg_GetInt32(args, i); }

// Looked up on every call and not kept, because the current room and its world can change between
// calls. Callers must be ready for null.
CPhysicsWorld* World() { return Room_PhysicsWorld(g_CurrentRoom); }

CPhysicsWorld* NeedWorldOnly()
{
    // Does not look at the room itself; NeedWorld does that first where a missing room deserves
    // its own message.
    if (!World()) VM_Error("%s", kNoWorld);
    return World();
}

// The world, or null after raising the missing room's or world's error.
CPhysicsWorld* NeedWorld()
{
    // A missing room is reported by itself, and the early return keeps the missing-world error
    // from being raised on top of it.
    if (!g_CurrentRoom) {
        VM_Error("%s", kNoRoom);
        return nullptr;
    }
    return NeedWorldOnly();
}

CPhysicsFixture* NeedFixture(RValue* args)
{
    // Fixture built-ins take the fixture id as argument 0, so their own values start at argument
    // 1.
    CPhysicsFixture* fixture = PhysicsFixture_Find(I(args, 0));
    if (!fixture) VM_Error("%s", kNoFixture);
    return fixture;
}

PhysicsBody* SelfBody(CInstance* self)
{
    // Self may be null or some other kind of object behind the same pointer type. The kind is
    // checked before physicsObject is read, since only an instance has that field.
    PhysicsBody* object = self && self->kind == OBJECT_KIND_INSTANCE ? self->physicsObject : nullptr;
    return object && object->body ? object : nullptr;
}

// Self's body in a world; null after raising what is missing.
PhysicsBody* NeedBodyAndWorld(CInstance* self)
{
    PhysicsBody* object = SelfBody(self);
    // The body is tested before the world, so a call that lacks both reports only the missing
    // body.
    if (!object) {
        VM_Error("%s", kNoBody);
        return nullptr;
    }
    return NeedWorldOnly() ? object : nullptr;
}

// For calls that need no scale and no world; NeedBodyAndWorld is the stricter form.
PhysicsBody* NeedBody(CInstance* self)
{
    PhysicsBody* object = SelfBody(self);
    if (!object) VM_Error("%s", kNoBody);
    return object;
}

int32_t StepRate()
{
    // Games in the new format run at the timer's rate, others at the room's speed. The value is
    // sampled when physics_world_create runs, so a later speed change does not reach the world by
    // itself.
    return Game_IsNewFormat() ? g_GameTimer.WholeFramesPerSecond() : CurrentRoom_Speed();
}

// Runs visit for the instances that target names. A visitor returns true to go on and false to
// stop early.
template <typename F>
void ForLiveInstances(int32_t target, CInstance* self, CInstance* other, F&& visit)
{
    InstanceIterator it;
    for (it.Init(target, self, other); QBObjectBase* o = it.Current(); it.Advance()) {
        // The iterator can also yield objects that are not instances, and the cast below is only
        // valid for instances.
        if (o->kind != OBJECT_KIND_INSTANCE) continue;
        auto* inst = static_cast<CInstance*>(o);
        // Instances that are destroyed or deactivated are passed over without ending the walk.
        if (inst->instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) continue;
        if (!visit(inst)) break;
    }
}
}  // namespace

BUILTIN(F_PhysicsWorldCreate)
{
    if (!g_CurrentRoom) {
        VM_Error("%s", kNoRoom);
        return;
    }
    const float scale = F(args, 0);
    // A second call in the same room keeps the world and its bodies and only changes scale and
    // speed. Bodies already made keep their positions and sizes in metres, so they map to
    // different pixel values afterwards.
    if (CPhysicsWorld* world = World()) {
        world->scale = scale;
        world->updateSpeed = StepRate();
    } else {
        // The new world is handed to the room, which owns it from then on.
        Room_SetPhysicsWorld(g_CurrentRoom, Physics_OwnWorld(new CPhysicsWorld(scale, StepRate())));
    }
}

BUILTIN(F_PhysicsWorldGravity)
{
    // Gravity is passed on unscaled, unlike the sizes and positions that scripts give in pixels.
    if (CPhysicsWorld* world = NeedWorld()) world->SetGravity(F(args, 0), F(args, 1));
}

BUILTIN(F_PhysicsWorldUpdateSpeed)
{
    // Stored as given. With 0 or less, the loop in PhysicsWorldUpdate starts at or below zero and
    // takes no step, so the bodies stand still.
    if (CPhysicsWorld* world = NeedWorld()) world->updateSpeed = I(args, 0);
}

BUILTIN(F_PhysicsWorldUpdateIterations)
{
    // One number for both Box2D solvers: higher values settle contacts and joints better but make
    // each sub-step cost more.
    if (CPhysicsWorld* world = NeedWorld()) world->iterations = I(args, 0);
}

BUILTIN(F_PhysicsWorldDrawDebug)
{
    if (CPhysicsWorld* world = NeedWorldOnly()) PhysicsWorld_DrawDebug(world, Arg_GetUInt32(args, 0));
}

BUILTIN(F_PhysicsPauseEnable)
{
    // A paused world takes no step, writes nothing back and runs no collision events; only path
    // movement goes on.
    if (CPhysicsWorld* world = World()) world->paused = Arg_GetBool(args, 0);
    else VM_Error("physics_pause_enable() %s", kNoWorld);
}

// Needs no world, so fixtures can be prepared ahead of it. The id returned is what the other
// fixture built-ins expect as argument 0.
BUILTIN(F_PhysicsFixtureCreate) { RValue_SetReal(result, PhysicsFixture_Create()->id); }

// The statement may use fixture and args and runs only when the fixture was found. It changes the
// definition alone: fixtures bound earlier were made from a copy and keep their values.
#define FIXTURE_SETTER(name, statement)           \
    BUILTIN(name)                                 \
    {                                             \
        CPhysicsFixture* fixture = NeedFixture(args); \
        if (!fixture) return;                     \
        statement;                                \
    }
// Kinematic can only be switched on, and a positive density still makes the body dynamic. Among
// the setters that follow, friction is raised to at least 0, so -0.5 becomes 0. The collision
// group is cut to the 16 bits of Box2D's filter, so 70000 ends up as 4464.
FIXTURE_SETTER(F_PhysicsFixtureSetKinematic, fixture->kinematic = true)
FIXTURE_SETTER(F_PhysicsFixtureSetAwake, fixture->awake = Arg_GetBool(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetDensity, fixture->definition.density = F(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetRestitution, fixture->definition.restitution = F(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetFriction, fixture->definition.friction = std::max(0.0f, F(args, 1)))
FIXTURE_SETTER(F_PhysicsFixtureSetCollisionGroup, fixture->definition.filter.groupIndex = int16_t(I(args, 1)))
FIXTURE_SETTER(F_PhysicsFixtureSetSensor, fixture->definition.isSensor = Arg_GetBool(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetLinearDamping, fixture->linearDamping = F(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetAngularDamping, fixture->angularDamping = F(args, 1))
FIXTURE_SETTER(F_PhysicsFixtureSetPolygonShape, fixture->SetPolygonShape())
FIXTURE_SETTER(F_PhysicsFixtureSetChainShape, fixture->SetChainShape(Arg_GetBool(args, 1)))

// Shapes with sizes need the world for its scale.
#define FIXTURE_SCALED(name, statement)               \
    BUILTIN(name)                                     \
    {                                                 \
        CPhysicsFixture* fixture = NeedFixture(args); \
        if (!fixture) return;                         \
        CPhysicsWorld* world = NeedWorldOnly();       \
        if (!world) return;                           \
        const float s = world->scale;                 \
        statement;                                    \
    }
FIXTURE_SCALED(F_PhysicsFixtureSetCircleShape, fixture->SetCircleShape(F(args, 1) * s))
FIXTURE_SCALED(F_PhysicsFixtureSetBoxShape, fixture->SetBoxShape(F(args, 1) * s, F(args, 2) * s))
FIXTURE_SCALED(F_PhysicsFixtureSetEdgeShape,
               fixture->SetEdgeShape(F(args, 1) * s, F(args, 2) * s, F(args, 3) * s, F(args, 4) * s))
// Tells whether the call under it raised an error while errors are suppressed; the flag keeps
// what it had before as well.
struct RaisedScope {
    // Member initialisers run before the constructor body, so this takes the flag's value on
    // entry, before it is cleared.
    bool before = g_ErrorOccurred;
    RaisedScope() { g_ErrorOccurred = false; }
    // Or-ing keeps both sources: an error from before the scope comes back, and one raised inside
    // it stays.
    ~RaisedScope() { g_ErrorOccurred = g_ErrorOccurred || before; }
};

// Adds a point given in pixels, scaled to metres. An error is raised here only when the point was
// refused and nothing else has already complained.
BUILTIN(F_PhysicsFixtureAddPoint)
{
    CPhysicsFixture* fixture = NeedFixture(args);
    if (!fixture) return;
    CPhysicsWorld* world = NeedWorldOnly();
    if (!world) return;
    bool added = false, raised = false;
    {
        // The inner block limits the scope to this one call. The flag must be read before the
        // block ends, because the destructor then mixes the earlier state back in.
        const RaisedScope scope;
        added = fixture->AddPoint(F(args, 1) * world->scale, F(args, 2) * world->scale);
        raised = g_ErrorOccurred;
    }
    if (!added && !raised)
        VM_Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Shared by both bind built-ins: argument 0 is the fixture, argument 1 names the target, and the
// offset is in pixels because BindFixture does the scaling.
void BindToInstances(RValue* result, CInstance* self, CInstance* other, RValue* args, float ox, float oy)
{
    // Set first, so that each early return leaves -1.
    RValue_SetReal(result, -1);
    CPhysicsFixture* fixture = NeedFixture(args);
    if (!fixture) return;
    CPhysicsWorld* world = World();
    if (!world) {
        VM_Error("Cannot bind a fixture if no physics world exists for the current room");
        return;
    }
    int32_t id = -1;
    ForLiveInstances(I(args, 1), self, other, [&](CInstance* inst) {
        // Each instance overwrites the id, so the script gets that of the last one visited, or -1
        // when no live instance matched or the last bind failed. With keepOffset false, a new body
        // sits on the instance and the offset moves the shapes.
        id = world->BindFixture(fixture, inst, ox, oy, false);
        return true;
    });
    RValue_SetReal(result, id);
}

// The same bind as the extended form with a zero offset.
BUILTIN(F_PhysicsFixtureBind) { BindToInstances(result, self, other, args, 0.0f, 0.0f); }
BUILTIN(F_PhysicsFixtureBindExt) { BindToInstances(result, self, other, args, F(args, 2), F(args, 3)); }
// The id is not looked up here, so an unknown one raises no missing-fixture error at this level.
BUILTIN(F_PhysicsFixtureDelete) { PhysicsFixture_Delete(I(args, 0)); }

// Forces and impulses at a point given in pixels.
#define APPLY_AT_POINT(name, apply)                                                       \
    BUILTIN(name)                                                                         \
    {                                                                                     \
        PhysicsBody* object = NeedBodyAndWorld(self);                                     \
        if (!object) return;                                                              \
        const float s = World()->scale;                                                   \
        apply(object, F(args, 0) * s, F(args, 1) * s, F(args, 2), F(args, 3));          \
    }
// For this family only the point, arguments 0 and 1, is converted to metres; the force or impulse
// in arguments 2 and 3 is passed as given. World() can be used without a test inside the macro
// because NeedBodyAndWorld has already checked it.
APPLY_AT_POINT(F_PhysicsApplyForce, PhysicsObject_ApplyForce)
APPLY_AT_POINT(F_PhysicsApplyImpulse, PhysicsObject_ApplyImpulse)
APPLY_AT_POINT(F_PhysicsApplyLocalForce, PhysicsObject_ApplyLocalForce)
APPLY_AT_POINT(F_PhysicsApplyLocalImpulse, PhysicsObject_ApplyLocalImpulse)

BUILTIN(F_PhysicsApplyAngularImpulse)
{
    // There is no point to convert, so nothing is scaled, yet the call still insists on a world.
    if (PhysicsBody* object = NeedBodyAndWorld(self)) PhysicsObject_ApplyAngularImpulse(object, F(args, 0));
}

BUILTIN(F_PhysicsApplyTorque)
{
    // Asks only for a body, so unlike the angular impulse it raises no missing-world error.
    if (PhysicsBody* object = NeedBody(self)) PhysicsObject_ApplyTorque(object, F(args, 0));
}

BUILTIN(F_PhysicsMassProperties)
{
    PhysicsBody* object = NeedBodyAndWorld(self);
    if (!object) return;
    const float s = World()->scale;
    // Only arguments 1 and 2 are lengths in pixels and get scaled; the first and last go through
    // unchanged.
    PhysicsObject_SetMassProperties(object, F(args, 0), F(args, 1) * s, F(args, 2) * s, F(args, 3));
}

BUILTIN(F_PhysicsDrawDebug)
{
    CPhysicsWorld* world = NeedWorldOnly();
    if (!world) return;
    // An instance without a body draws nothing and raises no error. The inverse scale takes metres
    // back to pixels.
    if (PhysicsBody* object = SelfBody(self)) PhysicsObject_DrawDebug(object, 1.0f / world->scale);
}

BUILTIN(F_PhysicsTestOverlap)
{
    // The answer is 0 unless an overlap is found, also when a check below fails.
    RValue_SetReal(result, 0);
    if (!NeedBodyAndWorld(self)) return;
    CPhysicsWorld* world = World();
    // Position and angle come from the script rather than from self, so a script can test a place
    // before moving there.
    const float x = F(args, 0) * world->scale, y = F(args, 1) * world->scale;
    const float angle = F(args, 2) * kPi / 180.0f;
    ForLiveInstances(I(args, 3), self, other, [&](CInstance* inst) {
        // Returning true moves on to the next instance; the first overlap sets the result to 1 and
        // ends the search.
        if (!PhysicsWorld_TestOverlap(world, self, inst, x, y, angle)) return true;
        RValue_SetReal(result, 1);
        return false;
    });
}

BUILTIN(F_PhysicsRemoveFixture)
{
    // -1 remains when no live instance with a body was visited.
    RValue_SetReal(result, -1);
    if (!NeedWorldOnly()) return;
    const int32_t id = I(args, 1);
    // The id is tried on each matching instance and the result is overwritten each time. If the
    // first removal works and the second does not, the script sees 0.
    ForLiveInstances(I(args, 0), self, other, [&](CInstance* inst) {
        if (inst->physicsObject && inst->physicsObject->body)
            RValue_SetReal(result, PhysicsObject_RemoveFixture(inst->physicsObject, id) ? 1 : 0);
        return true;
    });
}

// Reads a property of one of self's own fixtures, whose id is argument 0. The result stays -1 when
// self has no body, and no world is needed because nothing is scaled.
#define FIXTURE_GETTER(name, get)                             \
    BUILTIN(name)                                             \
    {                                                         \
        RValue_SetReal(result, -1);                           \
        if (PhysicsBody* object = NeedBody(self)) RValue_SetReal(result, get(object, I(args, 0))); \
    }
FIXTURE_GETTER(F_PhysicsGetFriction, PhysicsObject_GetFixtureFriction)
FIXTURE_GETTER(F_PhysicsGetDensity, PhysicsObject_GetFixtureDensity)
FIXTURE_GETTER(F_PhysicsGetRestitution, PhysicsObject_GetFixtureRestitution)

#define BODY_FIXTURE_SETTER(name, set, value)                                      \
    BUILTIN(name)                                                                  \
    {                                                                              \
        RValue_SetReal(result, 0);                                                 \
        if (PhysicsBody* object = NeedBody(self)) set(object, I(args, 0), value);  \
    }
BODY_FIXTURE_SETTER(F_PhysicsSetFriction, PhysicsObject_SetFixtureFriction, std::max(0.0f, F(args, 1)))
BODY_FIXTURE_SETTER(F_PhysicsSetDensity, PhysicsObject_SetFixtureDensity, F(args, 1))
BODY_FIXTURE_SETTER(F_PhysicsSetRestitution, PhysicsObject_SetFixtureRestitution, F(args, 1))

// The bodies of the instances the first two arguments name, in a world; false after raising
// what is missing. `creator` names the built-in in the missing-body text.
static bool JointBodies(RValue* args, CInstance* self, CInstance* other, const char* creator, PhysicsBody** a,
                        PhysicsBody** b)
{
    // Lets one loop fill both output pointers.
    PhysicsBody** out[2] = {a, b};
    CInstance* instances[2] = {};
    // Both instances are looked up before either body, so a missing instance is reported ahead of
    // a missing body.
    for (int k = 0; k < 2; ++k) {
        instances[k] = Physics_FindInstance(I(args, k), self, other);
        if (!instances[k]) {
            // Names the value the script passed, which tells the user which of the two arguments
            // was wrong.
            VM_Error("Unable to find instance: %d", I(args, k));
            return false;
        }
    }
    for (int k = 0; k < 2; ++k) {
        *out[k] = SelfBody(instances[k]);
        if (!*out[k]) {
            // Without a world there can be no bodies to find, so the missing world is reported as
            // the real cause. The built-in's name is added only when the instance itself lacks a
            // body.
            if (World()) VM_Error("%s: An instance does not have an associated physics representation", creator);
            else VM_Error("%s", kNoWorld);
            return false;
        }
    }
    // Both bodies may exist while the current room has no world. The creators use World() without
    // a test, so this last check must stay.
    return NeedWorldOnly() != nullptr;
}

static PhysicsJoint* NeedJoint(RValue* args)
{
    // Joint built-ins other than the creators take the joint id as argument 0.
    PhysicsJoint* joint = PhysicsJoint_Find(I(args, 0));
    if (!joint) VM_Error("%s", kNoJoint);
    return joint;
}

static bool B(RValue* args, int i) { return Arg_GetBool(args, i); }

// The call text is expanded after JointBodies has filled a and b, so it can use those names.
// Bodies are arguments 0 and 1 and the joint's own values start at 2. When the bodies cannot be
// had, the result stays -1.
#define JOINT_CREATOR(name, creator, call)                                       \
    BUILTIN(name)                                                                \
    {                                                                            \
        RValue_SetReal(result, -1);                                              \
        PhysicsBody *a = nullptr, *b = nullptr;                                  \
        if (!JointBodies(args, self, other, creator, &a, &b)) return;            \
        RValue_SetReal(result, call);                                            \
    }
// The numbers are passed on unscaled together with the world, so the functions called here have
// the scale at hand. In this family the order of arguments follows the script call exactly, which
// makes a shifted index easy to miss.
JOINT_CREATOR(F_PhysicsJointDistanceCreate, "physics_joint_distance_create",
              PhysicsWorld_CreateDistanceJoint(World(), a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6)))
JOINT_CREATOR(F_PhysicsJointRopeCreate, "physics_rope_distance_create",
              PhysicsWorld_CreateRopeJoint(World(), a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                           B(args, 7)))
JOINT_CREATOR(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
              PhysicsWorld_CreateRevoluteJoint(World(), a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                               B(args, 6), F(args, 7), F(args, 8), B(args, 9), B(args, 10)))
JOINT_CREATOR(F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create",
              PhysicsWorld_CreatePrismaticJoint(World(), a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                                F(args, 6), F(args, 7), B(args, 8), F(args, 9), F(args, 10),
                                                B(args, 11), B(args, 12)))
JOINT_CREATOR(F_PhysicsJointPulleyCreate, "physics_joint_pulley_create",
              PhysicsWorld_CreatePulleyJoint(World(), a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                             F(args, 6), F(args, 7), F(args, 8), F(args, 9), F(args, 10),
                                             B(args, 11)))
JOINT_CREATOR(F_PhysicsJointWheelCreate, "physics_joint_wheel_create",
              PhysicsWorld_CreateWheelJoint(World(), a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6),
                                            F(args, 7), F(args, 8), F(args, 9), F(args, 10), B(args, 11)))
JOINT_CREATOR(F_PhysicsJointWeldCreate, "physics_joint_weld_create",
              PhysicsWorld_CreateWeldJoint(World(), a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                           B(args, 7)))
JOINT_CREATOR(F_PhysicsJointFrictionCreate, "physics_joint_friction_create",
              PhysicsWorld_CreateFrictionJoint(World(), a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                               B(args, 6)))

BUILTIN(F_PhysicsJointGearCreate)
{
    RValue_SetReal(result, -1);
    PhysicsBody *a = nullptr, *b = nullptr;
    // Written out rather than made with the macro, because the two joints have to be found between
    // the body check and the call.
    if (!JointBodies(args, self, other, "physics_joint_gear_create", &a, &b)) return;
    PhysicsJoint* joint1 = PhysicsJoint_Find(I(args, 2));
    PhysicsJoint* joint2 = PhysicsJoint_Find(I(args, 3));
    // One missing joint is enough to stop; a single error covers both cases and the result stays
    // -1.
    if (!joint1 || !joint2) {
        VM_Error("%s", kNoJoint);
        return;
    }
    RValue_SetReal(result, PhysicsWorld_CreateGearJoint(World(), a, b, joint1, joint2, F(args, 4)));
}

BUILTIN(F_PhysicsJointEnableMotor)
{
    // The joint is found by its id alone, so no world is asked for.
    if (PhysicsJoint* joint = NeedJoint(args)) PhysicsJoint_EnableMotor(joint, B(args, 1));
}

BUILTIN(F_PhysicsJointGetValue)
{
    // When the joint is missing the error is raised and the result is not written here.
    if (PhysicsJoint* joint = NeedJoint(args)) RValue_SetReal(result, PhysicsJoint_GetValue(joint, I(args, 1)));
}

BUILTIN(F_PhysicsJointSetValue)
{
    // Argument 1 selects the value and argument 2 is the new number, narrowed to float.
    if (PhysicsJoint* joint = NeedJoint(args)) PhysicsJoint_SetValue(joint, I(args, 1), F(args, 2));
}

BUILTIN(F_PhysicsJointDelete)
{
    // Deletion needs the world as well as the id. Whether the id exists is not tested here, so no
    // missing-joint error comes from this call.
    if (CPhysicsWorld* world = NeedWorldOnly()) PhysicsJoint_Delete(world, I(args, 0));
}


// Particle rows: each names itself in its missing-world error.
static CPhysicsWorld* ParticleWorld(const char* name)
{
    CPhysicsWorld* world = World();
    // Gives texts such as "physics_particle_create() The current room does not have a physics
    // world representation".
    if (!world) VM_Error("%s() %s", name, kNoWorld);
    return world;
}

// Flag words are read unsigned so that the top bit can be used.
static uint32_t U(RValue* args, int i) { return Arg_GetUInt32(args, i); }

// The buffer the argument names, or null after raising.
static IBuffer* NeedBuffer(RValue* args, int i)
{
    IBuffer* buffer = Buffer_Get(I(args, i));
    // Callers must stop on null, since the error has already been raised.
    if (!buffer) VM_Error("Illegal Buffer Index");
    return buffer;
}

// For built-ins that return nothing. The statement can use world, which is not null by then. A
// comma outside parentheses would split the macro's arguments, so calls with several values rely
// on their own brackets.
#define PARTICLE_ACTION(fn, name, statement)                   \
    BUILTIN(fn)                                                \
    {                                                          \
        CPhysicsWorld* world = ParticleWorld(name);            \
        if (!world) return;                                    \
        statement;                                             \
    }
// The result is -1 until the expression has been evaluated, and that happens only when there is a
// world.
#define PARTICLE_RESULT(fn, name, expression)                  \
    BUILTIN(fn)                                                \
    {                                                          \
        RValue_SetReal(result, -1);                            \
        CPhysicsWorld* world = ParticleWorld(name);            \
        if (!world) return;                                    \
        RValue_SetReal(result, expression);                    \
    }
// All group queries go through one function, and the selector says which value to fetch. Argument
// 0 is the group id.
#define GROUP_VALUE(fn, name, which) \
    PARTICLE_RESULT(fn, name, PhysicsWorld_GetParticleGroupValue(world, I(args, 0), which))

// Arguments are handed over in script order and unscaled, with the world alongside.
PARTICLE_RESULT(F_PhysicsParticleCreate, "physics_particle_create",
                PhysicsWorld_CreateParticle(world, U(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                            I(args, 5), F(args, 6), I(args, 7)))
PARTICLE_ACTION(F_PhysicsParticleDelete, "physics_particle_delete", PhysicsWorld_DeleteParticle(world, I(args, 0)))
PARTICLE_ACTION(F_PhysicsParticleDeleteRegionCircle, "physics_particle_delete_region_circle",
                PhysicsWorld_DeleteParticlesInCircle(world, F(args, 0), F(args, 1), F(args, 2)))
PARTICLE_ACTION(F_PhysicsParticleDeleteRegionBox, "physics_particle_delete_region_box",
                PhysicsWorld_DeleteParticlesInBox(world, F(args, 0), F(args, 1), F(args, 2), F(args, 3)))

BUILTIN(F_PhysicsParticleDeleteRegionPoly)
{
    CPhysicsWorld* world = ParticleWorld("physics_particle_delete_region_poly");
    if (!world) return;
    CDS_List* list = DsList_Get(I(args, 0));
    // A missing or empty list deletes nothing and raises no error.
    if (!list || list->Size() == 0) return;
    // Only the first 8 points are used.
    const int32_t points = std::min(list->Size() / 2, int32_t(b2_maxPolygonVertices));
    // Sized for the most points allowed above, 16 floats for 8 points, so the limit and the array
    // have to change together.
    float xy[2 * b2_maxPolygonVertices];
    for (int32_t k = 0; k < 2 * points; ++k) xy[k] = float(RValue_ToReal(list->GetAt(k)));
    PhysicsWorld_DeleteParticlesInPolygon(world, xy, points);
}

// Flags can be set for one particle or for a whole category. The two drawing calls after that look
// up the sprite in argument 2 and quietly draw nothing when there is none. The extended one also
// turns its angle from degrees to radians.
PARTICLE_ACTION(F_PhysicsParticleSetFlags, "physics_particle_set_flags",
                PhysicsWorld_SetParticleFlags(world, I(args, 0), U(args, 1)))
PARTICLE_ACTION(F_PhysicsParticleSetCategoryFlags, "physics_particle_set_category_flags",
                PhysicsWorld_SetParticleFlagsByCategory(world, I(args, 0), U(args, 1)))
PARTICLE_ACTION(F_PhysicsParticleDraw, "physics_particles_draw",
                if (CSprite* sprite = Sprite_Get(I(args, 2)))
                    PhysicsWorld_DrawParticles(world, U(args, 0), I(args, 1), sprite, I(args, 3)))
PARTICLE_ACTION(F_PhysicsParticleDrawExt, "physics_particles_draw",
                if (CSprite* sprite = Sprite_Get(I(args, 2)))
                    PhysicsWorld_DrawParticlesExt(world, U(args, 0), I(args, 1), sprite, I(args, 3), F(args, 4),
                                                  F(args, 5), F(args, 6) * kPi / 180.0f, I(args, 7), F(args, 8)))
PARTICLE_RESULT(F_PhysicsParticleCount, "physics_particle_count", world->particles->GetParticleCount())

BUILTIN(F_PhysicsParticleGetData)
{
    // The data goes into the buffer and the result stays -1 even when the call works, so scripts
    // cannot use it as a success flag.
    RValue_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_data");
    if (!world) return;
    // The range runs from 0 up to, but not including, the particle count, which covers all
    // particles.
    if (IBuffer* buffer = NeedBuffer(args, 0))
        PhysicsWorld_WriteParticleData(world, buffer, U(args, 1), 0, world->particles->GetParticleCount());
}

BUILTIN(F_PhysicsParticleGetDataParticle)
{
    RValue_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_get_data_particle");
    if (!world) return;
    // Not checked against the particle count here.
    const int32_t index = I(args, 0);
    // The end is exclusive, so index 5 asks for the range 5 to 6, which is particle 5 alone.
    if (IBuffer* buffer = NeedBuffer(args, 1)) PhysicsWorld_WriteParticleData(world, buffer, U(args, 2), index, index + 1);
}

// A group is built over several calls: begin, then a shape, then points if the shape is a polygon,
// then end. The pending definition is kept in the world, so only one group can be under
// construction at a time. End is the only one of these calls that gives the script a result.
PARTICLE_ACTION(F_PhysicsParticleGroupBegin, "physics_particle_group_begin",
                PhysicsWorld_BeginParticleGroup(world, U(args, 0), U(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                F(args, 5), F(args, 6), F(args, 7), I(args, 8), F(args, 9),
                                                F(args, 10), I(args, 11)))
PARTICLE_ACTION(F_PhysicsParticleGroupCircle, "physics_particle_group_circle",
                PhysicsWorld_SetParticleGroupCircle(world, F(args, 0)))
PARTICLE_ACTION(F_PhysicsParticleGroupBox, "physics_particle_group_box",
                PhysicsWorld_SetParticleGroupBox(world, F(args, 0), F(args, 1)))
PARTICLE_ACTION(F_PhysicsParticleGroupPolygon, "physics_particle_group_polygon",
                PhysicsWorld_SetParticleGroupPolygon(world))
PARTICLE_ACTION(F_PhysicsParticleGroupAddPoint, "physics_particle_group_add_point",
                PhysicsWorld_AddParticleGroupPoint(world, F(args, 0), F(args, 1)))
PARTICLE_RESULT(F_PhysicsParticleGroupEnd, "physics_particle_group_end", PhysicsWorld_EndParticleGroup(world))
PARTICLE_ACTION(F_PhysicsParticleGroupJoin, "physics_particle_group_join",
                PhysicsWorld_JoinParticleGroups(world, I(args, 0), I(args, 1)))
PARTICLE_ACTION(F_PhysicsParticleGroupDelete, "physics_particle_group_delete",
                PhysicsWorld_DeleteParticleGroup(world, I(args, 0)))
GROUP_VALUE(F_PhysicsParticleGroupCount, "physics_particle_group_count", PHYSICS_GROUP_COUNT)

BUILTIN(F_PhysicsParticleGroupGetData)
{
    RValue_SetReal(result, -1);
    CPhysicsWorld* world = ParticleWorld("physics_particle_group_get_data");
    if (!world) return;
    IBuffer* buffer = NeedBuffer(args, 1);
    // Looked up only when the buffer is there. An unknown group ends the call quietly with -1,
    // while a bad buffer raises an error.
    const PhysicsParticleGroup* group = buffer ? PhysicsWorld_GetParticleGroup(world, I(args, 0)) : nullptr;
    if (!group) return;
    // A group's particles lie next to each other in the particle arrays. With a first index of 40
    // and 10 particles, the range written is 40 up to but not including 50.
    const int32_t first = group->GetBufferIndex();
    PhysicsWorld_WriteParticleData(world, buffer, U(args, 2), first, first + group->GetParticleCount());
}

// The rows below differ only in their selector. Among the settings that follow, the radius is the
// one converted between pixels and metres: at scale 0.1 a radius of 20 is stored as 2 and read
// back as 20. The settings belong to the current world's particle system, so a new world does not
// inherit them from this one.
GROUP_VALUE(F_PhysicsParticleGroupGetMass, "physics_particle_group_get_mass", PHYSICS_GROUP_MASS)
GROUP_VALUE(F_PhysicsParticleGroupGetInertia, "physics_particle_group_get_inertia", PHYSICS_GROUP_INERTIA)
GROUP_VALUE(F_PhysicsParticleGroupGetCentreX, "physics_particle_group_get_centre_x", PHYSICS_GROUP_CENTRE_X)
GROUP_VALUE(F_PhysicsParticleGroupGetCentreY, "physics_particle_group_get_centre_y", PHYSICS_GROUP_CENTRE_Y)
GROUP_VALUE(F_PhysicsParticleGroupGetVelX, "physics_particle_group_get_vel_x", PHYSICS_GROUP_VEL_X)
GROUP_VALUE(F_PhysicsParticleGroupGetVelY, "physics_particle_group_get_vel_y", PHYSICS_GROUP_VEL_Y)
GROUP_VALUE(F_PhysicsParticleGroupGetAngVel, "physics_particle_group_get_ang_vel", PHYSICS_GROUP_ANG_VEL)
GROUP_VALUE(F_PhysicsParticleGroupGetX, "physics_particle_group_get_x", PHYSICS_GROUP_X)
GROUP_VALUE(F_PhysicsParticleGroupGetY, "physics_particle_group_get_y", PHYSICS_GROUP_Y)
GROUP_VALUE(F_PhysicsParticleGroupGetAngle, "physics_particle_group_get_angle", PHYSICS_GROUP_ANGLE)
PARTICLE_ACTION(F_PhysicsParticleSetGroupFlags, "physics_particle_set_group_flags",
                PhysicsWorld_SetParticleGroupFlags(world, I(args, 0), U(args, 1)))
GROUP_VALUE(F_PhysicsParticleGetGroupFlags, "physics_particle_get_group_flags", PHYSICS_GROUP_FLAGS)
PARTICLE_RESULT(F_PhysicsParticleGetMaxCount, "physics_particle_max_count", world->particles->GetParticleMaxCount())
PARTICLE_RESULT(F_PhysicsParticleGetRadius, "physics_particle_radius",
                world->particles->GetParticleRadius() / world->scale)
PARTICLE_RESULT(F_PhysicsParticleGetDensity, "physics_particle_density", world->particles->GetParticleDensity())
PARTICLE_RESULT(F_PhysicsParticleGetDamping, "physics_particle_damping", world->particles->GetParticleDamping())
PARTICLE_RESULT(F_PhysicsParticleGetGravityScale, "physics_particle_gravity_scale",
                world->particles->GetParticleGravityScale())
PARTICLE_ACTION(F_PhysicsParticleSetMaxCount, "physics_particle_set_max_count",
                world->particles->SetParticleMaxCount(I(args, 0)))
PARTICLE_ACTION(F_PhysicsParticleSetRadius, "physics_particle_set_radius",
                world->particles->SetParticleRadius(F(args, 0) * world->scale))
PARTICLE_ACTION(F_PhysicsParticleSetDensity, "physics_particle_set_density",
                world->particles->SetParticleDensity(F(args, 0)))
PARTICLE_ACTION(F_PhysicsParticleSetDamping, "physics_particle_set_damping",
                world->particles->SetParticleDamping(F(args, 0)))
PARTICLE_ACTION(F_PhysicsParticleSetGravityScale, "physics_particle_set_gravity_scale",
                world->particles->SetParticleGravityScale(F(args, 0)))


static const BuiltinFunctionRow kPhysicsRows[] = {
    {"physics_world_create", 1, F_PhysicsWorldCreate},
    {"physics_world_gravity", 2, F_PhysicsWorldGravity},
    {"physics_world_update_speed", 1, F_PhysicsWorldUpdateSpeed},
    {"physics_world_update_iterations", 1, F_PhysicsWorldUpdateIterations},
    {"physics_world_draw_debug", 1, F_PhysicsWorldDrawDebug},
    {"physics_pause_enable", 1, F_PhysicsPauseEnable},
    {"physics_fixture_create", 0, F_PhysicsFixtureCreate},
    {"physics_fixture_set_kinematic", 1, F_PhysicsFixtureSetKinematic},
    {"physics_fixture_set_awake", 2, F_PhysicsFixtureSetAwake},
    {"physics_fixture_set_density", 2, F_PhysicsFixtureSetDensity},
    {"physics_fixture_set_restitution", 2, F_PhysicsFixtureSetRestitution},
    {"physics_fixture_set_friction", 2, F_PhysicsFixtureSetFriction},
    {"physics_fixture_set_collision_group", 2, F_PhysicsFixtureSetCollisionGroup},
    {"physics_fixture_set_sensor", 2, F_PhysicsFixtureSetSensor},
    {"physics_fixture_set_linear_damping", 2, F_PhysicsFixtureSetLinearDamping},
    {"physics_fixture_set_angular_damping", 2, F_PhysicsFixtureSetAngularDamping},
    {"physics_fixture_set_circle_shape", 2, F_PhysicsFixtureSetCircleShape},
    {"physics_fixture_set_box_shape", 3, F_PhysicsFixtureSetBoxShape},
    {"physics_fixture_set_edge_shape", 5, F_PhysicsFixtureSetEdgeShape},
    {"physics_fixture_set_polygon_shape", 1, F_PhysicsFixtureSetPolygonShape},
    {"physics_fixture_set_chain_shape", 2, F_PhysicsFixtureSetChainShape},
    {"physics_fixture_add_point", 3, F_PhysicsFixtureAddPoint},
    {"physics_fixture_bind", 2, F_PhysicsFixtureBind},
    {"physics_fixture_bind_ext", 4, F_PhysicsFixtureBindExt},
    {"physics_fixture_delete", 1, F_PhysicsFixtureDelete},
    {"physics_apply_force", 4, F_PhysicsApplyForce},
    {"physics_apply_impulse", 4, F_PhysicsApplyImpulse},
    {"physics_apply_angular_impulse", 1, F_PhysicsApplyAngularImpulse},
    {"physics_apply_local_force", 4, F_PhysicsApplyLocalForce},
    {"physics_apply_local_impulse", 4, F_PhysicsApplyLocalImpulse},
    {"physics_apply_torque", 1, F_PhysicsApplyTorque},
    {"physics_mass_properties", 4, F_PhysicsMassProperties},
    {"physics_draw_debug", 0, F_PhysicsDrawDebug},
    {"physics_test_overlap", 4, F_PhysicsTestOverlap},
    {"physics_remove_fixture", 2, F_PhysicsRemoveFixture},
    {"physics_get_friction", 1, F_PhysicsGetFriction},
    {"physics_get_density", 1, F_PhysicsGetDensity},
    {"physics_get_restitution", 1, F_PhysicsGetRestitution},
    {"physics_set_friction", 2, F_PhysicsSetFriction},
    {"physics_set_density", 2, F_PhysicsSetDensity},
    {"physics_set_restitution", 2, F_PhysicsSetRestitution},
    {"physics_joint_distance_create", 7, F_PhysicsJointDistanceCreate},
    {"physics_joint_rope_create", 8, F_PhysicsJointRopeCreate},
    {"physics_joint_revolute_create", 11, F_PhysicsJointRevoluteCreate},
    {"physics_joint_prismatic_create", 13, F_PhysicsJointPrismaticCreate},
    {"physics_joint_pulley_create", 12, F_PhysicsJointPulleyCreate},
    {"physics_joint_wheel_create", 12, F_PhysicsJointWheelCreate},
    {"physics_joint_gear_create", 5, F_PhysicsJointGearCreate},
    {"physics_joint_weld_create", 8, F_PhysicsJointWeldCreate},
    {"physics_joint_friction_create", 7, F_PhysicsJointFrictionCreate},
    {"physics_joint_enable_motor", 2, F_PhysicsJointEnableMotor},
    {"physics_joint_get_value", 2, F_PhysicsJointGetValue},
    {"physics_joint_set_value", 3, F_PhysicsJointSetValue},
    {"physics_joint_delete", 1, F_PhysicsJointDelete},
    {"physics_particle_create", 8, F_PhysicsParticleCreate},
    {"physics_particle_delete", 1, F_PhysicsParticleDelete},
    {"physics_particle_delete_region_circle", 3, F_PhysicsParticleDeleteRegionCircle},
    {"physics_particle_delete_region_box", 4, F_PhysicsParticleDeleteRegionBox},
    {"physics_particle_delete_region_poly", 1, F_PhysicsParticleDeleteRegionPoly},
    {"physics_particle_set_flags", 2, F_PhysicsParticleSetFlags},
    {"physics_particle_set_category_flags", 2, F_PhysicsParticleSetCategoryFlags},
    {"physics_particle_draw", 4, F_PhysicsParticleDraw},
    {"physics_particle_draw_ext", 9, F_PhysicsParticleDrawExt},
    {"physics_particle_count", 0, F_PhysicsParticleCount},
    {"physics_particle_get_data", 2, F_PhysicsParticleGetData},
    {"physics_particle_get_data_particle", 3, F_PhysicsParticleGetDataParticle},
    {"physics_particle_group_begin", 12, F_PhysicsParticleGroupBegin},
    {"physics_particle_group_circle", 2, F_PhysicsParticleGroupCircle},
    {"physics_particle_group_box", 3, F_PhysicsParticleGroupBox},
    {"physics_particle_group_polygon", 1, F_PhysicsParticleGroupPolygon},
    {"physics_particle_group_add_point", 3, F_PhysicsParticleGroupAddPoint},
    {"physics_particle_group_end", 0, F_PhysicsParticleGroupEnd},
    {"physics_particle_group_join", 2, F_PhysicsParticleGroupJoin},
    {"physics_particle_group_delete", 1, F_PhysicsParticleGroupDelete},
    {"physics_particle_group_count", 1, F_PhysicsParticleGroupCount},
    {"physics_particle_group_get_data", 3, F_PhysicsParticleGroupGetData},
    {"physics_particle_group_get_mass", 1, F_PhysicsParticleGroupGetMass},
    {"physics_particle_group_get_inertia", 1, F_PhysicsParticleGroupGetInertia},
    {"physics_particle_group_get_centre_x", 1, F_PhysicsParticleGroupGetCentreX},
    {"physics_particle_group_get_centre_y", 1, F_PhysicsParticleGroupGetCentreY},
    {"physics_particle_group_get_vel_x", 1, F_PhysicsParticleGroupGetVelX},
    {"physics_particle_group_get_vel_y", 1, F_PhysicsParticleGroupGetVelY},
    {"physics_particle_group_get_ang_vel", 1, F_PhysicsParticleGroupGetAngVel},
    {"physics_particle_group_get_x", 1, F_PhysicsParticleGroupGetX},
    {"physics_particle_group_get_y", 1, F_PhysicsParticleGroupGetY},
    {"physics_particle_group_get_angle", 1, F_PhysicsParticleGroupGetAngle},
    {"physics_particle_set_group_flags", 2, F_PhysicsParticleSetGroupFlags},
    {"physics_particle_get_group_flags", 1, F_PhysicsParticleGetGroupFlags},
    {"physics_particle_get_max_count", 0, F_PhysicsParticleGetMaxCount},
    {"physics_particle_get_radius", 0, F_PhysicsParticleGetRadius},
    {"physics_particle_get_density", 0, F_PhysicsParticleGetDensity},
    {"physics_particle_get_damping", 0, F_PhysicsParticleGetDamping},
    {"physics_particle_get_gravity_scale", 0, F_PhysicsParticleGetGravityScale},
    {"physics_particle_set_max_count", 1, F_PhysicsParticleSetMaxCount},
    {"physics_particle_set_radius", 1, F_PhysicsParticleSetRadius},
    {"physics_particle_set_density", 1, F_PhysicsParticleSetDensity},
    {"physics_particle_set_damping", 1, F_PhysicsParticleSetDamping},
    {"physics_particle_set_gravity_scale", 1, F_PhysicsParticleSetGravityScale},
};

// Handlers read their arguments by index without checking how many came, so a row's count must
// cover the highest index used. physics_particle_create reads up to argument 7 and is listed with
// 8. The table is static, so it stays valid after registration.
void Physics_RegisterBuiltins() { Function_AddTable(kPhysicsRows); }
