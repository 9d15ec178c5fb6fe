/*
 * Stamps a new ResCompareFile with the local time, zero-padded, as in "03-07 09:05:02"; its other
 * fields keep their defaults.
 */
#include "host/resources/ResRecords.h"

#include <fmt/format.h>

#include "host/util/LocalTime.h"

namespace host {

ResCompareFile ResCompareFile::Create() {
    ResCompareFile file;
    const LocalTime now = LocalTime::Now();
    file.addTime = fmt::format("{:02}-{:02} {:02}:{:02}:{:02}", now.month, now.day, now.hour,
                               now.minute, now.second);
    return file;
}

}  // namespace host
