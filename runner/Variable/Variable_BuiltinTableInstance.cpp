// The instance block of the built-in variable table (indices 0-88): position, motion, flags,
// image, path, time line, physics and layer state of the running instance.
#include <cmath>

#include "runner/Function/ArgGetters.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Physics/Physics_Variables.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Run/Run_Main.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Variable/Variable_BuiltinTables.h"

namespace {

// Instance variables act on instances only; on a struct they read undefined and ignore writes,
// so nothing is ever read or written outside the object.
CInstance* Inst(CInstance* self)
{
    // The null test comes before the kind test, so a call without a self takes the same way out as
    // one on a struct.
    return self && self->kind == OBJECT_KIND_INSTANCE ? self : nullptr;
}

float Single(const RValue* value) { return static_cast<float>(Builtin_Number(value)); }

// Each number goes out as a real, so integer fields such as objectIndex are widened to double
// here. The constant true lets a getter store its result and report success in one return
// statement.
bool Answer(RValue* out, double x)
{
    *out = RValue_Real(x);
    return true;
}

bool Undefined(RValue* out)
{
    *out = RValue_Undefined();
    return true;
}

// Handlers share these two signatures because their addresses go into the get and set columns of
// BuiltinVariableRow. RW and RO at the end of the table paste the same GV_ and SV_ prefixes back
// on, so the prefixes must match there.
#define GETTER(name) bool GV_##name(CInstance* self, int32_t arrayIndex, RValue* out)
#define SETTER(name) bool SV_##name(CInstance* self, int32_t arrayIndex, RValue* value)
// Expands to several statements that declare inst and may return, so it has to stand directly in
// the handler's own block and not as the body of an unbraced if. The last return has no semicolon;
// the line that uses the macro supplies it.
#define SELF_OR_UNDEFINED               \
    (void)arrayIndex;                   \
    CInstance* inst = Inst(self);       \
    if (!inst) return Undefined(out)
// A dropped write still returns true, so the caller takes it as handled and not as a failed
// assignment. Like the getter's macro, it leaves inst declared and non-null for the statements
// after it.
#define SELF_OR_IGNORE            \
    (void)arrayIndex;             \
    CInstance* inst = Inst(self); \
    if (!inst) return true

// Fields read as numbers and written as they stand.
#define PLAIN_FIELD(name, field)          \
    GETTER(name)                          \
    {                                     \
        SELF_OR_UNDEFINED;                \
        return Answer(out, inst->field);  \
    }                                     \
    SETTER(name)                          \
    {                                     \
        SELF_OR_IGNORE;                   \
        inst->field = Single(value);      \
        return true;                      \
    }

// Fields written through the instance's setter, which updates what depends on them.
#define METHOD_FIELD(name, field, method) \
    GETTER(name)                          \
    {                                     \
        SELF_OR_UNDEFINED;                \
        return Answer(out, inst->field);  \
    }                                     \
    SETTER(name)                          \
    {                                     \
        SELF_OR_IGNORE;                   \
        inst->method(Single(value));      \
        return true;                      \
    }

// Comparing with 0 turns the masked bit into a proper bool: for the bit 0x20000 the mask gives
// 0x20000 or 0, and the script reads true or false instead of 131072.
#define FLAG_GETTER(name, bit)                                   \
    GETTER(name)                                                 \
    {                                                            \
        SELF_OR_UNDEFINED;                                       \
        *out = RValue_Bool((inst->instanceFlags & (bit)) != 0);  \
        return true;                                             \
    }

// The test is a parameter because the flags convert their value differently: visible and
// persistent use Builtin_NonzeroFlag, the time line flags Builtin_RoundedFlag. One bit changes and
// the others are kept. Nothing else is told about the change, so a flag that other state depends
// on, such as solid, needs a setter of its own.
#define FLAG_SETTER(name, bit, test)                                                             \
    SETTER(name)                                                                                 \
    {                                                                                            \
        SELF_OR_IGNORE;                                                                          \
        inst->instanceFlags = test(value) ? inst->instanceFlags | (bit) : inst->instanceFlags & ~(bit); \
        return true;                                                                             \
    }

GETTER(x)
{
    SELF_OR_UNDEFINED;
    return Answer(out, inst->x);
}
SETTER(x)
{
    SELF_OR_IGNORE;
    // SetPosition takes both coordinates, so the present y is handed back to it and only x
    // changes. A direct store, as xprevious uses, would bypass whatever SetPosition keeps in step
    // with the position.
    inst->SetPosition(Single(value), inst->y);
    return true;
}
GETTER(y)
{
    SELF_OR_UNDEFINED;
    return Answer(out, inst->y);
}
SETTER(y)
{
    SELF_OR_IGNORE;
    inst->SetPosition(inst->x, Single(value));
    return true;
}
// Writing these four does not move the instance, so a bare store is enough. The speed group after
// them needs setters because hspeed and vspeed describe the same motion as direction and speed: 3
// across and 4 down is a speed of 5, and storing one form alone would leave the two disagreeing.
PLAIN_FIELD(xprevious, xprevious)
PLAIN_FIELD(yprevious, yprevious)
PLAIN_FIELD(xstart, xstart)
PLAIN_FIELD(ystart, ystart)
METHOD_FIELD(hspeed, hspeed, SetHSpeed)
METHOD_FIELD(vspeed, vspeed, SetVSpeed)
METHOD_FIELD(direction, direction, SetDirection)
METHOD_FIELD(speed, speed, SetSpeed)
PLAIN_FIELD(friction, friction)
PLAIN_FIELD(gravity, gravity)
PLAIN_FIELD(gravity_direction, gravityDirection)

FLAG_GETTER(in_collision_tree, INSTANCE_IN_COLLISION_TREE)

GETTER(object_index)
{
    SELF_OR_UNDEFINED;
    return Answer(out, inst->objectIndex);
}

GETTER(id)
{
    (void)arrayIndex;
    CInstance* inst = Inst(self);
    // Unlike x or object_index, id answers -1 and not undefined when there is no instance, which
    // is why it calls Inst itself instead of using SELF_OR_UNDEFINED.
    return Answer(out, inst ? inst->id : -1);
}

// A missing or out-of-range index is alarm 0.
int32_t AlarmIndex(int32_t arrayIndex)
{
    // Both ends are checked, so -1 and INSTANCE_ALARM_COUNT itself become 0. GetAlarm and SetAlarm
    // therefore get an index inside the alarm range, and a bad index in a script acts on alarm 0
    // without an error.
    return arrayIndex >= 0 && arrayIndex < INSTANCE_ALARM_COUNT ? arrayIndex : 0;
}
GETTER(alarm)
{
    // Written out instead of using SELF_OR_UNDEFINED, because that macro marks arrayIndex as
    // unused and here it picks the alarm.
    CInstance* inst = Inst(self);
    if (!inst) return Undefined(out);
    return Answer(out, inst->GetAlarm(AlarmIndex(arrayIndex)));
}
SETTER(alarm)
{
    CInstance* inst = Inst(self);
    if (!inst) return true;
    // Alarms count in whole steps, and the fraction is cut toward zero: 2.9 sets 2 and -0.5 sets
    // 0. Cutting it before the conversion means that Double_ToInt32 receives a whole number and
    // has nothing left to round.
    inst->SetAlarm(AlarmIndex(arrayIndex), Double_ToInt32(std::trunc(Builtin_Number(value))));
    return true;
}

FLAG_GETTER(solid, INSTANCE_SOLID)
SETTER(solid)
{
    SELF_OR_IGNORE;
    if (Builtin_NonzeroFlag(value)) {
        // Both bits are set before Collision_MarkDirty is called, so the collision code finds an
        // instance that is already solid and whose box is marked stale. The dirty bit also makes
        // the next bbox read recompute the edges. This runs even if the instance was solid before.
        inst->instanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        Collision_MarkDirty(inst);
        return true;
    }
    // The bit is cleared first so that Collision_SolidCleared sees the instance as no longer
    // solid. INSTANCE_BBOX_DIRTY keeps its value on this path.
    inst->instanceFlags &= ~INSTANCE_SOLID;
    Collision_SolidCleared(inst);
    return true;
}
FLAG_GETTER(visible, INSTANCE_VISIBLE)
FLAG_SETTER(visible, INSTANCE_VISIBLE, Builtin_NonzeroFlag)
FLAG_GETTER(persistent, INSTANCE_PERSISTENT)
FLAG_SETTER(persistent, INSTANCE_PERSISTENT, Builtin_NonzeroFlag)

GETTER(depth)
{
    SELF_OR_UNDEFINED;
    return Answer(out, inst->depth);
}
SETTER(depth)
{
    SELF_OR_IGNORE;
    // Narrowed before the comparison so that float meets float. Comparing the double 0.1 with a
    // stored 0.1f would find a difference on each write, and an unchanged depth would be queued
    // again and again.
    const float d = Single(value);
    if (d != inst->depth) {
        inst->depth = d;
        // The new depth can be read back at once, while the list notes that this instance has a
        // change still to be worked in. Adding it uniquely keeps one entry per instance: going
        // from 10 to 20 to 30 leaves a single entry and a depth of 30.
        PointerList_AddUnique(&g_PendingDepthChanges, inst);
    }
    return true;
}

// The box is computed on demand: the dirty bit says that the cached edges are out of date, so each
// of these getters checks it before reading. Without the check a script would get edges from
// before the last change that set the bit. A plain read can therefore do work and alter the
// instance.
#define BBOX_GETTER(name, field)                       \
    GETTER(name)                                       \
    {                                                  \
        SELF_OR_UNDEFINED;                             \
        if (inst->instanceFlags & INSTANCE_BBOX_DIRTY) \
            inst->Compute_BoundingBox(true);           \
        return Answer(out, inst->field);               \
    }
BBOX_GETTER(bbox_left, bboxLeft)
BBOX_GETTER(bbox_right, bboxRight)
BBOX_GETTER(bbox_top, bboxTop)
BBOX_GETTER(bbox_bottom, bboxBottom)

GETTER(sprite_index)
{
    SELF_OR_UNDEFINED;
    return Answer(out, inst->spriteIndex);
}
SETTER(sprite_index)
{
    SELF_OR_IGNORE;
    // This index is converted with RValue_ToInt32, while mask_index uses Builtin_RoundedInt, so
    // the two setters are not interchangeable.
    inst->SetSpriteIndex(RValue_ToInt32(value));
    return true;
}
GETTER(image_index)
{
    SELF_OR_UNDEFINED;
    // Reads go through Instance_GetImageIndex while the setter stores straight into imageIndex, so
    // don't count on a script reading back exactly the number it wrote.
    return Answer(out, Instance_GetImageIndex(inst));
}
SETTER(image_index)
{
    SELF_OR_IGNORE;
    // Stored with its fraction and without a check against the number of images. Code that uses
    // the field directly must allow for a value outside the sprite's range.
    inst->imageIndex = Single(value);
    return true;
}
GETTER(image_single)
{
    SELF_OR_UNDEFINED;
    // Two fields are folded into one answer: -1 while imageSpeed is not 0, meaning that the image
    // is animating, and otherwise the image it stands on. The cast gives both arms of the
    // conditional the same type.
    return Answer(out, inst->imageSpeed != 0.0f ? -1.0 : double(Instance_GetImageIndex(inst)));
}
SETTER(image_single)
{
    SELF_OR_IGNORE;
    const double n = Builtin_Number(value);
    // A negative value starts the animation at speed 1 and leaves imageIndex alone; zero or more
    // stops it on that image. Writing 3 gives imageIndex 3 and imageSpeed 0, and writing -1
    // afterwards gives imageSpeed 1 with imageIndex still 3. An earlier speed such as 0.5 is not
    // brought back.
    if (n < 0) {
        inst->imageSpeed = 1.0f;
    } else {
        inst->imageIndex = static_cast<float>(n);
        inst->imageSpeed = 0.0f;
    }
    return true;
}
GETTER(image_number)
{
    SELF_OR_UNDEFINED;
    return Answer(out, Instance_GetImageNumber(inst));
}
// A missing sprite measures 0.
#define SPRITE_MEASURE(name, expression)                     \
    GETTER(name)                                             \
    {                                                        \
        SELF_OR_UNDEFINED;                                   \
        const CSprite* sprite = Sprite_Get(inst->spriteIndex); \
        return Answer(out, sprite ? double(expression) : 0.0); \
    }
// The expression uses sprite and inst, which are locals of the macro, and it is evaluated only
// when the sprite was found. The sign of the scale is kept: a sprite 32 wide at an x scale of -2
// measures -64. The image angle plays no part.
SPRITE_MEASURE(sprite_width, sprite->width * inst->imageXScale)
SPRITE_MEASURE(sprite_height, sprite->height * inst->imageYScale)
SPRITE_MEASURE(sprite_xoffset, sprite->xOrigin * inst->imageXScale)
SPRITE_MEASURE(sprite_yoffset, sprite->yOrigin * inst->imageYScale)

METHOD_FIELD(image_xscale, imageXScale, SetImageXScale)
METHOD_FIELD(image_yscale, imageYScale, SetImageYScale)
METHOD_FIELD(image_angle, imageAngle, SetImageAngle)

void UpdatePlainDrawing(CInstance* inst)
{
    // Plain means that nothing has to be scaled, turned, tinted or faded. The floats are compared
    // exactly, so an alpha of 0.999 already clears the bit.
    const bool plain = inst->imageXScale == 1.0f && inst->imageYScale == 1.0f && inst->imageAngle == 0.0f &&
                       inst->imageBlend == 0xFFFFFF && inst->imageAlpha == 1.0f;
    // The bit is a stored result of five fields and has to be refreshed whenever one of them
    // changes. The alpha and blend setters do this by calling here; the scales and the angle are
    // written through instance methods instead. A new setter that stores one of the five directly
    // must call this too.
    inst->instanceFlags = plain ? inst->instanceFlags | INSTANCE_PLAIN_DRAWING : inst->instanceFlags & ~INSTANCE_PLAIN_DRAWING;
}
GETTER(image_alpha)
{
    SELF_OR_UNDEFINED;
    return Answer(out, inst->imageAlpha);
}
SETTER(image_alpha)
{
    SELF_OR_IGNORE;
    // The store comes before UpdatePlainDrawing because that function reads the field. Alpha is
    // not clamped: 1.5 is kept as it is and counts as not plain.
    inst->imageAlpha = Single(value);
    UpdatePlainDrawing(inst);
    return true;
}
GETTER(image_blend)
{
    SELF_OR_UNDEFINED;
    return Answer(out, inst->imageBlend);
}
SETTER(image_blend)
{
    SELF_OR_IGNORE;
    // Read as an unsigned integer and not through Single, since a float holds whole numbers
    // exactly only up to 24 bits. The upper byte takes part in the plain test, so 0xFFFFFFFF is
    // not the same as 0xFFFFFF and clears the bit.
    inst->imageBlend = Arg_GetUInt32(value, 0);
    UpdatePlainDrawing(inst);
    return true;
}
// Animation speed has no share in the plain drawing test, so a bare store is enough.
PLAIN_FIELD(image_speed, imageSpeed)
GETTER(mask_index)
{
    SELF_OR_UNDEFINED;
    return Answer(out, inst->maskIndex);
}
SETTER(mask_index)
{
    SELF_OR_IGNORE;
    inst->SetMaskIndex(Builtin_RoundedInt(value));
    return true;
}

// Path and time line: a missing record reads the given default; every write makes it.
#define PATH_GETTER(name, field, missing)                                      \
    GETTER(name)                                                               \
    {                                                                          \
        SELF_OR_UNDEFINED;                                                     \
        return Answer(out, inst->pathState ? double(inst->pathState->field) : (missing)); \
    }
// Because GetPathState makes the record, a first write to one of these variables also changes what
// the others read: after path_speed is written, path_scale answers the record's own value and no
// longer the getter's default.
#define PATH_STORE(name, field)                           \
    SETTER(name)                                          \
    {                                                     \
        SELF_OR_IGNORE;                                   \
        inst->GetPathState()->field = Single(value);      \
        return true;                                      \
    }
// The index defaults to -1 because 0 is a possible path index, while the path quantities after it
// default to 0. There is no setter for path_index, so its row has to be RO.
PATH_GETTER(path_index, pathIndex, -1)
PATH_GETTER(path_position, position, 0)
SETTER(path_position)
{
    SELF_OR_IGNORE;
    // Position, previous position and end action are handed to instance methods, while speed,
    // scale and orientation are stored straight into the record.
    inst->SetPathPosition(Single(value));
    return true;
}
PATH_GETTER(path_positionprevious, positionPrevious, 0)
SETTER(path_positionprevious)
{
    SELF_OR_IGNORE;
    inst->SetPathPositionPrevious(Single(value));
    return true;
}
PATH_GETTER(path_speed, speed, 0)
PATH_STORE(path_speed, speed)
PATH_GETTER(path_scale, scale, 0)
PATH_STORE(path_scale, scale)
PATH_GETTER(path_orientation, orientation, 0)
PATH_STORE(path_orientation, orientation)
PATH_GETTER(path_endaction, endAction, 0)
SETTER(path_endaction)
{
    SELF_OR_IGNORE;
    inst->SetPathEndAction(Builtin_RoundedInt(value));
    return true;
}
// Time line fields live in the same pathState record as the path's, so one null test serves both.
// An instance that has only followed a path has a record, and then this reads its timelineIndex
// and not the default.
PATH_GETTER(timeline_index, timelineIndex, -1)
SETTER(timeline_index)
{
    SELF_OR_IGNORE;
    inst->SetTimelineIndex(Builtin_RoundedInt(value));
    return true;
}
// Position and speed also default to -1, so a script cannot tell a missing record from a stored
// -1. The running and loop variables after them are bits in instanceFlags and work without a
// record.
PATH_GETTER(timeline_position, timelinePosition, -1)
PATH_STORE(timeline_position, timelinePosition)
PATH_GETTER(timeline_speed, timelineSpeed, -1)
PATH_STORE(timeline_speed, timelineSpeed)
FLAG_GETTER(timeline_running, INSTANCE_TIMELINE_RUNNING)
FLAG_SETTER(timeline_running, INSTANCE_TIMELINE_RUNNING, Builtin_RoundedFlag)
FLAG_GETTER(timeline_loop, INSTANCE_TIMELINE_LOOPS)
FLAG_SETTER(timeline_loop, INSTANCE_TIMELINE_LOOPS, Builtin_RoundedFlag)

GETTER(async_load)
{
    (void)self, (void)arrayIndex;
    // This getter and the two after it ignore self, so they answer the same on a struct or with no
    // instance at all. The name async_load here is the global variable, since the macro turns the
    // function's own name into GV_async_load.
    return Answer(out, async_load);
}
GETTER(event_data)
{
    (void)self, (void)arrayIndex;
    return Answer(out, g_BuiltinFrame.eventData);
}
GETTER(iap_data)
{
    (void)self, (void)arrayIndex;
    return Answer(out, g_BuiltinFrame.iapData);
}

// Physics: the instance's body in the current room's world.
#define PHYSICS_GETTER(name, which)                                           \
    GETTER(name) { return PhysicsVariable_Get(Inst(self), PhysicsVariable::which, arrayIndex, out); }
// There is no early return here: without an instance, null is passed on, and PhysicsVariable_Set
// decides what happens and what is returned. The number stays a double, unlike in the float
// setters. The array index reaches the physics code on reads only.
#define PHYSICS_SETTER(name, which)                                           \
    SETTER(name)                                                              \
    {                                                                         \
        (void)arrayIndex;                                                     \
        return PhysicsVariable_Set(Inst(self), PhysicsVariable::which, Builtin_Number(value)); \
    }
#define PHYSICS_RW(name, which) PHYSICS_GETTER(name, which) PHYSICS_SETTER(name, which)
// The second argument names a PhysicsVariable enumerator. Variables declared with PHYSICS_GETTER
// alone, such as phy_mass, have no SV_ function, so listing one as RW below would not compile.
PHYSICS_RW(phy_rotation, Rotation)
PHYSICS_RW(phy_position_x, PositionX)
PHYSICS_RW(phy_position_y, PositionY)
PHYSICS_RW(phy_angular_velocity, AngularVelocity)
PHYSICS_RW(phy_linear_velocity_x, LinearVelocityX)
PHYSICS_RW(phy_linear_velocity_y, LinearVelocityY)
PHYSICS_RW(phy_speed_x, SpeedX)
PHYSICS_RW(phy_speed_y, SpeedY)
PHYSICS_RW(phy_angular_damping, AngularDamping)
PHYSICS_RW(phy_linear_damping, LinearDamping)
PHYSICS_RW(phy_bullet, Bullet)
PHYSICS_RW(phy_fixed_rotation, FixedRotation)
PHYSICS_RW(phy_active, Active)
PHYSICS_GETTER(phy_mass, Mass)
PHYSICS_GETTER(phy_inertia, Inertia)
PHYSICS_GETTER(phy_com_x, ComX)
PHYSICS_GETTER(phy_com_y, ComY)
PHYSICS_GETTER(phy_speed, Speed)
PHYSICS_GETTER(phy_dynamic, Dynamic)
PHYSICS_GETTER(phy_kinematic, Kinematic)
PHYSICS_GETTER(phy_sleeping, Sleeping)
PHYSICS_GETTER(phy_position_xprevious, PositionXPrevious)
PHYSICS_GETTER(phy_position_yprevious, PositionYPrevious)
PHYSICS_GETTER(phy_collision_points, CollisionPoints)
PHYSICS_GETTER(phy_collision_x, CollisionX)
PHYSICS_GETTER(phy_collision_y, CollisionY)
PHYSICS_GETTER(phy_col_normal_x, ColNormalX)
PHYSICS_GETTER(phy_col_normal_y, ColNormalY)

GETTER(display_aa)
{
    (void)self, (void)arrayIndex;
    // The cast makes the mask signed before it is widened, so a mask with its highest bit set
    // would read as a negative number.
    return Answer(out, int32_t(Graphics_MultisampleMask()));
}
GETTER(delta_time)
{
    (void)self, (void)arrayIndex;
    return Answer(out, double(g_DeltaTime));
}
GETTER(webgl_enabled)
{
    (void)self, (void)arrayIndex;
    return Answer(out, 1);
}

GETTER(layer)
{
    SELF_OR_UNDEFINED;
    // Depth-managed layers are the engine's own: an instance on one answers -1.
    const CLayer* layer = (inst->instanceFlags & INSTANCE_ON_LAYER) ? Layer_FindById(g_CurrentRoom, inst->layer) : nullptr;
    // The stored id is reported only if the instance is flagged as being on a layer and that layer
    // exists in the current room. The setter stores ids without checking them, so inst->layer
    // alone proves nothing.
    return Answer(out, layer && !layer->managed ? inst->layer : -1);
}
SETTER(layer)
{
    SELF_OR_IGNORE;
    // The instance leaves its old layer while inst->layer still holds the old id. Overwriting the
    // id first would show Layer_RemoveInstance the new one.
    if (g_CurrentRoom) Layer_RemoveInstance(g_CurrentRoom, inst);
    // Stored even without a current room. There are no layer lists to change then, so recording
    // the id is all the setter does.
    inst->layer = Double_ToInt32(std::trunc(Builtin_Number(value)));
    if (!g_CurrentRoom) return true;
    // An id that matches no layer in this room leaves the instance on none: it was removed above
    // and is not added again, and the getter then answers -1.
    if (CLayer* layer = Layer_FindById(g_CurrentRoom, inst->layer)) Layer_AddInstance(g_CurrentRoom, layer, inst);
    return true;
}
// This is bit 17 of instanceFlags. It is defined here while the other flags come from the headers,
// so a new flag there must not take the same value.
constexpr uint32_t INSTANCE_IN_SEQUENCE = 0x20000;
FLAG_GETTER(in_sequence, INSTANCE_IN_SEQUENCE)
GETTER(sequence_instance)
{
    // Undefined has two causes here, no instance or an instance without a sequence instance, and a
    // script cannot tell them apart.
    SELF_OR_UNDEFINED;
    *out = inst->sequenceInstance ? RValue_Object(inst->sequenceInstance) : RValue_Undefined();
    return true;
}

// The script name is made from the same token as the two function names, so the three cannot drift
// apart. Renaming a variable means renaming its handlers too.
#define RW(name) {#name, GV_##name, SV_##name}
// A null setter marks the variable as read-only.
#define RO(name) {#name, GV_##name, nullptr}

// A row's place is its index: x is 0, y is 1 and alarm is 16. Inserting or moving a row shifts the
// ones after it, along with whatever refers to them by number.
const BuiltinVariableRow kInstanceRows[] = {
    RW(x), RW(y), RW(xprevious), RW(yprevious), RW(xstart), RW(ystart), RW(hspeed), RW(vspeed),
    RW(direction), RW(speed), RW(friction), RW(gravity), RW(gravity_direction),
    RO(in_collision_tree), RO(object_index), RO(id),
    RW(alarm),
    RW(solid), RW(visible), RW(persistent), RW(depth),
    RO(bbox_left), RO(bbox_right), RO(bbox_top), RO(bbox_bottom),
    RW(sprite_index), RW(image_index), RW(image_single),
    RO(image_number), RO(sprite_width), RO(sprite_height), RO(sprite_xoffset), RO(sprite_yoffset),
    RW(image_xscale), RW(image_yscale), RW(image_angle), RW(image_alpha), RW(image_blend), RW(image_speed),
    RW(mask_index),
    RO(path_index),
    RW(path_position), RW(path_positionprevious), RW(path_speed), RW(path_scale), RW(path_orientation),
    RW(path_endaction), RW(timeline_index), RW(timeline_position), RW(timeline_speed), RW(timeline_running),
    RW(timeline_loop),
    RO(async_load), RO(event_data), RO(iap_data),
    RW(phy_rotation), RW(phy_position_x), RW(phy_position_y), RW(phy_angular_velocity),
    RW(phy_linear_velocity_x), RW(phy_linear_velocity_y), RW(phy_speed_x), RW(phy_speed_y),
    RW(phy_angular_damping), RW(phy_linear_damping), RW(phy_bullet), RW(phy_fixed_rotation), RW(phy_active),
    RO(phy_mass), RO(phy_inertia), RO(phy_com_x), RO(phy_com_y), RO(phy_speed), RO(phy_dynamic),
    RO(phy_kinematic), RO(phy_sleeping), RO(phy_position_xprevious), RO(phy_position_yprevious),
    RO(phy_collision_points),
    RO(phy_collision_x), RO(phy_collision_y), RO(phy_col_normal_x), RO(phy_col_normal_y),
    RO(display_aa), RO(delta_time), RO(webgl_enabled),
    RW(layer),
    RO(in_sequence), RO(sequence_instance),
};
// Catches a row added or dropped by mistake, but not two rows that changed places. With 89 rows
// the last index is 88, and the next block starts at 89.
static_assert(sizeof(kInstanceRows) / sizeof(kInstanceRows[0]) == 89, "89 instance variables");

}  // namespace

void Variable_AddInstanceBuiltins()
{
    // For x to be index 0, this block has to be registered before any other.
    Variable_AddBuiltinRows(kInstanceRows, sizeof(kInstanceRows) / sizeof(kInstanceRows[0]));
}
