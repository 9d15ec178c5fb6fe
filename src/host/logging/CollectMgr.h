#pragma once
// CollectMgr: the collector of player flow records (what a player did, in which module, with
// which values). The scripts configure it (CollectInit) and report records (Collect); the record
// calls accept their values and keep nothing, so no record is ever sent. Init stores the
// configuration and starts the sender thread, which finds nothing to send.
//
// Threads: Init, Collect and Dispose run on the main thread; the sender thread waits on a
// condition variable (5 s at a time), so Dispose wakes and joins it at once. The secret is
// never logged.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/util/Md5Util.h"

namespace host {

// One flow record, fields in their wire order.
struct CollectFlowData {
    std::string module;
    std::int32_t playerId = 0;
    std::string tag;
    std::int32_t ival = 0;
    std::string sval;
    std::int32_t ival1 = 0;
    std::string sval1;
    std::int64_t lval = 0;
    std::string ext;
    std::string time;
};

class CollectMgr {
public:
    static constexpr std::string_view DEFAULT_MD5 = ::host::DEFAULT_MD5;
    static constexpr int kSendIntervalMs = 5000;

    static CollectMgr& Instance();
    // Stops the sender thread (joined) and drops the instance.
    static void Dispose();

    // Stores the three values and starts the sender thread; nothing while it runs.
    void Init(const std::string& appId, const std::string& appSecret, const std::string& url);
    void StartWorking();

    void Collect(const std::string& module, const std::string& tag, std::int32_t playerId);
    void Collect(const std::string& module, const std::string& tag, std::int32_t playerId,
                 std::int32_t ival);
    void Collect(const std::string& module, const std::string& tag, std::int32_t playerId,
                 std::int64_t lval);
    void Collect(const std::string& module, const std::string& tag, std::int32_t playerId,
                 const std::string& sval);
    void Collect(const std::string& module, const std::string& tag, std::int32_t playerId,
                 std::int32_t ival, const std::string& sval, std::int32_t ival1,
                 const std::string& sval1, std::int64_t lval, const std::string& ext);

    bool Running() const;
    std::string appId() const;
    std::string collectWebsiteUrl() const;
    // Records waiting (always 0: the record calls keep nothing).
    std::size_t Waiting() const;

    CollectMgr() = default;
    ~CollectMgr();
    CollectMgr(const CollectMgr&) = delete;
    CollectMgr& operator=(const CollectMgr&) = delete;

private:
    // Members added here end in '_'; the others keep the system's own names.
    void SendLoop();
    void Stop();

    mutable std::mutex mutex_;  // every field below
    std::condition_variable wake_;
    bool mIsThreadRunning = false;
    std::string appId_;
    std::string appSecret_;
    std::string collectWebsiteUrl_;
    std::vector<CollectFlowData> mSendData;
    std::thread mSendThread;
};

}  // namespace host
