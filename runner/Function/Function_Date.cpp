#include "runner/Function/Function_Date.h"

#include <locale.h>

#include <cmath>
#include <ctime>

#include "runner/Code/CLocale.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Script/ScriptError.h"

bool Date_LocalTimezone = true;

namespace {

constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12) return 0;
    return month == 2 && Date_IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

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

void SetReal(RValue* result, double x)
{
    RValue_Free(result);
    *result = RValue_Real(x);
}

int64_t SecondsIntoYear(const struct tm& t, int dayOffset)
{
    return Date_SecondsIntoYear(1900 + t.tm_year, t.tm_mon + 1, t.tm_mday + dayOffset, t.tm_hour, t.tm_min, t.tm_sec);
}

enum class Field { Year, Month, Day, Hour, Minute, Second };

// Adds n to one UTC field and rebuilds the date; the C library normalises the overflow.
void IncDate(RValue* result, RValue* args, Field field, int64_t scale)
{
    const double date = Arg_GetReal(args, 0);
    const int64_t n = int64_t(Arg_GetInt32(args, 1)) * scale;
    struct tm t = {};
    if (!Fields(date, &t, true)) return SetReal(result, -1);
    switch (field) {
    case Field::Year: t.tm_year = int(t.tm_year + n); break;
    case Field::Month: t.tm_mon = int(t.tm_mon + n); break;
    case Field::Day: t.tm_mday = int(t.tm_mday + n); break;
    case Field::Hour: t.tm_hour = int(t.tm_hour + n); break;
    case Field::Minute: t.tm_min = int(t.tm_min + n); break;
    case Field::Second: t.tm_sec = int(t.tm_sec + n); break;
    }
    t.tm_isdst = 0;
    SetReal(result, Date_FromUnixSeconds(timegm(&t)));
}

// A field of the date, or the failure value when it cannot be broken into fields.
template <class F>
void GetField(RValue* result, RValue* args, double failure, F field)
{
    struct tm t = {};
    SetReal(result, Fields(Arg_GetReal(args, 0), &t) ? double(field(t)) : failure);
}

void Span(RValue* result, RValue* args, double numerator, double denominator)
{
    const double d = std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1));
    SetReal(result, d * numerator / denominator);
}

int Compare(double a, double b) { return a > b ? 1 : (a == b ? 0 : -1); }

// strftime in the user's default locale, made current on this thread only.
void DateText(RValue* result, RValue* args, const char* format)
{
    struct tm t = {};
    RValue_Free(result);
    if (!Fields(Arg_GetReal(args, 0), &t)) {
        RValue_InitString(result, "invalid time");
        return;
    }
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    locale_t previous = uselocale(user ? user : CLocale_Get());
    char text[1024];
    const size_t n = strftime(text, sizeof(text), format, &t);
    text[n] = '\0';
    uselocale(previous);
    if (user) freelocale(user);
    RValue_InitString(result, text);
}

}  // namespace

bool Date_IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

double Date_FromUnixSeconds(int64_t seconds) { return (double(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDays; }

int64_t Date_ToUnixSeconds(double date)
{
    const double seconds = (date - kUnixEpochDays) * kSecondsPerDay;
    // Beyond the 64-bit range (or NaN) no conversion exists; the minimum breaks into no fields.
    if (!(std::fabs(seconds) < 9.2e18)) return INT64_MIN;
    return static_cast<int64_t>(seconds);
}

bool Date_CurrentParts(struct tm* out) { return BreakSeconds(int64_t(time(nullptr)), !Date_LocalTimezone, out); }

int64_t Date_SecondsIntoYear(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 0) return 0;
    int64_t days = day - 1;
    for (int m = 1; m < month && m <= 12; ++m) days += DaysInMonth(year, m);
    return days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
}

void F_DateCurrentDatetime(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, Date_FromUnixSeconds(int64_t(time(nullptr))));
}

void F_DateCreateDatetime(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int year = Arg_GetInt32(args, 0);
    struct tm t = {};
    t.tm_year = (year < 1900 ? 1900 : year) - 1900;
    t.tm_mon = Arg_GetInt32(args, 1) - 1;
    t.tm_mday = Arg_GetInt32(args, 2);
    t.tm_hour = Arg_GetInt32(args, 3);
    t.tm_min = Arg_GetInt32(args, 4);
    t.tm_sec = Arg_GetInt32(args, 5);
    t.tm_isdst = -1;
    const time_t seconds = Date_LocalTimezone ? mktime(&t) : timegm(&t);
    if (seconds == time_t(-1)) {
        VM_Error("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetReal(result, Date_FromUnixSeconds(seconds));
}

void F_DateValidDatetime(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int year = Arg_GetInt32(args, 0), month = Arg_GetInt32(args, 1), day = Arg_GetInt32(args, 2);
    const int hour = Arg_GetInt32(args, 3), minute = Arg_GetInt32(args, 4), second = Arg_GetInt32(args, 5);
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    SetReal(result, valid ? 1 : 0);
}

void F_DateIncYear(RValue* r, CInstance*, CInstance*, int, RValue* a) { IncDate(r, a, Field::Year, 1); }
void F_DateIncMonth(RValue* r, CInstance*, CInstance*, int, RValue* a) { IncDate(r, a, Field::Month, 1); }
void F_DateIncWeek(RValue* r, CInstance*, CInstance*, int, RValue* a) { IncDate(r, a, Field::Day, 7); }
void F_DateIncDay(RValue* r, CInstance*, CInstance*, int, RValue* a) { IncDate(r, a, Field::Day, 1); }
void F_DateIncHour(RValue* r, CInstance*, CInstance*, int, RValue* a) { IncDate(r, a, Field::Hour, 1); }
void F_DateIncMinute(RValue* r, CInstance*, CInstance*, int, RValue* a) { IncDate(r, a, Field::Minute, 1); }
void F_DateIncSecond(RValue* r, CInstance*, CInstance*, int, RValue* a) { IncDate(r, a, Field::Second, 1); }

void F_DateGetYear(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, -1, [](const tm& t) { return 1900 + t.tm_year; });
}
void F_DateGetMonth(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, -1, [](const tm& t) { return t.tm_mon + 1; });
}
void F_DateGetWeek(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, -1, [](const tm& t) { return SecondsIntoYear(t, 1) / 86400 / 7; });
}
void F_DateGetDay(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, -1, [](const tm& t) { return t.tm_mday; });
}
void F_DateGetHour(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, -1, [](const tm& t) { return t.tm_hour; });
}
void F_DateGetMinute(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, -1, [](const tm& t) { return t.tm_min; });
}
void F_DateGetSecond(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, -1, [](const tm& t) { return t.tm_sec; });
}
void F_DateGetWeekday(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, -1, [](const tm& t) { return t.tm_wday; });
}
void F_DateGetDayOfYear(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, 0, [](const tm& t) { return SecondsIntoYear(t, 1) / 86400; });
}
void F_DateGetHourOfYear(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, 0, [](const tm& t) { return SecondsIntoYear(t, 0) / 3600; });
}
void F_DateGetMinuteOfYear(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, 0, [](const tm& t) { return SecondsIntoYear(t, 0) / 60; });
}
void F_DateGetSecondOfYear(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, 0, [](const tm& t) { return SecondsIntoYear(t, 0); });
}

void F_DateYearSpan(RValue* r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 1, 365.25); }
void F_DateMonthSpan(RValue* r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 12, 365.25); }
void F_DateWeekSpan(RValue* r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 1, 7); }
void F_DateDaySpan(RValue* r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 1, 1); }
void F_DateHourSpan(RValue* r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 24, 1); }
void F_DateMinuteSpan(RValue* r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 1440, 1); }
void F_DateSecondSpan(RValue* r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 86400, 1); }

void F_DateCompareDatetime(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    SetReal(r, Compare(Arg_GetReal(a, 0), Arg_GetReal(a, 1)));
}
void F_DateCompareDate(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    SetReal(r, Compare(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1)));
}
void F_DateCompareTime(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    SetReal(r, Compare(std::fmod(Arg_GetReal(a, 0), 1.0), std::fmod(Arg_GetReal(a, 1), 1.0)));
}
void F_DateDateOf(RValue* r, CInstance*, CInstance*, int, RValue* a) { SetReal(r, Arg_GetInt32(a, 0)); }
void F_DateTimeOf(RValue* r, CInstance*, CInstance*, int, RValue* a) { SetReal(r, std::fmod(Arg_GetReal(a, 0), 1.0)); }

void F_DateDatetimeString(RValue* r, CInstance*, CInstance*, int, RValue* a) { DateText(r, a, "%c"); }
void F_DateDateString(RValue* r, CInstance*, CInstance*, int, RValue* a) { DateText(r, a, "%x"); }
void F_DateTimeString(RValue* r, CInstance*, CInstance*, int, RValue* a) { DateText(r, a, "%X"); }

void F_DateDaysInMonth(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, 0, [](const tm& t) { return DaysInMonth(1900 + t.tm_year, t.tm_mon + 1); });
}
void F_DateDaysInYear(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, 0, [](const tm& t) { return Date_IsLeapYear(1900 + t.tm_year) ? 366 : 365; });
}
void F_DateLeapYear(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    GetField(r, a, 0, [](const tm& t) { return Date_IsLeapYear(1900 + t.tm_year) ? 1 : 0; });
}
void F_DateIsToday(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    struct tm day = {}, now = {};
    const bool same = Fields(Arg_GetReal(a, 0), &day) && Date_CurrentParts(&now) && day.tm_year == now.tm_year &&
                      day.tm_mon == now.tm_mon && day.tm_yday == now.tm_yday;
    SetReal(r, same ? 1 : 0);
}
void F_DateSetTimezone(RValue* r, CInstance*, CInstance*, int, RValue* a)
{
    Date_LocalTimezone = Arg_GetInt32(a, 0) == 0;
    SetReal(r, 0);
}
void F_DateGetTimezone(RValue* r, CInstance*, CInstance*, int, RValue*) { SetReal(r, Date_LocalTimezone ? 0 : 1); }
