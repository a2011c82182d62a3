// The text library's log lines and errors, its font and colour look-ups, its random sequence and
// its array search.
#include <string>
#include <vector>

#include "runner/Code/ScriptError.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::g_logged;

namespace {

using LetteringDiagnostics = texttest::TextGame;

// Runtime errors come back to the caller while set.
struct SuppressedErrors {
    // Tied to the object's lifetime, so the flag is lowered again however the enclosing block is
    // left.
    SuppressedErrors() { g_SuppressErrors = 1; }
    // The flag a suppressed error raises is left for no later test to find.
    ~SuppressedErrors()
    {
        g_SuppressErrors = 0;
        g_ErrorOccurred = false;
    }
};

TEST_F(LetteringDiagnostics, TraceFormatsRealsWithFourDecimalsAndEverythingElseAsText)
{
    struct Row {
        std::vector<Value> args;
        const char* line;
    };
    // The second row joins "5", "1" and "-2.5000": the 64-bit integer and the boolean count as
    // text here, and only the real gets its decimals.
    const Row rows[] = {
        {{"a", 1, "b"}, "Lettering: a1.0000b"},
        {{Value::Int64(5), true, -2.5}, "Lettering: 51-2.5000"},
        {{}, "Lettering: "},
        {{Value(), "x"}, "Lettering: undefinedx"},
    };
    for (const Row& row : rows) {
        // The log keeps growing from call to call, so it is emptied for a row to see its own line
        // alone.
        g_logged.clear();
        EXPECT_TRUE(RunWith(ksl_Script___lettering_trace, row.args).isUndefined());
        EXPECT_EQ(g_logged, (std::vector<std::string>{row.line}));
    }
}

TEST_F(LetteringDiagnostics, ErrorLogsThenRaisesTheJoinedMessage)
{
    struct Row {
        std::vector<Value> args;
        const char* logged;
        const char* raised;
    };
    const Row rows[] = {
        {{}, "Lettering: ", "Lettering:\n\n "},
        {{"Font \"", "menu", "\" not recognised"}, "Lettering: Font \"menu\" not recognised",
         "Lettering:\nFont \"menu\" not recognised\n "},
        // Later lines stand under the first in the log; the raised text keeps the bare break.
        {{"x\ny"}, "Lettering: x\n          y", "Lettering:\nx\ny\n "},
        // A number as string writes it, not with the trace's four decimals.
        {{"n=", 1}, "Lettering: n=1", "Lettering:\nn=1\n "},
    };
    for (const Row& row : rows) {
        g_logged.clear();
        // Set only if the call comes back, which shows whether the raise really ended the script.
        bool returned = false;
        const std::string error = ksltest::ErrorOf([&] {
            RunWith(ksl_Script___lettering_error, row.args);
            returned = true;
        });
        EXPECT_EQ(error, row.raised);
        EXPECT_FALSE(returned) << "no statement after the call runs";
        EXPECT_EQ(g_logged, (std::vector<std::string>{row.logged})) << "logged once, before the raise";
    }
}

TEST_F(LetteringDiagnostics, ErrorReturnsUndefinedWhileErrorsAreSuppressed)
{
    // A start value other than undefined, so the check below cannot pass on an untouched variable.
    Value result = 7;
    {
        const SuppressedErrors suppressed;
        result = Run(ksl_Script___lettering_error, nullptr, "late");
    }
    EXPECT_TRUE(result.isUndefined());
    EXPECT_EQ(g_logged, (std::vector<std::string>{"Lettering: late"}));
}

TEST_F(LetteringDiagnostics, FontLookUpAnswersTheStoredRecordOrStops)
{
    // Stored straight into the font map; comparing object identity then tells a shared record from
    // an equal one.
    const Value record = Value::Object(NewStruct());
    Builtin("ds_map_set", {Global("__lettering_font_data"), "body", record});
    const Value found = Run(ksl_Script___lettering_get_font_data, nullptr, "body");
    EXPECT_EQ(found.object(), record.object()) << "the record itself, not a copy";

    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script___lettering_get_font_data, nullptr, "nope"); }),
              "Lettering:\nFont \"nope\" not recognised\n ");
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script___lettering_get_font_data, nullptr, "Body"); }),
              "Lettering:\nFont \"Body\" not recognised\n ")
        << "names are keys as they stand";
    EXPECT_EQ(g_logged, (std::vector<std::string>{"Lettering: Font \"nope\" not recognised",
                                                  "Lettering: Font \"Body\" not recognised"}));
}

TEST_F(LetteringDiagnostics, ColoursPassAsNumbersOrAreLookedUpByName)
{
    auto colour = [&](const Value& given) { return Run(ksl_Script___lettering_process_colour, nullptr, given); };
    const Value real = colour(255);
    EXPECT_EQ(RValue_GetKind(&real.v), KIND_NUMBER);
    EXPECT_EQ(real.real(), 255);
    // 0x1FFFFFF needs 25 bits; cut to the colour's 24 it would come back as 0xFFFFFF.
    const Value wide = colour(Value::Int64(0x1FFFFFF));
    EXPECT_EQ(RValue_GetKind(&wide.v), KIND_INT64);
    EXPECT_EQ(wide.i64(), 0x1FFFFFF) << "a number is not masked";
    EXPECT_TRUE(colour(Value()).isUndefined());

    const Value named = colour("c_coquelicot");
    EXPECT_EQ(RValue_GetKind(&named.v), KIND_INT64);
    EXPECT_EQ(named.i64(), 14591);
    // A stored number with bits above the colour's 24 comes back without them.
    Builtin("ds_map_set", {Global("__lettering_colours"), "c_wide", Value::Int64(0x7F123456)});
    // The mask drops 0x7F and keeps the low 0x123456; it applies to looked-up values, not to
    // numbers passed in.
    EXPECT_EQ(colour("c_wide").i64(), 0x123456);

    EXPECT_EQ(ksltest::ErrorOf([&] { colour("c_nope"); }),
              "Lettering:\nColour \"c_nope\" not recognised. Please add it to __lettering_config_colours()\n ");
}

// The step is state * 48271 modulo 2147483647. For 2147483646, one below the modulus, that is
// 2147483647 - 48271 = 2147435376; 0 leads back to 0. The products stay under 2^53, so doubles
// hold them exactly and the results can be compared without tolerance.
TEST_F(LetteringDiagnostics, RandomStepsALehmerSequenceOnDoubles)
{
    struct Row {
        double state;
        double next;
    };
    const Row rows[] = {
        {1, 48271},
        {0, 0},
        // The fraction is carried along: fmod, not an integer remainder.
        {0.5, 24135.5},
        {2147483646, 2147435376},
    };
    for (const Row& row : rows) {
        global->FindMemberByName("__lettering_lcg")->val = row.state;
        const double drawn = Run(ksl_Script___lettering_random, nullptr).real();
        EXPECT_EQ(Global("__lettering_lcg").real(), row.next) << row.state;
        // The draw is made from the new state, divided by 2^31, one more than the modulus, so it
        // stays below 1.
        EXPECT_EQ(drawn, row.next / 2147483648.0) << row.state;
    }
}

// The first match wins. 2 is found at index 1, because 2.000005 is off by only 0.000005, although
// an exact 2 follows; 2.00002 is off by 0.000015 at the nearest and is not found. Texts must match
// in case.
TEST_F(LetteringDiagnostics, ArrayFindIndexComparesWithTheEpsilon)
{
    Value numbers;
    numbers[0] = 1;
    numbers[1] = 2.000005;
    numbers[2] = 2;
    Value texts;
    texts[0] = "a";
    texts[1] = "b";
    texts[2] = "b";
    struct Row {
        const Value& array;
        Value sought;
        double index;
    };
    // Made by the built-in, as a default Value would be undefined and not an array without
    // entries.
    const Value empty = Builtin("array_create", {0});
    const Row rows[] = {
        {numbers, 2, 1},
        {numbers, 2.00002, -1},
        {numbers, 1, 0},
        {texts, "b", 1},
        {texts, "B", -1},
        {empty, 0, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Run(ksl_Script___lettering_array_find_index, nullptr, row.array, row.sought).real(), row.index)
            << row.sought.str();
}

}  // namespace
