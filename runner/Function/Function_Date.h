#pragma once
// Date values and their built-ins. A date is days since 1899-12-30 00:00 UTC with the time of
// day as the fraction; from Unix seconds t it is (t + 0.5) / 86400 + 25569.
#include <cstdint>
#include <ctime>

// True at start: breaking dates into fields and building them from fields use the local time
// zone; false: UTC. The date_inc_ built-ins always work in UTC.
extern bool Date_LocalTimezone;

// The current Unix time broken into fields in the current time zone; false when it cannot be.
bool Date_CurrentParts(struct tm* out);
// Test seam: Date_CurrentParts answers these fields from now on; null goes back to the system
// clock.
void Date_FixCurrentParts(const struct tm* parts);
// Seconds from 1 January 00:00 of the year to the moment (month 1-12, day from 1); 0 for a
// negative year.
int64_t Date_SecondsIntoYear(int year, int month, int day, int hour, int minute, int second);
bool Date_IsLeapYear(int year);

double Date_FromUnixSeconds(int64_t seconds);
int64_t Date_ToUnixSeconds(double date);

// The group's date_ rows.
void Date_AddRows();
