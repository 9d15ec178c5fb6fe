#pragma once
// The local wall clock, read once and split into calendar fields.
//
// Safe to call from any thread (localtime_r).

#include <cstdint>

namespace host {

struct LocalTime {
    int year = 1, month = 1, day = 1;  // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    // Offset of local time from UTC in seconds (east positive).
    long utcOffsetSeconds = 0;
    // Milliseconds since the Unix epoch (UTC).
    std::int64_t unixMillis = 0;

    // The current local time.
    static LocalTime Now();
    // The local time of a moment given in milliseconds since the Unix epoch.
    static LocalTime FromUnixMillis(std::int64_t unixMillis);

    // Without TZ glibc re-reads the zone file on every local-time conversion (libzip converts
    // the time of each entry of each bundle it opens, under glibc's lock); naming the system's
    // default zone file in TZ keeps the same zone and lets glibc load it once. Leaves a TZ that
    // is set alone. Changes the environment: call at process start, before any thread starts.
    static void PinDefaultZone();

    // Whole milliseconds since local midnight (0 .. 86399999).
    std::int64_t MillisOfDay() const;
    // Milliseconds of local time since 0001-01-01 00:00 (proleptic Gregorian calendar).
    std::int64_t MillisSinceYearOne() const;
};

}  // namespace host
