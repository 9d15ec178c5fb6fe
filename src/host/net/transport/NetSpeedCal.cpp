/*
 * Collects two traffic counters and hands their totals to a reporter about once a second from a
 * background thread. The reporter lives outside the instance, so it stays set when Stop drops the
 * instance and a later one starts.
 */
#include "host/net/transport/NetSpeedCal.h"

#include "host/logging/_l.h"

namespace host {
namespace {

std::mutex& InstanceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<NetSpeedCal>& InstanceSlot() {
    static std::shared_ptr<NetSpeedCal> instance;
    return instance;
}
std::mutex& ReporterMutex() {
    static std::mutex m;
    return m;
}
NetSpeedCal::FlowReporter& Reporter() {
    static NetSpeedCal::FlowReporter reporter;
    return reporter;
}

}  // namespace

std::shared_ptr<NetSpeedCal> NetSpeedCal::Instance() {
    std::lock_guard lock(InstanceMutex());
    auto& slot = InstanceSlot();
    if (!slot) slot.reset(new NetSpeedCal());
    return slot;
}

void NetSpeedCal::SetFlowReporter(FlowReporter reporter) {
    std::lock_guard lock(ReporterMutex());
    Reporter() = std::move(reporter);
}

void NetSpeedCal::Start() {
    std::lock_guard lock(mutex_);
    // Stop leaves clientThread_ set, so a stopped object does not start again; a new run goes
    // through a fresh Instance().
    if (clientThread_) return;
    stop_ = std::make_shared<StopSignal>();
    // The thread holds the instance so that it stays valid after Stop() drops it.
    clientThread_ = NetThread::Start("NetSpeedCal", [self = Instance(), stop = stop_] {
        while (stop->SleepFor(1000)) {
            // Reading and zeroing in one step keeps traffic counted in between for the next round.
            const std::int32_t up = self->upstream_.exchange(0);
            const std::int32_t down = self->downstream_.exchange(0);
            FlowReporter reporter;
            {
                std::lock_guard lock(ReporterMutex());
                // Copied so that the reporter runs unlocked and may itself call SetFlowReporter.
                reporter = Reporter();
            }
            if (reporter) reporter(up, down);
        }
    });
}

void NetSpeedCal::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stop_) stop_->Stop();
    }
    std::lock_guard lock(InstanceMutex());
    if (InstanceSlot().get() == this) InstanceSlot().reset();
}

}  // namespace host
