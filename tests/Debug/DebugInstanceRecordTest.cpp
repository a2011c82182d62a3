// The instance record as the debugger parses it, field by field in its stated order: every
// field of a plain instance set to a value of its own, and the physics fields of an instance
// with a body against the phy_ variables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Debug/Debug_Values.h"
#include "runner/Debug/Debug_Wire.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/Debug/DebugClient.h"
#include "tests/Physics/PhysicsTestGame.h"

namespace debugtest {
namespace {

using phystest::kBall;
using phystest::kPlain;

// The fixed fields in their order: name and width ('u' u32, 's' s32, 'f' f32).
struct FieldSpec {
    // Also the name under which Record files the value and, for the phy_ fields, the variable that
    // the physics test reads from the instance.
    const char* name;
    // Each of the three types takes four bytes, so a wrong letter misreads its own field without
    // shifting those after it.
    char type;
};
// The record carries no names, so a field's place in this list is all that identifies it. A
// missing or extra entry shifts each field behind it, and the tail of the record as well.
const std::vector<FieldSpec> kLayout = {
    {"id", 'u'}, {"object_index", 'u'}, {"x", 'f'}, {"y", 'f'}, {"direction", 'f'}, {"friction", 'f'},
    {"gravity", 'f'}, {"gravity_direction", 'f'}, {"hspeed", 'f'}, {"vspeed", 'f'}, {"speed", 'f'},
    {"xprevious", 'f'}, {"yprevious", 'f'}, {"sprite_index", 'u'}, {"image_alpha", 'f'}, {"image_angle", 'f'},
    {"image_blend", 'u'}, {"image_index", 'f'}, {"image_number", 'u'}, {"image_speed", 'f'},
    {"image_xscale", 'f'}, {"image_yscale", 'f'}, {"alarm0", 'u'}, {"alarm1", 'u'}, {"alarm2", 'u'},
    {"alarm3", 'u'}, {"alarm4", 'u'}, {"alarm5", 'u'}, {"alarm6", 'u'}, {"alarm7", 'u'}, {"alarm8", 'u'},
    {"alarm9", 'u'}, {"alarm10", 'u'}, {"alarm11", 'u'}, {"path_index", 'u'}, {"path_position", 'f'},
    {"path_positionprevious", 'f'}, {"path_endaction", 'u'}, {"path_scale", 'f'}, {"path_speed", 'f'},
    {"path_orientation", 'f'}, {"xstart", 'f'}, {"ystart", 'f'}, {"persistent", 'u'}, {"depth", 'f'},
    {"visible", 'u'}, {"mask_index", 's'}, {"solid", 'u'}, {"bbox_top", 'f'}, {"bbox_bottom", 'f'},
    {"bbox_left", 'f'}, {"bbox_right", 'f'}, {"sprite_width", 'f'}, {"sprite_height", 'f'},
    {"sprite_xoffset", 'f'}, {"sprite_yoffset", 'f'}, {"phy_active", 'u'}, {"phy_fixed_rotation", 'u'},
    {"phy_angular_velocity", 'f'}, {"phy_linear_velocity_x", 'f'}, {"phy_linear_velocity_y", 'f'},
    {"phy_speed_x", 'f'}, {"phy_speed_y", 'f'}, {"phy_position_x", 'f'}, {"phy_position_y", 'f'},
    {"phy_rotation", 'f'}, {"phy_bullet", 'u'}, {"phy_com_x", 'f'}, {"phy_com_y", 'f'}, {"phy_dynamic", 'u'},
    {"phy_kinematic", 'u'}, {"phy_inertia", 'f'}, {"phy_mass", 'f'}, {"phy_sleeping", 'u'},
    {"timeline_index", 'u'}, {"timeline_running", 'u'}, {"timeline_speed", 'f'}, {"timeline_position", 'f'},
    {"timeline_loop", 'u'},
};

// Record writes an instance through Debug_WriteInstance into a temporary buffer and reads it back
// by kLayout. The tests compare the named values and, where they care about the tail, go on
// reading from the reply it leaves behind.
class DebugInstanceRecordTest : public phystest::PhysicsGame {
protected:
    // The record written for the instance: its fixed fields by name (u32 as signed), then the
    // reply left at sequence_instance.
    std::map<std::string, double> Record(CInstance* inst, Reply* rest)
    {
        // The buffer has to be a growing one: the 79 fixed fields of four bytes already make 316
        // bytes, more than the 256 it starts with.
        const int32_t index = Buffer_Create(256, BUFFER_GROW, 1);
        IBuffer* buffer = Buffer_Get(index);
        DebugWriter out(buffer);
        Debug_WriteInstance(out, inst);
        *rest = Reply(std::string(reinterpret_cast<const char*>(buffer->Data()), size_t(out.Position())));
        // The reply holds its own copy of the bytes by now, so the buffer can go before the fields
        // are read.
        Buffer_Free(index);
        std::map<std::string, double> fields;
        // Reading through rest moves its position along. Unsigned fields are turned into signed
        // numbers, so that a stored 0xFFFFFFFF compares as -1.
        for (const FieldSpec& f : kLayout)
            fields[f.name] = f.type == 'f' ? double(rest->F32()) : f.type == 's' ? rest->S32() : int32_t(rest->U32());
        // The layer follows only in games of major version 2 or later. It has to be consumed here,
        // or the caller would take it for the start of sequence_instance.
        if (g_GameHeader.major >= 2) fields["layer"] = rest->F32();
        return fields;
    }
};

// Neighbouring fields of the same type mostly get different values, so that two of them swapped in
// the record show up as a mismatch. The fractions used, such as 0.125 and 1.25, are exact in a
// 32-bit float, which allows comparing without a tolerance.
TEST_F(DebugInstanceRecordTest, EveryFieldOfAPlainInstanceInItsPlace)
{
    Start({roomtest::At(kPlain, 100003, 0, 0)});
    CInstance* inst = Find(100003);
    ASSERT_NE(inst, nullptr);
    CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    // The record gives the origin scaled: with the scales 3 and 4 set below, 2 and 5 are expected
    // as 6 and 20. The expected size of 48 by 64 likewise stands for a sprite of 16 by 16.
    sprite->xOrigin = 2;
    sprite->yOrigin = 5;
    // The pointers are in the order of the layout from x to yprevious, so the loop gives these
    // fields the values 1 to 11.
    float* motion[] = {&inst->x,     &inst->y,      &inst->direction, &inst->friction,  &inst->gravity,
                       &inst->gravityDirection, &inst->hspeed, &inst->vspeed, &inst->speed, &inst->xprevious,
                       &inst->yprevious};
    for (size_t i = 0; i < std::size(motion); ++i) *motion[i] = float(i + 1);
    inst->spriteIndex = 0;
    inst->imageAlpha = 0.5f;
    inst->imageAngle = 15;
    inst->imageBlend = 0x123456;
    inst->imageSpeed = 2;
    inst->imageXScale = 3;
    inst->imageYScale = 4;
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) inst->SetAlarm(i, 100 + i);
    // The time line's index, speed and position live in the same state as the path's, which is why
    // the next test finds both missing together.
    PathFollowState* path = inst->GetPathState();
    path->pathIndex = 6;
    path->position = 0.25f;
    path->positionPrevious = 0.125f;
    path->endAction = 3;
    path->scale = 1.5f;
    path->speed = 2.5f;
    path->orientation = 90;
    path->timelineIndex = 1;
    path->timelineSpeed = 1.25f;
    path->timelinePosition = 7;
    inst->xstart = 20;
    inst->ystart = 21;
    inst->depth = 22;
    inst->maskIndex = 0;
    inst->layer = 9;
    // Clearing the dirty bit keeps the box values set below from being worked out anew from the
    // sprite. Visible is cleared while persistent and solid are set, so the flags don't all read
    // alike.
    inst->instanceFlags = (inst->instanceFlags & ~(INSTANCE_VISIBLE | INSTANCE_BBOX_DIRTY)) | INSTANCE_PERSISTENT |
                          INSTANCE_SOLID | INSTANCE_TIMELINE_RUNNING | INSTANCE_TIMELINE_LOOPS;
    inst->bboxTop = 31;
    inst->bboxBottom = 32;
    inst->bboxLeft = 33;
    inst->bboxRight = 34;
    *inst->GetOrAddMemberByName("dbg_record_v") = RValue_Real(4.5);

    // Only a placeholder to assign to; Record replaces it with the reply that holds the written
    // bytes.
    Reply rest("");
    std::map<std::string, double> got = Record(inst, &rest);
    const std::map<std::string, double> want = {
        {"id", 100003}, {"object_index", kPlain}, {"x", 1}, {"y", 2}, {"direction", 3}, {"friction", 4},
        {"gravity", 5}, {"gravity_direction", 6}, {"hspeed", 7}, {"vspeed", 8}, {"speed", 9}, {"xprevious", 10},
        {"yprevious", 11}, {"sprite_index", 0}, {"image_alpha", 0.5}, {"image_angle", 15},
        {"image_blend", 0x123456}, {"image_index", 0}, {"image_number", 1}, {"image_speed", 2},
        {"image_xscale", 3}, {"image_yscale", 4}, {"alarm0", 100}, {"alarm5", 105}, {"alarm11", 111},
        {"path_index", 6}, {"path_position", 0.25}, {"path_positionprevious", 0.125}, {"path_endaction", 3},
        {"path_scale", 1.5}, {"path_speed", 2.5}, {"path_orientation", 90}, {"xstart", 20}, {"ystart", 21},
        {"persistent", 1}, {"depth", 22}, {"visible", 0}, {"mask_index", 0}, {"solid", 1}, {"bbox_top", 31},
        {"bbox_bottom", 32}, {"bbox_left", 33}, {"bbox_right", 34}, {"sprite_width", 48}, {"sprite_height", 64},
        {"sprite_xoffset", 6}, {"sprite_yoffset", 20}, {"phy_active", 0}, {"phy_mass", 0}, {"phy_sleeping", 0},
        {"timeline_index", 1}, {"timeline_running", 1}, {"timeline_speed", 1.25}, {"timeline_position", 7},
        {"timeline_loop", 1},
    };
    for (const auto& [name, value] : want) EXPECT_EQ(value, got[name]) << name;
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(100 + i, got["alarm" + std::to_string(i)]) << i;
    if (g_GameHeader.major >= 2) { EXPECT_EQ(9, got["layer"]); }
    // The mask drops the top byte of the kind word before the comparison.
    EXPECT_EQ(5u, ReadValue(rest).kind & 0x00FFFFFF) << "sequence_instance: undefined";
    // After the sequence comes the number of the instance's own variables, here just the one added
    // above. Each has a signed word, skipped here, and then its value; nothing may follow the
    // last.
    ASSERT_EQ(1u, rest.U32());
    rest.S32();
    EXPECT_EQ(4.5, ReadValue(rest).number);
    EXPECT_EQ(0u, rest.Left());
}

// Without path state the path fields are -1 and zeros; without a time line -1 speeds.
TEST_F(DebugInstanceRecordTest, MissingPathAndTimeLine)
{
    Start({roomtest::At(kPlain, 100003, 0, 0)});
    CInstance* inst = Find(100003);
    ASSERT_NE(inst, nullptr);
    // The test depends on this: the -1 and zero values expected below stand for an instance whose
    // path state was never made.
    ASSERT_EQ(nullptr, inst->pathState);
    Reply rest("");
    std::map<std::string, double> got = Record(inst, &rest);
    const std::map<std::string, double> want = {
        {"path_index", -1}, {"path_position", 0}, {"path_endaction", 0}, {"path_orientation", 0},
        {"timeline_index", -1}, {"timeline_speed", -1}, {"timeline_position", -1},
    };
    for (const auto& [name, value] : want) EXPECT_EQ(value, got[name]) << name;
}

// The body's fields carry what the phy_ variables read, each in its own place.
TEST_F(DebugInstanceRecordTest, PhysicsFieldsReadTheBody)
{
    Start({roomtest::At(kBall, 100001, 100, 50)});
    CInstance* ball = Find(100001);
    b2Body* body = Body(ball);
    ASSERT_NE(body, nullptr);
    // The velocities and the bullet flag are set so that their fields have something other than
    // zero to show.
    body->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
    body->SetAngularVelocity(0.5f);
    body->SetBullet(true);
    Reply rest("");
    std::map<std::string, double> got = Record(ball, &rest);
    // Two zeros compare as equal, so matching values alone would also pass for a body that reads
    // as nothing. At least 12 of the 18 phy_ fields must therefore differ from zero.
    int nonZero = 0;
    for (const FieldSpec& f : kLayout) {
        // rfind with position 0 can match only at the start of the name, which makes this a test
        // for the prefix.
        if (std::string(f.name).rfind("phy_", 0) != 0) continue;
        // The variable is narrowed to a float first, because the record carries its fractions with
        // 32 bits only. Flags pass through the same comparison as 0 or 1.
        EXPECT_FLOAT_EQ(float(Get(ball, f.name)), float(got[f.name])) << f.name;
        nonZero += got[f.name] != 0;
    }
    EXPECT_GE(nonZero, 12);
}

}  // namespace
}  // namespace debugtest
