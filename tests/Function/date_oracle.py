#!/usr/bin/env python3
"""Independent answers for the date built-ins, in UTC.

Reads one case per line on stdin and writes one answer line per case. The date rules are
written out here (a date is (t + 0.5) / 86400 + 25569 from Unix seconds t, back to seconds by
truncation, the week is floor(day of year / 7), overflowing fields roll over as the C library
normalises them); Python is used only for calendar facts: days from the epoch, weekdays and
leap years.

Cases:
  create Y M D h m s      -> the date
  fields DATE             -> year month day hour minute second weekday day_of_year week
                             hour_of_year minute_of_year second_of_year days_in_month leap
  inc UNIT DATE N         -> the date with N added to UNIT (year month week day hour minute second)
Dates are given and answered with 17 significant digits.
"""
import calendar
import datetime
import math
import sys

EPOCH = datetime.date(1970, 1, 1).toordinal()


def days_from_epoch(year, month, day_one_based):
    """Days from 1970-01-01 to the given day; the day may run past its month."""
    return datetime.date(year, month, 1).toordinal() - EPOCH + (day_one_based - 1)


def to_date(seconds):
    return (seconds + 0.5) / 86400 + 25569


def to_seconds(date):
    return math.trunc((date - 25569) * 86400)


def seconds_of(year, month, day, hour, minute, second):
    """Seconds since the epoch of fields that may overflow; months roll into years first."""
    year += (month - 1) // 12
    month = (month - 1) % 12 + 1
    days = days_from_epoch(year, month, day)
    return days * 86400 + hour * 3600 + minute * 60 + second


def break_seconds(t):
    days, rest = divmod(t, 86400)
    d = datetime.date.fromordinal(EPOCH + days)
    hour, rest = divmod(rest, 3600)
    minute, second = divmod(rest, 60)
    return d.year, d.month, d.day, hour, minute, second, (d.weekday() + 1) % 7


def month_days(year, month):
    return calendar.monthrange(year, month)[1]


def seconds_into_year(year, month, day, hour, minute, second):
    days = sum(month_days(year, m) for m in range(1, month)) + day - 1
    return days * 86400 + hour * 3600 + minute * 60 + second


def fields(date):
    y, mo, d, h, mi, s, wd = break_seconds(to_seconds(date))
    doy = seconds_into_year(y, mo, d + 1, h, mi, s) // 86400
    into = seconds_into_year(y, mo, d, h, mi, s)
    leap = 1 if calendar.isleap(y) else 0
    return [y, mo, d, h, mi, s, wd, doy, doy // 7, into // 3600, into // 60, into, month_days(y, mo), leap]


def inc(unit, date, n):
    y, mo, d, h, mi, s, _ = break_seconds(to_seconds(date))
    if unit == "year":
        y += n
    elif unit == "month":
        mo += n
    elif unit == "week":
        d += 7 * n
    elif unit == "day":
        d += n
    elif unit == "hour":
        h += n
    elif unit == "minute":
        mi += n
    elif unit == "second":
        s += n
    return to_date(seconds_of(y, mo, d, h, mi, s))


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "create":
            y, mo, d, h, mi, s = (int(w) for w in words[1:7])
            print("%.17g" % to_date(seconds_of(max(y, 1900), mo, d, h, mi, s)))
        elif words[0] == "fields":
            print(" ".join(str(v) for v in fields(float(words[1]))))
        elif words[0] == "inc":
            print("%.17g" % inc(words[1], float(words[2]), int(words[3])))
        else:
            print("?")


if __name__ == "__main__":
    main()
