// The built-in variable table: all 213 names in their fixed order with their read-only or
// read-write split, and the edge cases of the getters and setters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/OsServices.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Function/Function_Date.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/ChildProcess.h"

namespace {

// These helpers unwrap the RValue inside a Value so that the assertions compare plain C++ types.
// StringOf copies the text into a std::string, so its result outlives a temporary Value such as
// the one Get returns.
double RealOf(const Value& v) { return RValue_ToReal(&v.v); }
uint32_t KindOfValue(const Value& v) { return RValue_GetKind(&v.v); }
std::string StringOf(const Value& v) { return RValue_GetStringOrEmpty(&v.v); }
bool BoolOf(const Value& v) { return RValue_ToBool(&v.v); }

// One row of the expected table. A row's position is the variable's index, and writable is checked
// against both the setter pointer and the settable flag of the registered entry.
struct Expected {
    const char* name;
    bool writable;
};

// The order matters as much as the names, since an index is a position in this list. Counted from
// the top, rows 0 to 88 run from x to sequence_instance and make up the 89 expected in
// g_InstanceVariableCount; argument_relative is row 89. A variable added or moved here shifts the
// index of those behind it, so the two counts in the registration test have to follow.
const Expected kTable[] = {
    {"x", true}, {"y", true}, {"xprevious", true}, {"yprevious", true}, {"xstart", true}, {"ystart", true},
    {"hspeed", true}, {"vspeed", true}, {"direction", true}, {"speed", true}, {"friction", true},
    {"gravity", true}, {"gravity_direction", true},
    {"in_collision_tree", false}, {"object_index", false}, {"id", false},
    {"alarm", true},
    {"solid", true}, {"visible", true}, {"persistent", true}, {"depth", true},
    {"bbox_left", false}, {"bbox_right", false}, {"bbox_top", false}, {"bbox_bottom", false},
    {"sprite_index", true}, {"image_index", true}, {"image_single", true},
    {"image_number", false}, {"sprite_width", false}, {"sprite_height", false}, {"sprite_xoffset", false},
    {"sprite_yoffset", false},
    {"image_xscale", true}, {"image_yscale", true}, {"image_angle", true}, {"image_alpha", true},
    {"image_blend", true}, {"image_speed", true}, {"mask_index", true},
    {"path_index", false},
    {"path_position", true}, {"path_positionprevious", true}, {"path_speed", true}, {"path_scale", true},
    {"path_orientation", true}, {"path_endaction", true}, {"timeline_index", true}, {"timeline_position", true},
    {"timeline_speed", true}, {"timeline_running", true}, {"timeline_loop", true},
    {"async_load", false}, {"event_data", false}, {"iap_data", false},
    {"phy_rotation", true}, {"phy_position_x", true}, {"phy_position_y", true}, {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true}, {"phy_linear_velocity_y", true}, {"phy_speed_x", true}, {"phy_speed_y", true},
    {"phy_angular_damping", true}, {"phy_linear_damping", true}, {"phy_bullet", true},
    {"phy_fixed_rotation", true}, {"phy_active", true},
    {"phy_mass", false}, {"phy_inertia", false}, {"phy_com_x", false}, {"phy_com_y", false}, {"phy_speed", false},
    {"phy_dynamic", false}, {"phy_kinematic", false}, {"phy_sleeping", false}, {"phy_position_xprevious", false},
    {"phy_position_yprevious", false}, {"phy_collision_points", false},
    {"phy_collision_x", false}, {"phy_collision_y", false}, {"phy_col_normal_x", false},
    {"phy_col_normal_y", false},
    {"display_aa", false}, {"delta_time", false}, {"webgl_enabled", false},
    {"layer", true},
    {"in_sequence", false}, {"sequence_instance", false},
    {"argument_relative", false},
    {"argument", true},
    {"argument0", true}, {"argument1", true}, {"argument2", true}, {"argument3", true}, {"argument4", true},
    {"argument5", true}, {"argument6", true}, {"argument7", true}, {"argument8", true}, {"argument9", true},
    {"argument10", true}, {"argument11", true}, {"argument12", true}, {"argument13", true}, {"argument14", true},
    {"argument15", true},
    {"argument_count", false}, {"debug_mode", false}, {"pointer_invalid", false}, {"pointer_null", false},
    {"undefined", false}, {"NaN", false}, {"infinity", false},
    {"room", true},
    {"room_first", false}, {"room_last", false},
    {"transition_kind", true}, {"transition_steps", true}, {"score", true}, {"lives", true}, {"health", true},
    {"game_id", false}, {"game_display_name", false}, {"game_project_name", false}, {"game_save_id", false},
    {"working_directory", false}, {"temp_directory", false}, {"program_directory", false},
    {"instance_count", false}, {"instance_id", false},
    {"room_width", true}, {"room_height", true}, {"room_caption", true}, {"room_speed", true},
    {"room_persistent", true},
    {"background_color", true}, {"background_showcolor", true}, {"background_colour", true},
    {"background_showcolour", true},
    {"background_visible", true}, {"background_foreground", true}, {"background_index", true},
    {"background_x", true}, {"background_y", true},
    {"background_width", false}, {"background_height", false},
    {"background_htiled", true}, {"background_vtiled", true}, {"background_xscale", true},
    {"background_yscale", true}, {"background_hspeed", true}, {"background_vspeed", true},
    {"background_blend", true}, {"background_alpha", true},
    {"view_enabled", true},
    {"view_current", false},
    {"view_visible", true}, {"view_xview", true}, {"view_yview", true}, {"view_wview", true}, {"view_hview", true},
    {"view_xport", true}, {"view_yport", true}, {"view_wport", true}, {"view_hport", true}, {"view_angle", true},
    {"view_hborder", true}, {"view_vborder", true}, {"view_hspeed", true}, {"view_vspeed", true},
    {"view_object", true}, {"view_surface_id", true}, {"view_camera", true},
    {"mouse_x", false}, {"mouse_y", false},
    {"mouse_button", true}, {"mouse_lastbutton", true}, {"keyboard_key", true}, {"keyboard_lastkey", true},
    {"keyboard_lastchar", true}, {"keyboard_string", true}, {"cursor_sprite", true}, {"show_score", true},
    {"show_lives", true}, {"show_health", true}, {"caption_score", true}, {"caption_lives", true},
    {"caption_health", true},
    {"fps", false}, {"fps_real", false}, {"current_time", false}, {"current_year", false},
    {"current_month", false}, {"current_day", false}, {"current_weekday", false}, {"current_hour", false},
    {"current_minute", false}, {"current_second", false}, {"event_type", false}, {"event_number", false},
    {"event_object", false}, {"event_action", false},
    {"error_occurred", true}, {"error_last", true},
    {"application_surface", false},
    {"font_texture_page_size", true},
    {"os_type", false}, {"os_device", false}, {"os_version", false}, {"os_browser", false},
    {"browser_width", false}, {"browser_height", false},
};

// The hook g_BuiltinPerformAll is a plain function pointer and can carry no fixture state, so the
// recorder writes to this file-level list as (type, subtype) pairs. It outlives a single test,
// which is why SetUp empties it.
std::vector<std::pair<int32_t, int32_t>> s_performed;
void RecordPerformAll(int32_t type, int32_t subtype) { s_performed.emplace_back(type, subtype); }

// Saves the globals that the built-ins read and write, puts test values in their place and
// restores them afterwards. A test starts with a registered table, one instance without an object
// and no current room; a test that needs a room creates it in g_CurrentRoom and leaves the
// destruction to TearDown.
class BuiltinVariables : public ObjectFixture {
protected:
    void SetUp() override
    {
        // The shared instance prototype is made with the first instance; it must outlive the
        // objects this fixture deletes.
        delete new CInstance(0, 0, 0, -1, false);
        ObjectFixture::SetUp();
        m_log = g_ReleaseLog;
        // From here on release output lands in the fixture's own log member. The global then
        // points into the fixture, so the old pointer has to be back before the fixture goes away;
        // TearDown does that as its last step, and output made during the teardown is still
        // captured.
        g_ReleaseLog = &log;
        m_room = g_CurrentRoom;
        m_roomIndex = g_CurrentRoomIndex;
        m_pendingRoom = g_PendingRoom;
        m_performAll = g_BuiltinPerformAll;
        m_area = g_ArgumentArea;
        m_count = g_ArgumentCount;
        // The whole header is copied by value, because tests overwrite single fields of it, such
        // as debugFlag and major.
        m_header = g_GameHeader;
        g_BuiltinPerformAll = RecordPerformAll;
        s_performed.clear();
        // The previous room is kept in m_room and the global emptied, so a room found in
        // g_CurrentRoom at teardown is one that the test created itself. It also gives the tests
        // of the no-room defaults their starting point.
        g_CurrentRoom = nullptr;
        Variable_InitBuiltins();
        // Id 100001 with object index -1: the id is what the id and instance_id checks read back,
        // and no object needs to be loaded for it.
        inst = new CInstance(0, 0, 100001, -1, false);
    }
    void TearDown() override
    {
        delete inst;
        // Has to run before the saved pointer is put back, or the room that was current before the
        // test would be destroyed in place of the test's own.
        if (g_CurrentRoom) Room_Destroy(g_CurrentRoom);
        g_CurrentRoom = m_room;
        g_CurrentRoomIndex = m_roomIndex;
        g_PendingRoom = m_pendingRoom;
        Variable_FreeBuiltins();
        BuiltinGame_Reset();
        g_BuiltinPerformAll = m_performAll;
        g_ArgumentArea = m_area;
        g_ArgumentCount = m_count;
        g_GameHeader = m_header;
        // Depth writes leave entries in a pending list, and the instance they were made for is
        // deleted above. Emptying the lists keeps those entries out of the next test.
        Run_ClearPendingLists();
        ObjectFixture::TearDown();
        g_ReleaseLog = m_log;
    }

    // Looks the name up anew on each call, so tests name variables and do not depend on positions.
    // A miss is -1 and is reported with the name; the check is an EXPECT because the fatal ASSERT
    // macros cannot be used in a function that returns a value, so the caller goes on with -1.
    static int32_t Index(const char* name)
    {
        const int32_t index = Variable_FindBuiltin(name);
        EXPECT_GE(index, 0) << name;
        return index;
    }
    // Reads through the same entry point as scripts' built-in reads and fails the test if the
    // getter refuses. A null self stands for the fixture's instance; a read that is expected to
    // fail calls Variable_GetBuiltin directly.
    Value Get(const char* name, int32_t arrayIndex = ARRAY_NO_INDEX, CInstance* self = nullptr)
    {
        Value out;
        EXPECT_TRUE(Variable_GetBuiltin(self ? self : inst, Index(name), arrayIndex, &out.v)) << name;
        return out;
    }
    double Real(const char* name, int32_t arrayIndex = ARRAY_NO_INDEX, CInstance* self = nullptr)
    {
        return RealOf(Get(name, arrayIndex, self));
    }
    // Takes the value by copy to have an address to hand to the setter. The result is returned
    // unchecked, since some tests expect a refusal; the target is fixed to inst, so writes on
    // another self go to Variable_SetBuiltin directly.
    bool Set(const char* name, Value value, int32_t arrayIndex = ARRAY_NO_INDEX)
    {
        return Variable_SetBuiltin(inst, Index(name), arrayIndex, &value.v);
    }
    static Value N(double x) { return Value(RValue_Real(x)); }

    CaptureConsole log;
    CInstance* inst = nullptr;

private:
    tagIConsole* m_log = nullptr;
    CRoom* m_room = nullptr;
    int32_t m_roomIndex = -1;
    int32_t m_pendingRoom = -1;
    void (*m_performAll)(int32_t, int32_t) = nullptr;
    RValue* m_area = nullptr;
    int32_t m_count = 0;
    GameHeader m_header;
};

TEST_F(BuiltinVariables, RegistrationOrderAndAccess)
{
    // Both counts are fatal checks and come first because the loop below indexes kTable with the
    // literal 213; a shorter table would be read past its end.
    ASSERT_EQ(Variable_BuiltinCount(), 213);
    ASSERT_EQ(sizeof(kTable) / sizeof(kTable[0]), 213u);
    EXPECT_EQ(g_InstanceVariableCount, 89);
    for (int32_t i = 0; i < 213; ++i) {
        const BuiltinVariableEntry* entry = Variable_BuiltinEntry(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, kTable[i].name) << i;
        EXPECT_EQ(entry->setter != nullptr, kTable[i].writable) << kTable[i].name;
        EXPECT_EQ(entry->settable != 0, kTable[i].writable) << kTable[i].name;
        EXPECT_NE(entry->getter, nullptr) << kTable[i].name;
        // The way back from name to index must give the same position. This also rules out
        // duplicate names, since two rows with one name could not both be found at their own
        // index.
        EXPECT_EQ(Variable_FindBuiltin(kTable[i].name), i) << kTable[i].name;
    }
    // The two spellings of the background colour share their routines.
    EXPECT_EQ(Variable_BuiltinEntry(Index("background_color"))->getter,
              Variable_BuiltinEntry(Index("background_colour"))->getter);
    EXPECT_EQ(Variable_BuiltinEntry(Index("background_showcolor"))->setter,
              Variable_BuiltinEntry(Index("background_showcolour"))->setter);

    // Registered as not settable in the original order, yet writable.
    g_CurrentRoom = Room_Create();
    EXPECT_TRUE(Set("room_width", N(100)));
    EXPECT_EQ(g_CurrentRoom->width, 100);
    EXPECT_EQ(Real("room_width"), 100);
    // Registered as settable, yet read-only: the instance path reports the write.
    Value one = N(1);
    // The two write paths differ in how they refuse: Variable_SetOnObject raises an error that
    // names the variable, while Variable_SetBuiltin, used by the two checks below, just answers
    // false.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnObject(inst, Index("async_load"), ARRAY_NO_INDEX, &one.v); }),
              "unable to set built in variable async_load\n");
    EXPECT_FALSE(Set("debug_mode", N(1)));
    EXPECT_FALSE(Set("os_type", N(1)));
}

TEST_F(BuiltinVariables, AlarmIndexEdges)
{
    // Starts from a known -1 in each alarm, so that a stored value can be traced to the write of
    // its own case.
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) inst->SetAlarm(i, -1);
    struct Case {
        int32_t index;
        double value;
        int32_t alarm, stored;
    };
    // The cases share one instance and run in order. Index 20 puts 5 into alarm 0, 2.9 becomes 2
    // in alarm 3, -2.9 becomes -2 in alarm 11, which shows truncation toward zero, and the last
    // case replaces the 5 in alarm 0 with 8.
    const Case cases[] = {
        {20, 5, 0, 5},     // outside 0-11: alarm 0
        {3, 2.9, 3, 2},    // truncated
        {11, -2.9, 11, -2},
        {ARRAY_NO_INDEX, 8, 0, 8},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Set("alarm", N(c.value), c.index));
        EXPECT_EQ(inst->GetAlarm(c.alarm), c.stored) << c.index;
    }
    // Reads fall back like writes do: index -1 lies outside the range and gives alarm 0, which
    // holds 8 from the last case. Alarm 3 still holds 2, so the later writes did not touch it.
    EXPECT_EQ(Real("alarm", -1), 8);
    EXPECT_EQ(Real("alarm", 3), 2);
}

TEST_F(BuiltinVariables, FlagConversions)
{
    struct Case {
        const char* name;
        double value;
        uint32_t bit;
        bool set;
    };
    // Two conversions exist side by side and differ for negative numbers: -1 turns visible on but
    // timeline_loop off. The rows of one name are ordered so that the expected state flips from
    // one to the next, as in true, false, true for visible; a setter that did nothing would be
    // noticed.
    const Case cases[] = {
        // The nonzero flag: negative numbers count as true, 0.4 rounds to 0.
        {"visible", -1, INSTANCE_VISIBLE, true},   {"visible", 0.4, INSTANCE_VISIBLE, false},
        {"visible", 0.6, INSTANCE_VISIBLE, true},  {"persistent", -3, INSTANCE_PERSISTENT, true},
        // The rounded flag: only 1 and more.
        {"timeline_loop", 1, INSTANCE_TIMELINE_LOOPS, true}, {"timeline_loop", -1, INSTANCE_TIMELINE_LOOPS, false},
        {"timeline_running", 0.5, INSTANCE_TIMELINE_RUNNING, false},
        {"timeline_running", 1.5, INSTANCE_TIMELINE_RUNNING, true},
    };
    for (const Case& c : cases) {
        Set(c.name, N(c.value));
        EXPECT_EQ((inst->instanceFlags & c.bit) != 0, c.set) << c.name << " " << c.value;
        EXPECT_EQ(BoolOf(Get(c.name)), c.set) << c.name << " " << c.value;
    }

    g_CurrentRoom = Room_Create();
    // Made visible by hand first, so the write of 0.5 has something to clear. Index 9 then reaches
    // the same slot 0 and turns it on again.
    g_CurrentRoom->backgrounds[0]->visible = true;
    Set("background_visible", N(0.5), 0);
    EXPECT_FALSE(g_CurrentRoom->backgrounds[0]->visible);
    Set("background_visible", N(1), 9);  // outside 0-7: slot 0
    EXPECT_TRUE(g_CurrentRoom->backgrounds[0]->visible);
    // Port sizes are whole numbers while view positions keep their fraction: 320.5 is stored as
    // 320, but 10.25 in view_xview comes back unchanged. The value 320.5 alone does not tell
    // truncation from rounding to even, as both give 320.
    Set("view_wport", N(320.5), 2);
    EXPECT_EQ(g_CurrentRoom->views[2]->wport, 320);
    Set("view_xview", N(10.25), 7);
    EXPECT_EQ(Real("view_xview", 7), 10.25);
}

TEST_F(BuiltinVariables, ViewAreaWritesMakeTheVisibleBoundsStale)
{
    g_CurrentRoom = Room_Create();
    const std::pair<const char*, bool> cases[] = {
        {"view_xview", true},  {"view_yview", true},  {"view_wview", true},    {"view_hview", true},
        {"view_angle", true},  {"view_xport", true},  {"view_yport", true},    {"view_wport", true},
        {"view_hport", true},  {"view_hborder", false}, {"view_object", false}, {"view_visible", false},
    };
    for (const auto& [name, marks] : cases) {
        // Reading the bounds recomputes them and clears the stale mark. Without this call the mark
        // left by the previous case would still be set, and a write that marks nothing would look
        // as if it did; the fatal check below confirms the clean start.
        Graphics_GetVisibleBounds();
        ASSERT_FALSE(Graphics_VisibleBoundsStale());
        Set(name, N(64), 1);
        EXPECT_EQ(Graphics_VisibleBoundsStale(), marks) << name;
    }
    Graphics_GetVisibleBounds();  // the next read recomputes them
    EXPECT_FALSE(Graphics_VisibleBoundsStale());
}

TEST_F(BuiltinVariables, DepthChangesArePendingOnce)
{
    // Sets the field directly, past the setter, so that no pending entry arises here and the
    // following write of 10 is a write of the current depth.
    inst->depth = 10;
    const int32_t before = g_PendingDepthChanges.count;
    Set("depth", N(10));
    EXPECT_EQ(g_PendingDepthChanges.count, before);
    Set("depth", N(20));
    Set("depth", N(30));
    // The change to 20 adds one entry and the change to 30 adds none, yet the instance holds the
    // new depth at once. What is deferred is the work that follows from the change, not the value.
    EXPECT_EQ(g_PendingDepthChanges.count, before + 1);
    EXPECT_EQ(inst->depth, 30.0f);
    EXPECT_EQ(Real("depth"), 30);
}

TEST_F(BuiltinVariables, ImageSingle)
{
    // image_single is computed from two fields and has no storage of its own: it reads as -1 while
    // the image speed is not 0, and as the image index once the speed is 0.
    inst->imageIndex = 4;
    inst->imageSpeed = 0.5f;
    EXPECT_EQ(Real("image_single"), -1);
    // A negative value starts the animation again at speed 1 and leaves the index at 4. The write
    // of 2 below does the opposite: it sets the index to 2 and stops the animation with speed 0,
    // after which the getter answers 2.
    Set("image_single", N(-3));
    EXPECT_EQ(inst->imageSpeed, 1.0f);
    EXPECT_EQ(inst->imageIndex, 4.0f);
    Set("image_single", N(2));
    EXPECT_EQ(inst->imageIndex, 2.0f);
    EXPECT_EQ(inst->imageSpeed, 0.0f);
    EXPECT_EQ(Real("image_single"), 2);

    // The plain-draw flag follows alpha and blend.
    Set("image_alpha", N(0.5));
    EXPECT_EQ(inst->instanceFlags & INSTANCE_PLAIN_DRAWING, 0u);
    // Both conditions must hold for the flag. Full alpha with the untouched blend sets it again,
    // and the blend of 0xFF below clears it although alpha is still 1.
    Set("image_alpha", N(1));
    EXPECT_NE(inst->instanceFlags & INSTANCE_PLAIN_DRAWING, 0u);
    Set("image_blend", N(0xFF));
    EXPECT_EQ(inst->imageBlend, 0xFFu);
    EXPECT_EQ(inst->instanceFlags & INSTANCE_PLAIN_DRAWING, 0u);
}

TEST_F(BuiltinVariables, SpriteMeasuresFollowTheScale)
{
    EXPECT_EQ(Real("sprite_width"), 0);  // no sprite
    SpriteShape sprite;
    sprite.width = 16;
    sprite.height = 8;
    sprite.xOrigin = 4;
    sprite.yOrigin = 2;
    Sprite_Init();
    Sprite_Install(sprite);
    // The installed sprite is found as index 0 after Sprite_Init. Index 1, used further down, has
    // no sprite and reads as 0.
    inst->spriteIndex = 0;
    inst->imageXScale = 2;
    inst->imageYScale = -0.5f;
    // Measures are the sprite's size or origin times the instance's scale, sign included: 16 * 2 =
    // 32, 8 * -0.5 = -4, 4 * 2 = 8 and 2 * -0.5 = -1. A mirrored instance therefore reports a
    // negative height and offset.
    EXPECT_EQ(Real("sprite_width"), 32);
    EXPECT_EQ(Real("sprite_height"), -4);
    EXPECT_EQ(Real("sprite_xoffset"), 8);
    EXPECT_EQ(Real("sprite_yoffset"), -1);
    inst->spriteIndex = 1;
    EXPECT_EQ(Real("sprite_xoffset"), 0);
    // Drops the installed sprite again, so the box check that follows works without one and no
    // sprite is left for later tests.
    Sprite_Init();

    // A dirty box is computed before it is read: without a sprite it is the position.
    inst->SetPosition(5, 7);
    EXPECT_NE(inst->instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_EQ(Real("bbox_left"), 5);
    EXPECT_EQ(Real("bbox_bottom"), 7);
    // The read itself cleared the flag: the getter brings the box up to date and stores it, so a
    // getter is not free of side effects on the instance.
    EXPECT_EQ(inst->instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
}

TEST_F(BuiltinVariables, LivesAndHealthRunOut)
{
    struct Case {
        const char* name;
        double from, to;
        int32_t event;  // -1: none
    };
    // An event is performed when the value passes from above zero to zero or below, not when it is
    // already there: 3 to 0 performs it, 0 to -1 does not. Lives are rounded, so 1 to 0.4 ends at
    // 0 and counts; health keeps its fraction, so 5 to 0.5 does not.
    const Case cases[] = {
        {"lives", 3, 0, OTHER_NO_MORE_LIVES},   {"lives", 0, -1, -1},  {"lives", 1, 0.4, OTHER_NO_MORE_LIVES},
        {"lives", 2, 1, -1},                    {"health", 5, 0, OTHER_NO_MORE_HEALTH},
        {"health", 5, 0.5, -1},                 {"health", 0, -5, -1},
    };
    for (const Case& c : cases) {
        Set(c.name, N(c.from));
        // The write of the starting value can perform an event too. The last case starts with
        // health at 0.5 from the case before and sets it to 0, which is such a crossing, so the
        // record is emptied before the write under test.
        s_performed.clear();
        Set(c.name, N(c.to));
        if (c.event < 0) {
            EXPECT_TRUE(s_performed.empty()) << c.name << " " << c.from << " -> " << c.to;
        } else {
            ASSERT_EQ(s_performed.size(), 1u) << c.name << " " << c.from << " -> " << c.to;
            EXPECT_EQ(s_performed[0], std::make_pair(EVENT_OTHER, c.event));
        }
    }
    Set("score", N(2.5));
    EXPECT_EQ(Real("score"), 2);  // ties to even
    Set("score", N(3.5));
    EXPECT_EQ(Real("score"), 4);
}

TEST_F(BuiltinVariables, Arguments)
{
    // The argument area is an array of RValue, and here it is laid over an array of Value;
    // argument1 reading 8 from the second element shows that the two have the same stride. The
    // area points at this local array until TearDown restores the global.
    Value args[2] = {N(7), N(8)};
    g_ArgumentArea = &args[0].v;
    g_ArgumentCount = 2;
    EXPECT_EQ(Real("argument1"), 8);
    EXPECT_EQ(Real("argument_count"), 2);
    // argument5 of a script called with two arguments is undefined; argument[5] is an error.
    EXPECT_EQ(KindOfValue(Get("argument5")), uint32_t(KIND_UNDEFINED));
    Value out;
    EXPECT_EQ(ErrorOf([&] { Variable_GetBuiltin(inst, Index("argument"), 5, &out.v); }),
              "illegal access of argument, argument is not provided to script");
    EXPECT_EQ(ErrorOf([&] { Variable_GetBuiltin(inst, Index("argument"), -1, &out.v); }),
              "illegal access of argument, argument is not provided to script");
    EXPECT_EQ(Real("argument", 0), 7);
    Set("argument", N(9), 1);
    EXPECT_EQ(RValue_ToReal(&args[1].v), 9);
    // A write with an index outside the range falls back to argument 0 and replaces its 7 with 6,
    // whereas the reads above with index 5 and -1 raise an error.
    Set("argument", N(6), 40);  // outside 0-15: argument 0
    EXPECT_EQ(RValue_ToReal(&args[0].v), 6);
    Set("argument0", N(11));
    EXPECT_EQ(RValue_ToReal(&args[0].v), 11);
    // Past the arguments given, writes change nothing.
    Set("argument7", N(1));
    EXPECT_EQ(g_ArgumentCount, 2);

    // An element of an argument that holds an array.
    Set("argument1", N(42), 2);
    EXPECT_EQ(RValue_GetKind(&args[1].v), uint32_t(KIND_ARRAY));
    EXPECT_EQ(Real("argument1", 2), 42);
}

TEST_F(BuiltinVariables, GameStateAndConstants)
{
    // The setter takes the write but stores 0 and logs a message, which the fixture's log has
    // captured. transition_steps below also answers true and still reads 0.
    Set("transition_kind", N(3));
    EXPECT_EQ(Real("transition_kind"), 0);
    EXPECT_NE(log.text.find("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                            "SV_TransitionKind() .\n"),
              std::string::npos);
    EXPECT_TRUE(Set("transition_steps", N(9)));
    EXPECT_EQ(Real("transition_steps"), 0);

    // The raw val field is examined because the sign of a NaN shows in no comparison or arithmetic
    // test; std::signbit reads it from the bits. Scripts get a NaN with the sign bit set.
    Value nan = Get("NaN");
    EXPECT_TRUE(std::isnan(nan.v.val));
    EXPECT_TRUE(std::signbit(nan.v.val));
    EXPECT_TRUE(std::isinf(Real("infinity")));
    EXPECT_EQ(KindOfValue(Get("undefined")), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Get("pointer_null").v.ptr, nullptr);
    EXPECT_EQ(Get("pointer_invalid").v.ptr, reinterpret_cast<void*>(intptr_t(-1)));
    EXPECT_EQ(Real("webgl_enabled"), 1);
    EXPECT_EQ(Real("os_type"), 0);
    EXPECT_EQ(Real("os_browser"), -1);
    EXPECT_EQ(Real("os_device"), -1);
    EXPECT_EQ(Real("os_version"), os::GetOsVersion());
    // debug_mode is the inverse of the header field: a debugFlag of 0 reads as 1, and 1 reads as
    // 0.
    g_GameHeader.debugFlag = 0;
    EXPECT_EQ(Real("debug_mode"), 1);
    g_GameHeader.debugFlag = 1;
    EXPECT_EQ(Real("debug_mode"), 0);

    Value caption(RValue_Undefined());
    RValue_InitString(&caption.v, "Lives: ");
    Set("caption_lives", caption);
    EXPECT_EQ(StringOf(Get("caption_lives")), "Lives: ");
    // The variable shares the record.
    EXPECT_EQ(Get("caption_lives").v.pString, caption.v.pString);

    // error_last is the report's own record: scripts read what the last report left, and what
    // they write replaces it.
    RefCountedString* const reported = g_ErrorLast;
    g_ErrorLast = RefCountedString_Create("report text");
    EXPECT_EQ(StringOf(Get("error_last")), "report text");
    EXPECT_EQ(Get("error_last").v.pString, g_ErrorLast);
    Set("error_last", caption);
    EXPECT_EQ(g_ErrorLast, caption.v.pString);
    // Gives up the reference that the global held on the caption's record before the saved pointer
    // returns. caption still holds the record for itself.
    RefCountedString_Release(g_ErrorLast);
    g_ErrorLast = reported;

    // The limit lies at 0.5, which already counts as true here, while the same 0.5 written to
    // background_visible or timeline_running gives false.
    Set("error_occurred", N(0.5));
    EXPECT_TRUE(g_ErrorOccurred);
    Set("error_occurred", N(0.4));
    EXPECT_FALSE(g_ErrorOccurred);

    Value typed(RValue_Undefined());
    RValue_InitString(&typed.v, "hello");
    Set("keyboard_string", typed);
    EXPECT_EQ(StringOf(Get("keyboard_string")), "hello");
    // Just the first character is kept, so "hello" reads back as "h". A number written to
    // keyboard_string below empties it and is not turned into the text "3".
    Set("keyboard_lastchar", typed);
    EXPECT_EQ(StringOf(Get("keyboard_lastchar")), "h");
    Set("keyboard_string", N(3));
    EXPECT_EQ(StringOf(Get("keyboard_string")), "");
}

TEST_F(BuiltinVariables, SelfThatIsNoInstance)
{
    Value holder;
    // A struct may be self in a script call, and the routines receive it through a CInstance
    // pointer although it has none of the instance fields. They have to check the kind of object
    // before they touch such a field: id answers -1 and x answers undefined.
    CInstance* plain = reinterpret_cast<CInstance*>(VM_NewStruct(&holder.v));
    EXPECT_EQ(Real("id", ARRAY_NO_INDEX, plain), -1);
    EXPECT_EQ(KindOfValue(Get("x", ARRAY_NO_INDEX, plain)), uint32_t(KIND_UNDEFINED));
    Value five = N(5);
    // Calls the table directly because Set would use inst. The write is accepted without an
    // effect, and the fixture's instance still reports its own id afterwards.
    EXPECT_TRUE(Variable_SetBuiltin(plain, Index("x"), ARRAY_NO_INDEX, &five.v));
    EXPECT_EQ(Real("id"), 100001);
}

TEST_F(BuiltinVariables, RoomFamily)
{
    // Without a room: the defaults, and writes do nothing.
    EXPECT_EQ(Real("room_width"), -1);
    EXPECT_EQ(Real("instance_count"), -1);
    EXPECT_EQ(Real("instance_id", 0), -4);
    EXPECT_EQ(Real("view_camera", 0), 0);
    EXPECT_EQ(Real("background_width", 0), 0);
    EXPECT_EQ(StringOf(Get("room_caption")), "");
    // Without a room the write is accepted quietly, even with a speed of 0. The check that rejects
    // such a speed runs once there is a room, as the error below shows.
    EXPECT_TRUE(Set("room_speed", N(0)));

    g_CurrentRoom = Room_Create();
    g_CurrentRoomIndex = 4;
    EXPECT_EQ(Real("room"), 4);
    EXPECT_EQ(Real("instance_count"), 0);
    Value caption(RValue_Undefined());
    RValue_InitString(&caption.v, "Level 1");
    Set("room_caption", caption);
    EXPECT_STREQ(g_CurrentRoom->caption, "Level 1");
    // A value that is not a string clears the caption to a null pointer, so code that reads the
    // field must allow for null.
    Set("room_caption", N(1));
    EXPECT_EQ(g_CurrentRoom->caption, nullptr);

    g_GameHeader.major = 1;
    // 0.4 is above zero and still refused, because the value is cut to the whole number 0 before
    // the check. The room keeps its 30, and 45.9 below is stored as 45.
    EXPECT_EQ(ErrorOf([&] { Set("room_speed", N(0.4)); }), "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(g_CurrentRoom->speed, 30);
    Set("room_speed", N(45.9));
    EXPECT_EQ(g_CurrentRoom->speed, 45);
    EXPECT_EQ(Real("room_speed"), 45);

    // The room setter asks for a room change.
    EXPECT_EQ(ErrorOf([&] { Set("room", N(7)); }), "Unexisting room number: 7");
}

TEST_F(BuiltinVariables, PhysicsWithoutPhysics)
{
    // The instance has no physics body. Plain reads and a collision read with index 0 give
    // undefined, but a negative collision index is an error of its own, raised with the variable's
    // name and the index.
    EXPECT_EQ(KindOfValue(Get("phy_mass")), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(KindOfValue(Get("phy_collision_x", 0)), uint32_t(KIND_UNDEFINED));
    Value out;
    EXPECT_EQ(ErrorOf([&] { Variable_GetBuiltin(inst, Index("phy_col_normal_y"), -1, &out.v); }),
              "Invalid index passed to phy_col_normal_y -1");
    // Unlike the reads, writing the rotation without physics is an error. The search covers part
    // of the message, so the rest of its wording is left open.
    EXPECT_NE(ErrorOf([&] { Set("phy_rotation", N(1)); })
                  .find("as physics have not been enabled for this object."),
              std::string::npos);
    // Position setters do nothing without a room.
    EXPECT_TRUE(Set("phy_position_x", N(1)));
}

TEST_F(BuiltinVariables, Directories)
{
    Value dir(RValue_Undefined());
    // A path without a separator at the end gets a backslash, even if it uses forward slashes
    // elsewhere. One that already ends in a slash is taken over unchanged, so no second separator
    // appears.
    RValue_SetDirectoryString(&dir.v, "/games/prism");
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&dir.v)), "/games/prism\\");
    RValue_SetDirectoryString(&dir.v, "/games/prism/");
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&dir.v)), "/games/prism/");
    const std::string program = StringOf(Get("program_directory"));
    EXPECT_FALSE(program.empty());
    EXPECT_EQ(program.front(), '/');
    const std::string temp = StringOf(Get("temp_directory"));
    EXPECT_FALSE(temp.empty());
}

TEST_F(BuiltinVariables, RoomInstancesAndEventState)
{
    g_CurrentRoom = Room_Create();
    Room_InsertActive(g_CurrentRoom, inst);
    EXPECT_EQ(Real("instance_count"), 1);
    // Positions count from 0 in the room's active list. With one instance, 1 and -1 are both
    // outside and give -4, the same answer as without a room.
    EXPECT_EQ(Real("instance_id", 0), 100001);
    EXPECT_EQ(Real("instance_id", 1), -4);
    EXPECT_EQ(Real("instance_id", -1), -4);
    // TearDown deletes inst before it destroys the room, so the instance has to leave the room's
    // lists here; otherwise they would still link to freed memory.
    Room_UnlinkFromLists(g_CurrentRoom, inst);

    // The fixture does not save the event globals, so the test keeps and restores them itself.
    const int32_t saved[4] = {g_EventType, g_EventNumber, g_EventObject, g_EventAction};
    g_EventType = 7;
    g_EventNumber = 10;
    g_EventObject = 3;
    g_EventAction = 1;
    EXPECT_EQ(Real("event_type"), 7);
    EXPECT_EQ(Real("event_number"), 10);
    EXPECT_EQ(Real("event_object"), 3);
    EXPECT_EQ(Real("event_action"), 1);
    g_EventType = saved[0];
    g_EventNumber = saved[1];
    g_EventObject = saved[2];
    g_EventAction = saved[3];

    // The current date in the time zone the date built-ins use.
    struct tm now = {};
    ASSERT_TRUE(Date_CurrentParts(&now));
    // struct tm counts years from 1900 and months from 0, so January, tm_mon 0, reads as 1. Day
    // and weekday are checked against one bound each.
    EXPECT_EQ(Real("current_year"), 1900 + now.tm_year);
    EXPECT_EQ(Real("current_month"), now.tm_mon + 1);
    EXPECT_GE(Real("current_day"), 1);
    EXPECT_LE(Real("current_weekday"), 6);
}

// The first call wins for the whole process, so each case runs in a child of its own.
TEST(BuiltinWorkingDirectory, FromTheGameFilePath)
{
    struct Case {
        const char* path;
        const char* directory;
    };
    // The directory is what remains up to and including the last separator, and both kinds of
    // slash count as one.
    const Case cases[] = {
        {"/games/prism/data.win", "/games/prism/"},
        {"C:\\games\\prism\\data.win", "C:\\games\\prism\\"},
        {"data.win", ""},
    };
    for (const Case& c : cases) {
        const ChildResult child = RunInChild([&] {
            CaptureConsole log;
            g_ReleaseLog = &log;
            Variable_SetWorkingDirectory(c.path);
            // This second call must change nothing. The comparison below covers the log as well,
            // which must hold one block for the first call and no trace of this one.
            Variable_SetWorkingDirectory("/elsewhere/other.win");
            const std::string rule(73, '#');
            const bool ok = std::string(Variable_WorkingDirectory()) == c.directory &&
                            log.text == rule + "\n####!!!!$$$$$$ pwd - " + c.directory + "\n" + rule + "\n";
            // _exit ends the child at once, without destructors, exit handlers or a flush of the
            // stdio buffers, so the test framework's own shutdown does not run a second time
            // there. Pending output is therefore flushed by hand first.
            std::fflush(nullptr);
            _exit(ok ? 0 : 1);
        });
        EXPECT_TRUE(child.exited && child.exitCode == 0) << c.path;
    }
}

}  // namespace
