/*
 * Keeps a byte count and two clock readings, from which speed, time left and text are computed on
 * demand. Start has to precede Update, which clamps against the total and start time set there.
 */
#include "host/upgrade/TransferMeter.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "host/util/FileUtils.h"

namespace host {

void TransferMeter::Start(std::int64_t total, double now) {
    started_ = true;
    total_ = std::max<std::int64_t>(total, 0);
    done_ = 0;
    start_ = now_ = now;
}

void TransferMeter::Update(std::int64_t done, double now) {
    done_ = std::clamp<std::int64_t>(done, 0, total_);
    now_ = std::max(now, start_);
}

double TransferMeter::BytesPerSecond() const {
    const double elapsed = now_ - start_;
    if (elapsed <= 0 || done_ <= 0) return 0;
    return static_cast<double>(done_) / elapsed;
}

// With 3000 of 9000 bytes done after 2 seconds, the speed is 1500 and 4 seconds are left. Testing
// for completion first makes an empty transfer give 0 instead of -1.
double TransferMeter::SecondsLeft() const {
    if (done_ >= total_) return 0;
    const double speed = BytesPerSecond();
    if (speed <= 0) return -1;
    return static_cast<double>(total_ - done_) / speed;
}

std::string TransferMeter::Duration(double seconds) {
    // Rounds up, so 0.2 gives "1s"; 124.5 gives "2m05s", and 3725 gives "1h02m" with its seconds
    // dropped.
    const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
    if (whole < 60) return fmt::format("{}s", whole);
    if (whole < 3600) return fmt::format("{}m{:02}s", whole / 60, whole % 60);
    return fmt::format("{}h{:02}m", whole / 3600, whole % 3600 / 60);
}

std::string TransferMeter::Text() const {
    const double speed = BytesPerSecond();
    const double left = SecondsLeft();
    return fmt::format(
        "{}/{}, {}/s, {}", FileUtils::ToNetSize(done_), FileUtils::ToNetSize(total_),
        speed > 0 ? FileUtils::ToNetSize(static_cast<std::int64_t>(speed)) : std::string("--"),
        left < 0 ? std::string("time left unknown") : Duration(left) + " left");
}

}  // namespace host
