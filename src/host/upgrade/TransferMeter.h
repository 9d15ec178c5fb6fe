#pragma once
// TransferMeter: the figures of a download that a user can check: bytes done and the total,
// the average speed since the start and the time left at that speed.
//
// Times are seconds of any steady clock, passed in by the caller. Plain value; NOT thread safe.

#include <cstdint>
#include <string>

namespace host {

class TransferMeter {
public:
    // Begins a transfer of `total` bytes (negative counts as 0) at `now`.
    void Start(std::int64_t total, double now);
    // `done` bytes so far (clamped to 0..total) at `now`.
    void Update(std::int64_t done, double now);

    bool started() const { return started_; }
    std::int64_t done() const { return done_; }
    std::int64_t total() const { return total_; }
    // Average bytes per second since Start; 0 until time has passed and bytes arrived.
    double BytesPerSecond() const;
    // Seconds left at that speed; 0 when done, negative while the speed is unknown.
    double SecondsLeft() const;
    // "1.50MB/3.00MB, 512.00KB/s, 3s left"; the speed "--/s" and "time left unknown" while it
    // is unknown.
    std::string Text() const;
    // "45s", "2m05s", "1h02m".
    static std::string Duration(double seconds);

private:
    bool started_ = false;
    std::int64_t total_ = 0;
    std::int64_t done_ = 0;
    double start_ = 0;
    double now_ = 0;
};

}  // namespace host
