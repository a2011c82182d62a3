#pragma once
// Date values and their built-ins. A date is days since 1899-12-30 00:00 UTC with the time of
// day as the fraction; from Unix seconds t it is (t + 0.5) / 86400 + 25569. The group's
// registration is InitMiscFunctions (Function_Misc.h).
#include <cstdint>
#include <ctime>

#include "runner/Code/RValue.h"

class CInstance;

// True at start: breaking dates into fields and building them from fields use the local time
// zone; false: UTC. The date_inc_ built-ins always work in UTC.
extern bool Date_LocalTimezone;

// The current Unix time broken into fields in the current time zone; false when it cannot be.
bool Date_CurrentParts(struct tm* out);
// Seconds from 1 January 00:00 of the year to the moment (month 1-12, day from 1); 0 for a
// negative year.
int64_t Date_SecondsIntoYear(int year, int month, int day, int hour, int minute, int second);
bool Date_IsLeapYear(int year);

double Date_FromUnixSeconds(int64_t seconds);
int64_t Date_ToUnixSeconds(double date);

#define DATE_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
DATE_BUILTIN(F_DateCurrentDatetime);
DATE_BUILTIN(F_DateCreateDatetime);
DATE_BUILTIN(F_DateValidDatetime);
DATE_BUILTIN(F_DateIncYear);
DATE_BUILTIN(F_DateIncMonth);
DATE_BUILTIN(F_DateIncWeek);
DATE_BUILTIN(F_DateIncDay);
DATE_BUILTIN(F_DateIncHour);
DATE_BUILTIN(F_DateIncMinute);
DATE_BUILTIN(F_DateIncSecond);
DATE_BUILTIN(F_DateGetYear);
DATE_BUILTIN(F_DateGetMonth);
DATE_BUILTIN(F_DateGetWeek);
DATE_BUILTIN(F_DateGetDay);
DATE_BUILTIN(F_DateGetHour);
DATE_BUILTIN(F_DateGetMinute);
DATE_BUILTIN(F_DateGetSecond);
DATE_BUILTIN(F_DateGetWeekday);
DATE_BUILTIN(F_DateGetDayOfYear);
DATE_BUILTIN(F_DateGetHourOfYear);
DATE_BUILTIN(F_DateGetMinuteOfYear);
DATE_BUILTIN(F_DateGetSecondOfYear);
DATE_BUILTIN(F_DateYearSpan);
DATE_BUILTIN(F_DateMonthSpan);
DATE_BUILTIN(F_DateWeekSpan);
DATE_BUILTIN(F_DateDaySpan);
DATE_BUILTIN(F_DateHourSpan);
DATE_BUILTIN(F_DateMinuteSpan);
DATE_BUILTIN(F_DateSecondSpan);
DATE_BUILTIN(F_DateCompareDatetime);
DATE_BUILTIN(F_DateCompareDate);
DATE_BUILTIN(F_DateCompareTime);
DATE_BUILTIN(F_DateDateOf);
DATE_BUILTIN(F_DateTimeOf);
DATE_BUILTIN(F_DateDatetimeString);
DATE_BUILTIN(F_DateDateString);
DATE_BUILTIN(F_DateTimeString);
DATE_BUILTIN(F_DateDaysInMonth);
DATE_BUILTIN(F_DateDaysInYear);
DATE_BUILTIN(F_DateLeapYear);
DATE_BUILTIN(F_DateIsToday);
DATE_BUILTIN(F_DateSetTimezone);
DATE_BUILTIN(F_DateGetTimezone);
#undef DATE_BUILTIN
