// Number, time and trace texts.
#include <memory>
#include <string>
#include <vector>

#include "runner/Function/Function_Registry.h"
#include "tests/game/util/ControllerRoom.h"
#include "tests/game/util/UtilGame.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(format_number_string)
KSL_DECLARE_SCRIPT(format_time_string)
KSL_DECLARE_SCRIPT(trace)

namespace {
// The slot of the settings in which the tests switch the precise timer on and off.
constexpr int kPreciseTimer = 11;

std::vector<std::string> s_logged;
void RecordDebugMessage(RValue*, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call without arguments is noted as an empty string, so it still counts. The copy leaves
    // the argument with its caller.
    s_logged.push_back(argc > 0 ? Value::Copy(args[0]).str() : "");
}

class GameText : public UtilGame {
protected:
    // The room is made after the base set-up and dropped before the base tear-down, so it never
    // outlives what the base provides.
    void SetUp() override
    {
        UtilGame::SetUp();
        room = std::make_unique<ControllerRoom>();
    }
    void TearDown() override
    {
        room.reset();
        UtilGame::TearDown();
    }
    std::string Time(double milliseconds) { return Run(ksl_Script_format_time_string, nullptr, milliseconds).str(); }
    // Kept apart from the form above because leaving the second argument out and passing false are
    // checked separately.
    std::string Time(double milliseconds, const Value& precise)
    {
        return Run(ksl_Script_format_time_string, nullptr, milliseconds, precise).str();
    }

    std::unique_ptr<ControllerRoom> room;
};

TEST_F(GameText, NumbersGroupDigitsInThrees)
{
    struct Row {
        double number;
        const char* text;
    };
    // Groups are cut from the right of the written text, whatever the characters: "-123" splits
    // into "-" and "123" and gives "-,123". 1234.5 is written as "1234.50" and splits into "1",
    // "234" and ".50".
    const Row rows[] = {{0, "0"},           {7, "7"},         {999, "999"},         {1000, "1,000"},
                        {12345, "12,345"},  {999999, "999,999"}, {1000000, "1,000,000"}, {1234567890, "1,234,567,890"},
                        // Signs and fractions run through the same grouping, as written.
                        {-12, "-12"},       {-123, "-,123"},  {-1234, "-1,234"},    {1234.5, "1,234,.50"}};
    for (const Row& row : rows)
        EXPECT_STREQ(Run(ksl_Script_format_number_string, nullptr, row.number).text(), row.text) << row.number;
}

TEST_F(GameText, TimesWithAndWithoutMilliseconds)
{
    struct Row {
        double milliseconds;
        const char* plain;
        const char* precise;
    };
    // 3723456 is 3600000 + 120000 + 3000 + 456, so 1:02:03.456. Hours appear from 3600000 on, and
    // minutes then take two digits. Milliseconds are cut off and not rounded: 59999 stays 0:59.
    const Row rows[] = {
        {0, "0:00", "0:00.000"},
        {5, "0:00", "0:00.005"},
        {50, "0:00", "0:00.050"},
        {999, "0:00", "0:00.999"},
        {59999, "0:59", "0:59.999"},
        {60000, "1:00", "1:00.000"},
        {61234, "1:01", "1:01.234"},
        {599999, "9:59", "9:59.999"},
        {600000, "10:00", "10:00.000"},
        {3599999, "59:59", "59:59.999"},
        {3600000, "1:00:00", "1:00:00.000"},
        {3723456, "1:02:03", "1:02:03.456"},
        {36000000, "10:00:00", "10:00:00.000"},
        {360000000, "100:00:00", "100:00:00.000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.milliseconds);
        // Each row leaves the setting at 1, so it has to go back to 0 before the plain texts are
        // checked.
        room->SetSetting(kPreciseTimer, 0);
        EXPECT_EQ(Time(row.milliseconds), row.plain);
        EXPECT_EQ(Time(row.milliseconds, false), row.plain);
        EXPECT_EQ(Time(row.milliseconds, true), row.precise);
        room->SetSetting(kPreciseTimer, 1);
        EXPECT_EQ(Time(row.milliseconds), row.precise) << "the setting shows milliseconds";
        EXPECT_EQ(Time(row.milliseconds, false), row.precise) << "and a false second argument does not hide them";
    }
}

TEST_F(GameText, TraceJoinsItsArgumentsIntoOneLine)
{
    const ScopedBuiltinReplace log("show_debug_message", RecordDebugMessage);
    s_logged.clear();
    EXPECT_TRUE(Run(ksl_Script_trace, nullptr).isUndefined());
    Run(ksl_Script_trace, nullptr, "a", 1, 2.5);
    // A call with no arguments still logs one line, "undefined". Whole numbers are written without
    // decimals, while 2.5 gets two.
    EXPECT_EQ(s_logged, (std::vector<std::string>{"undefined", "a, 1, 2.50"}));
}
}  // namespace
