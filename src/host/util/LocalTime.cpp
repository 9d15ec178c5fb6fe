/*
 * Converts a Unix time in milliseconds into local calendar fields with localtime_r, keeping the
 * UTC offset and the original instant beside them. Now feeds the system clock through
 * FromUnixMillis, so both give identically filled values. MillisOfDay works from the split fields,
 * while MillisSinceYearOne works from the stored instant and offset.
 */
#include "host/util/LocalTime.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace host {
namespace {

// Days from 0001-01-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t kDaysYearOneToUnixEpoch = 719162;
constexpr std::int64_t kMillisPerDay = 86'400'000;

}  // namespace

void LocalTime::PinDefaultZone() {
    // The final 0 tells setenv not to overwrite. tzset must follow, as localtime_r need not read
    // TZ by itself.
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
}

LocalTime LocalTime::Now() {
    const auto now = std::chrono::system_clock::now();
    return FromUnixMillis(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

LocalTime LocalTime::FromUnixMillis(std::int64_t unixMillis) {
    std::int64_t seconds = unixMillis / 1000;
    std::int64_t millis = unixMillis % 1000;
    // Division truncates toward zero, so moments before 1970 need a borrow: -1 gives 0 s and -1
    // ms, which becomes -1 s and 999 ms.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const std::time_t asTime = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&asTime, &local);
    LocalTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.millisecond = static_cast<int>(millis);
    result.utcOffsetSeconds = local.tm_gmtoff;
    result.unixMillis = unixMillis;
    return result;
}

std::int64_t LocalTime::MillisOfDay() const {
    return ((hour * 60LL + minute) * 60LL + second) * 1000LL + millisecond;
}

std::int64_t LocalTime::MillisSinceYearOne() const {
    // At the epoch with an offset of 3600 s this is 3600000 + 719162 * 86400000 = 62135600400000.
    return unixMillis + utcOffsetSeconds * 1000LL + kDaysYearOneToUnixEpoch * kMillisPerDay;
}

}  // namespace host
