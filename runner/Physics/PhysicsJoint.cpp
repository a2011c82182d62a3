/*
 * Creates, changes, reads, draws and deletes joints, each paired with a record that scripts reach
 * by id. A creator checks its values, has Prepare fill in the bodies, completes the library
 * definition in metres and ends in Register, which makes the joint and files the record. The table
 * owns the record and the library's world owns the joint; the joint's user data points back to the
 * record. Deleting must go through the functions here, because they take gear joints down before
 * the joints those depend on and keep both sides in step.
 */
#include "runner/Physics/PhysicsJoint.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <unordered_map>

#include "runner/Graphics/Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsWorld_Class.h"

namespace {
constexpr float kPi = 3.1415927f;

std::unique_ptr<std::unordered_map<int32_t, std::unique_ptr<PhysicsJoint>>> s_joints;
// One counter for the whole run: ids are never reused.
int32_t s_nextJointId = 1;

// Undoes the cast made in Register. Null means that the joint has no record.
PhysicsJoint* Record(const b2Joint* joint)
{
    return reinterpret_cast<PhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

// Takes the definition by reference to its base, so the derived part that the library reads
// according to the joint type stays intact. The frequency and ratio default to 0 for joints
// without a spring.
int32_t Register(CPhysicsWorld* world, b2JointDef& def, int32_t kind, float frequency = 0.0f, float ratio = 0.0f)
{
    PhysicsJoint_MakeTable();
    auto record = std::make_unique<PhysicsJoint>();
    record->world = world;
    record->id = s_nextJointId++;
    record->kind = kind;
    // Kept here because the library holds only stiffness and damping, from which scripts could not
    // read these values back directly.
    record->frequency = frequency;
    record->dampingRatio = ratio;
    // Must be set before CreateJoint, which copies the user data into the joint. The record lives
    // on the heap, so this address stays right when its owning pointer moves into the table.
    def.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
    record->joint = world->world->CreateJoint(&def);
    // Read before the move below empties the pointer.
    const int32_t id = record->id;
    (*s_joints)[id] = std::move(record);
    return id;
}

// The library's joint constructor refuses a body joined to itself.
bool Prepare(b2JointDef& def, PhysicsBody* a, PhysicsBody* b, bool collide)
{
    // Compares the library bodies, not the two objects, and refuses before either body is changed
    // or woken.
    if (a->body == b->body) return Physics_Refuse(L"def->bodyA != def->bodyB");
    // The rope and gear creators rely on these two assignments; the others set the bodies again
    // through Initialize.
    def.bodyA = a->body;
    def.bodyB = b->body;
    def.collideConnected = collide;
    a->body->SetAwake(true);
    b->body->SetAwake(true);
    return true;
}

// A sleeping body is left out of the simulation, so a changed motor would show no effect until
// something else woke it.
void WakeBoth(b2Joint* joint)
{
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Frequency and damping ratio as the library's stiffness and damping; a distance joint springs
// only between distinct limits, and stays a rigid rod at frequency 0.
void ApplySpring(PhysicsJoint* record)
{
    b2Joint* joint = record->joint;
    float stiffness = 0.0f, damping = 0.0f;
    // A weld springs against turning, so its stiffness comes from the bodies' rotational inertia;
    // the other kinds use their mass. Two bodies of mass 4 act as a mass of 2: at frequency 1 and
    // ratio 0.5 that gives a stiffness of about 79 and a damping of about 12.6. Frequency 0 makes
    // both 0.
    if (record->kind == PHYSICS_JOINT_WELD)
        b2AngularStiffness(stiffness, damping, record->frequency, record->dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    else
        b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    switch (record->kind) {
    case PHYSICS_JOINT_DISTANCE: {
        auto* distance = static_cast<b2DistanceJoint*>(joint);
        distance->SetStiffness(stiffness);
        distance->SetDamping(damping);
        // This is the rest length, and for a rigid rod it also becomes both limits.
        const float length = distance->GetLength();
        // The setters clamp against each other: open the range before closing it.
        distance->SetMaxLength(FLT_MAX);
        // A spring gets the whole range, while a rod gets its length as the lower limit and, on
        // the next line, as the upper one too.
        distance->SetMinLength(record->frequency > 0.0f ? 0.0f : length);
        if (record->frequency <= 0.0f) distance->SetMaxLength(length);
        break;
    }
    case PHYSICS_JOINT_WHEEL:
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    case PHYSICS_JOINT_WELD:
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    default: break;
    }
}

void SetDistanceLength(PhysicsJoint* record, float length)
{
    auto* distance = static_cast<b2DistanceJoint*>(record->joint);
    // With a spring the limits are already wide open, so moving the rest length is enough.
    if (record->frequency > 0.0f) {
        distance->SetLength(length);
        return;
    }
    // The lower limit cannot be raised past the upper one: taking a rod from 2 to 5 would stop at
    // 2 if the range were not opened first.
    distance->SetMaxLength(FLT_MAX);
    distance->SetMinLength(length);
    distance->SetMaxLength(length);
    distance->SetLength(length);
}

// The library needs a gear joint gone before either of its joints.
void DeleteGearsOn(b2Joint* joint)
{
    b2World* world = joint->GetBodyA()->GetWorld();
    // After a deletion the walk starts again from the head, because the saved successor may be
    // gone. It still ends, since each restart leaves one joint fewer.
    for (b2Joint* j = world->GetJointList(); j;) {
        b2Joint* next = j->GetNext();
        if (j->GetType() == e_gearJoint) {
            auto* gear = static_cast<b2GearJoint*>(j);
            if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) {
                // Deleting through the record comes back into this function for the gear itself.
                // That ends there, because gears are built on revolute and prismatic joints and
                // not on other gears.
                PhysicsJoint* record = Record(j);
                if (record) PhysicsJoint_Delete(record->world, record->id);
                else world->DestroyJoint(j);
                // The list changed under us.
                next = world->GetJointList();
            }
        }
        j = next;
    }
}

void DestroyWithRecord(b2World* world, b2Joint* joint)
{
    // PhysicsJoint_Delete removes dependent gears by itself; without a record both steps have to
    // be done here.
    if (PhysicsJoint* record = Record(joint)) PhysicsJoint_Delete(record->world, record->id);
    else {
        DeleteGearsOn(joint);
        world->DestroyJoint(joint);
    }
}

// A creator's answer when the checking layer refused its values.
int32_t Refused(const wchar_t* check)
{
    Physics_Refuse(check);
    return -1;
}

// Takes a creator's values in one list and stops at the first that is not finite, so one call
// raises at most one error.
bool Finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v)) return Physics_Refuse(L"b2IsValid(value)");
    return true;
}
}  // namespace

void PhysicsJoint_MakeTable()
{
    if (!s_joints) {
        s_joints = std::make_unique<std::unordered_map<int32_t, std::unique_ptr<PhysicsJoint>>>();
        s_joints->reserve(512);
    }
}

// Frees the records without destroying the library's joints. A joint still in a world would keep a
// pointer to a freed record, so the joints have to be deleted first.
void PhysicsJoint_ReleaseTable()
{
    s_joints.reset();
    s_nextJointId = 1;
}

// The pointer stays good until its joint is deleted or the table released; an unknown id gives
// null.
PhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    if (!s_joints) return nullptr;
    auto it = s_joints->find(id);
    return it == s_joints->end() ? nullptr : it->second.get();
}

// Answers false for an unknown id. The passed world serves only when the record names none.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id)
{
    if (!s_joints) return false;
    auto it = s_joints->find(id);
    if (it == s_joints->end()) return false;
    // The record leaves the table before anything else happens, because deleting gears comes back
    // into this function and changes the same table. Held here, it still lives until the joint is
    // destroyed.
    std::unique_ptr<PhysicsJoint> record = std::move(it->second);
    s_joints->erase(it);
    DeleteGearsOn(record->joint);
    // The record is freed on return, so the joint must not point to it any longer.
    record->joint->GetUserData().pointer = 0;
    CPhysicsWorld* owner = record->world ? record->world : world;
    owner->world->DestroyJoint(record->joint);
    return true;
}

// Three kinds have a motor. The others are left alone and their bodies are not woken.
void PhysicsJoint_EnableMotor(PhysicsJoint* record, bool enable)
{
    b2Joint* joint = record->joint;
    switch (record->kind) {
    case PHYSICS_JOINT_REVOLUTE: WakeBoth(joint); static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enable); break;
    case PHYSICS_JOINT_PRISMATIC: WakeBoth(joint); static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enable); break;
    case PHYSICS_JOINT_WHEEL: WakeBoth(joint); static_cast<b2WheelJoint*>(joint)->EnableMotor(enable); break;
    default: break;
    }
}

// Reads one property by its code. A code that does not fit the joint's kind answers 0, which a
// caller cannot tell from a real 0.
float PhysicsJoint_GetValue(const PhysicsJoint* record, int32_t code)
{
    const b2Joint* joint = record->joint;
    const float scale = record->world->scale;
    // The library multiplies its stored impulses by this rate. An update speed of 0 gives a rate
    // of 0 instead of a division by zero, and forces and torques then read as 0.
    const float rate = record->world->updateSpeed != 0 ? 1.0f / float(record->world->updateSpeed) : 0.0f;
    const int32_t kind = record->kind;
    // Cast only once the kind is known: a cast to another joint type is undefined.
    auto revolute = [joint] { return static_cast<const b2RevoluteJoint*>(joint); };
    auto prismatic = [joint] { return static_cast<const b2PrismaticJoint*>(joint); };
    auto wheel = [joint] { return static_cast<const b2WheelJoint*>(joint); };
    auto distance = [joint] { return static_cast<const b2DistanceJoint*>(joint); };
    auto pulley = [joint] { return static_cast<const b2PulleyJoint*>(joint); };
    auto friction = [joint] { return static_cast<const b2FrictionJoint*>(joint); };
    const bool spring = kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD;
    switch (code) {
    // Anchors come back in room units: at scale 0.1 an anchor at 3 m reads 30.
    case 0: return joint->GetAnchorA().x / scale;
    case 1: return joint->GetAnchorA().y / scale;
    case 2: return joint->GetAnchorB().x / scale;
    case 3: return joint->GetAnchorB().y / scale;
    case 4: return joint->GetReactionForce(rate).x;
    case 5: return joint->GetReactionForce(rate).y;
    case 6: return joint->GetReactionTorque(rate);
    case 7:
        if (kind == PHYSICS_JOINT_REVOLUTE) return revolute()->GetMotorSpeed();
        if (kind == PHYSICS_JOINT_PRISMATIC) return prismatic()->GetMotorSpeed();
        if (kind == PHYSICS_JOINT_WHEEL) return wheel()->GetMotorSpeed();
        break;
    case 8:
        // This angle is handed out in radians, as the library has it, unlike the limits under
        // codes 19 and 20.
        if (kind == PHYSICS_JOINT_REVOLUTE) return revolute()->GetJointAngle();
        if (kind == PHYSICS_JOINT_WELD) return static_cast<const b2WeldJoint*>(joint)->GetReferenceAngle();
        break;
    case 9:
        if (kind == PHYSICS_JOINT_REVOLUTE) return revolute()->GetMotorTorque(rate);
        if (kind == PHYSICS_JOINT_WHEEL) return wheel()->GetMotorTorque(rate);
        break;
    case 10:
        if (kind == PHYSICS_JOINT_REVOLUTE) return revolute()->GetMaxMotorTorque();
        if (kind == PHYSICS_JOINT_WHEEL) return wheel()->GetMaxMotorTorque();
        break;
    case 11:
        if (kind == PHYSICS_JOINT_PRISMATIC) return prismatic()->GetJointTranslation() / scale;
        if (kind == PHYSICS_JOINT_WHEEL) return wheel()->GetJointTranslation() / scale;
        break;
    case 12:
        if (kind == PHYSICS_JOINT_PRISMATIC) return prismatic()->GetJointSpeed();
        // Body B's turning speed against body A's.
        if (kind == PHYSICS_JOINT_WHEEL) return wheel()->GetJointAngularSpeed();
        break;
    case 13:
        if (kind == PHYSICS_JOINT_PRISMATIC) return prismatic()->GetMotorForce(rate);
        break;
    case 14:
        if (kind == PHYSICS_JOINT_PRISMATIC) return prismatic()->GetMaxMotorForce();
        break;
    case 15:
        // Code 15 serves two kinds: the rest length of a distance joint and the first rope length
        // of a pulley, whose second is code 16.
        if (kind == PHYSICS_JOINT_DISTANCE) return distance()->GetLength() / scale;
        if (kind == PHYSICS_JOINT_PULLEY) return pulley()->GetLengthA() / scale;
        break;
    case 16:
        if (kind == PHYSICS_JOINT_PULLEY) return pulley()->GetLengthB() / scale;
        break;
    case 17:
        // Answered from the record, which ApplySpring and the creators keep matched to the joint's
        // stiffness and damping.
        if (spring) return record->dampingRatio;
        break;
    case 18:
        if (spring) return record->frequency;
        break;
    case 19:
        // Radians to degrees, the reverse of the conversion used when setting: a limit of about
        // 1.5708 reads 90.
        if (kind == PHYSICS_JOINT_REVOLUTE) return revolute()->GetLowerLimit() * 180.0f / kPi;
        break;
    case 20:
        if (kind == PHYSICS_JOINT_REVOLUTE) return revolute()->GetUpperLimit() * 180.0f / kPi;
        break;
    case 21:
        if (kind == PHYSICS_JOINT_REVOLUTE) return revolute()->IsLimitEnabled() ? 1.0f : 0.0f;
        break;
    case 22:
        // A rope is stored as a distance joint, which makes this cast valid although the kinds
        // differ.
        if (kind == PHYSICS_JOINT_ROPE) return distance()->GetMaxLength() / scale;
        break;
    case 23:
        if (kind == PHYSICS_JOINT_FRICTION) return friction()->GetMaxTorque();
        break;
    case 24:
        if (kind == PHYSICS_JOINT_FRICTION) return friction()->GetMaxForce();
        break;
    default: break;
    }
    return 0.0f;
}

// Uses the same codes as PhysicsJoint_GetValue, but only some can be written. Anchors, reaction
// forces, the current angle, translation and speed, and the pulley lengths come out of the
// simulation, so setting them does nothing.
void PhysicsJoint_SetValue(PhysicsJoint* record, int32_t code, float value)
{
    b2Joint* joint = record->joint;
    const int32_t kind = record->kind;
    const bool spring = kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD;
    // A value that is not finite is turned away before the record or the joint changes.
    if (!PhysicsCheck_Finite(value)) return;
    auto revolute = [joint] { return static_cast<b2RevoluteJoint*>(joint); };
    auto friction = [joint] { return static_cast<b2FrictionJoint*>(joint); };
    switch (code) {
    case 7:
        // The kind is tested first so that a joint without a motor does not have its bodies woken
        // for nothing.
        if (kind != PHYSICS_JOINT_REVOLUTE && kind != PHYSICS_JOINT_PRISMATIC && kind != PHYSICS_JOINT_WHEEL) break;
        WakeBoth(joint);
        if (kind == PHYSICS_JOINT_REVOLUTE) revolute()->SetMotorSpeed(value);
        if (kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
        if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
        break;
    case 10:
        if (kind == PHYSICS_JOINT_REVOLUTE) revolute()->SetMaxMotorTorque(value);
        if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
        break;
    case 14:
        if (kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
        break;
    case 15:
        if (kind == PHYSICS_JOINT_DISTANCE) SetDistanceLength(record, value);
        break;
    case 17:
    case 18:
        if (!spring) break;
        (code == 17 ? record->dampingRatio : record->frequency) = value;
        // Stiffness depends on the frequency and damping on both values, so either change means
        // working out the pair again.
        ApplySpring(record);
        break;
    case 19:
    case 20: {
        if (kind != PHYSICS_JOINT_REVOLUTE) break;
        const float angle = value * kPi / 180.0f;
        // Only one limit is given, so the other is read back from the joint, already in radians.
        const float lower = code == 19 ? angle : revolute()->GetLowerLimit();
        const float upper = code == 20 ? angle : revolute()->GetUpperLimit();
        // The library asserts this order. With limits 0 and 45, a new lower limit of 90 is refused
        // and both stay; the upper limit has to be raised first.
        if (!(lower <= upper)) {
            Physics_Refuse(L"lower <= upper");
            break;
        }
        revolute()->SetLimits(lower, upper);
        break;
    }
    case 21:
        // The switch arrives as a number: anything above 0.5 turns the limit on.
        if (kind == PHYSICS_JOINT_REVOLUTE) revolute()->EnableLimit(value > 0.5f);
        break;
    case 22:
        if (kind == PHYSICS_JOINT_ROPE) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
        break;
    case 23:
        if (kind != PHYSICS_JOINT_FRICTION) break;
        // A negative torque is reported but not dropped: the next line stores 0 in its place. The
        // force below is treated the same way.
        if (value < 0.0f) Physics_Refuse(L"b2IsValid(torque) && torque >= 0.0f");
        friction()->SetMaxTorque(std::fmax(value, 0.0f));
        break;
    case 24:
        if (kind != PHYSICS_JOINT_FRICTION) break;
        if (value < 0.0f) Physics_Refuse(L"b2IsValid(force) && force >= 0.0f");
        friction()->SetMaxForce(std::fmax(value, 0.0f));
        break;
    default: break;
    }
}

// Turns a script's number into an instance: -1 is self, -2 is other, 100000 and up is an instance
// id, and smaller numbers from 0 are object indices, which give the first instance of that object.
// Other negative numbers, unknown ids and objects without instances give null.
CInstance* Physics_FindInstance(int32_t value, CInstance* self, CInstance* other)
{
    if (value == -1) return self;
    if (value == -2) return other;
    if (value >= 100000) return g_InstanceMap ? g_InstanceMap->Find(value) : nullptr;
    if (value < 0) return nullptr;
    CObject* object = Object_Get(value);
    auto* first = object ? object->instances.First() : nullptr;
    return first ? first->item : nullptr;
}

int32_t PhysicsWorld_CreateDistanceJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float ax, float ay,
                                         float bx, float by, bool collide)
{
    b2DistanceJointDef def;
    // The values are tested before Prepare, which wakes the bodies, so a refused joint disturbs
    // nothing. The other creators keep the same order.
    if (!Finite({ax, ay, bx, by}) || !Prepare(def, a, b, collide)) return -1;
    const float s = world->scale;
    // Initialize takes the length from the distance between the anchors and uses it for both
    // limits, which makes a rigid rod. Anchors (0,0) and (30,40) at scale 0.1 are 5 m apart.
    def.Initialize(a->body, b->body, b2Vec2(ax * s, ay * s), b2Vec2(bx * s, by * s));
    return Register(world, def, PHYSICS_JOINT_DISTANCE);
}

// A rope is a distance joint that only limits: no spring, from nothing up to its length.
int32_t PhysicsWorld_CreateRopeJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float ax, float ay,
                                     float bx, float by, float maxLength, bool collide)
{
    b2DistanceJointDef def;
    if (!Finite({ax, ay, bx, by, maxLength}) || !Prepare(def, a, b, collide)) return -1;
    const float s = world->scale;
    // The anchors are worked out by hand because Initialize would also fix both limits at the
    // present distance.
    def.localAnchorA = a->body->GetLocalPoint(b2Vec2(ax * s, ay * s));
    def.localAnchorB = b->body->GetLocalPoint(b2Vec2(bx * s, by * s));
    def.minLength = 0.0f;
    def.maxLength = maxLength * s;
    def.length = def.maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    return Register(world, def, PHYSICS_JOINT_ROPE);
}

int32_t PhysicsWorld_CreateRevoluteJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                         float lowerAngle, float upperAngle, bool limit, float maxMotorTorque,
                                         float motorSpeed, bool motor, bool collide)
{
    b2RevoluteJointDef def;
    if (!Finite({x, y, lowerAngle, upperAngle, maxMotorTorque, motorSpeed}) || !Prepare(def, a, b, collide)) return -1;
    const float s = world->scale;
    // Initialize also records the present angle between the bodies as zero, so the limits below
    // count from the pose at creation.
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s));
    def.lowerAngle = lowerAngle * kPi / 180.0f;
    def.upperAngle = upperAngle * kPi / 180.0f;
    def.enableLimit = limit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    return Register(world, def, PHYSICS_JOINT_REVOLUTE);
}

int32_t PhysicsWorld_CreatePrismaticJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                          float axisX, float axisY, float lower, float upper, bool limit,
                                          float maxMotorForce, float motorSpeed, bool motor, bool collide)
{
    b2PrismaticJointDef def;
    if (!Finite({x, y, axisX, axisY, lower, upper, maxMotorForce, motorSpeed})) return -1;
    const float s = world->scale;
    // Compared after scaling, as the library will see the limits, and ahead of Prepare so that a
    // refusal wakes no body.
    if (!(lower * s <= upper * s)) return Refused(L"m_lowerTranslation <= m_upperTranslation");
    if (!Prepare(def, a, b, collide)) return -1;
    // The axis is a direction and is therefore not scaled; Initialize turns it into body A's own
    // frame, so it follows that body.
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
    def.lowerTranslation = lower * s;
    def.upperTranslation = upper * s;
    def.enableLimit = limit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = motor;
    return Register(world, def, PHYSICS_JOINT_PRISMATIC);
}

int32_t PhysicsWorld_CreatePulleyJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float groundAX,
                                       float groundAY, float groundBX, float groundBY, float localAX, float localAY,
                                       float localBX, float localBY, float ratio, bool collide)
{
    b2PulleyJointDef def;
    if (!Finite({groundAX, groundAY, groundBX, groundBY, localAX, localAY, localBX, localBY, ratio})) return -1;
    // The library asserts a ratio above epsilon, so 0 and negative ratios are refused too.
    if (!(ratio > b2_epsilon)) return Refused(L"ratio > b2_epsilon");
    if (!Prepare(def, a, b, collide)) return -1;
    const float s = world->scale;
    // The local anchors are taken as they are, unscaled.
    const b2Vec2 anchorA = a->body->GetWorldPoint(b2Vec2(localAX, localAY));
    const b2Vec2 anchorB = b->body->GetWorldPoint(b2Vec2(localBX, localBY));
    // The ground anchors are room positions and get scaled. The library takes the two rope lengths
    // from the distances between each ground anchor and its body anchor, as the bodies stand now.
    def.Initialize(a->body, b->body, b2Vec2(groundAX * s, groundAY * s), b2Vec2(groundBX * s, groundBY * s), anchorA,
                   anchorB, ratio);
    def.collideConnected = collide;
    return Register(world, def, PHYSICS_JOINT_PULLEY);
}

int32_t PhysicsWorld_CreateWheelJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                      float axisX, float axisY, bool motor, float maxMotorTorque, float motorSpeed,
                                      float frequency, float dampingRatio, bool collide)
{
    b2WheelJointDef def;
    if (!Finite({x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio}) ||
        !Prepare(def, a, b, collide))
        return -1;
    const float s = world->scale;
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
    def.enableMotor = motor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    // Turns the two values into the stiffness and damping the library wants. They also go to
    // Register unchanged, so codes 17 and 18 can read and alter them later.
    b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
    return Register(world, def, PHYSICS_JOINT_WHEEL, frequency, dampingRatio);
}

int32_t PhysicsWorld_CreateGearJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, PhysicsJoint* joint1,
                                     PhysicsJoint* joint2, float ratio)
{
    // The library gears only revolute and prismatic joints together. Other kinds answer -1 without
    // a report.
    auto geared = [](const PhysicsJoint* j) {
        return j->kind == PHYSICS_JOINT_REVOLUTE || j->kind == PHYSICS_JOINT_PRISMATIC;
    };
    if (!geared(joint1) || !geared(joint2)) return -1;
    if (!Finite({ratio})) return -1;
    // The library takes the gear's own bodies from the second body of each joint and asserts that
    // both are dynamic.
    if (joint1->joint->GetBodyB()->GetType() != b2_dynamicBody || joint2->joint->GetBodyB()->GetType() != b2_dynamicBody)
        return Refused(L"m_bodyA->m_type == b2_dynamicBody");
    b2GearJointDef def;
    if (!Prepare(def, a, b, false)) return -1;
    // The gear keeps pointers to both joints from here on, which is why deletion looks for gears
    // first.
    def.joint1 = joint1->joint;
    def.joint2 = joint2->joint;
    def.ratio = ratio;
    return Register(world, def, PHYSICS_JOINT_GEAR);
}

int32_t PhysicsWorld_CreateWeldJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                     float referenceAngle, float frequency, float dampingRatio, bool collide)
{
    b2WeldJointDef def;
    if (!Finite({x, y, referenceAngle, frequency, dampingRatio}) || !Prepare(def, a, b, collide)) return -1;
    const float s = world->scale;
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s));
    // Replaces the angle Initialize took from the present pose. The sign is flipped and degrees
    // become radians, so 90 turns into about -1.5708.
    def.referenceAngle = -referenceAngle * kPi / 180.0f;
    // The angular form, to match what ApplySpring uses when a weld's frequency or ratio changes
    // later.
    b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
    return Register(world, def, PHYSICS_JOINT_WELD, frequency, dampingRatio);
}

int32_t PhysicsWorld_CreateFrictionJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                         float maxForce, float maxTorque, bool collide)
{
    b2FrictionJointDef def;
    if (!Finite({x, y, maxForce, maxTorque}) || !Prepare(def, a, b, collide)) return -1;
    const float s = world->scale;
    def.Initialize(a->body, b->body, b2Vec2(x * s, y * s));
    // Only positions are scaled; the force and torque limits go to the library as given.
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    return Register(world, def, PHYSICS_JOINT_FRICTION);
}

// Clears each joint on this body, including those shared with other bodies. An object without a
// body has nothing to clear.
void PhysicsObject_DeleteJointRecords(PhysicsBody* object)
{
    if (!object->body) return;
    // The loop below takes the head of the list afresh each time, since one deletion can also
    // remove gears and make a saved next pointer stale.
    b2World* world = object->body->GetWorld();
    while (b2JointEdge* edge = object->body->GetJointList()) DestroyWithRecord(world, edge->joint);
}

// Empties the world's joint list through the records, so the table keeps no entry for a joint that
// is gone. Each pass removes at least the head, which ends the loop.
void PhysicsWorld_DeleteJointRecords(CPhysicsWorld* world)
{
    while (b2Joint* joint = world->world->GetJointList()) DestroyWithRecord(world->world.get(), joint);
}

// Marks the joints attached to one object's body in the current drawing colour, with invScale
// turning metres into room units. Kinds without a case of their own, such as ropes, welds and
// wheels, draw nothing.
void PhysicsObject_DrawJoints(PhysicsBody* object, float invScale)
{
    const b2Body* body = object->body;
    for (const b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
        b2Joint* joint = edge->joint;
        const PhysicsJoint* record = Record(joint);
        const b2Vec2 a = invScale * joint->GetAnchorA();
        // A joint without a record falls back on the library's own type number.
        switch (record ? record->kind : int32_t(joint->GetType())) {
        case PHYSICS_JOINT_REVOLUTE:
            // The offsets are added after scaling, so the cross stays 4 units wide at any world
            // scale.
            Draw_Line(a.x - 2.0f, a.y - 2.0f, a.x + 2.0f, a.y + 2.0f);
            Draw_Line(a.x - 2.0f, a.y + 2.0f, a.x + 2.0f, a.y - 2.0f);
            break;
        case PHYSICS_JOINT_PRISMATIC: {
            // Joins the anchor to the position of the body being drawn, so the same joint looks
            // different from its other body.
            const b2Vec2 p = invScale * body->GetPosition();
            Draw_Line(a.x, a.y, p.x, p.y);
            break;
        }
        case PHYSICS_JOINT_DISTANCE: {
            const b2Vec2 b = invScale * joint->GetAnchorB();
            Draw_Line(a.x, a.y, b.x, b.y);
            break;
        }
        case PHYSICS_JOINT_PULLEY: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            const b2Vec2 groundA = invScale * pulley->GetGroundAnchorA();
            const b2Vec2 groundB = invScale * pulley->GetGroundAnchorB();
            // Picks the rope end that belongs to this body. Drawing both objects therefore shows
            // both ropes, with the line between the ground anchors drawn twice.
            const bool isA = joint->GetBodyA() == body;
            const b2Vec2 anchor = isA ? a : invScale * joint->GetAnchorB();
            const b2Vec2 ground = isA ? groundA : groundB;
            Draw_Line(anchor.x, anchor.y, ground.x, ground.y);
            Draw_Line(groundA.x, groundA.y, groundB.x, groundB.y);
            break;
        }
        default: break;
        }
    }
}
