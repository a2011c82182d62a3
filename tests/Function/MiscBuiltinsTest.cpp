// The "Misc.." group: its registration order under each header kind, the alarm built-ins and
// the game-speed pair over the game-speed clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Function/Function_Misc.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace {

double RealOf(const Value& v) { return RValue_ToReal(&v.v); }

// One expected registration. kind tells which header settings drop the name; a dropped row must
// vanish without changing the order of the others.
struct MiscRow {
    const char* name;
    int32_t argc;
    char kind;  // ' ' always, 'x' external call, 'n' new-format games only
};

// Row order is the expected registration order, since the filtered list is compared position by
// position. 3 rows are marked 'x' and 10 'n', so an old-format header without external calls
// leaves 13 names out.
const MiscRow kMiscOrder[] = {
    {"event_inherited", 0, ' '}, {"event_perform", 2, ' '}, {"event_perform_async", 2, ' '},
    {"event_user", 1, ' '}, {"event_perform_object", 3, ' '}, {"external_define", -1, 'x'},
    {"external_call", -1, 'x'}, {"external_free", 1, 'x'}, {"window_handle", 0, ' '},
    {"window_device", 0, ' '}, {"show_debug_message", 1, ' '}, {"show_debug_overlay", 1, ' '},
    {"debug_event", 1, ' '}, {"debug_get_callstack", 0, ' '}, {"gif_add_surface", 3, 'n'},
    {"gif_save", 2, 'n'}, {"gif_save_buffer", 1, 'n'}, {"gif_open", -1, 'n'}, {"alarm_set", 2, ' '},
    {"alarm_get", 1, ' '}, {"variable_global_exists", 1, ' '}, {"variable_global_get", 1, ' '},
    {"variable_global_set", 2, ' '}, {"variable_instance_exists", 2, ' '}, {"variable_instance_get", 2, ' '},
    {"variable_instance_set", 3, ' '}, {"variable_instance_get_names", 1, ' '},
    {"variable_instance_names_count", 1, ' '}, {"variable_struct_exists", 2, ' '},
    {"variable_struct_get", 2, ' '}, {"variable_struct_set", 3, ' '}, {"variable_struct_set_pre", 3, ' '},
    {"variable_struct_set_post", 3, ' '}, {"variable_struct_get_names", 1, ' '},
    {"variable_struct_names_count", 1, ' '}, {"variable_struct_remove", 2, ' '}, {"gc_collect", 0, 'n'},
    {"gc_enable", 1, 'n'}, {"gc_is_enabled", 0, 'n'}, {"gc_get_stats", 0, 'n'},
    {"gc_target_frame_time", 1, 'n'}, {"gc_get_target_frame_time", 1, 'n'}, {"clipboard_has_text", 0, ' '},
    {"clipboard_set_text", 1, ' '}, {"clipboard_get_text", 0, ' '}, {"date_current_datetime", 0, ' '},
    {"date_create_datetime", 6, ' '}, {"date_valid_datetime", 6, ' '}, {"date_inc_year", 2, ' '},
    {"date_inc_month", 2, ' '}, {"date_inc_week", 2, ' '}, {"date_inc_day", 2, ' '}, {"date_inc_hour", 2, ' '},
    {"date_inc_minute", 2, ' '}, {"date_inc_second", 2, ' '}, {"date_get_year", 1, ' '},
    {"date_get_month", 1, ' '}, {"date_get_week", 1, ' '}, {"date_get_day", 1, ' '}, {"date_get_hour", 1, ' '},
    {"date_get_minute", 1, ' '}, {"date_get_second", 1, ' '}, {"date_get_weekday", 1, ' '},
    {"date_get_day_of_year", 1, ' '}, {"date_get_hour_of_year", 1, ' '}, {"date_get_minute_of_year", 1, ' '},
    {"date_get_second_of_year", 1, ' '}, {"date_year_span", 2, ' '}, {"date_month_span", 2, ' '},
    {"date_week_span", 2, ' '}, {"date_day_span", 2, ' '}, {"date_hour_span", 2, ' '},
    {"date_minute_span", 2, ' '}, {"date_second_span", 2, ' '}, {"date_compare_datetime", 2, ' '},
    {"date_compare_date", 2, ' '}, {"date_compare_time", 2, ' '}, {"date_date_of", 1, ' '},
    {"date_time_of", 1, ' '}, {"date_datetime_string", 1, ' '}, {"date_date_string", 1, ' '},
    {"date_time_string", 1, ' '}, {"date_days_in_month", 1, ' '}, {"date_days_in_year", 1, ' '},
    {"date_leap_year", 1, ' '}, {"date_is_today", 1, ' '}, {"date_set_timezone", 1, ' '},
    {"date_get_timezone", 0, ' '}, {"game_set_speed", 2, ' '}, {"game_get_speed", 2, ' '},
    {"extension_get_string", 2, ' '},
};

// Registers the group anew for each test and puts back the header and timer that the tests
// overwrite. A test may call Register again to switch to another header.
class MiscBuiltins : public ObjectFixture {
protected:
    void SetUp() override
    {
        // The shared instance prototype is made with the first instance; it must outlive the
        // objects this fixture deletes.
        delete new CInstance(0, 0, 0, -1, false);
        ObjectFixture::SetUp();
        // Both copies are taken before Register writes to the header; taken afterwards, they would
        // restore the test's own settings.
        m_header = g_GameHeader;
        m_timer = g_GameTimer;
        Register(2, 0);
    }
    void TearDown() override
    {
        // The format goes back to registering both optional kinds, so a later suite does not
        // inherit the reduced one left by the registration test. The base teardown runs last,
        // mirroring SetUp.
        Function_Clear();
        Function_SetRegistrationFormat(true, true);
        g_GameHeader = m_header;
        g_GameTimer = m_timer;
        ObjectFixture::TearDown();
    }

    // The order matters: old entries are cleared so that the list does not grow with each call,
    // and the format is set before InitMiscFunctions, which registers by it. A major of 2 or more
    // counts as new format, and of infoFlags only the GAME_INFO_NO_EXTERNAL_CALLS bit affects the
    // format.
    static void Register(int32_t major, uint32_t infoFlags)
    {
        Function_Clear();
        g_GameHeader.major = major;
        g_GameHeader.infoFlags = infoFlags;
        Function_SetRegistrationFormat(major > 1, (infoFlags & GAME_INFO_NO_EXTERNAL_CALLS) == 0);
        InitMiscFunctions();
    }

    static std::vector<std::string> Registered()
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Function_Count(); ++i) names.push_back(Function_Entries()[i].Name());
        return names;
    }

    // The instance fills both instance slots of the call. The built-in gets a pointer to the first
    // argument's RValue and reaches the others from there, which relies on Value being no larger
    // than its RValue. An empty vector has no element 0, hence the null pointer.
    Value Call(const char* name, std::vector<Value> args, CInstance* self = nullptr)
    {
        Value result;
        CallBuiltinByName(name, &result.v, self, self, int(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }
    double Real(const char* name, std::vector<Value> args, CInstance* self = nullptr)
    {
        return RealOf(Call(name, std::move(args), self));
    }

private:
    GameHeader m_header;
    FrameTimer m_timer;
};

Value N(double x) { return Value(RValue_Real(x)); }

TEST_F(MiscBuiltins, RegistrationOrderFollowsTheHeader)
{
    struct Case {
        int32_t major;
        uint32_t flags;
        bool externals, newFormat;
    };
    const Case cases[] = {
        {2, 0, true, true},
        {1, 0, true, false},
        {2, GAME_INFO_NO_EXTERNAL_CALLS, false, true},
        {1, GAME_INFO_NO_EXTERNAL_CALLS | 0x1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("major " + std::to_string(c.major) + " flags " + std::to_string(c.flags));
        Register(c.major, c.flags);
        std::vector<std::string> expected;
        std::vector<int32_t> argcs;
        for (const MiscRow& row : kMiscOrder) {
            if (row.kind == 'x' && !c.externals) continue;
            if (row.kind == 'n' && !c.newFormat) continue;
            expected.push_back(row.name);
            argcs.push_back(row.argc);
        }
        // This has to stop the test on a mismatch, because the next loop indexes the entries by
        // positions of expected and could run past a shorter list.
        ASSERT_EQ(Registered(), expected);
        for (size_t i = 0; i < argcs.size(); ++i) EXPECT_EQ(Function_Entries()[i].argc, argcs[i]) << expected[i];
    }
    // A left-out name does not exist at all.
    int32_t id = 0;
    // The last case, major 1 without external calls, is still registered here, so one name of each
    // optional kind can be looked up. The failed lookup also overwrites the 0 in id with -1.
    EXPECT_FALSE(Function_FindByName("external_call", &id));
    EXPECT_FALSE(Function_FindByName("gc_collect", &id));
    EXPECT_EQ(id, -1);
}

// The script frames innermost first, a line shown one higher, then the number 0.
TEST_F(MiscBuiltins, DebugGetCallstackListsTheScriptFrames)
{
    // The frames below are locals linked into a global list, so the old head is kept and put back
    // at the end; otherwise the list would point into a finished call.
    ScriptFrame* const saved = g_ScriptFrameHead;
    ScriptFrame c{}, b{}, a{};
    ScriptFrame_Push(&c, "C", 9);
    ScriptFrame_Push(&b, "B", -1);
    ScriptFrame_Push(&a, "A", 4);
    // The argument caps the number of frames: 1 keeps only A, 10 exceeds the three present and
    // gives them all, 0 and -3 give none, and no argument means no cap.
    struct Case {
        std::vector<Value> args;
        std::vector<std::string> texts;
    } cases[] = {
        {{}, {"A:5", "B", "C:10"}},
        {{N(1)}, {"A:5"}},
        {{N(0)}, {}},
        {{N(-3)}, {}},
        {{N(10)}, {"A:5", "B", "C:10"}},
    };
    for (Case& k : cases) {
        Value result = Call("debug_get_callstack", k.args);
        ASSERT_EQ(RValue_GetKind(&result.v), uint32_t(KIND_ARRAY));
        RefDynamicArrayOfRValue* array = result.v.pArray;
        ASSERT_EQ(array->length, int32_t(k.texts.size()) + 1);
        for (size_t i = 0; i < k.texts.size(); ++i)
            EXPECT_STREQ(RValue_StringText(&array->items[i]), k.texts[i].c_str()) << i;
        EXPECT_EQ(RValue_GetKind(&array->items[k.texts.size()]), uint32_t(KIND_NUMBER));
        EXPECT_EQ(array->items[k.texts.size()].val, 0.0);
    }
    ScriptFrame_Restore(saved);
}

TEST_F(MiscBuiltins, AlarmsOfTheCallingInstance)
{
    CInstance* inst = new CInstance(0, 0, 100001, -1, false);
    // The slots start at a known -1, so a stray write from the out-of-range calls shows up in the
    // later loop over them.
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) inst->SetAlarm(i, -1);
    // The fraction is dropped, so 7.9 sets the alarm to 7.
    Call("alarm_set", {N(3), N(7.9)}, inst);
    EXPECT_EQ(inst->GetAlarm(3), 7);
    EXPECT_EQ(Real("alarm_get", {N(3)}, inst), 7);
    // Outside 0-11: nothing is written and the read answers -1.
    Call("alarm_set", {N(-1), N(5)}, inst);
    Call("alarm_set", {N(12), N(5)}, inst);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(inst->GetAlarm(i), i == 3 ? 7 : -1) << i;
    EXPECT_EQ(Real("alarm_get", {N(12)}, inst), -1);
    EXPECT_EQ(Real("alarm_get", {N(-1)}, inst), -1);
    delete inst;

    // A struct method has no alarms: the read answers -1, the write touches nothing.
    Value holder;
    QBObjectBase* plain = VM_NewStruct(&holder.v);
    // The struct goes in where the built-ins take an instance, although it was not created as one,
    // so they have to find out what self is before touching alarm slots. holder refers to the
    // struct during the calls.
    CInstance* asSelf = reinterpret_cast<CInstance*>(plain);
    Call("alarm_set", {N(0), N(5)}, asSelf);
    EXPECT_EQ(Real("alarm_get", {N(0)}, asSelf), -1);
}

TEST_F(MiscBuiltins, GameSpeedSetsAndReadsTheClock)
{
    // Type 0 counts frames per second. The same target read as type 1 is 1000000 / 60, about
    // 16666.67 microseconds a frame.
    Call("game_set_speed", {N(60), N(0)});
    EXPECT_DOUBLE_EQ(Real("game_get_speed", {N(0)}), 60.0);
    EXPECT_DOUBLE_EQ(Real("game_get_speed", {N(1)}), 1000000.0 / 60.0);
    EXPECT_NEAR(Real("game_get_speed", {N(1)}), 16666.666, 0.001);

    // Type 1 gives the length of a frame in millionths of a second.
    Call("game_set_speed", {N(20000), N(1)});
    // 1000000 / 20000 = 50 frames per second, and the clock's target is in that unit even when a
    // frame length was given.
    EXPECT_DOUBLE_EQ(Real("game_get_speed", {N(0)}), 50.0);
    EXPECT_DOUBLE_EQ(g_GameTimer.Target(), 50.0);

    // Other types change nothing; a negative speed is refused.
    Call("game_set_speed", {N(30), N(2)});
    EXPECT_DOUBLE_EQ(Real("game_get_speed", {N(0)}), 50.0);
    // The refusal must leave the target alone, which is why 50 is checked again afterwards.
    EXPECT_EQ(ErrorOf([&] { Call("game_set_speed", {N(-1), N(0)}); }),
              "game_set_speed() - game time can't run backwards");
    EXPECT_DOUBLE_EQ(g_GameTimer.Target(), 50.0);

    // Without a positive target both types read 0.
    Call("game_set_speed", {N(0), N(1)});
    // A target of 0 has no frame length, as 1000000 / 0 is not finite, so type 1 answers 0 instead
    // of the quotient.
    EXPECT_EQ(Real("game_get_speed", {N(0)}), 0.0);
    EXPECT_EQ(Real("game_get_speed", {N(1)}), 0.0);
}

}  // namespace
