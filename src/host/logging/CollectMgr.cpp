/*
 * Keeps one shared collector and runs its background sender thread. Init copies the configuration
 * under the mutex, then starts the thread, which loops on a timed wait until Stop clears the
 * running flag and joins it. The shorter Collect overloads pad their arguments and forward to the
 * widest one. After Dispose, the next Instance call builds a fresh collector that needs Init
 * again.
 */
#include "host/logging/CollectMgr.h"

#include <chrono>

#include "host/logging/_l.h"

namespace host {
namespace {

// The mutex covers the pointer, not the collector behind it: a reference from Instance must not be
// used once Dispose has run.
struct InstanceSlot {
    std::mutex mutex;
    std::unique_ptr<CollectMgr> mgr;
};

InstanceSlot& Single() {
    static InstanceSlot slot;
    return slot;
}

}  // namespace

CollectMgr& CollectMgr::Instance() {
    InstanceSlot& slot = Single();
    std::lock_guard lock(slot.mutex);
    if (!slot.mgr) slot.mgr = std::make_unique<CollectMgr>();
    return *slot.mgr;
}

void CollectMgr::Dispose() {
    std::unique_ptr<CollectMgr> mgr;
    {
        InstanceSlot& slot = Single();
        std::lock_guard lock(slot.mutex);
        mgr = std::move(slot.mgr);
    }
    if (mgr) mgr->Stop();
}

// Destroying a joinable std::thread terminates the process, so a collector that was not disposed
// is stopped here.
CollectMgr::~CollectMgr() {
    Stop();
}

void CollectMgr::Init(const std::string& appId, const std::string& appSecret,
                      const std::string& url) {
    {
        std::lock_guard lock(mutex_);
        if (mIsThreadRunning) return;
        appId_ = appId;
        appSecret_ = appSecret;
        collectWebsiteUrl_ = url;
    }
    // Called with the lock released, because StartWorking takes the same non-recursive mutex.
    StartWorking();
}

void CollectMgr::StartWorking() {
    std::lock_guard lock(mutex_);
    if (mIsThreadRunning) return;
    if (mSendThread.joinable()) mSendThread.join();  // ended already: the flag was cleared
    mIsThreadRunning = true;
    mSendThread = std::thread([this] { SendLoop(); });
}

void CollectMgr::SendLoop() {
    std::unique_lock lock(mutex_);
    while (mIsThreadRunning) {
        if (!appId_.empty()) {
            // Nothing is ever recorded, so nothing is taken or sent.
            std::vector<CollectFlowData> batch;
            batch.swap(mSendData);
        }
        // The mutex is given up while asleep. The predicate is tested before sleeping, so a Stop
        // that came just earlier is not missed.
        wake_.wait_for(lock, std::chrono::milliseconds(kSendIntervalMs),
                       [this] { return !mIsThreadRunning; });
    }
    lock.unlock();
    _l::w("停止发送线程");
}

void CollectMgr::Stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        mIsThreadRunning = false;
        // Moved out so that join runs without the mutex: SendLoop needs it to leave its wait, and
        // joining under the lock would deadlock.
        thread = std::move(mSendThread);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
}

void CollectMgr::Collect(const std::string& module, const std::string& tag, std::int32_t playerId) {
    Collect(module, tag, playerId, 0, "", 0, "", 0, "");
}

void CollectMgr::Collect(const std::string& module, const std::string& tag, std::int32_t playerId,
                         std::int32_t ival) {
    Collect(module, tag, playerId, ival, "", 0, "", 0, "");
}

// A 64-bit 7 arrives as lval 7 with ival 0; a 32-bit 7 takes the overload above and arrives as
// ival 7.
void CollectMgr::Collect(const std::string& module, const std::string& tag, std::int32_t playerId,
                         std::int64_t lval) {
    Collect(module, tag, playerId, 0, "", 0, "", lval, "");
}

void CollectMgr::Collect(const std::string& module, const std::string& tag, std::int32_t playerId,
                         const std::string& sval) {
    Collect(module, tag, playerId, 0, sval, 0, "", 0, "");
}

void CollectMgr::Collect(const std::string&, const std::string&, std::int32_t, std::int32_t,
                         const std::string&, std::int32_t, const std::string&, std::int64_t,
                         const std::string&) {
    // The collector keeps no record: nothing is ever uploaded.
}

bool CollectMgr::Running() const {
    std::lock_guard lock(mutex_);
    return mIsThreadRunning;
}

std::string CollectMgr::appId() const {
    std::lock_guard lock(mutex_);
    return appId_;
}

std::string CollectMgr::collectWebsiteUrl() const {
    std::lock_guard lock(mutex_);
    return collectWebsiteUrl_;
}

std::size_t CollectMgr::Waiting() const {
    std::lock_guard lock(mutex_);
    return mSendData.size();
}

}  // namespace host
