// The date built-ins under TZ=UTC and LC_ALL=C (set inside the test process and restored):
// the calendar table, failure values, date texts, and a few hundred random conversions checked
// against date_oracle.py, which applies the same rules with Python's calendar facts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runner/Function/Function_Date.h"
#include "runner/Function/Function_Misc.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace {

double RealOf(const Value& v) { return RValue_ToReal(&v.v); }

// Sets an environment variable for as long as the object lives, and puts the earlier state back
// when it goes. Copying is deleted, since two copies would restore twice.
class SavedEnvironment {
public:
    SavedEnvironment(const char* name, const char* value) : m_name(name)
    {
        // The old text is copied before setenv, which may change or invalidate what getenv pointed
        // to.
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        setenv(name, value, 1);
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;
    ~SavedEnvironment()
    {
        // A variable that was unset is removed again rather than left empty, which can mean
        // something else to the library.
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// Fixes zone and language so that expected values don't depend on the machine: the UTC setting and
// the local setting of the built-ins then have to agree.
class DateBuiltins : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        m_tz.emplace("TZ", "UTC");
        m_lang.emplace("LC_ALL", "C");
        // The C library takes over a changed TZ at tzset, so this has to follow the change;
        // TearDown likewise restores the variable first and calls it after.
        tzset();
        m_local = Date_LocalTimezone;
        m_header = g_GameHeader;
        g_GameHeader.major = 2;
        Function_Clear();
        InitMiscFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        g_GameHeader = m_header;
        Date_LocalTimezone = m_local;
        m_tz.reset();
        m_lang.reset();
        tzset();
        ObjectFixture::TearDown();
    }

    Value Call(const char* name, std::vector<Value> args = {})
    {
        Value result;
        CallBuiltinByName(name, &result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }
    double Real(const char* name, std::vector<Value> args = {}) { return RealOf(Call(name, std::move(args))); }
    std::string Text(const char* name, std::vector<Value> args)
    {
        Value v = Call(name, std::move(args));
        EXPECT_EQ(RValue_GetKind(&v.v), uint32_t(KIND_STRING)) << name;
        return RValue_GetStringOrEmpty(&v.v);
    }
    // Gives the date as a count of days with the time of day as its fraction; time parts left out
    // mean midnight.
    double Create(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return Real("date_create_datetime", {N(y), N(mo), N(d), N(h), N(mi), N(s)});
    }
    static Value N(double x) { return Value(RValue_Real(x)); }

private:
    // optional lets SetUp and TearDown decide when the variables are changed and restored, rather
    // than the fixture's own lifetime.
    std::optional<SavedEnvironment> m_tz, m_lang;
    bool m_local = true;
    GameHeader m_header;
};

TEST_F(DateBuiltins, CalendarTable)
{
    for (int zone : {1, 0}) {
        SCOPED_TRACE(zone ? "UTC" : "local time zone, which is UTC here");
        Call("date_set_timezone", {N(zone)});
        const double y2k = Create(2000, 1, 1);
        // The half second of the conversion from Unix seconds.
        EXPECT_DOUBLE_EQ(y2k, (946684800.0 + 0.5) / 86400.0 + 25569.0);
        // 946684800 seconds are 10957 whole days, and 10957 + 25569 = 36526. The half second adds
        // 0.5 / 86400, about 0.00000579, which lies between these bounds.
        EXPECT_GT(y2k, 36526.0000057);
        EXPECT_LT(y2k, 36526.0000058);
        EXPECT_EQ(Real("date_get_year", {N(y2k)}), 2000);
        EXPECT_EQ(Real("date_get_weekday", {N(y2k)}), 6);
        EXPECT_EQ(Real("date_get_day_of_year", {N(y2k)}), 1);
    }

    struct Valid {
        int y, mo, d, h, mi, s;
        double expected;
    };
    // 29 February passes in the leap years 2024 and 2000 but not in 2023 and 2100. The date in
    // 1969 is refused although it existed, and parts out of range, such as hour -1 or second 60,
    // are refused too, where date_create_datetime would roll them over.
    const Valid valid[] = {
        {2024, 2, 29, 12, 0, 0, 1}, {2023, 2, 29, 12, 0, 0, 0}, {1969, 12, 31, 0, 0, 0, 0},
        {2024, 1, 1, -1, 0, 0, 0},  {2024, 1, 1, 0, -1, 0, 0},  {2024, 13, 1, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0},  {2024, 4, 30, 23, 59, 59, 1}, {2024, 1, 1, 0, 0, 60, 0},
        {1970, 1, 1, 0, 0, 0, 1},   {2100, 2, 29, 0, 0, 0, 0},  {2000, 2, 29, 0, 0, 0, 1},
    };
    for (const Valid& v : valid)
        EXPECT_EQ(Real("date_valid_datetime", {N(v.y), N(v.mo), N(v.d), N(v.h), N(v.mi), N(v.s)}), v.expected)
            << v.y << "-" << v.mo << "-" << v.d << " " << v.h << ":" << v.mi << ":" << v.s;

    struct Days {
        int year;
        double days, leap, yearDays;
    };
    // 2100 is divisible by 100 but not by 400, so it is no leap year, while 2000 is one.
    for (const Days& d : {Days{2000, 29, 1, 366}, Days{2100, 28, 0, 365}, Days{2024, 29, 1, 366}, Days{2023, 28, 0, 365}}) {
        const double date = Create(d.year, 2, 10, 15);
        EXPECT_EQ(Real("date_days_in_month", {N(date)}), d.days) << d.year;
        EXPECT_EQ(Real("date_leap_year", {N(date)}), d.leap) << d.year;
        EXPECT_EQ(Real("date_days_in_year", {N(date)}), d.yearDays) << d.year;
    }

    // 31 January plus one month overflows February into March.
    const double march = Real("date_inc_month", {N(Create(2023, 1, 31)), N(1)});
    // 31 February 2023 lies 31 - 28 = 3 days beyond the end of the month, which makes it 3 March.
    EXPECT_EQ(Real("date_get_month", {N(march)}), 3);
    EXPECT_EQ(Real("date_get_day", {N(march)}), 3);
    EXPECT_DOUBLE_EQ(march, Create(2023, 3, 3));
    EXPECT_DOUBLE_EQ(Real("date_inc_week", {N(Create(2023, 12, 28)), N(1)}), Create(2024, 1, 4));
    EXPECT_DOUBLE_EQ(Real("date_inc_year", {N(Create(2024, 2, 29)), N(1)}), Create(2025, 3, 1));
    EXPECT_DOUBLE_EQ(Real("date_inc_second", {N(Create(2023, 12, 31, 23, 59, 59)), N(1)}), Create(2024, 1, 1));

    // Weeks count whole weeks of the day of year: 1-6 January are week 0.
    EXPECT_EQ(Real("date_get_week", {N(Create(2024, 1, 6, 23, 59, 59))}), 0);
    EXPECT_EQ(Real("date_get_week", {N(Create(2024, 1, 7))}), 1);
    const double noon = Create(2024, 2, 1, 12, 30, 15);
    // 1 February is day 32 counting from 1, but the hour, minute and second counts start from 0
    // and so see 31 full days: 31 * 24 + 12 = 756 hours.
    EXPECT_EQ(Real("date_get_day_of_year", {N(noon)}), 32);
    EXPECT_EQ(Real("date_get_hour_of_year", {N(noon)}), 31 * 24 + 12);
    EXPECT_EQ(Real("date_get_minute_of_year", {N(noon)}), (31 * 24 + 12) * 60 + 30);
    EXPECT_EQ(Real("date_get_second_of_year", {N(noon)}), ((31 * 24 + 12) * 60 + 30) * 60 + 15);

    // The built-in's argument is the reverse of the flag: 1 selects UTC and clears
    // Date_LocalTimezone.
    Call("date_set_timezone", {N(1)});
    EXPECT_EQ(Real("date_get_timezone"), 1);
    EXPECT_FALSE(Date_LocalTimezone);
    Call("date_set_timezone", {N(0)});
    EXPECT_EQ(Real("date_get_timezone"), 0);
    EXPECT_TRUE(Date_LocalTimezone);
}

TEST_F(DateBuiltins, SpansAndComparisons)
{
    // 365.25 days make exactly one year, and a month is a twelfth of that, 30.4375 days. Spans use
    // these averages, not the calendar.
    const double a = 40000.25, b = a + 365.25;
    struct Span {
        const char* name;
        double expected;
    };
    for (const Span& s : {Span{"date_year_span", 1}, Span{"date_month_span", 12}, Span{"date_week_span", 365.25 / 7},
                          Span{"date_day_span", 365.25}, Span{"date_hour_span", 365.25 * 24},
                          Span{"date_minute_span", 365.25 * 1440}, Span{"date_second_span", 365.25 * 86400}}) {
        EXPECT_DOUBLE_EQ(Real(s.name, {N(a), N(b)}), s.expected) << s.name;
        EXPECT_DOUBLE_EQ(Real(s.name, {N(b), N(a)}), s.expected) << s.name;
    }
    EXPECT_EQ(Real("date_compare_datetime", {N(2.5), N(2.25)}), 1);
    EXPECT_EQ(Real("date_compare_datetime", {N(2.5), N(2.5)}), 0);
    EXPECT_EQ(Real("date_compare_datetime", {N(2.25), N(2.5)}), -1);
    // Whole days alone, then the time of day alone.
    EXPECT_EQ(Real("date_compare_date", {N(7.9), N(7.1)}), 0);
    EXPECT_EQ(Real("date_compare_date", {N(8.1), N(7.9)}), 1);
    // The same pair as above answers the other way round: day 8 is after day 7, but time 0.1 is
    // before 0.9.
    EXPECT_EQ(Real("date_compare_time", {N(8.1), N(7.9)}), -1);
    EXPECT_EQ(Real("date_compare_time", {N(3.5), N(9.5)}), 0);
    EXPECT_EQ(Real("date_date_of", {N(36526.75)}), 36526);
    EXPECT_DOUBLE_EQ(Real("date_time_of", {N(36526.75)}), 0.75);
    // The fraction keeps the sign of the date: -2.25 is cut towards zero to -2 and leaves -0.25,
    // where rounding down would leave 0.75.
    EXPECT_DOUBLE_EQ(Real("date_time_of", {N(-2.25)}), -0.25);
}

TEST_F(DateBuiltins, FailuresAndTexts)
{
    // 1969-12-31 23:59:59 converts to -1, which is the C library's failure answer.
    EXPECT_EQ(ErrorOf([&] { Create(1969, 12, 31, 23, 59, 59); }),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // Years below 1900 count as 1900.
    EXPECT_DOUBLE_EQ(Create(1800, 6, 1), Create(1900, 6, 1));

    struct Failure {
        const char* name;
        double expected;
    };
    // One value far beyond any calendar and one that is no number. Both must lead to the failure
    // answers, which are -1 for some built-ins and 0 for others.
    for (double bad : {1e300, std::nan("")}) {
        for (const Failure& f : {Failure{"date_get_year", -1}, Failure{"date_get_month", -1}, Failure{"date_get_week", -1},
                                 Failure{"date_get_weekday", -1}, Failure{"date_get_day_of_year", 0},
                                 Failure{"date_get_second_of_year", 0}, Failure{"date_days_in_month", 0},
                                 Failure{"date_is_today", 0}})
            EXPECT_EQ(Real(f.name, {N(bad)}), f.expected) << f.name;
        EXPECT_EQ(Real("date_inc_day", {N(bad), N(1)}), -1);
        EXPECT_EQ(Text("date_datetime_string", {N(bad)}), "invalid time");
    }

    const double date = Create(2000, 1, 1, 13, 5, 9);
    EXPECT_EQ(Text("date_datetime_string", {N(date)}), "Sat Jan  1 13:05:09 2000");
    EXPECT_EQ(Text("date_date_string", {N(date)}), "01/01/00");
    EXPECT_EQ(Text("date_time_string", {N(date)}), "13:05:09");

    const double now = Real("date_current_datetime");
    // Five seconds written in days, which leaves room for the half second and for the clock moving
    // on between the two readings.
    EXPECT_NEAR(now, Date_FromUnixSeconds(int64_t(std::time(nullptr))), 5.0 / 86400);
    EXPECT_EQ(Real("date_is_today", {N(now)}), 1);
    EXPECT_EQ(Real("date_is_today", {N(now - 1)}), 0);
    // 366 days on can be the same month and day of the next year, so a match has to depend on the
    // year too.
    EXPECT_EQ(Real("date_is_today", {N(now + 366)}), 0);
}

TEST_F(DateBuiltins, HelpersForOtherParts)
{
    EXPECT_EQ(Date_SecondsIntoYear(2024, 3, 1, 0, 0, 0), (31 + 29) * 86400);
    EXPECT_EQ(Date_SecondsIntoYear(2023, 3, 1, 1, 2, 3), (31 + 28) * 86400 + 3723);
    EXPECT_EQ(Date_SecondsIntoYear(-1, 3, 1, 1, 2, 3), 0);
    for (int year : {1900, 2100, 2023}) EXPECT_FALSE(Date_IsLeapYear(year)) << year;
    for (int year : {2000, 2024, 1600}) EXPECT_TRUE(Date_IsLeapYear(year)) << year;
    struct tm now = {};
    ASSERT_TRUE(Date_CurrentParts(&now));
    EXPECT_GE(now.tm_year + 1900, 2024);
    EXPECT_EQ(Date_ToUnixSeconds(Date_FromUnixSeconds(1700000000)), 1700000000);
}

std::string OracleScript()
{
    if (const char* dir = std::getenv("PRISMVALE_TEST_DATA")) return std::string(dir) + "/Function/date_oracle.py";
    std::string here = __FILE__;
    // Without the variable the script is looked for beside this source file, by the path that was
    // given to the compiler.
    return here.substr(0, here.find_last_of('/')) + "/date_oracle.py";
}

TEST_F(DateBuiltins, RandomConversionsMatchTheOracle)
{
    if (std::system("python3 -c pass > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
    const std::string script = OracleScript();
    ASSERT_TRUE(std::ifstream(script).good()) << script;
    Call("date_set_timezone", {N(1)});

    struct Case {
        std::string line;
        std::vector<double> answer;  // what the built-ins give
    };
    std::vector<Case> cases;
    // A fixed seed makes a failing case come back on the next run.
    std::mt19937 random(13);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto text = [](double x) {
        char buffer[40];
        // Seventeen significant digits are enough to read back the very same double, so both sides
        // start from equal input.
        std::snprintf(buffer, sizeof buffer, "%.17g", x);
        return std::string(buffer);
    };
    auto randomDate = [&] {
        // 5000000000 seconds reach into 2128, past what a signed 32-bit count can hold.
        return Date_FromUnixSeconds(int64_t(std::uniform_int_distribution<int64_t>(0, 5000000000LL)(random)));
    };
    // The answers are compared by position, so this order must match the order in which the script
    // prints its fields.
    const char* getters[] = {"date_get_year", "date_get_month", "date_get_day", "date_get_hour",
                             "date_get_minute", "date_get_second", "date_get_weekday", "date_get_day_of_year",
                             "date_get_week", "date_get_hour_of_year", "date_get_minute_of_year",
                             "date_get_second_of_year", "date_days_in_month", "date_leap_year"};
    const char* units[] = {"year", "month", "week", "day", "hour", "minute", "second"};
    for (int i = 0; i < 120; ++i) {
        // Months, days and times beyond their ranges roll over.
        const int y = between(1971, 2150), mo = between(0, 25), d = between(-3, 40);
        const int h = between(0, 30), mi = between(0, 70), s = between(0, 70);
        std::ostringstream line;
        line << "create " << y << " " << mo << " " << d << " " << h << " " << mi << " " << s;
        cases.push_back({line.str(), {Create(y, mo, d, h, mi, s)}});
    }
    for (int i = 0; i < 120; ++i) {
        const double date = randomDate();
        Case c{"fields " + text(date), {}};
        for (const char* getter : getters) c.answer.push_back(Real(getter, {N(date)}));
        cases.push_back(c);
    }
    for (int i = 0; i < 160; ++i) {
        const double date = randomDate();
        const int u = between(0, 6);
        // Hours, minutes and seconds are stepped in thousands so that they can cross into other
        // days: 40 becomes 40000 seconds, a little over 11 hours.
        const int n = between(-40, 40) * (u >= 4 ? 1000 : 1);
        const std::string name = std::string("date_inc_") + units[u];
        cases.push_back({"inc " + std::string(units[u]) + " " + text(date) + " " + std::to_string(n),
                         {Real(name.c_str(), {N(date), N(n)})}});
    }

    // mkstemp writes the real name over the X's, so this has to be a writable array.
    char input[] = "/tmp/date_oracle_XXXXXX";
    const int fd = mkstemp(input);
    ASSERT_GE(fd, 0);
    {
        // The block closes the stream at its end, so the lines are in the file before the script
        // reads it.
        std::ofstream file(input);
        for (const Case& c : cases) file << c.line << "\n";
    }
    close(fd);
    const std::string command = "python3 '" + script + "' < '" + input + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    const int status = pclose(pipe);
    // Done before the status check, so the temporary file is gone even when that check ends the
    // test.
    std::remove(input);
    ASSERT_EQ(status, 0) << output;

    std::istringstream lines(output);
    std::string line;
    size_t index = 0;
    while (std::getline(lines, line) && index < cases.size()) {
        const Case& c = cases[index++];
        std::istringstream words(line);
        std::vector<double> expected;
        double x;
        while (words >> x) expected.push_back(x);
        // Guards the indexing below; a line with too few or too many numbers stops the test.
        ASSERT_EQ(expected.size(), c.answer.size()) << c.line << " -> " << line;
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_DOUBLE_EQ(c.answer[k], expected[k]) << c.line << " [" << k << "]";
    }
    // The loop ends at whichever runs out first, so output with missing lines shows up here.
    EXPECT_EQ(index, cases.size());
}

}  // namespace
