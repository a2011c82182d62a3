/*
 * Turns date numbers into calendar fields and back, and serves the date_ built-ins from those
 * conversions. A built-in that needs a field takes the number to whole Unix seconds and then to a
 * struct tm in the zone that Date_LocalTimezone selects; the increments do this in UTC and return
 * through timegm. Spans and comparisons work on the numbers themselves, without zone or calendar.
 * A date that cannot be broken into fields gives a fixed failure value, not a script error. The
 * table at the end ties the script names to the functions.
 */
#include "runner/Function/Function_Date.h"

#include <locale.h>

#include <cmath>
#include <ctime>

#include "runner/Base/CLocale.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/ScriptError.h"

// Read at each conversion. Date numbers carry no zone of their own, so a change also alters the
// fields read from dates that scripts already hold.
bool Date_LocalTimezone = true;

namespace {

constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A month outside 1 to 12 has 0 days, which keeps the table index in range and lets no day number
// pass a check against the result. February 2024 gives 29, February 2023 gives 28.
int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12) return 0;
    return month == 2 && Date_IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

// False when the C library cannot express the moment, for example because the year does not fit an
// int. The INT64_MIN that Date_ToUnixSeconds returns for an unusable date ends up here and fails
// this way.
bool BreakSeconds(int64_t seconds, bool utc, struct tm* out)
{
    const time_t t = static_cast<time_t>(seconds);
    return utc ? gmtime_r(&t, out) != nullptr : localtime_r(&t, out) != nullptr;
}

// The date broken into fields in the current time zone (or UTC when asked).
bool Fields(double date, struct tm* out, bool utc = false)
{
    return BreakSeconds(Date_ToUnixSeconds(date), utc || !Date_LocalTimezone, out);
}

// Converts the struct tm bases (years from 1900, months from 0) to calendar numbers. A dayOffset
// of 1 makes day counts start at 1: 1 January 00:00 then yields 86400 seconds, which is day 1.
// With 0 the result is the time elapsed since the year began.
int64_t SecondsIntoYear(const struct tm& t, int dayOffset)
{
    return Date_SecondsIntoYear(1900 + t.tm_year, t.tm_mon + 1, t.tm_mday + dayOffset, t.tm_hour, t.tm_min, t.tm_sec);
}

enum class Field { Year, Month, Day, Hour, Minute, Second };

// Adds n to one UTC field and rebuilds the date; the C library normalises the overflow.
void IncDate(RValue* result, RValue* args, Field field, int64_t scale)
{
    const double date = Arg_GetReal(args, 0);
    // Widened before scaling, so a large week count times 7 cannot overflow 32 bits at this step.
    const int64_t n = int64_t(Arg_GetInt32(args, 1)) * scale;
    struct tm t = {};
    if (!Fields(date, &t, true)) return RValue_SetReal(result, -1);
    switch (field) {
    case Field::Year: t.tm_year = int(t.tm_year + n); break;
    // The day of the month stays as it was, so a month too short for it spills over: 31 January
    // 2023 plus one month becomes 31 February, which timegm turns into 3 March.
    case Field::Month: t.tm_mon = int(t.tm_mon + n); break;
    case Field::Day: t.tm_mday = int(t.tm_mday + n); break;
    case Field::Hour: t.tm_hour = int(t.tm_hour + n); break;
    case Field::Minute: t.tm_min = int(t.tm_min + n); break;
    case Field::Second: t.tm_sec = int(t.tm_sec + n); break;
    }
    // UTC has no daylight saving. The rebuilt date comes from whole seconds, so any finer fraction
    // of the input is replaced by the usual half second.
    t.tm_isdst = 0;
    RValue_SetReal(result, Date_FromUnixSeconds(timegm(&t)));
}

// A field of the date, or the failure value when it cannot be broken into fields.
template <class F>
void GetField(RValue* result, RValue* args, double failure, F field)
{
    struct tm t = {};
    // The field functor runs only after a successful breakdown, so it never sees the zeroed struct
    // of a failed one.
    RValue_SetReal(result, Fields(Arg_GetReal(args, 0), &t) ? double(field(t)) : failure);
}

// The distance is absolute, so argument order does not matter. Months use an average length:
// 365.25 days * 12 / 365.25 gives 12, and a single month is 30.4375 days.
void Span(RValue* result, RValue* args, double numerator, double denominator)
{
    const double d = std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1));
    RValue_SetReal(result, d * numerator / denominator);
}

int Compare(double a, double b) { return a > b ? 1 : (a == b ? 0 : -1); }

// strftime in the user's default locale, made current on this thread only.
void DateText(RValue* result, RValue* args, const char* format)
{
    struct tm t = {};
    if (!Fields(Arg_GetReal(args, 0), &t)) {
        RValue_SetString(result, "invalid time");
        return;
    }
    // An empty locale name selects the one set in the user's environment. If that cannot be
    // loaded, newlocale returns null and the runner's own locale is used.
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    locale_t previous = uselocale(user ? user : CLocale_Get());
    char text[1024];
    const size_t n = strftime(text, sizeof(text), format, &t);
    // strftime returns 0 when the text does not fit and leaves the buffer contents unspecified;
    // ending the string at n then yields an empty one.
    text[n] = '\0';
    // The previous locale must be current again before the new one is freed, because freeing a
    // locale still in use by a thread is undefined.
    uselocale(previous);
    if (user) freelocale(user);
    RValue_SetString(result, text);
}

}  // namespace

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool Date_IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The half second keeps rounding in the day fraction from falling below a whole second. Second 10
// is stored as 10.5, so a tiny error either way still truncates back to 10.
double Date_FromUnixSeconds(int64_t seconds) { return (double(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDays; }

int64_t Date_ToUnixSeconds(double date)
{
    const double seconds = (date - kUnixEpochDays) * kSecondsPerDay;
    // Beyond the 64-bit range (or NaN) no conversion exists; the minimum breaks into no fields.
    if (!(std::fabs(seconds) < 9.2e18)) return INT64_MIN;
    return static_cast<int64_t>(seconds);
}

namespace {
// The parts are meaningful only while the flag is true.
bool s_currentFixed = false;
struct tm s_fixedParts = {};
}  // namespace

// Copies the fields, so the caller's struct need not outlive the call. This affects
// Date_CurrentParts and thus date_is_today; date_current_datetime still reads the system clock.
void Date_FixCurrentParts(const struct tm* parts)
{
    s_currentFixed = parts != nullptr;
    if (parts) s_fixedParts = *parts;
}

bool Date_CurrentParts(struct tm* out)
{
    if (s_currentFixed) {
        *out = s_fixedParts;
        return true;
    }
    return BreakSeconds(int64_t(time(nullptr)), !Date_LocalTimezone, out);
}

int64_t Date_SecondsIntoYear(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 0) return 0;
    int64_t days = day - 1;
    // Adds the full months before the given one. For 1 March 2024 that is 31 + 29 = 60 days, or
    // 5184000 seconds at midnight. The bound of 12 ends the loop for larger month values.
    for (int m = 1; m < month && m <= 12; ++m) days += DaysInMonth(year, m);
    return days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
}

BUILTIN(F_DateCurrentDatetime)
{
    // Unix time is the same in each zone, so the zone switch plays no part here.
    RValue_SetReal(result, Date_FromUnixSeconds(int64_t(time(nullptr))));
}

BUILTIN(F_DateCreateDatetime)
{
    const int year = Arg_GetInt32(args, 0);
    struct tm t = {};
    // Years before 1900 are raised to 1900, so tm_year is never negative on entry. Other fields
    // are not checked: the C library carries them over, so month 13 becomes January of the next
    // year.
    t.tm_year = (year < 1900 ? 1900 : year) - 1900;
    t.tm_mon = Arg_GetInt32(args, 1) - 1;
    t.tm_mday = Arg_GetInt32(args, 2);
    t.tm_hour = Arg_GetInt32(args, 3);
    t.tm_min = Arg_GetInt32(args, 4);
    t.tm_sec = Arg_GetInt32(args, 5);
    // Leaves it to mktime to find out whether daylight saving applies at that local time.
    t.tm_isdst = -1;
    const time_t seconds = Date_LocalTimezone ? mktime(&t) : timegm(&t);
    // The C library reports failure as -1. On this path the function writes no result of its own.
    if (seconds == time_t(-1)) {
        VM_Error("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    RValue_SetReal(result, Date_FromUnixSeconds(seconds));
}

BUILTIN(F_DateValidDatetime)
{
    const int year = Arg_GetInt32(args, 0), month = Arg_GetInt32(args, 1), day = Arg_GetInt32(args, 2);
    const int hour = Arg_GetInt32(args, 3), minute = Arg_GetInt32(args, 4), second = Arg_GetInt32(args, 5);
    // The month is tested before the day, and the day limit follows the year: 29 February passes
    // for 2024 but not for 2023. Fields are judged as given, with no carrying over as in
    // date_create_datetime.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    RValue_SetReal(result, valid ? 1 : 0);
}

BUILTIN(F_DateIncYear) { IncDate(result, args, Field::Year, 1); }
BUILTIN(F_DateIncMonth) { IncDate(result, args, Field::Month, 1); }
BUILTIN(F_DateIncWeek) { IncDate(result, args, Field::Day, 7); }
BUILTIN(F_DateIncDay) { IncDate(result, args, Field::Day, 1); }
BUILTIN(F_DateIncHour) { IncDate(result, args, Field::Hour, 1); }
BUILTIN(F_DateIncMinute) { IncDate(result, args, Field::Minute, 1); }
BUILTIN(F_DateIncSecond) { IncDate(result, args, Field::Second, 1); }

BUILTIN(F_DateGetYear)
{
    GetField(result, args, -1, [](const tm& t) { return 1900 + t.tm_year; });
}
BUILTIN(F_DateGetMonth)
{
    GetField(result, args, -1, [](const tm& t) { return t.tm_mon + 1; });
}
BUILTIN(F_DateGetWeek)
{
    // Whole weeks in the day number that starts at 1: 31 December of a common year is day 365, and
    // 365 / 7 gives 52.
    GetField(result, args, -1, [](const tm& t) { return SecondsIntoYear(t, 1) / 86400 / 7; });
}
BUILTIN(F_DateGetDay)
{
    GetField(result, args, -1, [](const tm& t) { return t.tm_mday; });
}
BUILTIN(F_DateGetHour)
{
    GetField(result, args, -1, [](const tm& t) { return t.tm_hour; });
}
BUILTIN(F_DateGetMinute)
{
    GetField(result, args, -1, [](const tm& t) { return t.tm_min; });
}
BUILTIN(F_DateGetSecond)
{
    GetField(result, args, -1, [](const tm& t) { return t.tm_sec; });
}
BUILTIN(F_DateGetWeekday)
{
    // Counts from 0 for Sunday to 6 for Saturday.
    GetField(result, args, -1, [](const tm& t) { return t.tm_wday; });
}
BUILTIN(F_DateGetDayOfYear)
{
    GetField(result, args, 0, [](const tm& t) { return SecondsIntoYear(t, 1) / 86400; });
}
BUILTIN(F_DateGetHourOfYear)
{
    // Hours elapsed, counted from 0, unlike the day of the year: 2 January 03:00 gives 27.
    GetField(result, args, 0, [](const tm& t) { return SecondsIntoYear(t, 0) / 3600; });
}
BUILTIN(F_DateGetMinuteOfYear)
{
    GetField(result, args, 0, [](const tm& t) { return SecondsIntoYear(t, 0) / 60; });
}
BUILTIN(F_DateGetSecondOfYear)
{
    GetField(result, args, 0, [](const tm& t) { return SecondsIntoYear(t, 0); });
}

BUILTIN(F_DateYearSpan) { Span(result, args, 1, 365.25); }
BUILTIN(F_DateMonthSpan) { Span(result, args, 12, 365.25); }
BUILTIN(F_DateWeekSpan) { Span(result, args, 1, 7); }
BUILTIN(F_DateDaySpan) { Span(result, args, 1, 1); }
BUILTIN(F_DateHourSpan) { Span(result, args, 24, 1); }
BUILTIN(F_DateMinuteSpan) { Span(result, args, 1440, 1); }
BUILTIN(F_DateSecondSpan) { Span(result, args, 86400, 1); }

BUILTIN(F_DateCompareDatetime)
{
    RValue_SetReal(result, Compare(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}
BUILTIN(F_DateCompareDate)
{
    // The integer getter drops the time of day from both sides, so the comparison is by whole day
    // numbers, which change at midnight UTC.
    RValue_SetReal(result, Compare(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}
BUILTIN(F_DateCompareTime)
{
    // The remainder after dividing by 1 is the time of day: 45000.75 leaves 0.75, which is 18:00
    // UTC.
    RValue_SetReal(result, Compare(std::fmod(Arg_GetReal(args, 0), 1.0), std::fmod(Arg_GetReal(args, 1), 1.0)));
}
BUILTIN(F_DateDateOf) { RValue_SetReal(result, Arg_GetInt32(args, 0)); }
BUILTIN(F_DateTimeOf) { RValue_SetReal(result, std::fmod(Arg_GetReal(args, 0), 1.0)); }

BUILTIN(F_DateDatetimeString) { DateText(result, args, "%c"); }
BUILTIN(F_DateDateString) { DateText(result, args, "%x"); }
BUILTIN(F_DateTimeString) { DateText(result, args, "%X"); }

BUILTIN(F_DateDaysInMonth)
{
    GetField(result, args, 0, [](const tm& t) { return DaysInMonth(1900 + t.tm_year, t.tm_mon + 1); });
}
BUILTIN(F_DateDaysInYear)
{
    GetField(result, args, 0, [](const tm& t) { return Date_IsLeapYear(1900 + t.tm_year) ? 366 : 365; });
}
BUILTIN(F_DateLeapYear)
{
    GetField(result, args, 0, [](const tm& t) { return Date_IsLeapYear(1900 + t.tm_year) ? 1 : 0; });
}
BUILTIN(F_DateIsToday)
{
    struct tm day = {}, now = {};
    // Both sides are broken down under the same zone switch, so the day changes at midnight in
    // that zone. A failed breakdown on either side counts as not today.
    const bool same = Fields(Arg_GetReal(args, 0), &day) && Date_CurrentParts(&now) && day.tm_year == now.tm_year &&
                      day.tm_mon == now.tm_mon && day.tm_yday == now.tm_yday;
    RValue_SetReal(result, same ? 1 : 0);
}
BUILTIN(F_DateSetTimezone)
{
    // Zero selects local time and any other value UTC; date_get_timezone reports the same coding
    // as 0 or 1.
    Date_LocalTimezone = Arg_GetInt32(args, 0) == 0;
    RValue_SetReal(result, 0);
}
BUILTIN(F_DateGetTimezone) { RValue_SetReal(result, Date_LocalTimezone ? 0 : 1); }

// The number in each row is how many arguments the function reads. The functions do not check argc
// themselves, so a row must stay in step with the indices its function uses.
static const BuiltinFunctionRow kDateRows[] = {
    {"date_current_datetime", 0, F_DateCurrentDatetime},
    {"date_create_datetime", 6, F_DateCreateDatetime},
    {"date_valid_datetime", 6, F_DateValidDatetime},
    {"date_inc_year", 2, F_DateIncYear},
    {"date_inc_month", 2, F_DateIncMonth},
    {"date_inc_week", 2, F_DateIncWeek},
    {"date_inc_day", 2, F_DateIncDay},
    {"date_inc_hour", 2, F_DateIncHour},
    {"date_inc_minute", 2, F_DateIncMinute},
    {"date_inc_second", 2, F_DateIncSecond},
    {"date_get_year", 1, F_DateGetYear},
    {"date_get_month", 1, F_DateGetMonth},
    {"date_get_week", 1, F_DateGetWeek},
    {"date_get_day", 1, F_DateGetDay},
    {"date_get_hour", 1, F_DateGetHour},
    {"date_get_minute", 1, F_DateGetMinute},
    {"date_get_second", 1, F_DateGetSecond},
    {"date_get_weekday", 1, F_DateGetWeekday},
    {"date_get_day_of_year", 1, F_DateGetDayOfYear},
    {"date_get_hour_of_year", 1, F_DateGetHourOfYear},
    {"date_get_minute_of_year", 1, F_DateGetMinuteOfYear},
    {"date_get_second_of_year", 1, F_DateGetSecondOfYear},
    {"date_year_span", 2, F_DateYearSpan},
    {"date_month_span", 2, F_DateMonthSpan},
    {"date_week_span", 2, F_DateWeekSpan},
    {"date_day_span", 2, F_DateDaySpan},
    {"date_hour_span", 2, F_DateHourSpan},
    {"date_minute_span", 2, F_DateMinuteSpan},
    {"date_second_span", 2, F_DateSecondSpan},
    {"date_compare_datetime", 2, F_DateCompareDatetime},
    {"date_compare_date", 2, F_DateCompareDate},
    {"date_compare_time", 2, F_DateCompareTime},
    {"date_date_of", 1, F_DateDateOf},
    {"date_time_of", 1, F_DateTimeOf},
    {"date_datetime_string", 1, F_DateDatetimeString},
    {"date_date_string", 1, F_DateDateString},
    {"date_time_string", 1, F_DateTimeString},
    {"date_days_in_month", 1, F_DateDaysInMonth},
    {"date_days_in_year", 1, F_DateDaysInYear},
    {"date_leap_year", 1, F_DateLeapYear},
    {"date_is_today", 1, F_DateIsToday},
    {"date_set_timezone", 1, F_DateSetTimezone},
    {"date_get_timezone", 0, F_DateGetTimezone},
};

void Date_AddRows() { Function_AddTable(kDateRows); }
